/*
 * Opens the search index off the calling thread and hands the result to its users.
 * `open_in_background` opens and times it on a background task, then posts the outcome to
 * `attach_index`, which logs it and passes the index first to the sink and then to the module's
 * side.
 */
#include "ostrel/search_index/open_index.hpp"

#include <ostrel/main/log.hpp>
#include <ui_kit/app.hpp>

namespace ostrel::search_index {

namespace {

using ostrel::main::log;
using ostrel::main::LogLevel;

} // namespace

void attach_index(OpenedIndex opened, const std::shared_ptr<IndexSink>& sink,
                  const std::weak_ptr<SearchIndexUser>& module) {
    // After a failed open neither user hears of it: the sink goes on dropping changes and the
    // module gets no index.
    if (!opened.index) {
        log(LogLevel::Warn, "Suchindex nicht geöffnet: {}", opened.index.error().message);
        return;
    }
    const ostrel_search::SearchIndex& index = *opened.index;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(opened.took).count();
    log(LogLevel::Info, "Suchindex geöffnet in {} ms ({} Nachrichten)", ms,
        index.status().documents);
    sink->attach(index);
    // The user is held weakly and may be gone by now; the sink has its index either way.
    if (std::shared_ptr<SearchIndexUser> user = module.lock()) {
        user->set_search_index(index);
    }
}

void open_in_background(std::optional<std::filesystem::path> location,
                        std::shared_ptr<IndexSink> sink, std::weak_ptr<SearchIndexUser> module) {
    if (!location) {
        return;
    }
    std::shared_ptr<ui_kit::Executor> executor = ui_kit::App::current().shared_executor();
    executor->run_background([executor, location = std::move(*location), sink = std::move(sink),
                              module = std::move(module)]() mutable {
        const auto start = std::chrono::steady_clock::now();
        OpenedIndex opened{ostrel_search::SearchIndex::open(location), {}};
        opened.took = std::chrono::steady_clock::now() - start;
        // Posted because `IndexSink` expects `attach` on the main thread. An open error travels
        // inside `opened` and is handled there.
        executor->post([opened = std::move(opened), sink = std::move(sink),
                        module = std::move(module)]() mutable {
            attach_index(std::move(opened), sink, module);
        });
    });
}

} // namespace ostrel::search_index
