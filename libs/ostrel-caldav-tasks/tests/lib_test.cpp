#include "fake_server.hpp"
#include "ostrel_caldav_tasks/lib.hpp"
#include "store_fixture.hpp"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/eventually.hpp>

namespace {

using namespace store_fixture;
using namespace std::chrono_literals;
using fake_server::FakeRemote;
using fake_server::Server;
using remote::CalDavError;
using testing::ElementsAre;

// Events as the thread sends them, with a wait for the next one.
struct Events {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<TaskStoreEvent> seen;

    void add(const TaskStoreEvent& e) {
        {
            std::lock_guard l(lock);
            seen.push_back(e);
        }
        cv.notify_all();
    }
    bool wait_for(std::size_t n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock l(lock);
        return cv.wait_for(l, limit, [&] { return seen.size() >= n; });
    }
    std::vector<TaskStoreEvent> all() {
        std::lock_guard l(lock);
        return seen;
    }
};

// Counts the passes by their first request and lets a test hold a pass at its start.
struct Passes {
    std::mutex lock;
    std::condition_variable cv;
    int started = 0;
    bool hold = false;

    void on_request(const std::string& op) {
        std::unique_lock l(lock);
        if (op == "list_lists") {
            ++started;
            cv.notify_all();
            cv.wait(l, [&] { return !hold; });
        }
    }
    bool wait_started(int n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock l(lock);
        return cv.wait_for(l, limit, [&] { return started >= n; });
    }
    void release() {
        {
            std::lock_guard l(lock);
            hold = false;
        }
        cv.notify_all();
    }
    int count() {
        std::lock_guard l(lock);
        return started;
    }
};

struct Running {
    std::shared_ptr<Server> server = std::make_shared<Server>();
    std::shared_ptr<Passes> passes = std::make_shared<Passes>();
    std::shared_ptr<std::promise<void>> ended = std::make_shared<std::promise<void>>();
    std::future<void> thread_gone = ended->get_future();
    Events events;
    std::optional<TaskStoreHandle> store;

