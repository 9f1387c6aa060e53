// The calendar source's connect step and load function, its reset, and that the main thread
// never waits for the sync thread when a store goes.
#include "../../../libs/ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "log_env.hpp"
#include "source_loads.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel/main/texts.hpp>
#include <ostrel/sources/calendar/calendar_load.hpp>
#include <ostrel/sources/calendar/calendar_reset.hpp>
#include <ostrel/sources/calendar/cycle.hpp>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <thread>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace ostrel::sources::calendar;
namespace host = ostrel::sources::host;
namespace persist = ostrel_jmap_calendar::persist;
namespace kind = persist::kind;
using ostrel::link_status::LinkStatus;
using ostrel::shell::ModuleKind;
using ostrel::sources::LeftFiles;

std::size_t sync_threads() {
    return test_support::threads_named("ostrel-jmap-calendar-sync");
}

// Nothing listens on port 1, so every connect fails at once as offline.
const host::Connection unreachable{"https://127.0.0.1:1/jmap", "anna@example.org"};

std::shared_ptr<persist::CalendarStore> new_store(model::event::CalendarUser user = {}) {
    ostrel_jmap_calendar::cache::CalendarCache cache(std::move(user), model::time::TimeZone::utc());
    return std::make_shared<persist::CalendarStore>(std::move(cache));
}

// Holds every pass of a sync thread until the test lets it go. A pass still held after 20
// seconds goes on by itself and says so: whoever waited for the thread meanwhile was blocked.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool timed_out = false;

    void pass() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        if (!changed.wait_for(lock, 20s, [&] { return released; }))
            timed_out = true;
    }
    bool wait_entered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return entered; });
    }
    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool was_timed_out() {
        const std::lock_guard lock(mutex);
        return timed_out;
    }
};

// A running store whose passes wait at `gate`, then run `then`.
CalendarHandle held_store(const std::shared_ptr<Gate>& gate,
                          std::optional<std::filesystem::path> file,
                          std::function<void(persist::CalendarStore&)> then = {}) {
    auto store = new_store();
    ostrel_jmap_calendar::sync::LoopOptions options;
    options.path = std::move(file);
    options.start.expected_address = "anna@example.org";
    options.wait = kSyncInterval;
    auto loop = std::make_shared<ostrel_jmap_calendar::sync::SyncLoop>(
        store,
        [gate, then = std::move(then)](persist::CalendarStore& s) {
            gate->pass();
            if (then)
                then(s);
        },
        std::move(options));
    return {std::move(store), std::move(loop)};
}

class CalendarLoadTest : public ostrel_test::LogDirTest {
protected:
    void SetUp() override {
        ostrel_test::LogDirTest::SetUp();
        ostrel::main::register_texts();
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
        std::filesystem::create_directories(cache());
    }
    void TearDown() override {
        // No test leaves a sync thread for the next one.
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }
    std::filesystem::path cache() const { return tmp.path() / "cache"; }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(cache()))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
    CalendarOpenerContext context() {
        CalendarOpenerContext c;
        c.connection_dir = cache();
        c.account = {"anna@example.org", "https://127.0.0.1:1"};
        c.connect = [] { return unreachable; };
        c.tokens = std::make_shared<ostrel_test::CountingTokens>();
        c.transport = ostrel_jmap::http::AgentTransport::create(5s);
        return c;
    }
    // Runs a reset to its end on the main thread and gives what it left.
    std::optional<LeftFiles> reset(CalendarSource& source, const ui_kit::Weak<LinkStatus>& link) {
        std::optional<LeftFiles> left;
        reset_calendar_source(source, link, cache(),
                              [&](LeftFiles files) { left = std::move(files); });
        EXPECT_TRUE(test_support::eventually([&] {
            app->manual().run_until_idle();
            return left.has_value();
        }));
        return left;
    }

    ostrel_test::TempDir tmp;
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
};

