#pragma once

// Look-alike comparison of domains and the display-name keys of the sender check.
// Texts are UTF-8; lengths and distances count Unicode scalar values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_core::sender_risk {

// How a sender domain resembles a known domain; a lower value is a stronger resemblance.
// 0–3 come from `domains_look_alike`, 4 and 5 from the sender check.
enum class LookalikeKind : std::uint8_t {
    Homoglyph = 0,   // equal after the look-alike folding
    Separators = 1,  // equal once hyphens and dots are removed as well
    Swap = 2,        // one pair of adjacent characters swapped
    Edit = 3,        // one edit, or two edits for a long name
    Prefix = 4,      // the sender's domain starts with the known domain followed by "."
    MixedScript = 5, // nothing similar, but a label mixes alphabets
};

// Compares a candidate domain with a known domain (both in display form): `Homoglyph`,
// `Separators`, `Swap` or `Edit`, or nothing when they are not alike.
std::optional<LookalikeKind> domains_look_alike(std::string_view candidate, std::string_view known);

// The same on foldings made beforehand: `a` and `b` are the `fold_lookalike` forms of
// candidate and known domain, `a_bare` and `b_bare` the same without separators, `name_len` the
// `known_name_chars` of the known domain. The sender check folds a long domain once this way
// instead of once for every candidate and known domain.
std::optional<LookalikeKind> domains_look_alike(std::string_view a, std::string_view a_bare,
                                                std::string_view b, std::string_view b_bare,
                                                std::size_t name_len);

// The characters of a domain before its last "." (all of them without a ".").
std::size_t known_name_chars(std::string_view known);

// The most words a display name is looked up by: each is a search of the contacts and of the
// directory, and a sender chooses how many words his name has.
inline constexpr std::size_t kMaxNameWords = 8;

// The words by which a contact directory looks up candidates for a display name: runs of letters
// of at least 3 characters that are name words, longest first (stable), neighbouring repeats
// removed, at most `kMaxNameWords` of them.
std::vector<std::string> name_words(std::string_view text);

// A run of letters is a name word when the `name_key` of "run run" exists (this removes titles).
bool is_name_word(std::string_view run);

} // namespace ostrel_core::sender_risk

