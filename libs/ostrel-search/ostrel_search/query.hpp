#pragma once

// A parsed search as a Xapian query with field boosts, stems, phrases and prefixes; ranking by
// date or by relevance with a preference for recent mail; snippets for the first hits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostrel_core/search.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_search/analysis.hpp>
#include <ostrel_search/schema.hpp>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include <xapian.h>

namespace ostrel_search::query {

// The core's terms: Text (`quoted` is exact), HasAttachment, Unread, Flagged, Categories,
// Folders and TimeRange are read; unresolved names and dates add nothing.
using SearchTerm = ostrel_core::search::Term;
using TextScope = std::uint8_t; // ostrel_core::search::scope

inline constexpr std::size_t max_snippets = 50;
inline constexpr Xapian::termcount max_prefix_expansions = 200;

struct SearchRequest {
    std::vector<SearchTerm> terms;
    std::optional<std::vector<ostrel_core::store::FolderId>> folders;
    std::uint32_t limit = 1000; // 0 counts as 1
    bool by_date = false;
    bool snippets = false;
    bool operator==(const SearchRequest&) const = default;
};

struct Snippet {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> highlights; // byte ranges into text
    bool operator==(const Snippet&) const = default;
};

struct SearchHit {
    ostrel_core::store::MessageId id;
    float score = 0;
    std::optional<Snippet> snippet;
    bool operator==(const SearchHit&) const = default;
};

struct SearchResults {
    std::vector<SearchHit> hits; // best first
    std::uint64_t total = 0;     // all matches
    std::chrono::nanoseconds took{0};
    bool operator==(const SearchResults&) const = default;
};

// What snippets mark, from the text terms of scope any.
struct HighlightTerms {
    std::vector<std::string> words;
    std::vector<std::string> prefixes;
    std::vector<std::string> stems_de;
    std::vector<std::string> stems_en;
    bool empty() const {
        return words.empty() && prefixes.empty() && stems_de.empty() && stems_en.empty();
    }
    bool operator==(const HighlightTerms&) const = default;
};

// What the three chains make of one word; empty where a chain gives no term.
struct WordForms {
    std::string fold;
    std::string de;
    std::string en;
};

struct Analyzers {
    analysis::Analyzer fold = analysis::fold_analyzer();
    analysis::Analyzer de = analysis::stem_analyzer(analysis::Language::German);
    analysis::Analyzer en = analysis::stem_analyzer(analysis::Language::English);

    // The forms of a word of split_words, kept for the next snippets of the same search.
    const WordForms& forms_of(std::string_view word);

private:
    std::unordered_map<std::string, WordForms, analysis::WordHash, std::equal_to<>> forms_;
};

HighlightTerms highlight_terms(const SearchRequest& request, Analyzers& analyzers);

// The window of `excerpt` around its first marked word; nothing when no word is marked.
std::optional<Snippet> build_snippet(std::string_view excerpt, const HighlightTerms& terms,
                                     Analyzers& analyzers);

// An index of many documents is matched in stretches side by side, each on a thread and a
// database of its own: at least this many documents per stretch, and at most so many stretches.
inline constexpr Xapian::docid docs_per_part = 16'384;
inline constexpr std::size_t max_parts = 8;

// The stretches a search over an index whose last document id is `last` is matched in, with
// `cores` cores to run on.
std::size_t match_parts(Xapian::docid last, std::size_t cores);

// Runs the request on `db`; an error of Xapian comes back as its text. `now`: seconds since
// 1970 for the recency preference.
std::expected<SearchResults, std::string> search(const Xapian::Database& db,
                                                 const schema::Fields& fields,
                                                 const SearchRequest& request, std::int64_t now);
// The same over `dbs`, databases of one index at one revision, matched in as many stretches (the
// first on the calling thread); the results are those of a search on any one of them. Without
// `now`, the time is taken from the clock.
std::expected<SearchResults, std::string> search(std::span<const Xapian::Database> dbs,
                                                 const schema::Fields& fields,
                                                 const SearchRequest& request, std::int64_t now);
std::expected<SearchResults, std::string> search(std::span<const Xapian::Database> dbs,
                                                 const schema::Fields& fields,
                                                 const SearchRequest& request);

} // namespace ostrel_search::query