TEST(CalendarAttach, TheStoreIsListenedToBeforeTheModuleReadsIt) {
    auto app = ui_kit::App::for_tests();
    auto [sink, stream] = host::event_channel();
    auto [events, module_events] = host::EventChannel::unbounded();
    CalendarSource source;
    auto store = new_store({"Anna Berg", "anna@example.org"});
    store->set_status(kind::Connected);
    std::string identity_at_read;
    attach_calendar_store(source, CalendarHandle{store, nullptr}, std::move(sink),
                          std::move(events), [&] {
                              identity_at_read = source.proxy->identity().address;
                              // What the sync thread reports while the module reads is not lost.
                              store->listeners().notify(kind::Offline);
                          });
    EXPECT_EQ(identity_at_read, "anna@example.org");
    EXPECT_EQ(ostrel_test::drained(module_events, *app),
              std::vector<host::SourceEvent>{host::SourceEvent::Changed});
    // The store's present status first, so the link status has one before the first pass ends.
    EXPECT_EQ(ostrel_test::drained(stream, *app),
              (std::vector<std::uint8_t>{kind::Connected, kind::Offline}));
    ASSERT_TRUE(source.running);
    EXPECT_EQ(source.running->store, store);
}

TEST_F(CalendarLoadTest, ALoadedStoreIsAttachedByItsConnectStepAndAGoneSourceStopsIt) {
    auto source = std::make_shared<CalendarSource>();
    int reads = 0;
    std::vector<host::EventStream> streams;
    std::vector<host::EventReceiver> receivers;
    auto wiring = [&] {
        return CalendarWiring{source,
                              [&] {
                                  auto [sink, stream] = host::event_channel();
                                  auto [events, receiver] = host::EventChannel::unbounded();
                                  streams.push_back(std::move(stream));
                                  receivers.push_back(std::move(receiver));
                                  return std::pair{std::move(sink), std::move(events)};
                              },
                              [&] { ++reads; }};
    };
    auto step = ostrel_test::await_load(load_calendar_store(context(), wiring()), *app);
    ASSERT_TRUE(step);
    (*step)(host::WindowHandle{}, *app);
    EXPECT_EQ(reads, 1);
    ASSERT_TRUE(source->running);
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
    // The thread's next failed connect reaches the link feed and the module.
    const auto& store = *source->running->store;
    ASSERT_TRUE(test_support::eventually([&] { return store.status() == kind::Offline; }));
    source->running->store->set_status(0);
    source->running->store->signal().request();
    std::vector<std::uint8_t> heard;
    std::vector<host::SourceEvent> told;
    EXPECT_TRUE(test_support::eventually([&] {
        app->manual().run_until_idle();
        for (auto value : ostrel_test::drained(streams.at(0), *app))
            heard.push_back(value);
        for (auto event : ostrel_test::drained(receivers.at(0), *app))
            told.push_back(event);
        return std::ranges::find(heard, kind::Offline) != heard.end() &&
               std::ranges::find(told, host::SourceEvent::Changed) != told.end();
    }));

    auto late = ostrel_test::await_load(load_calendar_store(context(), wiring()), *app);
    ASSERT_TRUE(late);
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 2; }));
    source.reset();
    (*late)(host::WindowHandle{}, *app);
    EXPECT_EQ(reads, 1);
    // The source's own store went with it; the late one is stopped by its step.
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
}

