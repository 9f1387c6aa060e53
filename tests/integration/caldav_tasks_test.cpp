// The task sync against a real CalDAV server: Radicale behind the bearer-token TLS front of
// tests/peers (tests/peers/caldav-proxy), with the program's own transport, discovery, requests,
// pass, thread and cache file. What the server holds is checked with curl, not with our code.

#include "caldav_peer.hpp"
#include "ostrel_caldav_tasks/lib.hpp"
#include "ostrel_caldav_tasks/mapping.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <thread>

namespace {

using namespace ostrel_caldav_tasks;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace caldav = ostrel_test::caldav;

std::string env(const char* name) {
    // An unset variable and one set to nothing both come back as "", so callers need just one
    // empty() test; building a string from the null pointer itself would be undefined.
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The token the front accepts now, read from its file when a fresh one is asked for.
class FileTokens final : public remote::TokenSource {
public:
    explicit FileTokens(std::string path) : path_(std::move(path)) {}
    // The file is read on the first call and again after invalidate(); in between the cached token
    // is returned even if the file has changed. That lets the test hold a stale token on purpose,
    // while the curl helpers read the file for each request.
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        std::lock_guard l(lock_);
        if (!cached_)
            cached_ = caldav::first_line(path_);
        return *cached_;
    }
    void invalidate() override {
        std::lock_guard l(lock_);
        ++invalidations;
        cached_.reset();
    }
    // Atomic because the test reads the count without taking lock_.
    std::atomic<int> invalidations{0};

private:
    std::string path_;
    std::mutex lock_;
    std::optional<std::string> cached_;
};

class RadicaleTasks : public ::testing::Test {
protected:
    void SetUp() override {
        url_ = env("OSTREL_CALDAV_URL");
        user_ = env("OSTREL_CALDAV_USER");
        token_file_ = env("OSTREL_CALDAV_TOKEN_FILE");
        down_file_ = env("OSTREL_CALDAV_DOWN_FILE");
        ca_ = env("OSTREL_TEST_CA");
        if (url_.empty() || user_.empty() || token_file_.empty() || ca_.empty()) {
            if (!env("OSTREL_SKIP_PEER_TESTS").empty())
                GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
            FAIL() << "Radicale peer not running (tests/peers/up); OSTREL_SKIP_PEER_TESTS=1 "
                      "skips the real-server tests";
        }
        ::setenv("SSL_CERT_FILE", ca_.c_str(), 1);
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/ostrel-caldav-it-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        // The trailing slash matters: list paths are appended straight to it, and empty_home
        // deletes only what is longer than this prefix.
        home_ = "/dav/cal/" + remote::percent_encode(user_) + "/";
        tokens_ = std::make_shared<FileTokens>(token_file_);
    }
    void TearDown() override {
        // A test that stops while the front is down would otherwise leave this file behind for
        // whatever runs next.
        if (!down_file_.empty())
            fs::remove(down_file_);
        std::error_code ec;
        // GoogleTest runs TearDown even when SetUp skipped or failed, and dir_ is still empty
        // then.
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }

    caldav::Request dav() const { return {url_, ca_, token_file_, dir_}; }
    std::string curl(const std::string& method, const std::string& path) {
        return caldav::curl(dav(), method, path);
    }
    std::string server_tasks(const std::string& list) { return caldav::server_tasks(dav(), list); }
    void empty_the_home() {
        caldav::empty_home(dav(), home_);
        ASSERT_THAT(curl("PROPFIND", home_), testing::Not(testing::HasSubstr("<C:calendar />")));
    }

    // Each call uses the same cache file in dir_, so a second start within one test picks up what
    // the first left there. The one-hour interval is far longer than the waits here, so a test
    // asks for its passes through eventually().
    store::TaskStoreHandle start() {
        lib::TaskSyncSettings settings;
        settings.default_list_name = "Aufgaben";
        settings.cache_path = dir_ + "/aufgaben.sqlite";
        settings.interval = 1h;
        settings.time_zone = *TimeZone::named("Europe/Berlin");
        auto h = lib::start_task_sync(tokens_, url_ + "/jmap/session", user_, settings);
        h.subscribe([this](const store::TaskStoreEvent& e) {
            std::lock_guard l(events_lock_);
            events_.push_back(e);
            events_cv_.notify_all();
        });
        return h;
    }
    // Waits until `done` holds, asking for a pass now and then.
    template <class F>
    bool eventually(const store::TaskStoreHandle& h, F done,
                    std::chrono::milliseconds limit = 15s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (done())
                return true;
            h.request_sync();
            std::this_thread::sleep_for(100ms);
        }
        // One last look after the deadline, for a change that came during the final sleep. With 15
        // s and 100 ms sleeps the loop makes at most about 150 rounds.
        return done();
    }
    // An edit stays queued until the server has taken it, so the tests wait for this before they
    // ask the server with curl.
    bool idle(const store::TaskStoreHandle& h) { return h.shared().lock()->queue.empty(); }
    // Searches the whole history since the fixture was made, across restarts, so an event that
    // came before the call still counts.
    bool saw(const store::TaskStoreEvent& e) {
        std::lock_guard l(events_lock_);
        return std::ranges::find(events_, e) != events_.end();
    }

