/*
 * Runs the engine through its Handle, mostly with its real threads, and checks how it wakes,
 * starts, stores, reloads and closes. Syncing, writing the cache file and listening for push
 * happen on threads of their own, so the tests wait with eventually() before looking at a result,
 * and the helpers they share with those threads lock a mutex or use an atomic. State is read
 * through read() and altered through change(); a run over a cache file must be closed before the
 * next one opens the same file, because close() makes the last write. The connector tests use a
 * small in-memory server that hands out session documents and endless event streams, and count
 * streams and threads to see which push loop is alive.
 */
#include "../../ostrel-store/tests/store_test_util.hpp"
#include "engine_fixture.hpp"
#include "support/fake_mail_server.hpp"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap/client/engine_start.hpp>
#include <ostrel_jmap/client/mail_store.hpp>
#include <ostrel_jmap/mail/mapping.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <thread>

using namespace engine_fixture;
namespace client = ostrel_jmap::client;
using Value = ostrel_jmap::client::json::Value;
using namespace std::chrono_literals;
using test_support::eventually;

namespace {

// True when the worker was woken since the last look; clears the wake-up.
bool woken(client::Handle& h) {
    // With a timeout of zero the wait is a mere look that returns at once. It also uses up the
    // wake-up, so a second call sees just what happened in between.
    return h.wait(0ms);
}

TEST(Handle, SettingsWakeTheWorkerOnlyWhenTheyChange) {
    client::Handle h(accounts());
    ASSERT_FALSE(woken(h));

    // The engine starts unpaused, so this sets the value it already has.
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
    // Each row is compared with the one before it, the first with the starting value of 12. No
    // value is a setting like any other: going from 6 to none wakes the worker, going from none to
    // none does not.
    for (const auto& [months, wakes] : windows) {
        h.set_offline_months(months);
        EXPECT_EQ(woken(h), wakes) << months.value_or(0);
        EXPECT_EQ(h.read()->state().offline_window, months);
    }

    // Asking again always wakes, even an awake worker, and asks for a pass.
    h.wake();
    ASSERT_TRUE(woken(h)); // taken here, so that only sync_now can set it again
    // sync_now leaves two marks, a request for a pass and a wake-up. They are taken separately, so
    // reading the request does not clear the wake-up.
    h.sync_now();
    EXPECT_TRUE(h.take_sync_requested());
    EXPECT_TRUE(woken(h));
    // A retry changes no setting and still wakes the worker.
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
    // Shorter times, zero included, are raised to 60 seconds; from 60 seconds on the value comes
    // back unchanged, so 61 stays 61.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(client::at_least_one_minute(in), out) << in.count();
    }
}

TEST(EngineStart, WithoutACacheTheSyncThreadRunsAndCloseJoinsItOnce) {
    // Atomic because the sync thread counts up while the test reads. `name` needs no lock: it is
    // written on the first connect and read after close() has joined that thread.
    std::atomic<int> connects{0};
    std::string name;
    client::EngineStart start;
    start.accounts = accounts();
    // The factory gets a weak pointer to the handle, so a connector that keeps it does not keep
    // the engine alive.
    auto handle = client::start_engine(std::move(start), [&](std::weak_ptr<client::Handle>) {
        return [&]() -> api::MailResult<s::Connection> {
            if (connects++ == 0) {
                name = ostrel_core::thread_name::get();
            }
            return std::unexpected(api::MailError::of(api::MailError::Kind::NotConfigured));
        };
    });
    EXPECT_TRUE(eventually(
        [&] { return handle->link_state() == s::LinkState(s::link_state::NotConfigured{}); }));
    // No cache file was given, so nothing is being persisted even though the engine is running.
    EXPECT_FALSE(handle->persisting());
    handle->close();
    EXPECT_TRUE(handle->stopping());
    EXPECT_EQ(name, "ostrel-jmap-sync");
    // Taken after the first close(). If the second one started or woke anything that connects, the
    // count would go up.
    const int seen = connects.load();
    handle->close(); // nothing left to join
    EXPECT_EQ(connects.load(), seen);
}

