#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_search/query.hpp>

namespace ostrel_search::query {

namespace text = ostrel_core::text;
using analysis::Token;

namespace {

constexpr std::size_t context_chars = 40;
constexpr std::size_t window_chars = 160;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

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

} // namespace

std::optional<Snippet> build_snippet(std::string_view excerpt, const HighlightTerms& terms,
                                     Analyzers& a) {
    if (excerpt.empty()) {
        return std::nullopt;
    }
    const std::vector<Token>& fold = a.fold.tokens(excerpt);
    const std::vector<Token>& de = a.de.tokens(excerpt);
    const std::vector<Token>& en = a.en.tokens(excerpt);
    const bool aligned = fold.size() == de.size() && fold.size() == en.size();

    std::vector<std::pair<std::size_t, std::size_t>> matches;
    for (std::size_t k = 0; k < fold.size(); ++k) {
        const Token& t = fold[k];
        bool match = contains(terms.words, t.text) ||
                     std::any_of(terms.prefixes.begin(), terms.prefixes.end(),
                                 [&](const std::string& p) { return t.text.starts_with(p); });
        if (!match && aligned) {
            match = contains(terms.stems_de, de[k].text) || contains(terms.stems_en, en[k].text);
        }
        if (match) {
            matches.emplace_back(t.start, t.end);
        }
    }
    if (matches.empty()) {
        return std::nullopt;
    }

    const std::size_t start = window_start(excerpt, matches.front().first);
    std::size_t end = start;
    for (std::size_t k = 0; k < window_chars && end < excerpt.size(); ++k) {
        text::next_char(excerpt, end);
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
        for (std::size_t b = from; b < i; ++b) {
            offset[b - start] = noted;
        }
        previous_white = white;
    }
    offset[end - start] = snippet.text.size();
    for (const auto& [s, e] : matches) {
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
