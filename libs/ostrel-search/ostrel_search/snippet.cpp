/*
 * Cuts a passage out of an excerpt around the first word a search marks and lists the byte ranges
 * to highlight in it. build_snippet looks up the forms of each word through the Analyzers cache,
 * compares them with the highlight terms, fixes the window at the first match and copies it with
 * each run of white space reduced to one space. Match positions are byte offsets into the excerpt
 * until that copy maps them onto the new text.
 */
#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_search/query.hpp>

namespace ostrel_search::query {

namespace text = ostrel_core::text;

namespace {

constexpr std::size_t context_chars = 40;
// Counted in characters, not bytes, and including the context before the match.
constexpr std::size_t window_chars = 160;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Steps back up to 40 characters from the match at `p`, then forward past the first white space so
// the window does not open in mid-word. Without white space in between, it stays where the steps
// ended.
std::size_t window_start(std::string_view s, std::size_t p) {
    std::size_t c = p;
    for (std::size_t k = 0; k < context_chars && c > 0; ++k) {
        --c;
        while (c > 0 && continuation(s[c])) {
            --c;
        }
    }
    if (c == 0) {
        return 0;
    }
    for (std::size_t i = c; i < p;) {
        if (text::is_white_space(text::next_char(s, i))) {
            return i;
        }
    }
    return c;
}

// Where the piece of the excerpt that starts at `from` ends: some way on, at an ASCII white
// space, which never lies inside a word.
std::size_t piece_end(std::string_view s, std::size_t from) {
    constexpr std::size_t piece_bytes = 1024;
    if (s.size() - from <= piece_bytes) {
        return s.size();
    }
    // The cut lies at least 1024 bytes past `from`, so the caller's loop moves on each time; the
    // white space itself opens the next piece.
    const std::size_t cut = s.find_first_of(" \t\n\r", from + piece_bytes);
    return cut == std::string_view::npos ? s.size() : cut;
}

} // namespace

const WordForms& Analyzers::forms_of(std::string_view word) {
    if (const auto known = forms_.find(word); known != forms_.end()) {
        return known->second;
    }
    // Clearing the full cache destroys its entries, so a reference returned earlier must not be
    // used after another call.
    if (forms_.size() >= analysis::max_remembered_words) {
        forms_.clear();
    }
    return forms_
        .emplace(std::string(word), WordForms{fold.form(word), de.form(word), en.form(word)})
        .first->second;
}

std::optional<Snippet> build_snippet(std::string_view excerpt, const HighlightTerms& terms,
                                     Analyzers& a) {
    if (excerpt.empty()) {
        return std::nullopt;
    }
    // The excerpt is read piece by piece only as far as the window around the first match
    // reaches: words after it mark nothing, and an excerpt may be 16 KB of words to stem.
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    std::vector<analysis::Word> words;
    std::size_t start = 0;
    std::size_t end = std::string_view::npos;
    for (std::size_t from = 0; from < excerpt.size() && from < end;) {
        const std::size_t to = piece_end(excerpt, from);
        const std::string_view piece = excerpt.substr(from, to - from);
        analysis::split_words(piece, words);
        for (const analysis::Word& w : words) {
            const WordForms& forms = a.forms_of(piece.substr(w.start, w.end - w.start));
            if (forms.fold.empty()) {
                continue;
            }
            bool match =
                contains(terms.words, forms.fold) ||
                std::any_of(terms.prefixes.begin(), terms.prefixes.end(),
                            [&](const std::string& p) { return forms.fold.starts_with(p); });
            // Stems are tried only when the folded word matched nothing and both stem chains gave
            // a form.
            if (!match && !forms.de.empty() && !forms.en.empty()) {
                match = contains(terms.stems_de, forms.de) || contains(terms.stems_en, forms.en);
            }
            if (match) {
                matches.emplace_back(from + w.start, from + w.end);
            }
        }
        // Runs once, at the first piece with a match. Setting `end` also bounds the outer loop,
        // which goes on only while pieces begin inside the window.
        if (end == std::string_view::npos && !matches.empty()) {
            start = window_start(excerpt, matches.front().first);
            end = start;
            for (std::size_t k = 0; k < window_chars && end < excerpt.size(); ++k) {
                text::next_char(excerpt, end);
            }
        }
        from = to;
    }
    if (matches.empty()) {
        return std::nullopt;
    }

    Snippet snippet;
    if (start > 0) {
        snippet.text = ellipsis;
    }
    // Offset in the text at which the output of each window byte begins.
    std::vector<std::size_t> offset(end - start + 1, 0);
    bool previous_white = false;
    for (std::size_t i = start; i < end;) {
        const std::size_t from = i;
        // The same decoding from `start` set `end`, so `i` lands exactly on it and the writes to
        // `offset` stay in range.
        const char32_t c = text::next_char(excerpt, i);
        const bool white = text::is_white_space(c);
        const std::size_t at = snippet.text.size();
        if (white) {
            if (!previous_white) {
                snippet.text += ' ';
            }
        } else {
            snippet.text.append(excerpt.substr(from, i - from));
        }
        const std::size_t noted = white && previous_white ? snippet.text.size() : at;
        // Each byte of a character gets the same offset. For the excerpt "Rechnung  anbei",
        // "anbei" at bytes 10 to 15 maps to 9 to 14, since the second space adds nothing.
        for (std::size_t b = from; b < i; ++b) {
            offset[b - start] = noted;
        }
        previous_white = white;
    }
    offset[end - start] = snippet.text.size();
    for (const auto& [s, e] : matches) {
        // Drops matches that lie beyond the window or are cut by its end; the last piece read may
        // reach past it.
        if (start <= s && e <= end) {
            snippet.highlights.emplace_back(offset[s - start], offset[e - start]);
        }
    }
    if (end < excerpt.size()) {
        snippet.text += ellipsis;
    }
    return snippet;
}

} // namespace ostrel_search::query
