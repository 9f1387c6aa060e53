/*
 * Runs a task proxy, a store opener and an attach step against small in-memory or temporary
 * stores. One table of calls drives the proxy tests: it runs on a bare proxy, on a store directly
 * and on a proxy holding an equal store, and the answers are compared as strings. The opener tests
 * share a fixture with a temporary directory and a connect counter, and judge whether a store is
 * running by counting threads with the sync name. That count covers the whole process, so a test
 * must see its own threads end before the next one starts.
 */
#include "fixed_token.hpp"
#include "log_env.hpp"
#include "source_loads.hpp"

#include <condition_variable>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel/sources/tasks/task_load.hpp>
#include <ostrel/sources/tasks/task_proxy.hpp>
#include <ostrel/sources/tasks/task_store.hpp>
#include <ostrel_caldav_tasks/lib.hpp>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/executor.hpp>

namespace {

using namespace ostrel::sources;
using namespace ostrel::sources::tasks;
namespace store = ostrel_caldav_tasks::store;
using Kind = store::StoreError::Kind;

int sync_threads() {
    return test_support::threads_named("ostrel-tasks-sync");
}

// The hrefs used below start with this home, so the list and task that filled() plants lie under
// it.
store::StoreConfig config() {
    store::StoreConfig c;
    c.home = "/dav/cal/anna/";
    c.default_list_name = "Aufgaben";
    c.user = "anna";
    return c;
}

// Taking the store as a const reference to the interface lets the same closure run on a real
// handle and on a proxy.
struct Call {
    const char* name;
    // The call's outcome in a comparable form: a count of items, a text, or an error kind.
    std::function<std::string(const store::TaskStore&)> run;
};

// The default groups the remaining kinds, so two different errors outside the named two compare as
// equal.
std::string kind_of(const store::StoreError& e) {
    switch (e.kind) {
    case Kind::UnknownTask:
        return "unknown task";
    case Kind::UnknownList:
        return "unknown list";
    default:
        return "other error";
    }
}

// The error check comes first because the later branches assume a value. In the last one, T is an
// optional text: *r opens the result and **r the optional inside it, so an empty optional gives
// "no next".
template <class T> std::string outcome(const store::StoreResult<T>& r) {
    if (!r)
        return kind_of(r.error());
    if constexpr (std::is_void_v<T>)
        return "ok";
    else if constexpr (std::is_same_v<T, std::string>)
        return "id"; // new ids are random
    else
        return r->has_value() ? "next " + **r : "no next";
}

ostrel_caldav_tasks::Task some_task(std::string href) {
    ostrel_caldav_tasks::Task t;
    t.href = std::move(href);
    t.title = "Milch";
    return t;
}

// A fixed moment, so the direct and the proxied run get identical input.
const ostrel_caldav_tasks::Instant kNow{};

// Every operation of the store, in its order, with what each answers before a store is there.
const std::vector<std::pair<Call, std::string>>& calls() {
    // Built once and shared by both proxy tests. The closures capture nothing and work only on the
    // store they are given, so running one again carries nothing over from the last run.
    static const std::vector<std::pair<Call, std::string>> table = {
        {{"lists", [](auto& s) { return std::to_string(s.lists().size()); }}, "0"},
        {{"tasks", [](auto& s) { return std::to_string(s.tasks("/dav/cal/anna/a/").size()); }},
         "0"},
        {{"all_tasks", [](auto& s) { return std::to_string(s.all_tasks().size()); }}, "0"},
        {{"task",
          [](auto& s) {
              // A missing task becomes "none": the filled store gives "Milch" here, a bare proxy
              // "none".
              auto t = s.task("/dav/cal/anna/a/1.ics");
              return t ? t->title : std::string("none");
          }},
         "none"},
        {{"search", [](auto& s) { return std::to_string(s.search("milch").size()); }}, "0"},
        {{"create_task",
          [](auto& s) {
              ostrel_caldav_tasks::TaskDraft draft;
              draft.list = "/dav/cal/anna/a/";
              draft.title = "Milch";
              return outcome(s.create_task(draft, kNow));
          }},
         "unknown list"},
        {{"update_task",
          [](auto& s) { return outcome(s.update_task(some_task("/dav/cal/anna/a/1.ics"))); }},
         "unknown task"},
        {{"delete_task", [](auto& s) { return outcome(s.delete_task("/dav/cal/anna/a/1.ics")); }},
         "unknown task"},
        {{"move_task",
          [](auto& s) {
              // The target is the list the task is already in. With a store attached the test
              // fixes no answer, only that proxy and store agree.
              return outcome(s.move_task("/dav/cal/anna/a/1.ics", "/dav/cal/anna/a/"));
          }},
         "unknown task"},
        {{"complete_task",
          [](auto& s) {
              return outcome(s.complete_task("/dav/cal/anna/a/1.ics", kNow, {}, {1, 2, 3, 4, 5}));
          }},
         "unknown task"},
        {{"reopen_task", [](auto& s) { return outcome(s.reopen_task("/dav/cal/anna/a/1.ics")); }},
         "unknown task"},
        {{"create_list", [](auto& s) { return outcome(s.create_list("Einkauf")); }},
         "unknown list"},
        {{"rename_list",
          [](auto& s) { return outcome(s.rename_list("/dav/cal/anna/a/", "Haus")); }},
         "unknown list"},
        {{"delete_list", [](auto& s) { return outcome(s.delete_list("/dav/cal/anna/a/")); }},
         "unknown list"},
    };
    return table;
}

TEST(TaskProxy, BeforeAStoreIsAttachedEveryOperationGivesItsDefault) {
    TaskProxy proxy;
    EXPECT_FALSE(proxy.attached());
    for (const auto& [call, expected] : calls())
        EXPECT_EQ(call.run(proxy), expected) << call.name;
}

// A store with one list holding one task, at the hrefs the calls above use.
store::TaskStoreHandle filled() {
    auto handle = store::TaskStoreHandle::create(config());
    {
        // State is written straight into the shared data under its lock. The inner block drops the
        // guard before the handle is returned, so callers never start with the lock held.
        store::Guard g = handle.shared().lock();
        g->lists = {{"/dav/cal/anna/a/", "Aufgaben", std::nullopt, true}};
        auto calendar = ostrel_caldav_tasks::ical::parse(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VTODO\r\nUID:1\r\n"
            "SUMMARY:Milch\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
        EXPECT_TRUE(calendar);
        // The second field repeats the href of the list above, which is what ties the task to it.
        g->tasks = {{"/dav/cal/anna/a/1.ics", "/dav/cal/anna/a/", *calendar, "\"e1\""}};
    }
    return handle;
}

// Some calls change the store, so each call gets a fresh pair. With a single store, delete_task on
// the proxy would meet a task the direct run had already removed.
TEST(TaskProxy, AttachedTheSameCallsReachTheStoreAndAResetShowsTheDefaultsAgain) {
    for (const auto& [call, defaults] : calls()) {
        auto direct = filled();
        auto through = filled();
        TaskProxy proxy;
        // The proxy gets a copy of the handle. The size checks below read through, so they rely on
        // both copies sharing one state.
        proxy.set_store(std::make_shared<store::TaskStoreHandle>(through));
        EXPECT_TRUE(proxy.attached());
        const std::string expected = call.run(direct);
        // Each call's own answer, and what it left in the store.
        EXPECT_EQ(call.run(proxy), expected) << call.name;
        EXPECT_EQ(through.lists().size(), direct.lists().size()) << call.name;
        EXPECT_EQ(through.all_tasks().size(), direct.all_tasks().size()) << call.name;
        // Detaching must bring back the table's answers although the store still lives in through:
        // "lists" goes from "1" back to "0".
        proxy.set_store(nullptr);
        EXPECT_EQ(call.run(proxy), defaults) << call.name;
    }
}

TEST(TaskProxy, ATaskGivenWhileNothingIsAttachedIsReleased) {
    TaskProxy proxy;
    auto task = some_task("/dav/cal/anna/a/1.ics");
    EXPECT_EQ(outcome(proxy.update_task(std::move(task))), "unknown task");
    EXPECT_FALSE(proxy.attached());
}

class TaskOpenerTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone but before tmp is destroyed, so a stopping thread
    // still has its directory. Threads end asynchronously, hence the polling.
    void TearDown() override {
        // No test leaves a sync thread for the next one.
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }

    // The server base is a loopback address, so syncing stays on this machine. The connect closure
    // captures this and must not be run after the fixture is gone.
    TaskOpenerContext context(std::optional<std::filesystem::path> cache) {
        TaskOpenerContext c;
        c.server_base = "http://127.0.0.1:1";
        c.cache_dir = cache;
        c.tokens = std::make_shared<FixedToken>();
        c.connection_dir = tmp.path() / "pim";
        c.account = {"anna", "https://mail.example.org"};
        c.connect = [this]() -> std::expected<host::Connection, host::SourceState> {
            // Shows whether an opening asked for a connection or used the stored file.
            ++connects;
            return host::Connection{"https://mail.example.org/jmap/session", "anna"};
        };
        c.default_list_name = "Aufgaben";
        return c;
    }

    ostrel_test::TempDir tmp;
    int connects = 0;
};

TEST_F(TaskOpenerTest, AFailedConnectStartsNoStore) {
    auto c = context(tmp.path() / "cache");
    c.connect = []() -> std::expected<host::Connection, host::SourceState> {
        return std::unexpected(host::SourceState::SignIn);
    };
    auto opened = open_task_store(c);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), host::SourceState::SignIn);
    // Checked at once, without polling: the previous teardown waited for zero, so a thread seen
    // here would come from this opening.
    EXPECT_EQ(sync_threads(), 0);
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "pim" / "pim-verbindung.json"));
}

