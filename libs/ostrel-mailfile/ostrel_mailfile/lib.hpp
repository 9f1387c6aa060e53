#pragma once

// Saved messages (.eml and Outlook .msg) opened into records of the mail model: one record per
// message of the file, nested messages included, loaded into an in-memory store for a
// message-file window, and any record written back as .eml.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/memory.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_mailfile {

using ostrel_core::Address;
using ostrel_core::store::SharedBytes;

struct ReadLimits {
    std::uint64_t max_file = 157'286'400;  // bytes of the file
    std::uint64_t max_depth = 8;           // nested messages read below this depth
    std::uint64_t max_records = 200;       // nested messages read while fewer records exist
    std::uint64_t max_total = 419'430'400; // decoded bytes of the whole file
    std::uint64_t max_text = 8'388'608;    // bytes of one plain-text or HTML body
    bool operator==(const ReadLimits&) const = default;
};

namespace read_error {
struct Empty {
    bool operator==(const Empty&) const = default;
};
struct TooLarge {
    std::uint64_t size = 0;  // bytes
    std::uint64_t limit = 0; // bytes
    // What the window shows: the size in MiB rounded up, the limit rounded down.
    std::uint64_t size_mib() const { return size / 1'048'576 + (size % 1'048'576 != 0); }
    std::uint64_t limit_mib() const { return limit / 1'048'576; }
    bool operator==(const TooLarge&) const = default;
};
struct NotAMessage {
    bool operator==(const NotAMessage&) const = default;
};
struct Damaged {
    std::string text; // the container reader's words; never shown
    bool operator==(const Damaged&) const = default;
};
struct NotAMailItem {
    std::string message_class;
    bool operator==(const NotAMailItem&) const = default;
};
struct TooMuch {
    bool operator==(const TooMuch&) const = default;
};
} // namespace read_error

using ReadError = std::variant<read_error::Empty, read_error::TooLarge, read_error::NotAMessage,
                               read_error::Damaged, read_error::NotAMailItem, read_error::TooMuch>;

template <class T> using Read = std::expected<T, ReadError>;

struct FileRecord {
    std::optional<std::size_t> parent; // record of the enclosing message
    ostrel_core::store::Message message;
    ostrel_core::store::MessageBody body;
    std::vector<std::pair<std::string, SharedBytes>> attachment_data; // in attachment order
    std::vector<std::pair<std::string, std::size_t>> nested;          // attachment id, record index

    bool operator==(const FileRecord&) const;
};

// The state of one read.
class ReadContext {
public:
    explicit ReadContext(const ReadLimits& limits) : limits_(limits) {}

    const ReadLimits& limits() const { return limits_; }
    std::uint64_t total() const { return total_; }

    // Adds to the running total, saturating; false once it exceeds `max_total`.
    [[nodiscard]] bool charge(std::uint64_t bytes);

    // Appends a record with the new-record values and returns its index.
    std::size_t new_record(std::optional<std::size_t> parent);

    // Drops the records from `size` on (a failed nested read).
    void truncate_records(std::size_t size) { records.resize(size); }

    std::vector<FileRecord> records;

private:
    const ReadLimits& limits_;
    std::uint64_t total_ = 0;
};

struct ParsedFile {
    std::vector<FileRecord> records; // record 0 is the file's own message
    SharedBytes raw;                 // the file's bytes
    bool is_msg = false;             // read as a compound file
};

// True when the name ends in "." and exactly "eml" or "msg" in any letter case.
bool is_message_file_name(std::string_view name);

Read<ParsedFile> read_message_file(std::span<const std::byte> bytes, const ReadLimits& limits);

// A new in-memory store with one account and one folder named `display_name` holding every
// record of the file; attachment bytes are shared with the parsed file.
std::shared_ptr<ostrel_core::store::Store> open_in_store(const ParsedFile& file,
                                                         std::string_view display_name);

// The .eml bytes of a record: the file itself for record 0 of an .eml file, else the record
// rendered; none beyond the records.
std::optional<std::vector<std::byte>> write_eml(const ParsedFile& file, std::size_t index);

std::string preview_text(std::string_view text);

// An address whose name is present (possibly empty).
Address named_address(std::string_view name, std::string_view email);

// Cuts `text` to at most `max` bytes at a UTF-8 character boundary; true when it cut.
bool cut_text(std::string& text, std::uint64_t max);

// True for the compound-file signature at the start of more than seven bytes.
bool has_cfb_signature(std::span<const std::byte> bytes);

SharedBytes share_bytes(std::span<const std::byte> bytes);
SharedBytes share_bytes(std::string_view bytes);

} // namespace ostrel_mailfile