    explicit Running(std::chrono::nanoseconds interval = 1h, bool hold_first = false) {
        server->collections[kListA] = {"Aufgaben", 1, true, {}};
        // The first pass waits until the test listens.
        passes->hold = true;
        server->before = [p = passes](const std::string& op) { p->on_request(op); };
        StoreConfig c = config();
        c.interval = interval;
        store = TaskStoreHandle::start(
            std::make_unique<FakeRemote>(server, [e = ended] { e->set_value(); }), c);
        store->subscribe([this](const TaskStoreEvent& e) { events.add(e); });
        if (!hold_first)
            passes->release();
    }
    // Whether the thread has begun its wait after `passes` passes.
    bool idle_after(std::size_t passes) {
        return test_support::eventually([&] { return store->shared().waits_begun() >= passes; },
                                        5s);
    }
    void set_fail(decltype(Server::fail) fail) {
        std::lock_guard l(server->lock);
        server->fail = std::move(fail);
    }
    ~Running() {
        passes->release();
        store->shutdown();
    }
};

TEST(TaskSyncSetUp, OriginsAndTheDefaultHome) {
    EXPECT_EQ(lib::server_origin("https://mail.example.com:8443/jmap/session"),
              "https://mail.example.com:8443");
    EXPECT_EQ(lib::server_origin("https://mail.example.com"), "https://mail.example.com");
    EXPECT_EQ(lib::server_origin("mail.example.com/x"), "mail.example.com");
    EXPECT_EQ("/dav/cal/" + remote::percent_encode("a b@c.de") + "/", "/dav/cal/a%20b%40c.de/");
}

TEST(TaskSyncThread, OnlineIsSentOnlyWhenItChanges) {
    Running r;
    ASSERT_TRUE(r.events.wait_for(1)); // the first pass has read the list
    // A failing second pass, then a good third one.
    r.set_fail([](const std::string& op, const std::string&) -> std::optional<CalDavError> {
        if (op == "list_lists")
            return CalDavError::failed("Unreachable");
        return std::nullopt;
    });
    r.store->request_sync();
    ASSERT_TRUE(r.events.wait_for(2)); // Online false
    r.set_fail(nullptr);
    r.store->request_sync();
    ASSERT_TRUE(r.events.wait_for(3));
    EXPECT_THAT(r.events.all(),
                ElementsAre(TaskStoreEvent(Changed{}), TaskStoreEvent(Online{false}),
                            TaskStoreEvent(Online{true})));
}

// The thread runs its first pass before the caller can listen; a store that found the server
// unreachable then must still say so to whoever listens afterwards, and only once.
TEST(TaskSyncThread, AListenerThatComesAfterTheFirstPassHearsAnUnreachableServer) {
    struct Case {
        bool reachable;
        std::vector<TaskStoreEvent> heard;
    };
    for (const Case& c : {Case{false, {Online{false}}}, Case{true, {}}}) {
        SCOPED_TRACE(c.reachable);
        auto server = std::make_shared<Server>();
        server->collections[kListA] = {"Aufgaben", 1, true, {}};
        if (!c.reachable)
            server->fail = [](const std::string&, const std::string&) {
                return std::optional(CalDavError::failed("Unreachable"));
            };
        auto ended = std::make_shared<std::promise<void>>();
        std::future<void> thread_gone = ended->get_future();
        StoreConfig cfg = config();
        cfg.interval = 1h;
        TaskStoreHandle store = TaskStoreHandle::start(
            std::make_unique<FakeRemote>(server, [ended] { ended->set_value(); }), cfg);
        ASSERT_TRUE(test_support::eventually([&] { return store.shared().waits_begun() >= 1; }));

        auto events = std::make_shared<Events>();
        store.subscribe([events](const TaskStoreEvent& e) { events->add(e); });
        // A second pass that finds the same tells nothing more.
        store.request_sync();
        ASSERT_TRUE(test_support::eventually([&] { return store.shared().waits_begun() >= 2; }));
        EXPECT_EQ(events->all(), c.heard);
        store.shutdown();
        EXPECT_EQ(thread_gone.wait_for(5s), std::future_status::ready);
    }
}

TEST(TaskSyncThread, RequestsDuringAPassCostOneMorePass) {
    Running r(1h, true);
    ASSERT_TRUE(r.passes->wait_started(1));
    r.store->request_sync();
    r.store->request_sync();
    r.passes->release();
    ASSERT_TRUE(r.passes->wait_started(2));
    // The two requests were taken by the wait after the first pass; after the second the
    // thread waits again with none left.
    ASSERT_TRUE(r.idle_after(2));
    EXPECT_EQ(r.passes->count(), 2);
}

TEST(TaskSyncThread, TheIntervalStartsTheNextPass) {
    Running r(50ms);
    EXPECT_TRUE(r.passes->wait_started(3));
}

TEST(TaskSyncThread, ShutdownWhileWaitingEndsTheThreadWithoutAnotherPass) {
    Running r;
    ASSERT_TRUE(r.idle_after(1));
    r.store->shutdown();
    EXPECT_EQ(r.thread_gone.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(r.passes->count(), 1);
}

// An upload the server accepted while shutdown was asked is recorded before the writer stops.
TEST(TaskSyncThread, ShutdownWaitsForTheRunningPass) {
    Running r;
    ASSERT_TRUE(r.idle_after(1));
    TaskDraft d;
    d.list = kListA;
    d.title = "Neu";
    std::promise<void> in_put;
    std::promise<void> go_on;
    auto go = go_on.get_future().share();
    r.server->before = [&, go](const std::string& op) {
        if (op == "put") {
            in_put.set_value();
            go.wait();
        }
    };
    const auto href = r.store->create_task(d, Instant{1, 0});
    ASSERT_TRUE(href.has_value());
    in_put.get_future().wait();
    auto done = std::async(std::launch::async, [&] { r.store->shutdown(); });
    EXPECT_EQ(done.wait_for(100ms), std::future_status::timeout);
    go_on.set_value();
    EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
    Guard g = r.store->shared().lock();
    EXPECT_TRUE(g->queue.empty());
    ASSERT_NE(g->find_task(*href), nullptr);
    EXPECT_TRUE(g->find_task(*href)->etag.has_value());
}

} // namespace