TEST_F(TaskOpenerTest, WithoutACacheDirectoryNoStoreFileAppearsButTheConnectionIsKept) {
    auto opened = open_task_store(context(std::nullopt));
    ASSERT_TRUE(opened);
    EXPECT_EQ(connects, 1);
    // Taking the handle makes the test responsible for the store, so it calls shutdown itself at
    // the end. Otherwise the teardown could wait in vain.
    auto handle = std::move(*opened).take();
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
    // The thread's first pass has begun its wait: whatever it would write is written by now.
    EXPECT_TRUE(test_support::eventually([&] { return handle.shared().waits_begun() >= 1; }));
    const auto sqlite = ostrel_test::sqlite_files(tmp.path());
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(sqlite.empty()) << sqlite.front();
    EXPECT_EQ(host::read_connection_file(tmp.path() / "pim"),
              (host::Connection{"https://mail.example.org/jmap/session", "anna"}));
    handle.shutdown();
}

TEST_F(TaskOpenerTest, AFittingConnectionFileSparesTheConnect) {
    // The file holds the same values connect would return, so only the counter tells the two paths
    // apart.
    host::write_connection_file(tmp.path() / "pim",
                                {"https://mail.example.org/jmap/session", "anna"});
    auto opened = open_task_store(context(tmp.path() / "cache"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(connects, 0);
}

TEST_F(TaskOpenerTest, AStoreNobodyTakesIsStopped) {
    {
        auto opened = open_task_store(context(tmp.path() / "cache"));
        ASSERT_TRUE(opened);
        // Proves the thread really started. Without this, the teardown's wait for zero would also
        // pass if none had ever run.
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
    }
    // TearDown sees the thread end.
}

TEST_F(TaskOpenerTest, ALoadAbandonedBeforeItsReplyLeavesNoSyncThread) {
    auto app = ui_kit::App::for_tests();
    // The closure owns its context, so the load does not depend on a local of this test.
    ASSERT_TRUE(ostrel_test::abandon_load<OpenedTaskStore>(
        [c = context(tmp.path() / "cache")] { return open_task_store(c); }));
    // Lets work still queued for the dropped load finish before the threads are counted.
    app->manual().run_until_idle();
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
}

TEST(TaskAttach, TheStoreIsListenedToBeforeTheModuleReadsIt) {
    auto app = ui_kit::App::for_tests();
    auto [sink, stream] = host::event_channel();
    auto [events, module_events] = host::EventChannel::unbounded();
    TaskSource source;
    auto handle = store::TaskStoreHandle::create(config());
    bool attached_at_read = false;
    // The callback stands for the module's read and sends a change from inside it. If listening
    // began only after the read, the drained events would be empty instead of one Changed.
    attach_task_store(source, handle, std::move(sink), std::move(events), [&] {
        attached_at_read = source.proxy->attached();
        // What the sync thread reports while the module reads is not lost.
        handle.shared().notify(store::Changed{});
    });
    EXPECT_TRUE(attached_at_read);
    EXPECT_EQ(ostrel_test::drained(module_events, *app),
              std::vector<host::SourceEvent>{host::SourceEvent::Changed});
    ASSERT_TRUE(source.running);
    // Comparing addresses shows that the source runs this very store and not another one.
    EXPECT_EQ(&source.running->shared(), &handle.shared());
}

TEST_F(TaskOpenerTest, ALoadedStoreIsAttachedByItsConnectStepAndAGoneSourceStopsIt) {
    auto app = ui_kit::App::for_tests();
    auto source = std::make_shared<TaskSource>();
    int reads = 0;
    std::vector<host::EventStream> streams;
    std::vector<host::EventReceiver> receivers;
    // The source handed over here must not be kept alive by the wiring, or the reset further down
    // would not make it go away.
    auto wiring = [&] {
        return TaskWiring{source,
                          [&] {
                              auto [sink, stream] = host::event_channel();
                              auto [events, receiver] = host::EventChannel::unbounded();
                              // The receiving ends are kept outside the closure so that they
                              // outlive the call that made the channels.
                              streams.push_back(std::move(stream));
                              receivers.push_back(std::move(receiver));
                              return std::pair{std::move(sink), std::move(events)};
                          },
                          [&] { ++reads; }};
    };
    // Loading alone attaches nothing; the returned step does that when it is run on the next
    // lines.
    auto step = ostrel_test::await_load(load_task_store(context(std::nullopt), wiring()), *app);
    ASSERT_TRUE(step);
    (*step)(host::WindowHandle{}, *app);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(source->proxy->attached());
    ASSERT_TRUE(source->running);
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));

    auto late = ostrel_test::await_load(load_task_store(context(std::nullopt), wiring()), *app);
    ASSERT_TRUE(late);
    // Two threads show that the second store is already running before its step, so there is
    // something to stop.
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 2; }));
    // The reset has to come between load and step: the step then finds no source, must not read,
    // and leaves the count at 1.
    source.reset();
    (*late)(host::WindowHandle{}, *app);
    EXPECT_EQ(reads, 1);
    // The source's own store went with it; the late one is stopped by its step.
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
}

} // namespace