// Starts an engine without a server over the cache file, with what else `start` holds, and
// waits until it writes to the file; null (and a failure) when it never does.
std::shared_ptr<client::Handle> run_with_cache(const std::filesystem::path& file,
                                               client::EngineStart start = {}) {
    // The accounts and the file replace whatever the caller put there, while other settings such
    // as the log or the listener are kept.
    start.accounts = accounts();
    start.cache_file = file;
    // The empty factory means that there is nothing to connect with, so all the engine knows comes
    // from the file or from the test.
    auto handle = client::start_engine(std::move(start), {});
    if (!eventually([&] { return handle->persisting(); })) {
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and the caller checks for null. The handle is closed first so that its threads
        // do not outlive the failed start.
        ADD_FAILURE() << "the engine never writes to " << file;
        handle->close();
        return nullptr;
    }
    return handle;
}

TEST(EngineStart, WhatOneRunKeepsTheNextRunLoadsWithoutAServer) {
    ostrel_store::test::TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    const auto run = [&] {
        client::EngineStart start;
        // Any line the engine logs fails the test, so a problem with loading or writing is noticed
        // even when the data looks right.
        start.log = [](int level, std::string_view line) {
            ADD_FAILURE() << level << ": " << line;
        };
        return run_with_cache(path, std::move(start));
    };
    {
        auto handle = run();
        ASSERT_NE(handle, nullptr);
        {
            // The change ends with this block, before close() is called, so that the last write
            // finds it complete.
            auto e = handle->change();
            e->apply_folder_list(Id("a"), "fs1", folders_a());
            e->store_server_message(msg("a/1", "a/inbox", 1000, true));
        }
        handle->close(); // the last write happens before it returns
    }
    // The second run has no server and gets nothing from the test, so the message can have come
    // from the file alone.
    auto handle = run();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->read()->message(Id("a/1")).has_value());
    handle->close();
}

// A folder the server destroyed between two runs over one cache file: the second run's changes
// take it out of the engine, the mail module's list and the file, so that a third run without
// the server does not bring it back.
TEST(EngineStart, AFolderDestroyedBetweenRunsIsGoneFromTheEngineAndTheFile) {
    ostrel_store::test::TempDir dir;
    ostrel_test::FakeMailServer server;
    // The engine puts the account in front of the server's id, so mailbox MB of account A is
    // looked up as A/MB below.
    server.add_mailbox(Value{{"id", "MB"}, {"name", "Work"}});
    const std::string in_b =
        server.add_email(ostrel_test::email_summary("in work", "2026-01-01T10:00:00Z", "MB"));
    // `online` decides whether the run can reach the fake server. An offline run shows what the
    // file alone holds.
    const auto run = [&](bool online) {
        client::EngineStart start;
        start.accounts = {s::Account{"me@example.com", "me@example.com", Id("A")}};
        start.cache_file = dir.path / "postfach.sqlite";
        // The changes since the stored state come with the run's first pass.
        start.log = [](int level, std::string_view line) {
            ADD_FAILURE() << level << ": " << line;
        };
        client::ConnectFactory connect;
        if (online) {
            // The connection uses the test's server by reference, so each run has to be closed
            // before the test ends and the server goes away.
            connect = [&](std::weak_ptr<client::Handle>) {
                return [&]() -> api::MailResult<s::Connection> {
                    return ostrel_test::connection_to_a(server.client());
                };
            };
        }
        return client::start_engine(std::move(start), connect);
    };
    // Taken from the server: the changes since the stored state were applied.
    const auto caught_up = [](client::Handle& h, const std::string& state) {
        // The read access is held in a variable because the iterator below points into the
        // engine's state and must not outlive it.
        auto engine = h.read();
        const auto it = engine->state().sync.find(Id("A"));
        // Before the first pass there may be no sync state for the account at all, which counts as
        // not caught up.
        return it != engine->state().sync.end() && it->second.folders == state;
    };
    const auto has_work = [](const auto& folders) {
        return std::any_of(folders.begin(), folders.end(), [](const auto& f) {
            // The engine and the mail module return lists of different element types, one with the
            // folder inside and one with the folder itself. The choice is made at compile time, so
            // each type needs just its own branch to be valid.
            if constexpr (requires { f.folder; }) {
                return f.folder.id == Id("A/MB");
            } else {
                return f.id == Id("A/MB");
            }
        });
    };
    const auto work_shown = [&](const std::shared_ptr<client::Handle>& h) {
        const bool in_engine = has_work(h->read()->folders());
        const bool in_module = has_work(client::EngineMailStore(h).folders(Id("A")));
        EXPECT_EQ(in_engine, in_module);
        // Either side is enough for a yes, so a check that the folder is gone fails if just one of
        // the two still shows it.
        return in_engine || in_module;
    };
    {
        auto handle = run(true);
        const std::string state = server.mailbox_state();
        // The message has to be there as well as the folder state. Otherwise the run could close
        // without ever storing it, and its absence later would prove nothing.
        ASSERT_TRUE(eventually(
            [&] { return caught_up(*handle, state) && handle->read()->message(Id("A/" + in_b)); }));
        EXPECT_TRUE(work_shown(handle));
        handle->close();
    }
    // Both are removed while no engine is running, so the next run can learn of it only by asking
    // for the changes since its stored state.
    server.remove_email(in_b);
    server.remove_mailbox("MB");
    {
        auto handle = run(true);
        const std::string state = server.mailbox_state();
        // The folder from the file may be shown until the changes are applied. Waiting for the
        // server's new state keeps the checks below from looking too early.
        ASSERT_TRUE(eventually([&] { return caught_up(*handle, state); }));
        EXPECT_FALSE(work_shown(handle));
        EXPECT_FALSE(handle->read()->message(Id("A/" + in_b)));
        handle->close();
    }
    auto handle = run(false);
    // Without a server there is no sync state to wait for, so the sign that loading is over is the
    // start answer.
    ASSERT_TRUE(eventually([&] { return handle->is_started().first; }));
    // An engine that loaded nothing would pass the checks below too; this makes sure that the file
    // did supply folders.
    ASSERT_FALSE(handle->read()->folders().empty());
    EXPECT_FALSE(work_shown(handle));
    EXPECT_FALSE(handle->read()->message(Id("A/" + in_b)));
    handle->close();
}

