#pragma once

// What the mail module asks of the full-text index, and the request one typed search makes of
// it. The index itself lives in the program, which hands the module a handle once it has opened
// it in the background.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostrel_core/search.hpp>
#include <ostrel_core/store.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_mail_ui::search {

enum class SearchOrder : std::uint8_t { Relevance = 0, Date = 1 };

inline constexpr std::size_t kSearchLimit = 1000;
// Typing waits this long before the index is asked, so a burst of keys searches once.
inline constexpr int kSearchDelayMs = 120;

struct SearchRequest {
    ostrel_core::search::SearchQuery query; // resolved
    std::vector<ostrel_core::store::FolderId> folders;
    std::size_t limit = kSearchLimit; // 0 asks for one hit
    SearchOrder order = SearchOrder::Relevance;
    bool detail = true; // excerpts with highlights
    bool operator==(const SearchRequest&) const = default;
};

struct SearchHit {
    ostrel_core::store::MessageId id;
    std::string excerpt;                                     // empty without one
    std::vector<std::pair<std::size_t, std::size_t>> ranges; // byte ranges into `excerpt`
    bool operator==(const SearchHit&) const = default;
};

using SearchOutcome = std::expected<std::vector<SearchHit>, std::string>;

struct IndexProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Shared between the main thread and the background job that runs a search.
class SearchIndex {
public:
    virtual ~SearchIndex() = default;
    // The hits best first (or newest first by date), or the index's error text.
    virtual SearchOutcome search(const SearchRequest& request) const = 0;
    // While the index is being built: how far it has come.
    virtual std::optional<IndexProgress> progress() const { return std::nullopt; }
};

// `OSTREL_LIST_TRACE` is set: the line of one applied search, else nothing.
void trace_search(std::size_t rows, double index_ms, double list_ms);

} // namespace ostrel_mail_ui::search
