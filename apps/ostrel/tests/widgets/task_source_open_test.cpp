/*
 * Opens a task source with faked inputs and follows it from the call on the main thread, through a
 * load that connects on another thread, to the reply that gives the proxy its store. The fixture
 * supplies the connection, the channels and the reload callback, and counts or keeps what passes
 * through them. Main-thread work runs on a manual executor, so a test has to drive it until the
 * store is attached before it reads the running store. The sync thread started with a store has to
 * be gone before the next test counts threads by name.
 */
#include "../fixed_token.hpp"
#include "../log_env.hpp"
#include "../source_loads.hpp"
#include "language_fixture.hpp"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel/sources/tasks/task_source_open.hpp>
#include <ostrel/sources/tasks/task_store.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <thread>
#include <ui_kit/widgets/notifications.hpp>
#include <vector>

namespace {

using namespace ostrel::sources;
using namespace ostrel::sources::tasks;
namespace kit = ui_kit::widgets;

ui_kit::ManualExecutor& clock() {
    return ui_kit::App::current().manual();
}

int sync_threads() {
    return test_support::threads_named("ostrel-tasks-sync");
}

class TaskSourceOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // OSTREL_CACHE gets no value here; the test of a missing cache sets it to "off" after
        // this, and the rest use the directory below the test's own temporary one.
        env.set("OSTREL_CACHE", std::nullopt);
        env.set("OSTREL_CACHE_DIR", cache().string());
    }
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        clock().run_until_idle();
        // No test leaves a sync thread for the next one.
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }

    std::filesystem::path cache() const { return tmp.path() / "cache"; }

    // Connects from whichever thread it is called on, and notes that thread.
    TaskSourceInputs inputs(std::optional<std::filesystem::path> connection_dir) {
        TaskSourceInputs in;
        in.connect = [this]() -> std::expected<host::Connection, host::SourceState> {
            // The load calls this off the main thread while the test reads the list on it, so both
            // sides take the lock.
            std::lock_guard l(lock);
            connect_threads.push_back(std::this_thread::get_id());
            return host::Connection{"https://mail.example.org/jmap/session", "anna"};
        };
        in.server_base = "http://127.0.0.1:1";
        in.tokens = std::make_shared<FixedToken>();
        in.connection_dir = std::move(connection_dir);
        in.account = {"anna", "https://mail.example.org"};
        in.channels = [this] {
            auto [sink, stream] = host::event_channel();
            auto [events, receiver] = host::EventChannel::unbounded();
            // The fixture keeps the receiving ends, so the source's sink and event sender still
            // have a partner while the test runs; the number of streams also tells how often
            // channels were asked for.
            streams.push_back(std::move(stream));
            receivers.push_back(std::move(receiver));
            return std::pair{std::move(sink), std::move(events)};
        };
        in.reload = [this] { ++reloads; };
        return in;
    }

    std::vector<std::thread::id> connects() {
        std::lock_guard l(lock);
        return connect_threads;
    }

    // Runs the main thread's work until the proxy has a store.
    static bool attached(const OpenedTaskSource& opened) {
        return test_support::eventually([&] {
            // The load's reply is handled on the main thread, so each poll drains the executor
            // first; polling the proxy alone would wait until the timeout.
            clock().run_until_idle();
            return opened.proxy->attached();
        });
    }

    static std::string default_list_of_store(const OpenedTaskSource& opened) {
        // A missing store turns into a text that matches no expected name, so the comparison fails
        // with a readable value instead of a null dereference.
        if (!opened.source->running)
            return "no store";
        ostrel_caldav_tasks::store::Guard g = opened.source->running->shared().lock();
        return g->default_list_name;
    }

    // Declared first and therefore destroyed last, so the directory outlasts the window and the
    // kept channel ends.
    ostrel_test::TempDir tmp;
    ostrel_test::Env env;
    kit::WindowHandle window = kit::open_window({"velkMail", 400, 300});
    std::mutex lock;
    std::vector<std::thread::id> connect_threads;
    std::vector<host::EventStream> streams;
    std::vector<host::EventReceiver> receivers;
    int reloads = 0;
};

