#pragma once

// Compose hand-off request and mailto links: the ComposeRequest record, the
// "ostrel-compose 1" text (writer and reader), the mailto: grammar and the value cleaning.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::mailto {

inline constexpr std::string_view compose_header = "ostrel-compose 1";
inline constexpr std::size_t max_recipients = 100;
inline constexpr std::size_t max_subject_chars = 998;
inline constexpr std::size_t max_body_chars = 49'152;
inline constexpr std::size_t max_offers = 20;
inline constexpr std::size_t max_recipient_chars = 320;
inline constexpr std::size_t max_message_id_bytes = 998;
inline constexpr std::size_t max_mailto_bytes = 65'536;

struct ComposeRequest {
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    std::optional<std::string> in_reply_to;
    std::vector<std::filesystem::path> attach;
    std::vector<std::filesystem::path> offer;
    std::vector<std::string> skipped;

    // The compose-request text: "ostrel-compose 1" and one escaped "key TAB value" line per
    // value, LF between lines, none after the last.
    std::string to_text() const;

    bool operator==(const ComposeRequest&) const = default;
};

enum class MailtoError {
    NotMailto, // the text does not start with the scheme
    TooLong,   // the text exceeds 65,536 bytes
};

// Nothing only for empty text or a wrong first line.
std::optional<ComposeRequest> parse_compose_request(std::string_view text);

std::expected<ComposeRequest, MailtoError> parse_mailto(std::string_view text);

// At least 7 bytes whose first 7 equal "mailto:" (ASCII case ignored); nothing trimmed.
bool is_mailto(std::string_view text);

// %XX (either case) to bytes; other "%" stay; "+" is literal; invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view text);

// Single-line cleaning: TAB/LF/CR to space, other controls and bidi controls removed, trimmed.
std::string clean_line(std::string_view text);

// CR LF and lone CR to LF, controls except TAB and LF removed, first 49,152 characters.
std::string normalize_body(std::string_view text);

// "<id>" when the value is an acceptable message id, else nothing.
std::optional<std::string> normalize_message_id(std::string_view text);

// The first n characters (scalar values).
std::string truncate_chars(std::string_view text, std::size_t n);

// Splits at "," and ";" outside double quotes and angle brackets; separators dropped.
std::vector<std::string> split_recipients(std::string_view text);

// One recipient entry in its stored form, or nothing when it is rejected.
std::optional<std::string> parse_recipient(std::string_view entry);

// Appends the accepted, not yet listed entries of `text` until the list holds 100.
void push_recipients(std::vector<std::string>& list, std::string_view text);

} // namespace ostrel_core::mailto
