#pragma once

// Builds Outlook .msg files for the tests with libgsf's compound-file writer: property streams,
// "__substg1.0_" value streams, recipient and attachment storages and embedded items, laid out
// as MS-OXMSG describes.

#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <mutex>
#include <ostrel_core/text.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_mailfile::testing {

inline std::string utf16le(std::string_view utf8) {
    std::string out;
    for (char32_t c : ostrel_core::text::decode_utf8_lossy(utf8)) {
        const auto unit = [&](std::uint32_t u) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        };
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// FILETIME of a Unix time.
inline std::uint64_t filetime(std::int64_t unix_seconds) {
    return static_cast<std::uint64_t>(unix_seconds + 11'644'473'600) * 10'000'000ULL;
}

class MsgStorage {
public:
    explicit MsgStorage(std::size_t header = 8) : header_(header) {}

    MsgStorage& unicode(std::uint16_t id, std::string_view utf8) {
        return variable(id, 0x001F, utf16le(utf8) + std::string(2, '\0'));
    }
    MsgStorage& string8(std::uint16_t id, std::string_view bytes) {
        return variable(id, 0x001E, std::string(bytes) + std::string(1, '\0'));
    }
    MsgStorage& binary(std::uint16_t id, std::string_view bytes) {
        return variable(id, 0x0102, std::string(bytes));
    }
    MsgStorage& long_value(std::uint16_t id, std::int32_t value) {
        return fixed(id, 0x0003, static_cast<std::uint32_t>(value));
    }
    MsgStorage& boolean(std::uint16_t id, bool value) { return fixed(id, 0x000B, value ? 1 : 0); }
    MsgStorage& systime(std::uint16_t id, std::uint64_t value) { return fixed(id, 0x0040, value); }
    // A stream with any name and content, not entered in the property stream.
    MsgStorage& stream(std::string name, std::string data) {
        streams_.emplace_back(std::move(name), std::move(data));
        return *this;
    }
    MsgStorage& storage(std::string name, MsgStorage child) {
        children_.emplace_back(std::move(name), std::move(child));
        return *this;
    }
    MsgStorage& recipient(MsgStorage r) {
        return storage(fmt::format("__recip_version1.0_#{:08X}", recipients_++), std::move(r));
    }
    MsgStorage& attachment(MsgStorage a) {
        return storage(fmt::format("__attach_version1.0_#{:08X}", attachments_++), std::move(a));
    }
    // An attachment holding an embedded item (method 5).
    MsgStorage& embedded(MsgStorage attachment_props, MsgStorage message) {
        message.header_ = 24;
        attachment_props.long_value(0x3705, 5);
        attachment_props.storage("__substg1.0_3701000D", std::move(message));
        return attachment(std::move(attachment_props));
    }
    MsgStorage& without_property_stream() {
        property_stream_ = false;
        return *this;
    }

    void write(GsfOutfile* dir) const {
        if (property_stream_) {
            std::string props(header_, '\0');
            if (header_ >= 24) {
                put32(props, 8, recipients_);
                put32(props, 12, attachments_);
                put32(props, 16, recipients_);
                put32(props, 20, attachments_);
            }
            props += entries_;
            write_stream(dir, "__properties_version1.0", props);
        }
        for (const auto& [name, data] : streams_) {
            write_stream(dir, name, data);
        }
        for (const auto& [name, child] : children_) {
            GsfOutput* sub = gsf_outfile_new_child(dir, name.c_str(), TRUE);
            child.write(GSF_OUTFILE(sub));
            gsf_output_close(sub);
            g_object_unref(sub);
        }
    }

private:
    static void put32(std::string& s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    static void write_stream(GsfOutfile* dir, const std::string& name, const std::string& data) {
        GsfOutput* out = gsf_outfile_new_child(dir, name.c_str(), FALSE);
        gsf_output_write(out, data.size(), reinterpret_cast<const guint8*>(data.data()));
        gsf_output_close(out);
        g_object_unref(out);
    }
    MsgStorage& entry(std::uint16_t id, std::uint16_t type, std::uint64_t value) {
        std::string e(16, '\0');
        put32(e, 0, (static_cast<std::uint32_t>(id) << 16) | type);
        put32(e, 4, 6);
        put32(e, 8, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
        put32(e, 12, static_cast<std::uint32_t>(value >> 32));
        entries_ += e;
        return *this;
    }
    MsgStorage& fixed(std::uint16_t id, std::uint16_t type, std::uint64_t value) {
        return entry(id, type, value);
    }
    MsgStorage& variable(std::uint16_t id, std::uint16_t type, std::string data) {
        entry(id, type, data.size());
        streams_.emplace_back(fmt::format("__substg1.0_{:04X}{:04X}", id, type), std::move(data));
        return *this;
    }

    std::size_t header_;
    bool property_stream_ = true;
    std::string entries_;
    std::vector<std::pair<std::string, std::string>> streams_;
    std::vector<std::pair<std::string, MsgStorage>> children_;
    std::uint32_t recipients_ = 0;
    std::uint32_t attachments_ = 0;
};

// The bytes of a .msg file whose root storage is `root` (its property header is 32 bytes).
inline std::string build_msg(MsgStorage root) {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* file = gsf_outfile_msole_new(sink);
    root.write(file);
    gsf_output_close(GSF_OUTPUT(file));
    g_object_unref(file);
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
    std::string out(reinterpret_cast<const char*>(bytes),
                    static_cast<std::size_t>(gsf_output_size(sink)));
    g_object_unref(sink);
    return out;
}

// A root message storage with a 32-byte header.
inline MsgStorage root_message() {
    return MsgStorage(32);
}

} // namespace ostrel_mailfile::testing