// The start answer: what starting the persistence made of the cache file, once its thread runs;
// until then, and without a cache file, the caller's default.
TEST(EngineStart, IsStartedAnswersOnceThePersistenceThreadRuns) {
    using ostrel_jmap::persist::LoadSummary;
    using Answer = std::pair<bool, LoadSummary>;
    // The value differs from the {true, false} of a fresh file further down, so a default handed
    // back can be told from a real answer.
    const LoadSummary fallback{true, true};
    // This handle was made without start_engine, so no persistence thread exists and the default
    // comes back with false.
    EXPECT_EQ(client::Handle(accounts()).is_started(fallback), Answer(false, fallback));

    client::EngineStart without;
    without.accounts = accounts();
    auto handle = client::start_engine(std::move(without), [](std::weak_ptr<client::Handle>) {
        return []() -> api::MailResult<s::Connection> {
            return std::unexpected(api::MailError::of(api::MailError::Kind::NotConfigured));
        };
    });
    // The worker runs only after the persistence has started.
    ASSERT_TRUE(eventually(
        [&] { return handle->link_state() == s::LinkState(s::link_state::NotConfigured{}); }));
    // The engine is up by now, but without a cache file the answer stays at the default for good.
    EXPECT_EQ(handle->is_started(fallback), Answer(false, fallback));
    handle->close();

    ostrel_store::test::TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    {
        auto fresh = run_with_cache(path);
        ASSERT_NE(fresh, nullptr);
        ASSERT_TRUE(eventually([&] { return fresh->is_started(fallback).first; }));
        // The second value is false for a file that had nothing in it yet. The run below over the
        // same file gets true, after this one has stored a folder list.
        EXPECT_EQ(fresh->is_started(fallback), Answer(true, LoadSummary{true, false}));
        fresh->change()->apply_folder_list(Id("a"), "fs1", folders_a());
        fresh->close();
    }
    auto again = run_with_cache(path);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(eventually([&] { return again->is_started(fallback).first; }));
    // Called without the default, because {true, true} is also the expected answer here and should
    // not be supplied by the test.
    EXPECT_EQ(again->is_started(), Answer(true, LoadSummary{true, true}));
    again->close();
}

