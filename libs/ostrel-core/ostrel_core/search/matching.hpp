#pragma once

// The one text folding of all search features, and how a search text is found in mail text.

#include <cstdint>
#include <ostrel_core/search.hpp>
#include <ostrel_core/store.hpp>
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

// The normalized text of one scope (`search::scope`) of a target: sender address and name;
// To then Cc addresses and names; subject; names of non-inline attachments. Any other scope
// gives `all_fields_text`.
std::string field_text(const MatchTarget& target, std::uint8_t scope);

// Subject, sender, recipients, attachment names, preview and body text, each normalized on its
// own and joined with line feeds, so that no needle matches across two fields.
std::string all_fields_text(const MatchTarget& target);

// One term that is not a text term, against a message. Text terms and unresolved names and
// dates hold (they do not filter).
bool term_matches(const Term& term, const store::Message& message);

// Unicode Alphabetic or Numeric (general category Nd, Nl or No).
bool is_alphanumeric(char32_t c);

} // namespace ostrel_core::search::matching
