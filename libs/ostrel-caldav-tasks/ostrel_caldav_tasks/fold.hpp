#pragma once

// The folding that task search and the title order of the tasks module share: trimmed,
// lower-cased, with the common Latin accents and ligatures taken off, so that "Straße" meets
// "strasse" and "Äpfel" meets "apfel". One key per text; searching is a byte search in keys.

#include <string>
#include <string_view>

namespace ostrel_caldav_tasks::fold {

// Unicode white space trimmed at both ends, full lower-casing (root locale; malformed bytes
// become U+FFFD), then ß → "ss", æ → "ae", œ → "oe", the accented Latin letters of the table
// in fold.cpp → their base letter, and the combining marks U+0300–U+036F dropped.
std::string title_key(std::string_view text);

// Whether the key of `needle` occurs in the key of `haystack`.
bool folded_contains(std::string_view haystack, std::string_view needle);

// Whether `needle_key` (a title_key result) occurs in the key of `haystack`: the search folds
// its query once and every field it tests with this.
bool key_in(std::string_view haystack, std::string_view needle_key);

} // namespace ostrel_caldav_tasks::fold