// Records what the persistence thread tells the full-text index.
class IndexLog final : public ostrel_jmap::persist::ChangeListener {
public:
    void set_engine_view(std::shared_ptr<ostrel_jmap::persist::EngineView> s) override {
        // The persistence thread calls in while the test reads, so the lists and the source are
        // guarded by the one mutex.
        std::lock_guard lock(mutex);
        source = std::move(s);
    }
    void index_body(const Id& message, const ostrel_core::store::MessageBody&) override {
        std::lock_guard lock(mutex);
        // Just the id is kept; the test reads the text itself back through the engine view.
        bodies.push_back(message.str());
    }
    void remove_body(const Id&) override {}
    void clear() override {}
    void upsert_messages(std::span<const ostrel_core::store::Message> messages) override {
        std::lock_guard lock(mutex);
        for (const auto& m : messages)
            stored.push_back(m.id.str());
    }
    void remove_messages(std::span<const Id>) override {}

    // Returns a shared copy, so the caller can go on using the view after the lock is released.
    std::shared_ptr<ostrel_jmap::persist::EngineView> current() {
        std::lock_guard lock(mutex);
        return source;
    }
    // Public because the test locks it directly to look at both lists together.
    std::mutex mutex;
    std::shared_ptr<ostrel_jmap::persist::EngineView> source;
    std::vector<std::string> bodies;
    std::vector<std::string> stored;
};

TEST(EngineStart, TheIndexReadsTheEngineBackAndIsToldWhatWasWritten) {
    ostrel_store::test::TempDir dir;
    const auto run = [&](std::shared_ptr<IndexLog> index) {
        client::EngineStart start;
        start.listener = std::move(index);
        return run_with_cache(dir.path / "postfach.sqlite", std::move(start));
    };
    // Made outside the block so that its lists can still be read after the handle is closed.
    auto first = std::make_shared<IndexLog>();
    {
        auto handle = run(first);
        ASSERT_NE(handle, nullptr);
        // run_with_cache waits until the engine is writing to the file, and the view has been
        // handed over by then.
        ASSERT_NE(first->current(), nullptr);
        {
            auto e = handle->change();
            e->apply_folder_list(Id("a"), "fs1", folders_a());
            e->store_server_message(msg("a/1", "a/inbox", 1000, true));
            ostrel_jmap::mail::mapping::FetchedBody fetched;
            fetched.body.text = "body one";
            e->store_fetched_body(Id("a/1"), fetched);
        }
        // The view is asked while the engine is still running, before the close that completes the
        // file.
        const auto text = first->current()->body(Id("a/1"));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->text, "body one");
        handle->close();
    }
    {
        std::lock_guard lock(first->mutex);
        // The message may be reported more than once, for instance again when its body arrives, so
        // one mention is enough. The body must be reported exactly once.
        EXPECT_THAT(first->stored, testing::Contains("a/1"));
        EXPECT_THAT(first->bodies, testing::ElementsAre("a/1"));
    }

    // The next run reads the body back from the file, where alone it is now.
    auto second = std::make_shared<IndexLog>();
    auto handle = run(second);
    ASSERT_NE(handle, nullptr);
    const auto source = second->current();
    ASSERT_NE(source, nullptr);
    EXPECT_THAT(source->message_ids(), testing::ElementsAre(Id("a/1")));
    // a/9 does not exist. The view leaves unknown ids out instead of failing or returning a gap,
    // so two ids give one message.
    const std::vector<Id> ids = {Id("a/1"), Id("a/9")};
    const auto messages = source->messages(ids);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].subject, "Subject a/1");
    // The engine itself has not loaded the body, which shows that the read below goes to the file
    // and not to memory.
    EXPECT_FALSE(handle->read()->body(Id("a/1")).has_value());
    const auto text = source->body(Id("a/1"));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text, "body one");

    // Once the engine is gone the source answers nothing.
    handle->close();
    // The test still holds the view, and that must not keep the engine alive: after the last
    // handle is gone the view gives empty answers instead of reaching into freed state.
    handle.reset();
    EXPECT_TRUE(source->message_ids().empty());
    EXPECT_FALSE(source->body(Id("a/1")).has_value());
}

