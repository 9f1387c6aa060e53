// Opening the calendar source: the host connects at once, off the main thread, and its reply
// attaches the store; the reset clears the calendar's files, tells the user and loads again.
#include "../../../../libs/ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "../log_env.hpp"
#include "../source_loads.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/calendar/calendar_source_open.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <thread>
#include <ui_kit/widgets/notifications.hpp>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace ostrel::sources;
using namespace ostrel::sources::calendar;
namespace kit = ui_kit::widgets;
namespace persist = ostrel_jmap_calendar::persist;
using ostrel::link_status::LinkStatus;
using ostrel::shell::ModuleKind;

// Opens a calendar source against an address where nothing listens, so any calendar seen through
// the proxy must come from the file that seed_calendar_file wrote beforehand. The connect callback
// runs on another thread, and its reply waits in the app's manual executor until the test calls
// run_until_idle. Opening therefore shows Connecting first, and only pumping through attached()
// brings the running store and the reload count. The fixture owns the temporary directory, the
// environment and the channel ends, and must outlive every source opened from it.
ui_kit::ManualExecutor& clock() {
    return ui_kit::App::current().manual();
}

// Counts by thread name across the whole process, so a thread left behind by an earlier test would
// be counted too.
std::size_t sync_threads() {
    return test_support::threads_named("ostrel-jmap-calendar-sync");
}

// Nothing listens on port 1: the sync thread's passes fail at once as offline.
const host::Connection unreachable{"https://127.0.0.1:1/jmap", "anna@example.org"};

// Leaves "kalender.sqlite" in `dir` holding the fake server's calendar "Eigen" for anna.
void seed_calendar_file(const std::filesystem::path& dir) {
    // The server is declared before the loop that uses its client, so the loop is destroyed first
    // and never runs without its server.
    ostrel_test::FakeCalendarServer server;
    auto store = std::make_shared<persist::CalendarStore>(
        ostrel_jmap_calendar::cache::CalendarCache({}, model::time::TimeZone::utc()));
    ostrel_jmap_calendar::sync::LoopOptions options;
    // The same file name that the opened source looks for; otherwise the seeded calendar would not
    // be restored.
    options.path = dir / kCacheFileName;
    ostrel_jmap_calendar::sync::SyncLoop loop(store, server.client(), std::move(options));
    // A failed ASSERT leaves only this helper, not the calling test, which would then go on with
    // an unseeded file.
    ASSERT_TRUE(test_support::eventually([&] { return store->calendars().size() == 1; }));
}

