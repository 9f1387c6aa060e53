/*
 * Checks how a module's offline files are cleared: its store is stopped first, then its files are
 * deleted, and the paths that could not be deleted are passed to a callback and turned into a
 * notice. The tests use real files in a temporary cache directory, and one of them a running task
 * store with its sync thread. The clear reports through its callback, so finish drains the app's
 * queue before looking at the result.
 */
#include "fixed_token.hpp"
#include "log_env.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel/main/texts.hpp>
#include <ostrel/sources/clear.hpp>
#include <ostrel/sources/tasks/task_reset.hpp>
#include <ostrel/sources/tasks/task_store.hpp>
#include <ostrel_i18n/translator.hpp>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/executor.hpp>

namespace {

using namespace ostrel::sources;
using ostrel::link_status::LinkStatus;
using ostrel::shell::ModuleKind;
using ui_kit::widgets::NotificationKind;

// Counts by thread name over the whole process, so a sync thread left by an earlier test would be
// counted as well.
int sync_threads() {
    return test_support::threads_named("ostrel-tasks-sync");
}

class SourceClearTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (tmp.path() / "logs").string());
        ostrel::main::init_logging();
        ostrel::main::register_texts();
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
        // The directory has to exist before a test starts, because touch writes into it and
        // files() would throw on a missing one.
        std::filesystem::create_directories(cache());
    }
    void TearDown() override {
        // The thread may end a little after its store is let go, so this waits for it. The next
        // test can then count from zero.
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }
    std::filesystem::path cache() const { return tmp.path() / "cache"; }
    // A file that is there already stays as it is: a running store's -shm is mapped, and
    // truncating it would crash the store.
    void touch(const std::string& name) const {
        if (!std::filesystem::exists(cache() / name))
            std::ofstream(cache() / name, std::ios::binary) << "x";
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(cache()))
            names.push_back(entry.path().filename().string());
        // The order in which a directory is listed is unspecified; sorting makes the result
        // comparable with a fixed list.
        std::ranges::sort(names);
        return names;
    }
    // Runs the clear to its end on the main thread and gives what it left.
    LeftFiles finish(const std::function<void(std::function<void(LeftFiles)>)>& clear) {
        // The optional tells a callback that never came from one that reported an empty list. The
        // callback writes to this local variable, so it has to run before the function returns.
        std::optional<LeftFiles> result;
        clear([&](LeftFiles left) { result = std::move(left); });
        app->manual().run_until_idle();
        EXPECT_TRUE(result.has_value());
        return result.value_or(LeftFiles{});
    }

    ostrel_test::Env env;
    ostrel_test::TempDir tmp;
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
};

TEST_F(SourceClearTest, AResetStopsTheStoreAndTakesOnlyTheModulesFilesAndTheConnection) {
    tasks::TaskOpenerContext context;
    context.server_base = "http://127.0.0.1:1";
    context.cache_dir = cache();
    context.tokens = std::make_shared<FixedToken>();
    context.connection_dir = cache();
    context.account = {"anna", "https://mail.example.org"};
    // Hands back a fixed connection. Opening the store is expected to keep it as
    // pim-verbindung.json in the connection directory, which is the cache directory here, so the
    // reset has to delete that file too.
    context.connect = []() -> std::expected<host::Connection, host::SourceState> {
        return host::Connection{"https://mail.example.org/jmap/session", "anna"};
    };
    context.default_list_name = "Aufgaben";
    auto opened = tasks::open_task_store(context);
    ASSERT_TRUE(opened);
    tasks::TaskSource source;
    source.running = std::move(*opened).take();
    // The proxy gets a handle object of its own, made from the running one. The reset has to let
    // go of both, which is why both are checked afterwards.
    source.proxy->set_store(
        std::make_shared<ostrel_caldav_tasks::store::TaskStoreHandle>(*source.running));
    // Waits until the thread runs, so that the reset has a live thread to stop.
    ASSERT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
    // The two aufgaben files belong to the store being reset, the others to stores that must
    // survive. Among these is a -wal file, so deleting by suffix alone would be noticed.
    for (const char* name : {"aufgaben.sqlite-wal", "aufgaben.sqlite-shm", "kalender.sqlite",
                             "kontakte.sqlite", "kontakte.sqlite-wal", "mail.sqlite"})
        touch(name);
    ASSERT_TRUE(std::filesystem::exists(cache() / "pim-verbindung.json"));

    auto status = LinkStatus::create(*app);
    int retries = 0;
    status.update([&](LinkStatus& s, LinkStatus::Context&) {
        // Both modules get a retry action, and the reset may take away just the one for tasks.
        s.set_retry_action(ModuleKind::Tasks, [&] { ++retries; });
        s.set_retry_action(ModuleKind::Calendar, [&] { ++retries; });
    });

    const LeftFiles left = finish([&](auto done) {
        tasks::reset_task_source(source, status.downgrade(), cache(), std::move(done));
    });
    EXPECT_TRUE(left.empty());
    EXPECT_FALSE(source.proxy->attached());
    EXPECT_FALSE(source.running);
    EXPECT_FALSE(status.read().has_retry_action(ModuleKind::Tasks));
    EXPECT_TRUE(status.read().has_retry_action(ModuleKind::Calendar));
    // The files are listed after the thread has ended, because until then it could still write one
    // back.
    ASSERT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    // The stopped thread wrote nothing back.
    EXPECT_EQ(files(), (std::vector<std::string>{"kalender.sqlite", "kontakte.sqlite",
                                                 "kontakte.sqlite-wal", "mail.sqlite"}));
    const auto notice = clear_notice(left);
    EXPECT_EQ(notice.kind, NotificationKind::Success);
    EXPECT_EQ(notice.text, "Der Offline-Speicher ist geleert.");
}