TEST_F(TaskSourceOpenTest, TheDefaultListIsNamedInTheLanguageAtOpenAndKeepsThatName) {
    struct Case {
        const char* at_open;
        const char* later;
        const char* name;
    };
    // Both directions are run, so neither language can pass merely by being the default: opened
    // under "de" the list is "Aufgaben" and stays so under "en".
    for (const Case& c : {Case{"de", "en", "Aufgaben"}, Case{"en", "de", "Tasks"}}) {
        std::optional<OpenedTaskSource> opened;
        {
            ostrel::fixtures::Language language(c.at_open);
            opened = open_task_source(inputs(tmp.path() / "pim"), window, ui_kit::App::current());
        }
        ostrel::fixtures::Language language(c.later);
        // Makes sure the switch took effect; were the text still the same, the checks below would
        // prove nothing.
        ASSERT_NE(ostrel_i18n::tr("shell-tasks-default-list"), c.name);
        EXPECT_EQ(opened->default_list_name, c.name);
        ASSERT_TRUE(attached(*opened));
        EXPECT_EQ(default_list_of_store(*opened), c.name) << c.at_open;
        // A load started after the change (the retry button) still asks for the same list.
        const auto* first = &opened->source->running->shared();
        opened->host.update(
            [&](host::SourceHost& h, host::SourceHost::Ctx& ctx) { h.start_load(window, ctx); });
        ASSERT_TRUE(test_support::eventually([&] {
            clock().run_until_idle();
            // The new store is told from the first by its address, and running is tested first
            // because it may be empty while a load is under way.
            return opened->source->running && &opened->source->running->shared() != first;
        }));
        EXPECT_EQ(default_list_of_store(*opened), c.name) << c.at_open;
        opened.reset();
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }
}

TEST_F(TaskSourceOpenTest, WithoutACacheDirectoryTheHostIsStillCreatedAndNoStoreFileAppears) {
    env.set("OSTREL_CACHE", "off");
    auto opened = open_task_source(inputs(tmp.path() / "pim"), window, ui_kit::App::current());
    EXPECT_FALSE(opened.cache_dir);
    EXPECT_EQ(opened.host.read().state(), host::SourceState::Connecting);
    EXPECT_EQ(opened.host.read().generation(), 1u);
    ASSERT_TRUE(attached(opened));
    EXPECT_EQ(opened.host.read().state(), host::SourceState::Ready);
    // The thread's first pass has begun its wait: whatever it would write is written by now.
    EXPECT_TRUE(test_support::eventually(
        [&] { return opened.source->running->shared().waits_begun() >= 1; }));
    const auto sqlite = ostrel_test::sqlite_files(tmp.path());
    // The message is built only when the check fails, and then the list has a first element to
    // show.
    EXPECT_TRUE(sqlite.empty()) << sqlite.front();
}

TEST_F(TaskSourceOpenTest, TheLoadConnectsOffTheMainThreadAndItsReplyAttachesTheStore) {
    auto opened = open_task_source(inputs(tmp.path() / "pim"), window, ui_kit::App::current());
    EXPECT_EQ(opened.cache_dir, cache());
    EXPECT_FALSE(opened.proxy->attached());
    EXPECT_EQ(opened.proxy, opened.source->proxy);
    ASSERT_TRUE(attached(opened));
    ASSERT_EQ(connects().size(), 1u);
    EXPECT_NE(connects().front(), std::this_thread::get_id());
    EXPECT_EQ(opened.host.read().state(), host::SourceState::Ready);
    EXPECT_EQ(streams.size(), 1u);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
}

TEST_F(TaskSourceOpenTest, TheResetClearsTheStorageTellsTheUserAndLoadsAgain) {
    // The connection file lies beside the store, so the reset takes it too.
    auto opened = open_task_source(inputs(cache()), window, ui_kit::App::current());
    ASSERT_TRUE(attached(opened));
    ASSERT_TRUE(std::filesystem::exists(cache() / "pim-verbindung.json"));
    kit::Notifications& list = window.window()->root().notifications();
    ASSERT_EQ(list.size(), 0u);

    const auto& reset = opened.host.read().reset_function();
    ASSERT_TRUE(reset && *reset);
    (*reset)(window, ui_kit::App::current());
    // Detaching happens inside the call itself: proxy and running are checked before the executor
    // runs again.
    EXPECT_FALSE(opened.proxy->attached());
    EXPECT_FALSE(opened.source->running);
    ASSERT_TRUE(test_support::eventually([&] {
        clock().run_until_idle();
        return list.size() == 1u;
    }));
    const kit::Notification* notice = list.find(list.ids().front());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->kind, kit::NotificationKind::Success);
    EXPECT_EQ(notice->text, ostrel_i18n::tr("options-offline-cleared"));
    // The first attach counted one, the reset adds the second, and the new load's attach makes
    // three further down.
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(opened.host.read().generation(), 2u);

    // The remembered connection went with the files, so the new load connects again.
    ASSERT_TRUE(attached(opened));
    EXPECT_EQ(connects().size(), 2u);
    EXPECT_EQ(reloads, 3);
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
}

} // namespace