class CalendarSourceOpenTest : public ::testing::Test {
protected:
    // Points the cache into the temporary directory before any source opens, and leaves
    // OSTREL_CACHE without a value, which means caching is on.
    void SetUp() override {
        env.set("OSTREL_CACHE", std::nullopt);
        env.set("OSTREL_CACHE_DIR", cache().string());
        std::filesystem::create_directories(cache());
    }
    // Runs after the test body, so the opened source, a local there, is already gone. The queued
    // work is run first, and then the threads get time to end.
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        clock().run_until_idle();
        // No test leaves a sync thread for the next one.
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }

    std::filesystem::path cache() const { return tmp.path() / "cache"; }

    // Connects from whichever thread it is called on, and notes that thread.
    CalendarSourceInputs inputs(std::optional<std::filesystem::path> connection_dir) {
        CalendarSourceInputs in;
        // A weak handle, so the inputs do not keep the link status alive.
        in.link = link.downgrade();
        in.connect = [this]() -> std::expected<host::Connection, host::SourceState> {
            // Needed because this runs off the main thread while the test reads the same vector
            // through connects().
            std::lock_guard l(lock);
            connect_threads.push_back(std::this_thread::get_id());
            // Counts as a successful connect although the address is dead: the source becomes
            // Ready, and only the later sync passes find it offline.
            return unreachable;
        };
        in.tokens = std::make_shared<ostrel_test::CountingTokens>();
        in.transport = ostrel_jmap::http::AgentTransport::create(5s);
        in.connection_dir = std::move(connection_dir);
        in.account = {"anna@example.org", "https://127.0.0.1:1"};
        in.channels = [this] {
            auto [sink, stream] = host::event_channel();
            auto [events, receiver] = host::EventChannel::unbounded();
            // The receiving ends are kept in the fixture so that the channels stay open while the
            // source sends. The number kept also tells how often channels were asked for.
            streams.push_back(std::move(stream));
            receivers.push_back(std::move(receiver));
            return std::pair{std::move(sink), std::move(events)};
        };
        in.reload = [this] { ++reloads; };
        return in;
    }

    // Copies under the lock, so the caller can inspect the result while a connect may still be
    // adding to the original.
    std::vector<std::thread::id> connects() {
        std::lock_guard l(lock);
        return connect_threads;
    }

    // Runs the main thread's work until the source holds a store and the module has read it
    // `reads` times in all.
    bool attached(const OpenedCalendarSource& opened, int reads = 1) {
        return test_support::eventually([&] {
            clock().run_until_idle();
            return opened.source->running && reloads == reads;
        });
    }

    // Declared first and so destroyed last: the directory outlives the window, the link status and
    // the channel ends.
    ostrel_test::TempDir tmp;
    ostrel_test::Env env;
    kit::WindowHandle window = kit::open_window({"velkMail", 400, 300});
    ui_kit::Handle<LinkStatus> link = LinkStatus::create(ui_kit::App::current());
    std::mutex lock;
    std::vector<std::thread::id> connect_threads;
    std::vector<host::EventStream> streams;
    std::vector<host::EventReceiver> receivers;
    int reloads = 0;
};

TEST_F(CalendarSourceOpenTest, TheLoadConnectsOffTheMainThreadAndItsReplyAttachesTheStore) {
    seed_calendar_file(cache());
    auto opened = open_calendar_source(inputs(tmp.path() / "pim"), window, ui_kit::App::current());
    EXPECT_EQ(opened.cache_dir, cache());
    // Still Connecting for certain, because the reply can only be handled once the executor is
    // pumped.
    EXPECT_EQ(opened.host.read().state(), host::SourceState::Connecting);
    EXPECT_EQ(opened.host.read().generation(), 1u);
    EXPECT_EQ(opened.proxy, opened.source->proxy);
    // Empty even though the file is already seeded: the proxy has no store to read from until the
    // reply is handled.
    EXPECT_TRUE(opened.proxy->calendars().empty());
    ASSERT_TRUE(attached(opened));
    // Asserted before front() is used. One entry also shows that a single load connects only once.
    ASSERT_EQ(connects().size(), 1u);
    EXPECT_NE(connects().front(), std::this_thread::get_id());
    EXPECT_EQ(opened.host.read().state(), host::SourceState::Ready);
    EXPECT_EQ(streams.size(), 1u);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
    // The module reads the restored calendar through the proxy.
    EXPECT_TRUE(test_support::eventually([&] {
        const auto calendars = opened.proxy->calendars();
        return calendars.size() == 1 && calendars[0].name == "Eigen";
    }));
}