TEST_F(CalendarLoadTest, AResetDuringAPassLeavesNothingWrittenAndTakesOnlyTheCalendarsFiles) {
    ostrel_test::FakeCalendarServer server;
    server.add_event({{"@type", "Event"},
                      {"uid", "uid-1"},
                      {"title", "Termin"},
                      {"start", "2025-03-07T09:00:00"},
                      {"duration", "PT1H"},
                      {"timeZone", "Europe/Berlin"},
                      {"calendarIds", {{"C1", true}}}});
    auto gate = std::make_shared<Gate>();
    std::shared_ptr<CalendarSyncState> state;
    auto handle = held_store(gate, cache() / "kalender.sqlite",
                             [&state](persist::CalendarStore&) { run_calendar_sync(*state); });
    state = std::make_shared<CalendarSyncState>(
        std::make_shared<const ConnectFunction>(
            [&server]() -> api::ApiResult<std::shared_ptr<const Client>> {
                return server.client();
            }),
        handle.store);
    const auto store = handle.store;
    CalendarSource source;
    source.proxy->set_store(handle.store);
    source.running = std::move(handle);
    ASSERT_TRUE(gate->wait_entered());
    ASSERT_TRUE(std::filesystem::exists(cache() / "kalender.sqlite"));
    host::write_connection_file(cache(), unreachable);
    // The store's own companions may be in use, the -shm mapped: only missing ones are made, since
    // truncating a mapped one would crash the store.
    for (const char* name : {"kalender.sqlite-wal", "kalender.sqlite-shm", "kontakte.sqlite",
                             "aufgaben.sqlite", "aufgaben.sqlite-wal", "mail.sqlite"})
        if (!std::filesystem::exists(cache() / name))
            std::ofstream(cache() / name) << "x";

    auto status = LinkStatus::create(*app);
    status.update([](LinkStatus& s, LinkStatus::Context&) {
        s.set_retry_action(ModuleKind::Calendar, [] {});
        s.set_retry_action(ModuleKind::People, [] {});
    });
    // The pass goes on once the reset has either stopped the store or deleted its file.
    std::jthread releaser([&] {
        test_support::eventually([&] {
            return store->is_stopped() || !std::filesystem::exists(cache() / "kalender.sqlite");
        });
        gate->release();
    });
    std::optional<LeftFiles> left;
    reset_calendar_source(source, status.downgrade(), cache(),
                          [&](LeftFiles files) { left = std::move(files); });
    EXPECT_FALSE(source.running);
    EXPECT_FALSE(status.read().has_retry_action(ModuleKind::Calendar));
    EXPECT_TRUE(status.read().has_retry_action(ModuleKind::People));
    EXPECT_TRUE(std::filesystem::exists(cache() / "kalender.sqlite"));
    EXPECT_TRUE(test_support::eventually([&] {
        app->manual().run_until_idle();
        return left.has_value();
    }));
    EXPECT_EQ(left, std::optional<LeftFiles>(LeftFiles{}));
    // The pass went on after the reset and filled the old store, which wrote nothing back.
    EXPECT_EQ(store->calendars().size(), 1u);
    EXPECT_TRUE(source.proxy->calendars().empty());
    EXPECT_EQ(sync_threads(), 0u);
    EXPECT_EQ(files(), (std::vector<std::string>{"aufgaben.sqlite", "aufgaben.sqlite-wal",
                                                 "kontakte.sqlite", "mail.sqlite"}));
    EXPECT_FALSE(gate->was_timed_out());
}

TEST_F(CalendarLoadTest, ADirectoryInPlaceOfTheStoreFileGivesTheWarningNamingIt) {
    std::filesystem::create_directories(cache() / "kalender.sqlite" / "inner");
    std::ofstream(cache() / "kalender.sqlite-wal") << "x";
    CalendarSource source;
    const auto left = reset(source, {});
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, LeftFiles{cache() / "kalender.sqlite"});
    EXPECT_FALSE(std::filesystem::exists(cache() / "kalender.sqlite-wal"));
    const auto notice = ostrel::sources::clear_notice(*left);
    EXPECT_EQ(notice.kind, ui_kit::widgets::NotificationKind::Warning);
    EXPECT_EQ(notice.text,
              "„" + (cache() / "kalender.sqlite").string() + "“ konnte nicht gelöscht werden.");
}

// A store that goes, by a reset, with its source or in a load step nobody runs, is waited for
// off the main thread: the held pass is still running when the main thread is back.
TEST_F(CalendarLoadTest, TheMainThreadNeverWaitsForTheSyncThread) {
    for (const char* way : {"reset", "source gone", "step not run"}) {
        SCOPED_TRACE(way);
        const bool by_reset = std::string_view(way) == "reset";
        auto gate = std::make_shared<Gate>();
        auto source = std::make_unique<CalendarSource>();
        source->running = held_store(gate, std::nullopt);
        source->proxy->set_store(source->running->store);
        ASSERT_TRUE(gate->wait_entered());
        std::optional<LeftFiles> left;
        if (by_reset)
            reset_calendar_source(*source, {}, cache(),
                                  [&](LeftFiles files) { left = std::move(files); });
        else if (std::string_view(way) == "source gone")
            source.reset();
        else
            PendingCalendar(*std::exchange(source->running, std::nullopt));
        // In the program the reset's job runs on the pool; here it waits for the test's turn.
        EXPECT_FALSE(gate->was_timed_out());
        EXPECT_EQ(sync_threads(), 1u);
        EXPECT_FALSE(left);

        gate->release();
        if (by_reset) {
            EXPECT_TRUE(test_support::eventually([&] {
                app->manual().run_until_idle();
                return left.has_value();
            }));
        }
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
        EXPECT_FALSE(gate->was_timed_out());
    }
}

} // namespace