// Serves the session document (with or without a mail account, or a 503) and event streams
// that send a ping every few milliseconds until the push loop lets them go.
class SessionServer final : public ostrel_test::http::Transport {
public:
    std::expected<ostrel_test::http::HttpAnswer, ostrel_test::http::TransportErrorKind>
    send(const ostrel_test::http::HttpRequest& request) override {
        std::lock_guard lock(mutex_);
        // Noted before the 503 check, so refused requests show up in sent() too.
        requests.push_back(request.url);
        if (unavailable) {
            return ostrel_test::http::HttpAnswer{"", std::nullopt, 503};
        }
        // Without a mail account the one account offers only contacts.
        const std::string accounts =
            std::string(R"("A1":{"name":"alice@example.com","isPersonal":true,)") +
            (with_account ? R"("accountCapabilities":{"urn:ietf:params:jmap:mail":{}}})"
                          : R"("accountCapabilities":{"urn:ietf:params:jmap:contacts":{}}})");
        // The document follows the switches at the moment of the request, so a test can change
        // what the next session looks like. Without a mail account, primaryAccounts stays empty as
        // well.
        return ostrel_test::http::HttpAnswer{
            R"({"username":"alice@example.com","apiUrl":"/api/",)"
            R"("uploadUrl":"/upload/{accountId}/",)"
            R"("downloadUrl":"/download/{accountId}/{blobId}/{name}?type={type}",)"
            R"("eventSourceUrl":")" +
                event_source + R"(",)"
            R"("accounts":{)" +
                accounts + R"(},"primaryAccounts":{)" +
                (with_account ? R"("urn:ietf:params:jmap:mail":"A1")" : "") +
                R"(},"capabilities":{"urn:ietf:params:jmap:core":{}},"state":"s0"})",
            std::nullopt, 200};
    }
    bool supports_streaming() const override { return true; }
    std::expected<ostrel_test::http::StreamAnswer, ostrel_test::http::TransportErrorKind>
    open_stream(std::string_view url, std::optional<std::string_view>,
                std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        stream_urls.emplace_back(url);
        // Counted up here and down again in the destructor of Pings, so open_streams is the number
        // of byte sources still alive, while opened_streams never goes down.
        ++open_streams;
        ++opened_streams;
        return ostrel_test::http::StreamAnswer{
            200, ostrel_test::http::LineReader(std::make_unique<Pings>(*this))};
    }

    // Streams open now, and every stream opened so far.
    int streams() {
        std::lock_guard lock(mutex_);
        return open_streams;
    }
    int opened() {
        std::lock_guard lock(mutex_);
        return opened_streams;
    }
    std::vector<std::string> sent() {
        std::lock_guard lock(mutex_);
        return requests;
    }
    std::vector<std::string> streamed() {
        std::lock_guard lock(mutex_);
        return stream_urls;
    }
    // Pings sent on all streams so far.
    int pings() {
        std::lock_guard lock(mutex_);
        return pings_sent;
    }

    // Tests change these three between two calls of the connector; they take effect with the next
    // session document.
    bool with_account = true;
    bool unavailable = false;
    // A path without a host, which the client resolves against the server's address; it also fills
    // in the parts in braces.
    std::string event_source = "/events?types={types}&closeafter={closeafter}&ping={ping}";

