/*
 * Picks the words of a block to spell check and carries existing marks over an edit. Selection
 * first gathers the ranges that look like links, then walks the word segments and drops those
 * overlapping such a range. Carrying marks over narrows the edit to the differing blocks and, when
 * one block replaced one other, to the differing bytes; each surviving mark is then compared with
 * the new text. Offsets are bytes into the block's joined run texts.
 */
#include "rte_model/spell.hpp"

#include "rte_model/links.hpp"
#include "rte_model/unicode.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>

namespace rte_model::spell {
namespace {

namespace text = ostrel_core::text;

bool has_alphanumeric(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (unicode::is_alphanumeric(text::next_char(s, i))) {
            return true;
        }
    }
    return false;
}

} // namespace

// The result is not sorted and can overlap: run ranges come first, then token ranges, and a linked
// run may hold an address that is also found as a token.
std::vector<WordRange> collect_link_like(const doc::Block& block) {
    std::vector<WordRange> out;
    std::size_t run_start = 0;
    for (const doc::Run& r : block.runs) {
        if (r.style.link || r.image) {
            out.push_back({run_start, run_start + r.text.size()});
        }
        run_start += r.text.size();
    }
    const std::string t = block.text();
    const std::string_view s = t;
    std::size_t token_start = 0;
    std::size_t i = 0;
    const auto token = [&](std::size_t from, std::size_t to) {
        const std::string_view piece = s.substr(from, to - from);
        // The whole token is left out, surrounding punctuation included. The two substring tests
        // also catch tokens that detect_link does not accept.
        if (piece.find("://") != std::string_view::npos ||
            piece.find('@') != std::string_view::npos || links::detect_link(piece)) {
            out.push_back({from, to});
        }
    };
    while (i < s.size()) {
        const std::size_t at = i;
        if (links::is_separator(text::next_char(s, i))) {
            token(token_start, at);
            token_start = i;
        }
    }
    // The last token has no separator after it, so the loop never reports it.
    token(token_start, s.size());
    return out;
}

bool is_checkable_word(std::string_view word) {
    std::size_t letters = 0;
    bool lower = false;
    std::size_t i = 0;
    while (i < word.size()) {
        const char32_t c = text::next_char(word, i);
        if ((c >= '0' && c <= '9') || unicode::is_numeric(c)) {
            return false;
        }
        const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!ascii_letter && !unicode::is_alphabetic(c)) {
            continue;
        }
        ++letters;
        // Letters without case count as not upper case, so words in scripts without capitals pass.
        // "HTML" fails because no letter sets the flag; "don't" passes, its apostrophe being
        // skipped.
        if ((c >= 'a' && c <= 'z') || (c >= 0x80 && c < 0xC0) ||
            (c >= 0xC0 && !unicode::is_uppercase(c))) {
            lower = true;
        }
    }
    return letters >= 2 && lower;
}

std::vector<WordRange> block_words(const doc::Block& block) {
    std::vector<WordRange> out;
    if (!std::holds_alternative<doc::Normal>(block.kind)) {
        return out;
    }
    const std::string t = block.text();
    std::vector<WordRange> excluded = collect_link_like(block);
    // The walk below stops at the first range starting at or after the word's end, which is only
    // right when the starts ascend.
    std::sort(excluded.begin(), excluded.end(),
              [](const WordRange& a, const WordRange& b) { return a.start < b.start; });
    // Words and excluded ranges both come in text order, so one forward walk finds overlaps.
    std::size_t first_open = 0;
    std::size_t reach = 0; // the furthest end of excluded ranges before `first_open`
    for (const unicode::Segment& seg : unicode::word_segments(t)) {
        const std::string_view word = std::string_view(t).substr(seg.start, seg.end - seg.start);
        if (!has_alphanumeric(word) || !is_checkable_word(word)) {
            continue;
        }
        const WordRange range{seg.start, seg.end};
        while (first_open < excluded.size() && excluded[first_open].start < range.end) {
            // The maximum matters because a range starting later may end earlier: after [0, 30)
            // and [5, 12), the reach must stay 30 so that a word at 20 is still hidden.
            reach = std::max(reach, excluded[first_open].end);
            ++first_open;
        }
        // Every excluded range that starts before the word's end has been taken into `reach`.
        const bool hidden = reach > range.start;
        if (!hidden) {
            out.push_back(range);
        }
    }
    return out;
}

