// Opening the full-text index without blocking the window, and handing it to the mail source
// that keeps it current and to the mail module that searches with it.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel/search_index/index_sink.hpp>
#include <ostrel_search/index.hpp>

namespace ostrel::search_index {

// The mail module's side: from now on its searches use the index.
class SearchIndexUser {
public:
    virtual ~SearchIndexUser() = default;
    virtual void set_search_index(ostrel_search::SearchIndex index) = 0;
};

struct OpenedIndex {
    std::expected<ostrel_search::SearchIndex, ostrel_search::OpenError> index;
    std::chrono::nanoseconds took{0};
};

// Logs the outcome; on success attaches the index to the engine's `sink`, which keeps it
// current, and, unless the module is gone already, hands it to the module. A failed open leaves
// search without an index.
void attach_index(OpenedIndex opened, const std::shared_ptr<IndexSink>& sink,
                  const std::weak_ptr<SearchIndexUser>& module);

// With no location only drops `sink`. Otherwise opens the index on the background executor
// and attaches it on the main thread.
void open_in_background(std::optional<std::filesystem::path> location,
                        std::shared_ptr<IndexSink> sink, std::weak_ptr<SearchIndexUser> module);

} // namespace ostrel::search_index
