#pragma once

// The Unicode services the model needs, through ICU on UTF-8 text directly (offsets are bytes):
// grapheme cluster and word boundaries (UAX #29) and the character properties the editing rules
// test. Malformed bytes count as U+FFFD.

#include <cstddef>
#include <string_view>
#include <vector>

namespace rte_model::unicode {

// The next extended grapheme cluster boundary after `offset` (the text length at the end).
std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);
// The previous boundary before `offset` (0 at the start).
std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset);

struct Segment {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const Segment&) const = default;
};

// The segments between consecutive word boundaries (UAX #29), in text order.
std::vector<Segment> word_segments(std::string_view text);

bool is_alphabetic(char32_t c); // Alphabetic
bool is_numeric(char32_t c);    // general category N (Nd, Nl, No)
bool is_uppercase(char32_t c);  // Uppercase
bool is_white_space(char32_t c);

// A letter or digit: ASCII, Alphabetic or general category N.
bool is_alphanumeric(char32_t c);

} // namespace rte_model::unicode
