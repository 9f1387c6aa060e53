#pragma once

// UTF-8 and Unicode helpers shared by the whole core library. "Characters" are Unicode
// scalar values throughout the program, never bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::text {

// True when `s` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool is_valid_utf8(std::string_view s);

// Decodes well-formed UTF-8; nothing for malformed input.
std::optional<std::u32string> decode_utf8(std::string_view s);

// Decodes, replacing each malformed sequence by U+FFFD.
std::u32string decode_utf8_lossy(std::string_view s);

// Decodes the character at `i` and moves past it; a malformed byte gives U+FFFD and moves one
// byte. `i` must be below `s.size()`.
char32_t next_char(std::string_view s, std::size_t& i);

void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view s);

// Number of scalar values (malformed bytes count one each).
std::size_t char_count(std::string_view s);

// The first `n` scalar values of `s` (never splits a character).
std::string_view truncate_chars(std::string_view s, std::size_t n);

// Unicode properties.
bool is_white_space(char32_t c);  // White_Space
bool is_control(char32_t c);      // general category Cc
bool is_bidi_control(char32_t c); // Bidi_Control (U+061C, U+200E/F, U+202A–E, U+2066–9)

// Removes Unicode White_Space at both ends.
std::string_view trim(std::string_view s);
// Some character of `s` is White_Space (malformed bytes are not).
bool contains_white_space(std::string_view s);

// Full Unicode lower-case mapping (root locale); malformed bytes become U+FFFD.
std::string to_lower(std::string_view s);

// Maps only A–Z to a–z.
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

} // namespace ostrel_core::text
