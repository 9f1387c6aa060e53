#pragma once

// The index's word splitting and normalisation, applied alike when indexing, querying and
// marking snippets, and the conversion of HTML bodies to indexable text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <xapian.h>

namespace ostrel_search::analysis {

struct Token {
    std::string text;
    std::size_t start = 0; // byte offsets into the analysed text
    std::size_t end = 0;
    std::uint32_t position = 0; // words before it, dropped long words included
    bool operator==(const Token&) const = default;
};

enum class Language : std::uint8_t { German, English };

// Words of 40 bytes or more are dropped (their position still counts).
inline constexpr std::size_t max_word_bytes = 39;

// Replaces a token's text by the core's fold of it.
struct FoldFilter {
    void apply(Token& token) const;
};

// A word of a text: an alphanumeric run of at most max_word_bytes.
struct Word {
    std::size_t start = 0; // byte offsets into the text
    std::size_t end = 0;
    std::uint32_t position = 0; // words before it, dropped long words included
};

// The words of `text` in order, into `out` (emptied first).
void split_words(std::string_view text, std::vector<Word>& out);

// Hashes words for maps looked up with string views.
struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Distinct words remembered per map of forms before it starts over.
inline constexpr std::size_t max_remembered_words = 65'536;

// One analyser chain: split into Unicode alphanumeric runs, drop long words, then either fold
// ("ostrel_fold") or lower-case, stem and fold ("ostrel_stem_de", "ostrel_stem_en"). A value;
// copies share the stemmer, so each thread builds its own with the functions below.
class Analyzer {
public:
    // The tokens of `text`; the returned list is the analyser's buffer, valid until the next call.
    const std::vector<Token>& tokens(std::string_view text);
    // What the chain makes of one word of split_words; empty when it gives no term.
    std::string form(std::string_view word) const;
    const std::string& name() const { return name_; }

private:
    friend Analyzer fold_analyzer();
    friend Analyzer stem_analyzer(Language language);
    std::string name_;
    std::optional<Xapian::Stem> stem_;
    std::vector<Token> buffer_;
    std::vector<Word> words_;
    // Mail repeats its words: their forms are remembered, up to a bound.
    std::unordered_map<std::string, std::string, WordHash, std::equal_to<>> forms_;
};

Analyzer fold_analyzer();
Analyzer stem_analyzer(Language language);

// The three chains by their registered names; nothing for another name.
std::optional<Analyzer> analyzer_by_name(std::string_view name);

// Every tag, script, style or comment block becomes one space; character references decoded.
std::string html_to_text(std::string_view html);

// Appends `text` with its character references decoded; an unknown or malformed one stays.
void decode_entities(std::string_view text, std::string& out);

} // namespace ostrel_search::analysis
