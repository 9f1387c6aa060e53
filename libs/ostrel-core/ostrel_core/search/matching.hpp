#pragma once

// The one text folding of all search features, and how a search text is found in mail text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostrel_core/search.hpp>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::search::matching {

// Per character: full lower-case mapping without context, combining marks U+0300–U+036F
// dropped, Latin letters with diacritics transliterated (ß → ss, æ → ae, þ → th …), and an "e"
// dropped right after "a", "o" or "u" — so "Müller", "Mueller" and "MÜLLER" all give "muller".
std::string fold(std::string_view text);

// `fold` without the dropped "e": every character is folded on its own, so "Müller" gives
// "muller" but "Mueller" stays "mueller" (the contacts' matching).
std::string fold_letters(std::string_view text);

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

// The normalized field texts of one message: `all_fields_text` and where each scoped text lies
// in it. Made once when a message is stored or changed, so a search runs over them without
// folding the message again.
class FoldedTexts {
public:
    FoldedTexts() = default;
    explicit FoldedTexts(const MatchTarget& target);

    std::string_view all_fields() const { return text_; }
    // `field_text` of the scope; any other scope gives `all_fields`.
    std::string_view field(std::uint8_t scope) const;

    bool operator==(const FoldedTexts&) const = default;

private:
    std::string text_;
    // Begin and end in `text_` of the subject, sender, recipients and attachment names.
    std::array<std::size_t, 8> bounds_{};
};

// A narrowed query made ready for many messages: its search texts normalized once.
// `matches(FoldedTexts(target), target.message)` is `query.matches(target)`.
class PreparedQuery {
public:
    explicit PreparedQuery(const SearchQuery& query);

    bool matches(const FoldedTexts& texts, const store::Message& message) const;

private:
    struct Needle {
        std::string text;   // normalized; empty matches
        std::uint8_t scope; // `search::scope`
        bool anywhere;      // begins with a character that is not alphanumeric
    };
    std::vector<Needle> needles_;
    std::vector<Term> filters_;
    bool empty_ = true;
};

// Whether the normalized `needle` occurs in the normalized `haystack` at the start of a word
// (see `text_matches`); `anywhere` lifts the word-start rule.
bool normalized_text_matches(std::string_view haystack, std::string_view needle, bool anywhere);

// One term that is not a text term, against a message. Text terms and unresolved names and
// dates hold (they do not filter).
bool term_matches(const Term& term, const store::Message& message);

// Unicode Alphabetic or Numeric (general category Nd, Nl or No).
bool is_alphanumeric(char32_t c);

} // namespace ostrel_core::search::matching