private:
    class Pings final : public ostrel_test::http::ByteSource {
    public:
        explicit Pings(SessionServer& server) : server_(server) {}
        // The push loop drops its stream when it ends, so this is where a test can see that a loop
        // has let go.
        ~Pings() override {
            std::lock_guard lock(server_.mutex_);
            --server_.open_streams;
        }
        std::expected<std::string_view, ostrel_test::http::TransportErrorKind> fill() override {
            // The pause comes before the lock is taken, so a waiting stream does not hold up the
            // other calls. It also keeps the endless stream from spinning.
            std::this_thread::sleep_for(5ms);
            {
                std::lock_guard lock(server_.mutex_);
                ++server_.pings_sent;
            }
            // In an event stream a line that begins with a colon is a comment. It keeps the
            // connection busy without reporting a change.
            line_ = ": ping\n";
            // The view points into line_ and is valid only until the next call that changes it.
            return std::string_view(line_);
        }
        void consume(std::size_t n) override { line_.erase(0, n); }

    private:
        // A plain reference, so the server has to outlive its streams.
        SessionServer& server_;
        std::string line_;
    };

    // Guards the counters and lists below, which the push threads and the test both use.
    std::mutex mutex_;
    std::vector<std::string> requests;
    std::vector<std::string> stream_urls;
    int open_streams = 0;
    int opened_streams = 0;
    int pings_sent = 0;
};

// The push threads alive in this process, by the name the kernel keeps.
std::size_t push_threads() {
    // Linux keeps at most 15 bytes of a thread name and this one has 16, so the count depends on
    // the name being matched in its shortened form.
    return test_support::threads_named("ostrel-jmap-push");
}

// A connector over `server` at "https://jmap.example" for `handle`.
s::ConnectCallback connector_for(std::shared_ptr<SessionServer> server,
                                 const std::shared_ptr<client::Handle>& handle) {
    // The callback holds its own share of the server, so the server lives at least as long as the
    // connector and its copies.
    return client::session_connector(
        [server]() -> api::MailResult<client::SessionAccess> {
            return client::SessionAccess{"https://jmap.example", server,
                                         std::make_shared<ostrel_test::CountingTokens>()};
        },
        handle);
}

TEST(SessionConnector, EachSessionGetsItsOwnPushThreadAndFailuresAreReported) {
    auto server = std::make_shared<SessionServer>();
    auto handle = std::make_shared<client::Handle>(accounts());
    std::vector<std::string> failures;
    int successes = 0;
    s::ConnectCallback connect = client::session_connector(
        [&]() -> api::MailResult<client::SessionAccess> {
            return client::SessionAccess{"https://jmap.example", server,
                                         std::make_shared<ostrel_test::CountingTokens>()};
        },
        handle,
        [&](const std::string& url, const client::ClientError& e) {
            failures.push_back(url + " " + client::to_string(e));
        },
        [&] { ++successes; });

    auto first = connect();
    ASSERT_TRUE(first.has_value()) << first.error().text;
    ASSERT_EQ(first->accounts.size(), 1u);
    EXPECT_EQ(first->accounts[0].id, "A1");
    EXPECT_EQ(first->accounts[0].name, "alice@example.com");
    // The session document is looked for at the well-known JMAP path below the base address.
    EXPECT_EQ(server->sent().front(), "https://jmap.example/.well-known/jmap");
    // Both sides have to agree: the handle reports push as connected and the server has one stream
    // open.
    EXPECT_TRUE(eventually([&] { return handle->push_connected() && server->streams() == 1; }));

    // A new session: the stream of the old one ends, one stream and one push thread stay.
    ASSERT_TRUE(connect().has_value());
    EXPECT_TRUE(eventually([&] {
        // Two streams were opened and one is left, so the second session replaced the loop of the
        // first instead of adding to it.
        return server->opened() == 2 && server->streams() == 1 && push_threads() == 1;
    }));
    EXPECT_EQ(server->streams(), 1);
    EXPECT_EQ(successes, 2);

    server->unavailable = true;
    auto down = connect();
    ASSERT_FALSE(down.has_value());
    // A 503 is treated as the server being out of reach, not as a problem with the account.
    EXPECT_EQ(down.error().kind, api::MailError::Kind::Offline);
    server->unavailable = false;
    server->with_account = false;
    auto none = connect();
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), api::MailError::failed("NoMailAccount"));
    // The missing mail account goes back to the caller as an error but is not passed to the
    // failure callback, which heard of the 503 alone.
    EXPECT_THAT(failures, testing::ElementsAre("https://jmap.example Http { status: 503 }"));

    // Neither failure touched push: the running stream is still read (a stopped one is read at
    // most once more) and none was opened.
    const int mark = server->pings();
    EXPECT_TRUE(eventually([&] { return server->pings() >= mark + 3; }));
    EXPECT_EQ(server->streams(), 1);
    EXPECT_EQ(server->opened(), 2);
    EXPECT_EQ(push_threads(), 1u);

    // Closing ends the push thread too.
    handle->close();
    EXPECT_TRUE(eventually([&] { return server->streams() == 0; }));
}