namespace {

bool boundary(std::string_view s, std::size_t offset) {
    return doc::is_char_boundary(s, offset);
}

} // namespace

std::vector<SpellMark> changed_words(std::vector<SpellMark> marks,
                                     const std::vector<std::string>& old_texts,
                                     const std::vector<std::string>& new_texts) {
    const std::size_t m = old_texts.size();
    const std::size_t k = new_texts.size();
    std::size_t p = 0;
    while (p < std::min(m, k) && old_texts[p] == new_texts[p]) {
        ++p;
    }
    std::size_t q = 0;
    // Subtracting p keeps a block from being counted in both the common head and the common tail.
    // With old {a, a} and new {a, a, a}, p is 2 and q stays 0.
    while (q < std::min(m, k) - p && old_texts[m - 1 - q] == new_texts[k - 1 - q]) {
        ++q;
    }

    // True when exactly one block was replaced by one block. Only then can offsets be mapped
    // across the change; otherwise marks in the changed blocks are dropped.
    const bool single = m == k && m == p + q + 1;
    std::size_t c = 0;
    std::size_t old_change_end = 0;
    std::ptrdiff_t shift = 0;
    if (single) {
        const std::string& a = old_texts[p];
        const std::string& b = new_texts[p];
        const std::size_t shorter = std::min(a.size(), b.size());
        while (c < shorter && a[c] == b[c]) {
            ++c;
        }
        // Two different characters can share leading bytes, as "é" and "è" do in UTF-8, so the
        // common prefix retreats to a character boundary in both texts. The suffix is treated the
        // same way below.
        while (c > 0 && !(boundary(a, c) && boundary(b, c))) {
            --c;
        }
        std::size_t s = 0;
        while (s < shorter - c && a[a.size() - 1 - s] == b[b.size() - 1 - s]) {
            ++s;
        }
        while (s > 0 && !(boundary(a, a.size() - s) && boundary(b, b.size() - s))) {
            --s;
        }
        old_change_end = a.size() - s;
        shift = static_cast<std::ptrdiff_t>(b.size()) - static_cast<std::ptrdiff_t>(a.size());
    }

    std::vector<SpellMark> out;
    for (SpellMark& mark : marks) {
        const std::size_t i = mark.block;
        if (i >= p && i < m - q) {
            if (!single) {
                continue;
            }
            // Strict, so a word touching the change is dropped: typing "n" after "teh" gives c =
            // 3, equal to the mark's end, and the word is now "tehn".
            if (mark.end < c) {
                // before the change: unchanged
            } else if (mark.start <= old_change_end) {
                continue;
            } else {
                // From "a teh" to "ab teh" the change ends at old offset 1 and the shift is 1, so
                // the mark [2, 5) moves to [3, 6). The shift is negative when text was removed,
                // hence the signed arithmetic.
                mark.start =
                    static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mark.start) + shift);
                mark.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mark.end) + shift);
            }
        } else if (i >= m - q) {
            // Adding k before subtracting m keeps the unsigned value from wrapping when blocks
            // were removed, since i is at least m - q.
            mark.block = i + k - m;
        }
        if (mark.block >= k) {
            continue;
        }
        const std::string& t = new_texts[mark.block];
        // Last gate for every mark, moved or not: its range must still spell the stored word. The
        // bounds tests come first because the boundary tests and substr rely on them.
        if (!(mark.start <= mark.end && mark.end <= t.size() && boundary(t, mark.start) &&
              boundary(t, mark.end) && mark.end - mark.start == mark.word.size() &&
              std::string_view(t).substr(mark.start, mark.end - mark.start) == mark.word)) {
            continue;
        }
        out.push_back(std::move(mark));
    }
    return out;
}

} // namespace rte_model::spell