TEST_F(SourceClearTest, TheStoreIsStoppedBeforeAnyFileGoes) {
    touch("kontakte.sqlite");
    // The stop callback notes whether the file exists at that moment. A single true means that it
    // ran exactly once and before the deletion.
    std::vector<bool> there_at_stop;
    finish([&](auto done) {
        clear_store_files(
            [&] { there_at_stop.push_back(std::filesystem::exists(cache() / "kontakte.sqlite")); },
            cache(), "kontakte.sqlite", std::move(done));
    });
    EXPECT_EQ(there_at_stop, std::vector<bool>{true});
    EXPECT_TRUE(files().empty());
}

TEST_F(SourceClearTest, NothingToClearIsStillCleared) {
    // A source that was never opened, together with an empty status handle, must not keep the
    // clear from finishing. Without a cache directory the callback still comes, with an empty
    // list.
    tasks::TaskSource source;
    const LeftFiles left =
        finish([&](auto done) { tasks::reset_task_source(source, {}, cache(), std::move(done)); });
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(clear_notice(left).kind, NotificationKind::Success);
    const LeftFiles none = finish(
        [&](auto done) { tasks::reset_task_source(source, {}, std::nullopt, std::move(done)); });
    EXPECT_TRUE(none.empty());
}

TEST_F(SourceClearTest, ADirectoryInPlaceOfTheStoreFileGivesAWarningNamingIt) {
    for (const char* store : {"kalender.sqlite", "aufgaben.sqlite"}) {
        // A directory with something in it cannot be deleted like a file, so this path has to be
        // reported. The -wal file beside it must still go: one failure does not end the clearing.
        // The empty stop callback is accepted as well.
        std::filesystem::create_directories(cache() / store / "inner");
        touch(std::string(store) + "-wal");
        const LeftFiles left =
            finish([&](auto done) { clear_store_files({}, cache(), store, std::move(done)); });
        EXPECT_EQ(left, LeftFiles{cache() / store}) << store;
        EXPECT_FALSE(std::filesystem::exists(cache() / (std::string(store) + "-wal"))) << store;
        const auto notice = clear_notice(left);
        EXPECT_EQ(notice.kind, NotificationKind::Warning) << store;
        EXPECT_EQ(notice.text, "„" + (cache() / store).string() + "“ konnte nicht gelöscht werden.")
            << store;
        // Removes by hand what the clear had to leave behind.
        std::filesystem::remove_all(cache() / store);
    }
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    // The text is looked up when the notice is made, so the same calls now give English. An empty
    // list reports success, and a remaining path is named in the warning.
    EXPECT_EQ(clear_notice({}).text, "The offline storage has been cleared.");
    EXPECT_EQ(clear_notice({cache() / "kalender.sqlite"}).text,
              "“" + (cache() / "kalender.sqlite").string() + "” could not be deleted.");
}

} // namespace
