/*
 * Produces compound files in memory as byte strings for the reader tests. Well-formed messages are
 * described as a tree of MsgStorage objects, which build_msg writes through libgsf in one
 * recursive pass. Two further functions lay out sectors, allocation table and directory by hand,
 * to get shapes such as a very long sibling chain or a directory chain that leaves the file. All
 * numbers are stored low byte first, and buffers start zero-filled, so only fields that are not
 * zero need writing.
 */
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

// Malformed UTF-8 is decoded lossily instead of failing. No terminator is added, so callers that
// need one append or count it themselves.
inline std::string utf16le(std::string_view utf8) {
    std::string out;
    for (char32_t c : ostrel_core::text::decode_utf8_lossy(utf8)) {
        const auto unit = [&](std::uint32_t u) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        };
        // Characters above 0xFFFF become a surrogate pair. U+1F600 leaves 0xF600 after the
        // subtraction, which gives 0xD83D and 0xDE00.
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
    // Shifts the start from 1970 to 1601 and turns seconds into steps of 100 ns, so Unix time 0
    // gives 116,444,736,000,000,000. Times before 1601 would go negative and wrap in the cast.
    return static_cast<std::uint64_t>(unix_seconds + 11'644'473'600) * 10'000'000ULL;
}

// One storage of the message tree, held in memory until write. The setters return the object so
// calls can be chained. Children are taken by value, so a child must be complete before it is
// added: later changes to the caller's object do not reach it.
class MsgStorage {
public:
    // The header length depends on the storage's place: 8 bytes for recipients and attachments, 24
    // for an embedded message and 32 for the root.
    explicit MsgStorage(std::size_t header = 8) : header_(header) {}

    // The two-byte terminator is part of the stream and of the recorded size: "ab" is stored as 6
    // bytes.
    MsgStorage& unicode(std::uint16_t id, std::string_view utf8) {
        return variable(id, 0x001F, utf16le(utf8) + std::string(2, '\0'));
    }
    // The bytes are stored as given, without conversion, so the caller chooses the code page.
    MsgStorage& string8(std::uint16_t id, std::string_view bytes) {
        return variable(id, 0x001E, std::string(bytes) + std::string(1, '\0'));
    }
    MsgStorage& binary(std::uint16_t id, std::string_view bytes) {
        return variable(id, 0x0102, std::string(bytes));
    }
    // The cast to unsigned 32 bits comes first so that a negative value does not spread its sign
    // into the upper half: -1 is stored as 0x00000000FFFFFFFF.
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
    // The counter numbers the storages from 0 in eight hex digits, so the eleventh ends in
    // #0000000A. It also supplies the count in the header, so recipients added through storage()
    // would be missing there.
    MsgStorage& recipient(MsgStorage r) {
        return storage(fmt::format("__recip_version1.0_#{:08X}", recipients_++), std::move(r));
    }
    MsgStorage& attachment(MsgStorage a) {
        return storage(fmt::format("__attach_version1.0_#{:08X}", attachments_++), std::move(a));
    }
    // An attachment holding an embedded item (method 5).
    MsgStorage& embedded(MsgStorage attachment_props, MsgStorage message) {
        // Replaces whatever header length the message was built with, so a result of
        // root_message() can be embedded too.
        message.header_ = 24;
        attachment_props.long_value(0x3705, 5);
        // Here the value is a storage instead of a stream. storage() adds no entry for it to the
        // property stream.
        attachment_props.storage("__substg1.0_3701000D", std::move(message));
        return attachment(std::move(attachment_props));
    }
    // Only the property stream is left out; value streams and child storages are still written.
    MsgStorage& without_property_stream() {
        property_stream_ = false;
        return *this;
    }

    // Writes this storage into dir, then each child into a new directory below it. Closing dir is
    // left to the caller.
    void write(GsfOutfile* dir) const {
        if (property_stream_) {
            std::string props(header_, '\0');
            // Only headers of 24 bytes or more carry counts. Numbering starts at 0, so the next
            // free number at 8 and 12 equals the count at 16 and 20.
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
            // The child is closed after its whole subtree is written and before the parent closes.
            // The unref then gives up the reference that gsf_outfile_new_child returned.
            gsf_output_close(sub);
            g_object_unref(sub);
        }
    }

private:
    // Overwrites four bytes in place, so s must already reach at + 4.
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
    // Adds one 16-byte property entry: the tag, the flags and an 8-byte value. Fixed types hold
    // the value itself there, variable ones the size of their stream.
    MsgStorage& entry(std::uint16_t id, std::uint16_t type, std::uint64_t value) {
        std::string e(16, '\0');
        // The id goes into the upper half of the tag, so id 0x0037 with type 0x001F gives
        // 0x0037001F.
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
        // Must come before the move on the next line, which may leave data empty and the recorded
        // size wrong.
        entry(id, type, data.size());
        // The name repeats id and type in hex, as in "__substg1.0_0037001F", which is how a reader
        // gets from the entry to its stream.
        streams_.emplace_back(fmt::format("__substg1.0_{:04X}{:04X}", id, type), std::move(data));
        return *this;
    }

    std::size_t header_;
    bool property_stream_ = true;
    // Finished 16-byte entries in the order they were added; write puts them straight after the
    // header.
    std::string entries_;
    std::vector<std::pair<std::string, std::string>> streams_;
    std::vector<std::pair<std::string, MsgStorage>> children_;
    std::uint32_t recipients_ = 0;
    std::uint32_t attachments_ = 0;
};

// The bytes of a .msg file whose root storage is `root` (its property header is 32 bytes).
inline std::string build_msg(MsgStorage root) {
    static std::once_flag once;
    // libgsf needs its setup before first use, and call_once keeps that to one run even if tests
    // build files from several threads.
    std::call_once(once, [] { gsf_init(); });
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* file = gsf_outfile_msole_new(sink);
    root.write(file);
    // Closing completes the compound file in the sink, so the bytes may only be fetched after it.
    gsf_output_close(GSF_OUTPUT(file));
    g_object_unref(file);
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
    // The bytes belong to the sink, so they are copied before the sink is released.
    std::string out(reinterpret_cast<const char*>(bytes),
                    static_cast<std::size_t>(gsf_output_size(sink)));
    g_object_unref(sink);
    return out;
}

// A root message storage with a 32-byte header.
inline MsgStorage root_message() {
    return MsgStorage(32);
}

// A version-3 compound file written by hand: a root whose children form one chain of right
// siblings, as wide as asked, with the DIFAT sectors a large FAT needs.
inline std::string flat_compound_file(std::size_t children) {
    constexpr std::size_t sector = 512;
    const std::size_t entries = children + 1;
    // A directory entry takes 128 bytes, four to a sector, rounded up: 4 children and the root
    // need 2 sectors.
    const std::size_t dir = (entries + 3) / 4;
    std::size_t fat = 1;
    std::size_t difat = 0;
    // The table must also cover its own sectors and the DIFAT's, so its size is raised until it
    // fits. With 100,000 children the directory takes 25,001 sectors, and fat goes from 1 to 196
    // to 197, where one DIFAT sector is enough. fat only grows, so the loop ends.
    for (;;) {
        // The header lists the first 109 table sectors; each DIFAT sector lists 127 more and uses
        // its last slot as a link.
        difat = fat > 109 ? (fat - 109 + 126) / 127 : 0;
        const std::size_t need = (fat + difat + dir + 127) / 128;
        if (need <= fat) {
            break;
        }
        fat = need;
    }
    const std::size_t total = fat + difat + dir;
    // The extra sector is the header, which has no sector number.
    std::string out((total + 1) * sector, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    // Sector 0 starts right after the header, at byte 512.
    const auto at = [&](std::size_t id) { return (id + 1) * sector; };
    out.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    put16(0x18, 0x3E);
    put16(0x1A, 3);
    put16(0x1C, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 means 512 and must agree with the constant
    // above.
    put16(0x1E, 9);
    put16(0x20, 6);
    put32(0x2C, static_cast<std::uint32_t>(fat));
    // The sectors lie in the order table, DIFAT, directory, and the positions computed below rely
    // on it.
    put32(0x30, static_cast<std::uint32_t>(fat + difat));
    put32(0x38, 4096);
    put32(0x3C, 0xFFFFFFFE);
    put32(0x44, difat ? static_cast<std::uint32_t>(fat) : 0xFFFFFFFE);
    put32(0x48, static_cast<std::uint32_t>(difat));
    for (std::size_t i = 0; i < 109; ++i) {
        put32(0x4C + 4 * i, i < fat ? static_cast<std::uint32_t>(i) : 0xFFFFFFFF);
    }
    for (std::size_t d = 0; d < difat; ++d) {
        for (std::size_t i = 0; i < 127; ++i) {
            const std::size_t f = 109 + d * 127 + i;
            put32(at(fat + d) + 4 * i, f < fat ? static_cast<std::uint32_t>(f) : 0xFFFFFFFF);
        }
        // Bytes 508 to 511 link to the next DIFAT sector; the last one gets the end-of-chain mark.
        put32(at(fat + d) + 508,
              d + 1 < difat ? static_cast<std::uint32_t>(fat + d + 1) : 0xFFFFFFFE);
    }
    // Every slot is written, even those past the last sector, because a slot left at zero would
    // read as a link to sector 0.
    for (std::size_t id = 0; id < fat * 128; ++id) {
        std::uint32_t v = 0xFFFFFFFF;
        if (id < fat) {
            v = 0xFFFFFFFD;
        } else if (id < fat + difat) {
            v = 0xFFFFFFFC;
        } else if (id < total) {
            // Only the directory forms a chain, each sector pointing to the next one up to the
            // last in the file.
            v = id + 1 < total ? static_cast<std::uint32_t>(id + 1) : 0xFFFFFFFE;
        }
        // Table sectors are numbered from 0, so the entry for sector 300 is slot 44 of sector 2.
        put32(at(id / 128) + 4 * (id % 128), v);
    }
    for (std::size_t e = 0; e < dir * 4; ++e) {
        const std::size_t base = at(fat + difat + e / 4) + (e % 4) * 128;
        // Left sibling, right sibling and child start as "none", in the unused slots of the last
        // sector too, because zero would name the root entry.
        put32(base + 0x44, 0xFFFFFFFF);
        put32(base + 0x48, 0xFFFFFFFF);
        put32(base + 0x4C, 0xFFFFFFFF);
        if (e >= entries) {
            continue;
        }
        const std::string name = e == 0 ? "Root Entry" : fmt::format("s{}", e);
        const std::string utf16 = utf16le(name);
        out.replace(base, utf16.size(), utf16);
        // The length is in bytes and includes the terminator, which the zero-filled buffer already
        // holds: "Root Entry" gives 22.
        put16(base + 0x40, static_cast<std::uint16_t>(utf16.size() + 2));
        out[base + 0x42] = e == 0 ? '\x05' : '\x02';
        out[base + 0x43] = '\x01';
        if (e == 0) {
            // The root points to entry 1 only. The others are reached through right-sibling links,
            // so the tree is as deep as there are children.
            put32(base + 0x4C, children ? 1 : 0xFFFFFFFF);
        } else if (e < children) {
            put32(base + 0x48, static_cast<std::uint32_t>(e + 1));
        }
        // The streams are empty: their size stays zero and their chain ends at once.
        put32(base + 0x74, 0xFFFFFFFE);
    }
    return out;
}

// A version-4 compound file (4 KiB sectors) of `fat` allocation sectors and one directory
// sector, whose table chains the directory on through every sector number the table can name:
// all but the first directory sector lie past the end of the file.
inline std::string directory_past_the_file(std::size_t fat) {
    constexpr std::size_t sector = 4096;
    constexpr std::size_t ids = sector / 4;
    // Holds the header, the table and one directory sector, so fat = 1 gives 12,288 bytes.
    std::string out((fat + 2) * sector, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    out.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    put16(0x18, 0x3E);
    put16(0x1A, 4);
    put16(0x1C, 0xFFFE);
    // Version 4 goes with the sector shift of 12 below, which is 4096 bytes.
    put16(0x1E, 12);
    put16(0x20, 6);
    put32(0x2C, static_cast<std::uint32_t>(fat));
    put32(0x30, static_cast<std::uint32_t>(fat)); // the directory follows the table
    put32(0x38, 4096);
    put32(0x3C, 0xFFFFFFFE);
    put32(0x44, 0xFFFFFFFE);
    // No DIFAT is written, so fat must not exceed 109 for the header to list every table sector.
    for (std::size_t i = 0; i < 109; ++i) {
        put32(0x4C + 4 * i, i < fat ? static_cast<std::uint32_t>(i) : 0xFFFFFFFF);
    }
    // With fat = 1, slot 0 marks the table itself and slots 1 to 1022 each point to the next,
    // ending at 1023. The file has only sectors 0 and 1, so the chain leaves it at the first link.
    for (std::size_t id = 0; id < fat * ids; ++id) {
        const std::uint32_t v = id < fat             ? 0xFFFFFFFD
                                : id + 1 < fat * ids ? static_cast<std::uint32_t>(id + 1)
                                                     : 0xFFFFFFFE;
        put32((id / ids + 1) * sector + 4 * (id % ids), v);
    }
    // The directory is sector number fat, and the header shifts it by one more sector. Its only
    // filled entry is a root without siblings or children.
    const std::size_t root = (fat + 1) * sector;
    const std::string name = utf16le("Root Entry");
    out.replace(root, name.size(), name);
    put16(root + 0x40, static_cast<std::uint16_t>(name.size() + 2));
    out[root + 0x42] = '\x05';
    put32(root + 0x44, 0xFFFFFFFF);
    put32(root + 0x48, 0xFFFFFFFF);
    put32(root + 0x4C, 0xFFFFFFFF);
    put32(root + 0x74, 0xFFFFFFFE);
    return out;
}

} // namespace ostrel_mailfile::testing
