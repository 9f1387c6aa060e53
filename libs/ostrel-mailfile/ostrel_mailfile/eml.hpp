#pragma once

// The .eml reader: RFC 5322 text with MIME, parsed by GMime, turned into records. GMime does
// the syntax, transfer encodings and charsets; the choice of text, HTML and attachments
// (RFC 8621's body structure), the nesting and part limits and the nested messages are ours.

#include <gmime/gmime.h>
#include <optional>
#include <ostrel_mailfile/gobject.hpp>
#include <ostrel_mailfile/lib.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_mailfile::eml {

// A message parsed by GMime straight from the caller's bytes, which must outlive it: the file
// is held in memory once, not copied for the parser.
class ParsedMessage {
public:
    ParsedMessage() = default;
    // `owned` holds the bytes `borrowed` wraps when the parser read a bounded copy of the
    // caller's; it is moved, never reallocated, so the wrapper stays valid.
    ParsedMessage(GByteArray* borrowed, gobject::Ptr<GMimeMessage> message,
                  std::vector<std::byte> owned = {});
    ~ParsedMessage();
    ParsedMessage(ParsedMessage&& other) noexcept;
    ParsedMessage& operator=(ParsedMessage&&) = delete;
    ParsedMessage(const ParsedMessage&) = delete;
    ParsedMessage& operator=(const ParsedMessage&) = delete;

    GMimeMessage* get() const { return message_.get(); }
    explicit operator bool() const { return message_ != nullptr; }

private:
    std::vector<std::byte> owned_;
    GByteArray* borrowed_ = nullptr; // wraps the caller's bytes (or owned_); never frees them
    gobject::Ptr<GMimeMessage> message_;
};

// One configured parser for a whole file, nested messages included.
class MimeParser {
public:
    // Parts deeper than this many MIME levels, and parts beyond this count, are not looked at.
    static constexpr std::size_t max_levels = 32;
    static constexpr std::size_t max_parts = 2000;

    MimeParser();
    ~MimeParser();
    MimeParser(const MimeParser&) = delete;
    MimeParser& operator=(const MimeParser&) = delete;

    // None when GMime yields no message.
    ParsedMessage parse(std::span<const std::byte> bytes) const;
    GMimeParserOptions* options() const { return options_; }

private:
    GMimeParserOptions* options_;
};

Read<std::size_t> open_eml(std::span<const std::byte> bytes, ReadContext& context);

// `source` holds the bytes GMime parsed `message` from: attached messages are taken from it as
// they stand.
Read<std::size_t> read_eml(const MimeParser& parser, GMimeMessage* message, std::string_view source,
                           std::optional<std::size_t> parent, std::uint64_t depth,
                           ReadContext& context);

// The bytes of an attachment read as a message: none when they hold none (the attachment then
// stays as it is); only `TooMuch` fails.
Read<std::optional<std::size_t>> read_nested(const MimeParser& parser,
                                             std::span<const std::byte> bytes, std::size_t parent,
                                             std::uint64_t depth, ReadContext& context);

// The raw value of the last root header of that name, white space collapsed, no RFC 2047
// decoding; none when empty.
std::optional<std::string> header_text(GMimeMessage* message, std::string_view name);

// Runs of adjacent encoded words are decoded, the bytes of neighbours of one charset together
// (senders split characters between words), and put back as one UTF-8 encoded word: GMime
// decodes only the first word of such a run correctly.
std::string merge_encoded_words(std::string_view raw, GMimeParserOptions* options);

// Unstructured header text: unfolded, encoded words decoded, as UTF-8.
std::string decode_header_text(std::string_view raw, GMimeParserOptions* options);

// Every mailbox of an address header value, group members included, in order; mailboxes
// without an e-mail text are dropped. A mailbox GMime refuses keeps its address and name.
std::vector<Address> parse_addresses(std::string_view raw, GMimeParserOptions* options);

// An RFC 5322 date in whole seconds; none when unreadable or outside years -9999 to 9999.
std::optional<std::int64_t> parse_date(std::string_view value);

} // namespace ostrel_mailfile::eml
