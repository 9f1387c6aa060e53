#pragma once

// The one text folding of all search features, and how a search text is found in mail text.

#include <string>
#include <string_view>

namespace ostrel_core::search::matching {

// Per character: full lower-case mapping without context, combining marks U+0300–U+036F
// dropped, Latin letters with diacritics transliterated (ß → ss, æ → ae, þ → th …), and an "e"
// dropped right after "a", "o" or "u" — so "Müller", "Mueller" and "MÜLLER" all give "muller".
std::string fold(std::string_view text);

// `fold`, then whitespace runs collapsed to single spaces and the ends trimmed.
std::string normalize(std::string_view text);

// Whether `needle` (raw text, normalized here) occurs in the already normalized `haystack` at
// the start of a word: an occurrence counts when it begins the haystack, follows a character
// that is not alphanumeric, or the needle itself begins with such a character. An empty
// normalized needle matches.
bool text_matches(std::string_view haystack, std::string_view needle);

// Unicode Alphabetic or Numeric (general category Nd, Nl or No).
bool is_alphanumeric(char32_t c);

} // namespace ostrel_core::search::matching
