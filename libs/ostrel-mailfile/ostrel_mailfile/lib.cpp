#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/eml.hpp>
#include <ostrel_mailfile/lib.hpp>
#include <ostrel_mailfile/msg.hpp>
#include <ostrel_mailfile/write.hpp>
#include <stdexcept>

namespace ostrel_mailfile {

namespace store = ostrel_core::store;

namespace {

bool same_bytes(const SharedBytes& a, const SharedBytes& b) {
    if (a == b) {
        return true;
    }
    return a && b && *a == *b;
}

} // namespace

bool FileRecord::operator==(const FileRecord& other) const {
    if (parent != other.parent || message != other.message || body != other.body ||
        nested != other.nested || attachment_data.size() != other.attachment_data.size()) {
        return false;
    }
    for (std::size_t i = 0; i < attachment_data.size(); ++i) {
        if (attachment_data[i].first != other.attachment_data[i].first ||
            !same_bytes(attachment_data[i].second, other.attachment_data[i].second)) {
            return false;
        }
    }
    return true;
}

bool ReadContext::charge(std::uint64_t bytes) {
    constexpr auto top = std::numeric_limits<std::uint64_t>::max();
    total_ = bytes > top - total_ ? top : total_ + bytes;
    return total_ <= limits_.max_total;
}

std::size_t ReadContext::new_record(std::optional<std::size_t> parent) {
    const std::size_t index = records.size();
    FileRecord& r = records.emplace_back();
    r.parent = parent;
    r.message.id = store::MessageId("file" + std::to_string(index));
    r.message.folder = store::FolderId("file-folder");
    return index;
}

bool is_message_file_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot - 1 != 3) {
        return false;
    }
    const std::string_view ext = name.substr(dot + 1);
    return ostrel_core::text::ascii_iequals(ext, "eml") ||
           ostrel_core::text::ascii_iequals(ext, "msg");
}

bool has_cfb_signature(std::span<const std::byte> bytes) {
    static constexpr unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return bytes.size() > 7 && std::memcmp(bytes.data(), signature, 8) == 0;
}

SharedBytes share_bytes(std::span<const std::byte> bytes) {
    return std::make_shared<const std::vector<std::byte>>(bytes.begin(), bytes.end());
}

SharedBytes share_bytes(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::byte*>(bytes.data());
    return std::make_shared<const std::vector<std::byte>>(p, p + bytes.size());
}

namespace {

Read<ParsedFile> read_within_memory(std::span<const std::byte> bytes, const ReadLimits& limits);

} // namespace

Read<ParsedFile> read_message_file(std::span<const std::byte> bytes, const ReadLimits& limits) {
    // What a file asks for is bounded in proportion to it; memory that still runs out is the
    // file's fault, and the reader says so instead of ending the program.
    try {
        return read_within_memory(bytes, limits);
    } catch (const std::bad_alloc&) {
        return std::unexpected(read_error::Damaged{"not enough memory to read the file"});
    } catch (const std::length_error&) {
        return std::unexpected(read_error::Damaged{"not enough memory to read the file"});
    }
}

namespace {

Read<ParsedFile> read_within_memory(std::span<const std::byte> bytes, const ReadLimits& limits) {
    if (bytes.empty()) {
        return std::unexpected(read_error::Empty{});
    }
    if (bytes.size() > limits.max_file) {
        return std::unexpected(read_error::TooLarge{bytes.size(), limits.max_file});
    }
    ParsedFile file;
    file.raw = share_bytes(bytes);
    ReadContext context(limits);
    Read<std::size_t> root = std::unexpected(read_error::NotAMessage{});
    if (has_cfb_signature(*file.raw)) {
        file.is_msg = true;
        root = msg::open_msg(*file.raw, context, std::nullopt, 0);
    } else {
        root = eml::open_eml(*file.raw, context);
    }
    if (!root) {
        return std::unexpected(root.error());
    }
    file.records = std::move(context.records);
    return file;
}

} // namespace

std::shared_ptr<store::Store> open_in_store(const ParsedFile& file, std::string_view display_name) {
    auto s = std::make_shared<store::Store>();
    s->insert_account(store::Account{std::string(display_name), "", store::AccountId("file")});
    store::Folder folder;
    folder.name = std::string(display_name);
    folder.id = store::FolderId("file-folder");
    folder.account = store::AccountId("file");
    folder.role = store::FolderRole::Inbox;
    s->insert_folder(std::move(folder));
    for (const FileRecord& record : file.records) {
        for (const auto& [id, bytes] : record.attachment_data) {
            s->insert_attachment(record.message.id, id, bytes);
        }
        s->insert_message(record.message, record.body);
    }
    return s;
}

std::optional<std::vector<std::byte>> write_eml(const ParsedFile& file, std::size_t index) {
    if (index >= file.records.size()) {
        return std::nullopt;
    }
    if (index == 0 && !file.is_msg) {
        return file.raw ? *file.raw : std::vector<std::byte>{};
    }
    const std::string text = write::render_eml(file.records[index]);
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return std::vector<std::byte>(p, p + text.size());
}

std::string preview_text(std::string_view text) {
    return store::preview_text(text);
}

Address named_address(std::string_view name, std::string_view email) {
    return Address{std::string(email), std::string(name)};
}

bool cut_text(std::string& text, std::uint64_t max) {
    if (text.size() <= max) {
        return false;
    }
    std::size_t end = static_cast<std::size_t>(max);
    // Step back over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return true;
}

} // namespace ostrel_mailfile
