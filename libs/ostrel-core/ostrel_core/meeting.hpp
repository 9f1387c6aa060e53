#pragma once

// Online-meeting links in event texts: the label line, the HTML paragraph, the location entry,
// recognition of the meeting service's links, and the span check for new meetings.

#include <cstdint>
#include <date/date.h>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::meeting {

inline constexpr std::string_view label = "velkMeet-Besprechung";
inline constexpr std::string_view short_label = "velkMeet";

// A wall-clock date and time without zone.
using CivilDateTime = date::local_seconds;

struct HttpsUrl {
    std::string host; // ASCII lower case
    std::uint16_t port = 443;
    std::string rest; // path, query and fragment as given; empty or starting "/", "?", "#"
    bool operator==(const HttpsUrl&) const = default;
};

// Numbering shared with the event window's meeting-request problems.
enum class MeetingProblem : std::uint8_t {
    EndNotAfterStart = 2,
    TooLong = 3,
    InvalidTime = 5,
};

// Escapes &, <, > and the double quote.
std::string escape_html(std::string_view text);

// "label: link".
std::string label_line(std::string_view label, std::string_view link);

// <p>label: <a href="link">link</a></p>, label and link escaped.
std::string meeting_link_html(std::string_view label, std::string_view link);

// "velkMeet-Besprechung" or "velkMeet", trimmed, ASCII case ignored.
bool is_meeting_label(std::string_view text);

// The https link of one "label: link" line.
std::optional<std::string> label_value(std::string_view line, std::string_view label);

// The link of the first meeting line of a text.
std::optional<std::string> find_label_value(std::string_view text, std::string_view label);

// The description with the meeting line added after a blank line (unchanged when present).
std::string with_line(std::string_view text, std::string_view line);

std::string add_meeting_to_description(std::string_view html, std::string_view label,
                                       std::string_view link);

std::string strip_meeting_lines(std::string_view text, std::string_view label);
std::string strip_meeting_html(std::string_view html, std::string_view label);
std::string strip_meeting_location(std::string_view location, std::string_view label,
                                   std::optional<std::string_view> link);

// The trimmed text, or `fallback` unchanged when nothing remains.
std::string trimmed_or(std::string_view text, std::string_view fallback);

// "https://host[:port][rest]" with a dotted ASCII host name and no user part.
std::optional<HttpsUrl> parse_https_url(std::string_view text);

// A link below the service's host and port with a non-empty path.
bool is_meeting_link(std::string_view link, std::string_view service_url);

// Whether a meeting may be created from `start` to `end` in the IANA zone `zone`: the span on
// the time line must be more than 0 and at most 24 hours.
std::optional<MeetingProblem> check_meeting_span(CivilDateTime start, CivilDateTime end,
                                                 std::string_view zone);

} // namespace ostrel_core::meeting