namespace ostrel_core::sender_risk::text {

struct ConfusableEntry {
    char32_t character;
    char letter;
};

// Letters of other alphabets (and a few Latin ones) that look like one ASCII letter.
inline constexpr std::array<ConfusableEntry, 40> kConfusables{{
    {U'\u0430', 'a'}, {U'\u03B1', 'a'}, {U'\u0432', 'b'}, {U'\u03B2', 'b'}, {U'\u0441', 'c'},
    {U'\u0501', 'd'}, {U'\u0111', 'd'}, {U'\u0435', 'e'}, {U'\u0451', 'e'}, {U'\u03B5', 'e'},
    {U'\u0261', 'g'}, {U'\u04BB', 'h'}, {U'\u043D', 'h'}, {U'\u0456', 'i'}, {U'\u0457', 'i'},
    {U'\u03B9', 'i'}, {U'\u0131', 'i'}, {U'\u0458', 'j'}, {U'\u043A', 'k'}, {U'\u03BA', 'k'},
    {U'\u04CF', 'l'}, {U'\u0142', 'l'}, {U'\u043C', 'm'}, {U'\u03B7', 'n'}, {U'\u043E', 'o'},
    {U'\u03BF', 'o'}, {U'\u00F8', 'o'}, {U'\u0440', 'p'}, {U'\u03C1', 'p'}, {U'\u051B', 'q'},
    {U'\u0455', 's'}, {U'\u0442', 't'}, {U'\u03C4', 't'}, {U'\u03C5', 'u'}, {U'\u03BD', 'v'},
    {U'\u051D', 'w'}, {U'\u03C9', 'w'}, {U'\u0445', 'x'}, {U'\u03C7', 'x'}, {U'\u0443', 'y'},
}};

struct TransliterationEntry {
    char32_t character;
    std::string_view replacement;
};

// The lower-case Latin letters of U+00DF–U+017E with their ASCII spelling.
inline constexpr std::array<TransliterationEntry, 87> kTransliterations{{
    // a
    {U'\u00E0', "a"},
    {U'\u00E1', "a"},
    {U'\u00E2', "a"},
    {U'\u00E3', "a"},
    {U'\u00E4', "a"},
    {U'\u00E5', "a"},
    {U'\u0101', "a"},
    {U'\u0103', "a"},
    {U'\u0105', "a"},
    {U'\u00E6', "ae"},
    // c
    {U'\u00E7', "c"},
    {U'\u0107', "c"},
    {U'\u0109', "c"},
    {U'\u010B', "c"},
    {U'\u010D', "c"},
    {U'\u010F', "d"},
    // e
    {U'\u00E8', "e"},
    {U'\u00E9', "e"},
    {U'\u00EA', "e"},
    {U'\u00EB', "e"},
    {U'\u0113', "e"},
    {U'\u0115', "e"},
    {U'\u0117', "e"},
    {U'\u0119', "e"},
    {U'\u011B', "e"},
    // g, h
    {U'\u011D', "g"},
    {U'\u011F', "g"},
    {U'\u0121', "g"},
    {U'\u0123', "g"},
    {U'\u0125', "h"},
    {U'\u0127', "h"},
    // i, j, k
    {U'\u00EC', "i"},
    {U'\u00ED', "i"},
    {U'\u00EE', "i"},
    {U'\u00EF', "i"},
    {U'\u0129', "i"},
    {U'\u012B', "i"},
    {U'\u012D', "i"},
    {U'\u012F', "i"},
    {U'\u0135', "j"},
    {U'\u0137', "k"},
    // l, n
    {U'\u013A', "l"},
    {U'\u013C', "l"},
    {U'\u013E', "l"},
    {U'\u0140', "l"},
    {U'\u00F1', "n"},
    {U'\u0144', "n"},
    {U'\u0146', "n"},
    {U'\u0148', "n"},
    // o
    {U'\u00F2', "o"},
    {U'\u00F3', "o"},
    {U'\u00F4', "o"},
    {U'\u00F5', "o"},
    {U'\u00F6', "o"},
    {U'\u014D', "o"},
    {U'\u014F', "o"},
    {U'\u0151', "o"},
    {U'\u0153', "oe"},
    // r, s
    {U'\u0155', "r"},
    {U'\u0157', "r"},
    {U'\u0159', "r"},
    {U'\u015B', "s"},
    {U'\u015D', "s"},
    {U'\u015F', "s"},
    {U'\u0161', "s"},
    {U'\u00DF', "ss"},
    // t
    {U'\u0163', "t"},
    {U'\u0165', "t"},
    {U'\u0167', "t"},
    {U'\u00FE', "th"},
    // u
    {U'\u00F9', "u"},
    {U'\u00FA', "u"},
    {U'\u00FB', "u"},
    {U'\u00FC', "u"},
    {U'\u0169', "u"},
    {U'\u016B', "u"},
    {U'\u016D', "u"},
    {U'\u016F', "u"},
    {U'\u0171', "u"},
    {U'\u0173', "u"},
    // w, y, z
    {U'\u0175', "w"},
    {U'\u00FD', "y"},
    {U'\u00FF', "y"},
    {U'\u0177', "y"},
    {U'\u017A', "z"},
    {U'\u017C', "z"},
    {U'\u017E', "z"},
}};

// The ASCII letter a character imitates, or nothing.
std::optional<char> confusable(char32_t c);

// The ASCII spelling of a Latin letter of U+00DF–U+017E (one or two letters), or nothing.
std::optional<std::string_view> transliterate(char32_t c);

// Lower-cases, replaces confusables, transliterations and the digits 0 and 1, then "rn" by "m"
// and "vv" by "w".
std::string fold_lookalike(std::string_view text);

// The text without "-" and ".".
std::string strip_separators(std::string_view text);

// The optimal-string-alignment distance of the characters (insert, delete, substitute, swap
// neighbours: 1 each), or `cap` when it is at least that: computed in a band of width 2 × cap
// around the diagonal, so linear in memory and time for a fixed cap, as a domain from outside
// needs.
std::uint64_t edit_distance_capped(std::string_view a, std::string_view b, std::uint64_t cap);

// True when the texts differ only by one swap of two neighbouring characters.
bool is_adjacent_swap(std::string_view a, std::string_view b);

// True when the counted letters (Latin, Greek, Cyrillic) belong to more than one alphabet.
bool mixes_scripts(std::string_view text);

// Unicode Normalization Form KC ("＠" becomes "@"); the text unchanged when ICU cannot.
std::string nfkc(std::string_view s);

// The comparison key of a display name: NFKC, bracketed remarks dropped, letters folded, titles
// and short words dropped, words sorted. Nothing for a text with "@" or fewer than two words.
std::optional<std::string> name_key(std::string_view display_name);

} // namespace ostrel_core::sender_risk::text
