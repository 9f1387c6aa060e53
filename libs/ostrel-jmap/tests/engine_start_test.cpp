#include "../../ostrel-store/tests/store_test_util.hpp"
#include "engine_fixture.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap/client/engine_start.hpp>
#include <string>
#include <thread>

using namespace engine_fixture;
namespace client = ostrel_jmap::client;
using namespace std::chrono_literals;

namespace {

// True when the worker was woken since the last look; clears the wake-up.
bool woken(client::Handle& h) {
    return h.wait(0ms);
}

TEST(Handle, SettingsWakeTheWorkerOnlyWhenTheyChange) {
    client::Handle h(accounts());
    ASSERT_FALSE(woken(h));

    h.set_paused(false);
    EXPECT_FALSE(woken(h));
    h.set_paused(true);
    EXPECT_TRUE(woken(h));
    EXPECT_TRUE(h.read()->state().paused);
    h.set_paused(true);
    EXPECT_FALSE(woken(h));

    // The engine starts with a window of 12 months.
    const std::vector<std::pair<std::optional<std::uint32_t>, bool>> windows = {
        {12, false},           {6, true}, {6, false}, {std::nullopt, true},
        {std::nullopt, false}, {12, true}};
    for (const auto& [months, wakes] : windows) {
        h.set_offline_months(months);
        EXPECT_EQ(woken(h), wakes) << months.value_or(0);
        EXPECT_EQ(h.read()->state().offline_window, months);
    }

    // Asking again always wakes, even an awake worker, and asks for a pass.
    h.wake();
    h.sync_now();
    EXPECT_TRUE(h.take_sync_requested());
    EXPECT_TRUE(woken(h));
    h.retry_now();
    EXPECT_TRUE(woken(h));

    // Push only wakes when it comes or goes.
    h.set_push_connected(true);
    EXPECT_TRUE(woken(h));
    h.set_push_connected(true);
    EXPECT_FALSE(woken(h));
}

TEST(Handle, AtLeastOneMinute) {
    const std::vector<std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>> cases = {
        {4s, 60s}, {60s, 60s}, {61s, 61s}, {0s, 60s}, {2h, 2h}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(client::at_least_one_minute(in), out) << in.count();
    }
}

TEST(EngineStart, WithoutACacheTheSyncThreadRunsAndCloseJoinsItOnce) {
    std::atomic<int> connects{0};
    std::string name;
    client::EngineStart start;
    start.accounts = accounts();
    auto handle = client::start_engine(std::move(start), [&](std::weak_ptr<client::Handle>) {
        return [&]() -> api::MailResult<s::Connection> {
            if (connects++ == 0) {
                name = ostrel_core::thread_name::get();
            }
            return std::unexpected(api::MailError::of(api::MailError::Kind::NotConfigured));
        };
    });
    while (handle->link_state() != s::LinkState(s::link_state::NotConfigured{})) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(handle->persisting());
    handle->close();
    EXPECT_TRUE(handle->stopping());
    EXPECT_EQ(name, "ostrel-jmap-sync");
    const int seen = connects.load();
    handle->close(); // nothing left to join
    EXPECT_EQ(connects.load(), seen);
}

TEST(EngineStart, WhatOneRunKeepsTheNextRunLoadsWithoutAServer) {
    ostrel_store::test::TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    const auto run = [&] {
        client::EngineStart start;
        start.accounts = accounts();
        start.cache_file = path;
        start.log = [](int level, std::string_view line) {
            ADD_FAILURE() << level << ": " << line;
        };
        return client::start_engine(std::move(start), {});
    };
    {
        auto handle = run();
        while (!handle->persisting()) {
            std::this_thread::sleep_for(5ms);
        }
        {
            auto e = handle->change();
            e->apply_folder_list(Id("a"), "fs1", folders_a());
            e->store_server_message(msg("a/1", "a/inbox", 1000, true));
        }
        handle->close(); // the last write happens before it returns
    }
    auto handle = run();
    while (!handle->persisting()) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(handle->read()->message(Id("a/1")).has_value());
    handle->close();
}

} // namespace