    std::string url_, user_, token_file_, down_file_, ca_, dir_, home_;
    std::shared_ptr<FileTokens> tokens_;
    std::mutex events_lock_;
    std::condition_variable events_cv_;
    std::vector<store::TaskStoreEvent> events_;
};

TEST_F(RadicaleTasks, TasksTravelToTheServerAndOfflineEditsArriveLater) {
    const std::string list = home_ + "aufgaben/";
    empty_the_home();
    // Optional, so that the restart below can destroy this handle before it opens the same cache
    // again.
    std::optional<store::TaskStoreHandle> h = start();

    // An empty server gets the default list.
    ASSERT_TRUE(eventually(*h, [&] { return !h->lists().empty(); }));
    EXPECT_EQ(h->lists()[0].href, list);
    EXPECT_THAT(curl("PROPFIND", home_), testing::HasSubstr("<displayname>Aufgaben</displayname>"));

    // Create, then complete a daily task: the next one appears on the server too.
    TaskDraft d;
    d.list = list;
    d.title = "Blumen gießen";
    d.due = Date{2025, 3, 10};
    d.recurrence = TaskRecurrence::Daily;
    const auto created = h->create_task(d, Instant{1'741'939'200, 0});
    ASSERT_TRUE(created.has_value());
    ASSERT_TRUE(eventually(*h, [&] { return idle(*h); }));
    EXPECT_THAT(server_tasks(list), testing::HasSubstr("SUMMARY:Blumen gießen"));
    // The task was due on 10 March and is completed on 14 March; the next one is due on 15 March,
    // not on the 11th, so the missed days are skipped.
    const auto next =
        h->complete_task(*created, Instant{1'741'939'300, 0}, Date{2025, 3, 14}, {1, 2, 3, 4, 5});
    // Two levels: the outer value says that completing worked, the inner one that a following task
    // was made. Hence **next for its id below.
    ASSERT_TRUE(next.has_value() && next->has_value());
    ASSERT_TRUE(eventually(*h, [&] { return idle(*h); }));
    const std::string both = server_tasks(list);
    EXPECT_THAT(both, testing::HasSubstr("STATUS:COMPLETED"));
    EXPECT_THAT(both, testing::HasSubstr("DUE;VALUE=DATE:20250315"));
    EXPECT_THAT(both, testing::HasSubstr("RRULE:FREQ=DAILY"));

    // A rotated token costs one refresh.
    const int refreshed = tokens_->invalidations.load();
    // The temporary stream closes at the end of this statement, so the new token is in the file
    // before the rename sends a request. The clock count makes it differ from the previous token.
    std::ofstream(token_file_) << "rotated-"
                               << std::chrono::steady_clock::now().time_since_epoch().count();
    ASSERT_TRUE(h->rename_list(list, "Haushalt").has_value());
    ASSERT_TRUE(eventually(*h, [&] { return idle(*h); }));
    // Exactly one more: the cached token is refused, dropped once, and the one read afterwards is
    // accepted.
    EXPECT_EQ(tokens_->invalidations.load(), refreshed + 1);
    EXPECT_THAT(curl("PROPFIND", home_), testing::HasSubstr("<displayname>Haushalt</displayname>"));

    // Deletes the completed task only; its follower stays and is edited offline below.
    ASSERT_TRUE(h->delete_task(*created).has_value());
    ASSERT_TRUE(eventually(*h, [&] { return idle(*h); }));
    EXPECT_THAT(server_tasks(list), testing::Not(testing::HasSubstr("STATUS:COMPLETED")));

    // Offline: the front answers nothing; the edits wait in the cache across a restart.
    std::ofstream(down_file_) << "down";
    Task t = *h->task(**next);
    t.title = "Offline geändert";
    ASSERT_TRUE(h->update_task(t).has_value());
    // The draft is reused, so list and due date carry over from the first task.
    d.title = "Offline angelegt";
    d.recurrence = TaskRecurrence::None;
    ASSERT_TRUE(h->create_task(d, Instant{1'741'939'400, 0}).has_value());
    // Waits until a pass has really met the dead front, so that the shutdown comes after a failed
    // attempt.
    ASSERT_TRUE(eventually(*h, [&] { return saw(store::Online{false}); }));
    h->shutdown();
    h.reset();

    h = start();
    // The front is still down, so both tasks can only come from the cache: the follower of the
    // daily task and the one created offline.
    ASSERT_TRUE(eventually(*h, [&] { return h->all_tasks().size() == 2; }));
    EXPECT_EQ(h->task(**next)->title, "Offline geändert");
    // The unsent edits must survive the restart too, not just the tasks they changed.
    EXPECT_FALSE(idle(*h));
    fs::remove(down_file_);
    ASSERT_TRUE(eventually(*h, [&] { return idle(*h); }));
    const std::string after = server_tasks(list);
    EXPECT_THAT(after, testing::HasSubstr("SUMMARY:Offline geändert"));
    EXPECT_THAT(after, testing::HasSubstr("SUMMARY:Offline angelegt"));
    EXPECT_TRUE(h->conflicts().empty());
    h->shutdown();
}

} // namespace
