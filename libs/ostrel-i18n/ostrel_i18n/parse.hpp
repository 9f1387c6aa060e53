#pragma once

// Reading what people type into date and time fields, the user date pattern language, and
// the merging of two formatted dates into one range text. No locale data is used here: the
// locale's part (date field order, day-period markers) comes from a `Formats` set. Parsing is
// tolerant about separators and strict about values; what is not a valid Gregorian date or
// time gives nothing.

#include <optional>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_i18n::parse {

// Native decimal digits (Arabic-Indic, Extended Arabic-Indic, Devanagari, Bengali, Gurmukhi,
// Gujarati, Tamil, Telugu, Thai, Lao, Myanmar, fullwidth) replaced by ASCII digits.
std::string ascii_digits(std::string_view text);

// The ASCII letters and the alphabetic characters from U+00AA up, in order.
std::string letters_only(std::string_view text);

// The maximal runs of ASCII digits, in order.
std::vector<std::string> digit_runs(std::string_view text);

// The field order of a formatted 22 November 2006 (22, 11, 2006 or 06); day, month, year when
// the three cannot be told apart.
format::DateOrder learn_date_order(std::string_view formatted_reference);

// Up to three digit runs in `order`; the parts left out come from `reference`. Two-digit
// years: 70 … 99 are 1970 … 1999, 00 … 69 are 2000 … 2069.
std::optional<CivilDate> parse_date_text(std::string_view text, format::DateOrder order,
                                         CivilDate reference);

// "9", "930", "9:30", "7 pm", "12 am"; the markers are the locale's lower-case day periods
// (either may be empty), besides "a", "am", "p" and "pm".
std::optional<CivilTime> parse_time_text(std::string_view text, std::string_view am_marker,
                                         std::string_view pm_marker);

// "d", "M" and "y" runs are fields, everything else literal text; exactly one field of each
// kind, else nothing. Runs longer than 65535 letters count as 65535.
std::optional<std::vector<format::DatePatternPiece>> parse_date_pattern(std::string_view pattern);

// The fields of a parsed pattern in pattern order.
format::DateOrder pattern_order(const std::vector<format::DatePatternPiece>& pieces);

// Two dates formatted alike, merged on their common start and end ("22.–24. November 2006",
// "November 22–24, 2006"); both in full, joined by " – ", when they share nothing apart.
std::string merge_range(std::string_view a, std::string_view b);

} // namespace ostrel_i18n::parse
