#pragma once

// Which words of a paragraph a spell checker is asked about, and how the marks of the last
// check follow an edit: marks of untouched words stay (moved with their text), marks of changed
// words go at once.

#include "rte_model/doc.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rte_model::spell {

// A word range [start, end) in bytes of one block's text.
struct WordRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const WordRange&) const = default;
};

// One finding of the spell checker.
struct SpellMark {
    std::size_t block = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    std::string word; // the text of the range when it was checked
    std::vector<std::string> suggestions;
    // Kept for the editor's spell checking, which gives them their meaning; carried unchanged.
    std::string checker_text;
    bool checker_flag = false;

    bool operator==(const SpellMark&) const = default;
};

// The words to check in a Normal block, in text order: UAX #29 words with a letter, none
// inside a link, an image or a token that looks like an address.
std::vector<WordRange> block_words(const doc::Block& block);

// The ranges a spell check leaves out: linked and image runs, and the tokens that are links or
// hold "://" or "@".
std::vector<WordRange> collect_link_like(const doc::Block& block);

// At least two letters, one of them not upper case, and no digit.
bool is_checkable_word(std::string_view word);

// The marks that stay valid after an edit that changed `old_texts` into `new_texts` (the block
// texts of the document before and after), in their order, adjusted to the new text.
std::vector<SpellMark> changed_words(std::vector<SpellMark> marks,
                                     const std::vector<std::string>& old_texts,
                                     const std::vector<std::string>& new_texts);

} // namespace rte_model::spell