// Runs the same opening with and without caching. Both directories are removed and the count goes
// back to 0 each time, since attached() waits for exactly one reload. The cache directory is not
// recreated here, so in the caching run the source has to make it.
TEST_F(CalendarSourceOpenTest, OnlyWithACacheDirectoryDoesTheStoreFileAppear) {
    for (const bool caching : {true, false}) {
        SCOPED_TRACE(caching ? "cache" : "no cache");
        std::filesystem::remove_all(cache());
        std::filesystem::remove_all(tmp.path() / "pim");
        reloads = 0;
        env.set("OSTREL_CACHE", caching ? std::nullopt : std::optional<std::string>("off"));
        auto opened =
            open_calendar_source(inputs(tmp.path() / "pim"), window, ui_kit::App::current());
        EXPECT_EQ(opened.cache_dir.has_value(), caching);
        EXPECT_EQ(opened.host.read().state(), host::SourceState::Connecting);
        ASSERT_TRUE(attached(opened));
        // The first pass found the server offline: whatever it would write is written by now.
        const auto& store = *opened.source->running->store;
        ASSERT_TRUE(
            test_support::eventually([&] { return store.status() == persist::kind::Offline; }));
        // Searches the whole temporary directory, so a store file written beside the connection
        // file would be found as well.
        const auto sqlite = ostrel_test::sqlite_files(tmp.path());
        if (caching) {
            EXPECT_TRUE(std::filesystem::exists(cache() / "kalender.sqlite"));
            // A prefix match, because SQLite may put companion files such as "kalender.sqlite-wal"
            // next to the database.
            for (const auto& path : sqlite)
                EXPECT_TRUE(path.starts_with((cache() / "kalender.sqlite").string())) << path;
        } else {
            // front() is evaluated only when the check fails, so it is not called on an empty
            // list.
            EXPECT_TRUE(sqlite.empty()) << sqlite.front();
        }
        // Releasing the source ends its sync thread. Waiting for that keeps the thread from
        // writing while the next turn deletes the directories.
        opened.source.reset();
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }
}

TEST_F(CalendarSourceOpenTest, TheResetClearsTheCalendarsStorageTellsTheUserAndLoadsAgain) {
    seed_calendar_file(cache());
    // Files of the other modules in the same directory, there to show that the reset does not
    // empty the whole directory.
    for (const char* name : {"kontakte.sqlite", "aufgaben.sqlite"})
        std::ofstream(cache() / name) << "x";
    // Two actions are set so that the reset can be seen to remove the calendar's and leave the one
    // for People.
    link.update([](LinkStatus& s, LinkStatus::Context&) {
        s.set_retry_action(ModuleKind::Calendar, [] {});
        s.set_retry_action(ModuleKind::People, [] {});
    });
    // The connection file lies beside the store, so the reset takes it too.
    auto opened = open_calendar_source(inputs(cache()), window, ui_kit::App::current());
    ASSERT_TRUE(attached(opened));
    // The calendar must be visible before the reset, or finding the proxy empty afterwards would
    // prove nothing.
    ASSERT_TRUE(test_support::eventually([&] { return opened.proxy->calendars().size() == 1; }));
    ASSERT_TRUE(std::filesystem::exists(cache() / "pim-verbindung.json"));
    kit::Notifications& list = window.window()->root().notifications();
    ASSERT_EQ(list.size(), 0u);

    const auto& reset = opened.host.read().reset_function();
    // Checks the holder and the function inside it, since either could be empty.
    ASSERT_TRUE(reset && *reset);
    (*reset)(window, ui_kit::App::current());
    // Checked without pumping: the store is detached and the retry action removed before the reset
    // call returns, while the notice comes only once the executor has run.
    EXPECT_FALSE(opened.source->running);
    EXPECT_TRUE(opened.proxy->calendars().empty());
    EXPECT_FALSE(link.read().has_retry_action(ModuleKind::Calendar));
    EXPECT_TRUE(link.read().has_retry_action(ModuleKind::People));
    ASSERT_TRUE(test_support::eventually([&] {
        clock().run_until_idle();
        return list.size() == 1u;
    }));
    const kit::Notification* notice = list.find(list.ids().front());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->kind, kit::NotificationKind::Success);
    EXPECT_EQ(notice->text, ostrel_i18n::tr("options-offline-cleared"));
    // One reload from the first load and one from the reset; attaching the new store then brings
    // the third.
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(opened.host.read().generation(), 2u);
    EXPECT_TRUE(std::filesystem::exists(cache() / "kontakte.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(cache() / "aufgaben.sqlite"));

    // The remembered connection went with the files, so the new load connects again, and the
    // calendar it restores is gone.
    ASSERT_TRUE(attached(opened, 3));
    EXPECT_EQ(connects().size(), 2u);
    EXPECT_EQ(reloads, 3);
    // Stays empty because the file is gone and the unreachable server cannot fill it again.
    EXPECT_TRUE(opened.proxy->calendars().empty());
    // Exactly one thread means that the first store's thread has ended and only the new one is
    // running.
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
}

} // namespace
