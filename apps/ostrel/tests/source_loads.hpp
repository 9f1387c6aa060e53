// Steps the module sources' tests share: awaiting a load's reply, abandoning a load before its
// opener runs, listing the store files a directory holds and reading a link feed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel/sources/host/events.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/channel.hpp>
#include <utility>
#include <vector>

namespace ostrel_test {

// Waits for the load's output on the test's main thread.
inline ostrel::sources::host::LoadOutput await_load(ostrel::sources::host::StoreFuture future,
                                                    ui_kit::App& app) {
    std::optional<ostrel::sources::host::LoadOutput> output;
    std::move(future).then([&](ostrel::sources::host::LoadOutput o) { output = std::move(o); });
    EXPECT_TRUE(test_support::eventually([&] {
        app.manual().run_until_idle();
        return output.has_value();
    }));
    return output ? std::move(*output)
                  : std::unexpected(ostrel::sources::host::SourceState::Failed);
}

// Starts a load of `open` and drops its future before `open` runs, as a newer load or a closed
// window does. True once `open` has returned, within 20 s; its store then goes to nobody.
template <class Store>
bool abandon_load(
    std::move_only_function<std::expected<Store, ostrel::sources::host::SourceState>()> open) {
    namespace host = ostrel::sources::host;
    struct Turns {
        std::mutex lock;
        std::condition_variable cv;
        bool abandoned = false;
        bool replied = false;
    };
    auto turns = std::make_shared<Turns>();
    {
        auto future = host::load_store<Store>(
            [turns, open = std::move(open)]() mutable {
                {
                    std::unique_lock l(turns->lock);
                    turns->cv.wait(l, [&] { return turns->abandoned; });
                }
                auto opened = open();
                {
                    std::lock_guard l(turns->lock);
                    turns->replied = true;
                }
                turns->cv.notify_all();
                return opened;
            },
            [](Store, const host::WindowHandle&, ui_kit::App&) {
                ADD_FAILURE() << "an abandoned load was connected";
            });
    }
    {
        std::lock_guard l(turns->lock);
        turns->abandoned = true;
    }
    turns->cv.notify_all();
    std::unique_lock l(turns->lock);
    return turns->cv.wait_for(l, std::chrono::seconds(20), [&] { return turns->replied; });
}

// Every file below `dir` whose path names a SQLite store.
inline std::vector<std::string> sqlite_files(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.path().string().find(".sqlite") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

// What the link feed holds now, handed over as the program's drain hands it: the queued values,
// then the pending ones.
inline std::vector<std::uint8_t> drained(ostrel::sources::host::EventStream& stream,
                                         ui_kit::App& app) {
    struct Owner {};
    const auto owner = app.make<Owner>();
    std::vector<std::uint8_t> all;
    const ui_kit::Task drain = stream.drain_on(
        owner,
        [&](std::vector<std::uint8_t>&& batch) { all.insert(all.end(), batch.begin(), batch.end()); },
        [] {});
    app.manual().run_until_idle();
    return all;
}

// What a channel holds now, handed over as a drain on the main thread hands it.
template <class T> std::vector<T> drained(ui_kit::Receiver<T>& receiver, ui_kit::App& app) {
    struct Owner {};
    const auto owner = app.make<Owner>();
    std::vector<T> all;
    const ui_kit::Task drain = receiver.drain_on(
        owner,
        [&](std::vector<T>&& batch) {
            all.insert(all.end(), std::make_move_iterator(batch.begin()),
                       std::make_move_iterator(batch.end()));
        },
        [] {});
    app.manual().run_until_idle();
    return all;
}

} // namespace ostrel_test