TEST(SessionConnector, DroppingTheConnectorStopsItsPushThread) {
    auto server = std::make_shared<SessionServer>();
    auto handle = std::make_shared<client::Handle>(accounts());
    s::ConnectCallback connect = connector_for(server, handle);
    ASSERT_TRUE(connect().has_value());
    ASSERT_TRUE(eventually([&] { return server->streams() == 1 && push_threads() == 1; }));

    // A copy shares the push thread; only the last one going stops it.
    s::ConnectCallback copy = connect;
    // Assigning nullptr destroys this copy of the connector at once; `copy` still shares the push
    // thread.
    connect = nullptr;
    const int mark = server->pings();
    // Three more pings show that the loop is still reading; a thread that was merely slow to stop
    // would not get that far.
    EXPECT_TRUE(eventually([&] { return server->pings() >= mark + 3; }));
    EXPECT_EQ(push_threads(), 1u);

    copy = nullptr;
    // The engine is still open: only the connector's flag can end the thread.
    EXPECT_TRUE(eventually([&] { return server->streams() == 0 && push_threads() == 0; }));
    // The handle was never closed, so the end of the thread cannot be put down to the engine
    // stopping.
    EXPECT_FALSE(handle->stopping());
    EXPECT_EQ(server->opened(), 1);
    handle->close();
}

// An event source on another origin would hand the token to that server: the connection
// succeeds without push, and the push thread of the session before ends.
TEST(SessionConnector, AnEventSourceOnAnotherOriginConnectsWithoutPush) {
    auto server = std::make_shared<SessionServer>();
    auto handle = std::make_shared<client::Handle>(accounts());
    s::ConnectCallback connect = connector_for(server, handle);
    ASSERT_TRUE(connect().has_value());
    ASSERT_TRUE(eventually([&] { return server->streams() == 1 && push_threads() == 1; }));

    // Just the event source moves to another host; the session document still comes from the old
    // one.
    server->event_source = "https://push.elsewhere.example/events?types={types}";
    auto foreign = connect();
    ASSERT_TRUE(foreign.has_value()) << foreign.error().text;
    ASSERT_EQ(foreign->accounts.size(), 1u);
    // No new loop takes over here, yet the old one must end, since it belongs to a session that
    // has been replaced.
    EXPECT_TRUE(eventually([&] { return server->streams() == 0 && push_threads() == 0; }));

    server->event_source = "/events?types={types}";
    ASSERT_TRUE(connect().has_value());
    // Two streams for three sessions: the first and the third opened one each, the foreign one
    // none.
    EXPECT_TRUE(eventually([&] { return server->opened() == 2 && push_threads() == 1; }));
    const std::vector<std::string> streamed = server->streamed();
    ASSERT_EQ(streamed.size(), 2u);
    for (const std::string& url : streamed)
        EXPECT_TRUE(url.starts_with("https://jmap.example/events?")) << url;
    handle->close();
    EXPECT_TRUE(eventually([&] { return push_threads() == 0; }));
}

TEST(SessionConnector, AnAccessFailureIsPassedOnWithoutARequest) {
    auto server = std::make_shared<SessionServer>();
    auto handle = std::make_shared<client::Handle>(accounts());
    // The callback fails before it has named an address or a transport, so there is nothing to
    // send a request with. Its error kind has to reach the caller unchanged.
    s::ConnectCallback connect = client::session_connector(
        []() -> api::MailResult<client::SessionAccess> {
            return std::unexpected(api::MailError::of(api::MailError::Kind::SignInRequired));
        },
        handle);
    auto r = connect();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, api::MailError::Kind::SignInRequired);
    EXPECT_TRUE(server->sent().empty());
}

} // namespace
