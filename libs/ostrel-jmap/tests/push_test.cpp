// Push over the event source: URL expansion, the server-sent-event parser, the wake rule, the
// back-off of the loop (with a sleeper that only records), and whole streams from an HTTPS
// server in the test process.
#include "support/fakes.hpp"

#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap/client/event_source.hpp>
#include <ostrel_jmap/push.hpp>
#include <test_support/tls_server.hpp>
#include <thread>

namespace http = ostrel_jmap::http;
namespace push = ostrel_jmap::push;
namespace client = ostrel_jmap::client;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// The api argument sets the origin the event source is checked against, so a test with another
// server has to pass that server's origin as well.
client::Session session_with(std::string event_source, std::string api = "https://mail.example") {
    client::Session s;
    s.api_url = std::move(api) + "/jmap/api/";
    s.event_source_url = std::move(event_source);
    return s;
}

// Hands out the given chunks; fails with a time-out at the end when asked to.
class Chunks final : public http::ByteSource {
public:
    explicit Chunks(std::deque<std::string> chunks, bool fail_at_end)
        : chunks_(std::move(chunks)), fail_at_end_(fail_at_end) {}
    // Gives the rest of the first chunk and repeats it until consume is called. Empty chunks are
    // skipped beforehand, because an empty view means the end of the stream and would cut off the
    // chunks behind it.
    std::expected<std::string_view, http::TransportErrorKind> fill() override {
        while (!chunks_.empty() && chunks_.front().empty()) {
            chunks_.pop_front();
        }
        if (chunks_.empty()) {
            if (fail_at_end_) {
                return std::unexpected(http::TransportErrorKind::timeout());
            }
            return std::string_view{};
        }
        return std::string_view(chunks_.front());
    }
    // Call it only after a fill that gave bytes, since it touches the first chunk. The view from
    // that fill must not be used afterwards, as the erase shifts the bytes it points to.
    void consume(std::size_t n) override { chunks_.front().erase(0, n); }

private:
    std::deque<std::string> chunks_;
    bool fail_at_end_;
};

// One scripted stream: a failure to connect, or a status and a body.
struct Script {
    // When set, no stream is opened, and status and body are ignored.
    std::optional<http::TransportErrorKind> failure;
    std::uint16_t status = 200;
    std::string body;
    bool fail_at_end = false;
};

// Answers each open_stream with the next script; when the scripts run out, `exhausted` is set
// and the stream fails, so the loop stops at its next question.
class StreamScript final : public http::Transport {
public:
    explicit StreamScript(std::deque<Script> scripts) : scripts_(std::move(scripts)) {}
    std::expected<http::HttpAnswer, http::TransportErrorKind>
    send(const http::HttpRequest&) override {
        // The push code should only open streams; a plain request shows up as a transport error.
        return std::unexpected(http::TransportErrorKind::other("no plain requests here"));
    }
    // event_source_url refuses a transport that cannot stream, so the tests of accepted URLs
    // depend on this answer.
    bool supports_streaming() const override { return true; }
    std::expected<http::StreamAnswer, http::TransportErrorKind>
    open_stream(std::string_view url, std::optional<std::string_view> token,
                std::chrono::milliseconds timeout) override {
        // Noted before anything can fail, so refused attempts count too, as does the one made
        // after the scripts have run out.
        opened_at.push_back(*slept);
        tokens.emplace_back(token.value_or(""));
        urls.emplace_back(url);
        timeouts.push_back(timeout);
        if (scripts_.empty()) {
            exhausted = true;
            return std::unexpected(http::TransportErrorKind::unreachable());
        }
        Script s = std::move(scripts_.front());
        scripts_.pop_front();
        if (s.failure) {
            return std::unexpected(*s.failure);
        }
        // The whole body arrives as one chunk, after which the source reports either a regular end
        // or a time-out.
        return http::StreamAnswer{s.status, http::LineReader(std::make_unique<Chunks>(
                                                std::deque<std::string>{s.body}, s.fail_at_end))};
    }

    // A clock that moves only when a test's sleeper adds to it. It is shared so that the sleeper
    // can advance it while the transport reads it.
    std::shared_ptr<std::chrono::milliseconds> slept =
        std::make_shared<std::chrono::milliseconds>(0);
    std::vector<std::chrono::milliseconds> opened_at; // the time slept before each open
    std::vector<std::string> tokens;
    std::vector<std::string> urls;
    std::vector<std::chrono::milliseconds> timeouts;
    bool exhausted = false;

private:
    std::deque<Script> scripts_;
};

// Notes every call; stops when told to, or after `stop_after_lines` should_stop questions.
class Recorder final : public push::PushObserver {
public:
    void connected(bool flag) override { connections.push_back(flag); }
    void changed() override { ++changes; }
    // The loop has no end of its own here, so it stops through the transport: once that has run
    // out of scripts, the answer is true.
    bool should_stop() override {
        ++questions;
        return stop || (transport != nullptr && transport->exhausted);
    }
    void on_item(const push::SseItem& item) override { items.push_back(item); }

    std::vector<bool> connections;
    int changes = 0;
    int questions = 0;
    bool stop = false;
    std::vector<push::SseItem> items;
    // Not owned; it has to outlive the recorder's use. Null means that only the stop flag counts.
    const StreamScript* transport = nullptr;
};

// The engine's side: the two flags and the count of requested syncs.
class FakeEngine final : public push::SyncSignals {
public:
    void set_push_connected(bool flag) override {
        // The loop may run on another thread than the test, so the list is guarded; the counters
        // below are atomic for the same reason.
        std::lock_guard lock(mutex);
        history.push_back(flag);
    }
    void request_sync() override { ++syncs; }
    bool closing() const override { return is_closing; }

    mutable std::mutex mutex;
    std::vector<bool> history;
    std::atomic<int> syncs{0};
    std::atomic<bool> is_closing{false};
};

// Carries a mail type beside a calendar type; the Email entry alone is enough to ask for a sync.
const std::string kEmailChange =
    R"({"@type":"StateChange","changed":{"u1":{"Email":"s2","CalendarEvent":"c1"}}})";
// Names no mail type, so it is reported as an item but must not lead to a sync.
const std::string kCalendarChange =
    R"({"@type":"StateChange","changed":{"u1":{"CalendarEvent":"c2"}}})";

// Ties scripts, tokens and recorder together for a test that runs on one thread without real
// waiting.
struct Loop {
    std::shared_ptr<StreamScript> transport;
    std::shared_ptr<ostrel_test::CountingTokens> tokens;
    Recorder observer;

    explicit Loop(std::deque<Script> scripts)
        : transport(std::make_shared<StreamScript>(std::move(scripts))),
          tokens(std::make_shared<ostrel_test::CountingTokens>()) {
        // The raw pointer stays valid because the transport is owned by this same object.
        observer.transport = transport.get();
    }

    // Runs the loop to its end with a sleeper that only adds up; gives the wait before each
    // stream after the first.
    std::vector<std::chrono::milliseconds> run() {
        push::EventSourceConnection c{"https://mail.example/events", 45s, transport, tokens};
        auto slept = transport->slept;
        std::vector<std::chrono::milliseconds> slices;
        // Stands in for sleeping: each slice is added to the transport's clock, so waits of a
        // minute cost no time.
        push::run_push_loop(c, observer, [&](std::chrono::milliseconds d) {
            slices.push_back(d);
            *slept += d;
        });
        // A stop can only be noticed between slices, so their length bounds how long a stop takes.
        for (auto s : slices) {
            EXPECT_LE(s, 200ms);
        }
        // The wait before a stream is the clock at its opening minus the clock at the opening
        // before. The extra attempt after the last script supplies the last difference, so N
        // scripts give N waits: openings at 0, 2 and 6 s give 2 s and 4 s.
        std::vector<std::chrono::milliseconds> waits;
        for (std::size_t i = 1; i < transport->opened_at.size(); ++i) {
            waits.push_back(transport->opened_at[i] - transport->opened_at[i - 1]);
        }
        return waits;
    }
};

// The 0 is never looked at, since a set failure is returned before the status is used.
Script fails() {
    return Script{http::TransportErrorKind::unreachable(), 0, {}, false};
}
Script answers(std::uint16_t status, std::string body = {}) {
    return Script{std::nullopt, status, std::move(body), false};
}

} // namespace

// ---- URL expansion ---------------------------------------------------------------------------

TEST(EventSourceUrl, ExpandsEveryKnownPlaceholderAndChecksTheOrigin) {
    auto tokens = std::make_shared<ostrel_test::CountingTokens>();
    auto streaming = std::make_shared<StreamScript>(std::deque<Script>{});
    // The second case has an empty type list, which becomes an encoded asterisk (%2A), and a ping
    // of 2500 ms, which is cut to whole seconds as 2. The unknown {other} stays as it is, and a
    // placeholder used twice is filled twice. In the third, the umlaut is encoded byte by byte as
    // UTF-8 and the blank as %20, not as a plus sign.
    struct Case {
        std::string templ;
        push::PushParams params;
        std::string url;
    } cases[] = {
        {"https://mail.example/ev?types={types}&closeafter={closeafter}&ping={ping}",
         push::PushParams::defaults(),
         "https://mail.example/ev?types=Email%2CMailbox%2CEmailDelivery&closeafter=no&ping=30"},
        {"https://mail.example/ev/{types}/{types}?p={ping}&x={other}&{closeafter}",
         push::PushParams{{}, 2500ms}, "https://mail.example/ev/%2A/%2A?p=2&x={other}&no"},
        {"https://mail.example/ev?t={types}", push::PushParams{{"Email", "Ä b"}, 30s},
         "https://mail.example/ev?t=Email%2C%C3%84%20b"},
    };
    for (const auto& c : cases) {
        auto conn = push::event_source_url(session_with(c.templ), streaming, tokens, c.params);
        ASSERT_TRUE(conn.has_value()) << c.templ;
        EXPECT_EQ(conn->url, c.url);
        // The time-out leaves 15 s beyond the ping interval, so a live but quiet stream is not
        // given up: 30 s give 45 s. It uses the exact interval, so 2500 ms give 17.5 s although
        // the URL says 2.
        EXPECT_EQ(conn->read_timeout, c.params.ping + 15s);
        EXPECT_EQ(conn->transport, streaming);
        EXPECT_EQ(conn->tokens, tokens);
    }
    EXPECT_EQ(push::PushParams::defaults().ping, 30s);

    const auto defaults = push::PushParams::defaults();
    EXPECT_EQ(push::event_source_url(session_with(""), streaming, tokens, defaults).error(),
              push::EventSourceError::NoEventSource);
    // The four differ from the session's API in host, by having no origin at all, in port and in
    // scheme. Each one alone is enough for a refusal.
    for (const char* foreign : {"https://other.example/ev?types={types}", "/ev?types={types}",
                                "https://mail.example:8443/ev", "http://mail.example/ev"}) {
        EXPECT_EQ(
            push::event_source_url(session_with(foreign), streaming, tokens, defaults).error(),
            push::EventSourceError::ForeignEndpoint)
            << foreign;
    }
    // The URL itself is fine here, so the error can come only from the transport.
    auto plain = std::make_shared<ostrel_test::ScriptedTransport>();
    EXPECT_EQ(
        push::event_source_url(session_with("https://mail.example/ev"), plain, tokens, defaults)
            .error(),
        push::EventSourceError::Unsupported);
}

TEST(EventSourceUrl, TheClientHandsOverItsOwnTransportAndTokens) {
    auto tokens = std::make_shared<ostrel_test::CountingTokens>();
    auto streaming = std::make_shared<StreamScript>(std::deque<Script>{});
    // The client is given the same shared pointers that are expected back in the connection below.
    client::Client c(session_with("https://mail.example/ev?ping={ping}"), streaming, tokens);
    auto conn = client::open_event_source(c, push::PushParams::defaults());
    ASSERT_TRUE(conn.has_value());
    EXPECT_EQ(conn->url, "https://mail.example/ev?ping=30");
    EXPECT_EQ(conn->transport, streaming);
    EXPECT_EQ(conn->tokens, tokens);
}

// ---- the parser ------------------------------------------------------------------------------

namespace {

// Feeds the text line by line and collects what the parser completes. A read error and the end of
// input both end it with the items so far.
std::vector<push::SseItem> parse_stream(std::string_view text) {
    http::LineReader reader(
        std::make_unique<Chunks>(std::deque<std::string>{std::string(text)}, false));
    push::EventStreamParser parser;
    std::vector<push::SseItem> out;
    for (;;) {
        auto line = reader.read_line();
        if (!line || !line->has_value()) {
            return out;
        }
        // Most lines give nothing by themselves: an event comes out at its empty line, a comment
        // or a valid retry at once.
        if (auto item = parser.feed_line(**line)) {
            out.push_back(std::move(*item));
        }
    }
}

// No id and an empty id are different values: the first means none was ever sent, the second that
// a bare "id" line reset it.
push::SseItem event(std::string name, std::string data, std::optional<std::string> id = {}) {
    return push::SseEvent{std::move(name), std::move(data), std::move(id)};
}

} // namespace

TEST(EventStreamParser, ExamplesOfTheServerSentEventsFormat) {
    // Data lines are joined with a line break, so two bare "data" lines give "\n" and a single one
    // an empty string. One blank after the colon is removed and no more. In the byte-order-mark
    // case the second mark becomes part of the field name, so that data line is unknown and the
    // event after it is empty. Of the five retry lines, those with a letter, without a value or
    // too large for the number give nothing, while 0 is valid.
    struct Case {
        std::string stream;
        std::vector<push::SseItem> items;
    } cases[] = {
        {"data: YHOO\ndata: +2\ndata: 10\n\n", {event("message", "YHOO\n+2\n10")}},
        {": test stream\n\ndata: first event\nid: 1\n\ndata:second event\nid\n\n"
         "data:  third event\n",
         {push::SseComment{}, event("message", "first event", "1"),
          event("message", "second event", "")}},
        {"data\n\ndata\ndata\n\ndata:", {event("message", ""), event("message", "\n")}},
        {"data:test\n\ndata: test\n\n", {event("message", "test"), event("message", "test")}},
        {"event: add\ndata: 73857293\n\nevent: remove\ndata: 2153\n\nevent: add\ndata: 113411\n\n",
         {event("add", "73857293"), event("remove", "2153"), event("add", "113411")}},
        // The byte-order mark only on the first line; CR and CR LF end lines too.
        {"\xEF\xBB\xBF"
         "data: a\r\n\r\xEF\xBB\xBF"
         "data: b\r\r",
         {event("message", "a")}},
        {"retry: 5000\nretry: 12a\nretry:\nretry: 99999999999999999999\nretry: 0\n",
         {push::SseRetry{5000ms}, push::SseRetry{0ms}}},
        // An id with NUL is ignored; the id is kept for later events; unknown fields are not.
        {"id: 7\ndata: x\n\nid: a\0b\nfoo: bar\ndata: y\n\n"s,
         {event("message", "x", "7"), event("message", "y", "7")}},
        // Without an empty line nothing is dispatched; an empty line alone produces nothing.
        {"\n\nevent: state\n\ndata: z", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_stream(c.stream), c.items) << c.stream;
    }
}

TEST(EventStreamParser, WakeRule) {
    // An event wakes only under the exact name "state", and one mail type in any account is
    // enough: in the second case "a" has Mailbox and "b" is empty. A state given as the number 7
    // instead of a string counts as unreadable and therefore wakes.
    struct Case {
        push::SseEvent event;
        bool wakes;
    } cases[] = {
        {{"state", kEmailChange, {}}, true},
        {{"state", R"({"changed":{"a":{"Mailbox":"1"},"b":{}}})", {}}, true},
        {{"state", R"({"changed":{"b":{"Thread":"1"}}})", {}}, true},
        {{"state", R"({"changed":{"b":{"EmailDelivery":"1"}}})", {}}, true},
        {{"state", kCalendarChange, {}}, false},
        {{"state", R"({"changed":{}})", {}}, false},
        {{"state", "not json", {}}, true}, // unreadable: sync rather than miss a change
        {{"state", R"({"changed":{"a":{"Email":7}}})", {}}, true},
        {{"message", kEmailChange, {}}, false},
        {{"ping", R"({"@type":"Ping","interval":30})", {}}, false},
        {{"State", kEmailChange, {}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(push::event_wants_sync(c.event), c.wakes) << c.event.name << " " << c.event.data;
    }
}

// ---- one stream and the loop -----------------------------------------------------------------

TEST(PushStream, ReportsConnectionItemsAndChanges) {
    // The stream holds a comment, two state events, a retry line and a ping, which makes the five
    // items counted below.
    Loop loop({answers(200, ": hi\n\nevent: state\ndata: " + kEmailChange +
                                "\n\nevent: state\ndata: " + kCalendarChange +
                                "\n\nretry: 1500\nevent: ping\ndata: {}\n\n")});
    push::EventSourceConnection c{"https://mail.example/events", 45s, loop.transport, loop.tokens};
    const auto out = push::stream_events(c, loop.observer);
    EXPECT_EQ(out.end, push::StreamEnd{push::StreamEnd::Closed{}});
    // The server's retry time is handed to the caller, as the waiting is done by the loop and not
    // by the stream.
    EXPECT_EQ(out.retry, std::optional(1500ms));
    EXPECT_TRUE(out.received);
    EXPECT_EQ(loop.observer.connections, (std::vector<bool>{true, false}));
    // Two state events came, but only the one naming Email counts as a change.
    EXPECT_EQ(loop.observer.changes, 1);
    EXPECT_EQ(loop.observer.items.size(), 5u);
    EXPECT_EQ(loop.transport->tokens, std::vector<std::string>{"token-1"});
    // The connection's read time-out is passed on to the transport unchanged.
    EXPECT_EQ(loop.transport->timeouts, std::vector<std::chrono::milliseconds>{45s});
}

TEST(PushStream, EveryWayAStreamEnds) {
    using End = push::StreamEnd;
    {
        Loop loop({answers(401)});
        push::EventSourceConnection c{"https://m.example/e", 45s, loop.transport, loop.tokens};
        EXPECT_EQ(push::stream_events(c, loop.observer).end, End{End::Unauthorized{}});
        // The refused token is given up at once, so the next attempt gets another.
        EXPECT_EQ(loop.tokens->invalidations, 1);
        // Without an accepted stream the observer hears nothing, not even a false.
        EXPECT_TRUE(loop.observer.connections.empty());
    }
    {
        Loop loop({answers(204)});
        push::EventSourceConnection c{"https://m.example/e", 45s, loop.transport, loop.tokens};
        const auto out = push::stream_events(c, loop.observer);
        // 204 is a success status, but only 200 brings a stream, so it ends like any other status,
        // and the token is kept.
        EXPECT_EQ(out.end, End{End::Http{204}});
        EXPECT_FALSE(out.received);
        EXPECT_TRUE(loop.observer.connections.empty());
        EXPECT_EQ(loop.tokens->invalidations, 0);
    }
    {
        Loop loop({Script{std::nullopt, 200, ": x\n", true}});
        push::EventSourceConnection c{"https://m.example/e", 45s, loop.transport, loop.tokens};
        const auto out = push::stream_events(c, loop.observer);
        EXPECT_EQ(out.end, End{End::Transport{http::TransportErrorKind::timeout()}});
        // One comment line is enough to count as received, even though the stream then broke off.
        // The loop uses this to start its back-off again.
        EXPECT_TRUE(out.received);
        EXPECT_EQ(loop.observer.connections, (std::vector<bool>{true, false}));
    }
    {
        Loop loop({});
        // The token is asked for before the stream is opened, so a sign-in failure ends the
        // attempt before any request.
        loop.tokens->failures.push_back(
            client::AuthError::of(client::AuthError::Kind::SignInRequired));
        push::EventSourceConnection c{"https://m.example/e", 45s, loop.transport, loop.tokens};
        EXPECT_EQ(push::stream_events(c, loop.observer).end,
                  End{End::Auth{client::AuthError::of(client::AuthError::Kind::SignInRequired)}});
        EXPECT_TRUE(loop.transport->urls.empty()); // nothing was sent
    }
    {
        // Stopped after a line: the line is dropped and the stream does not report its end.
        Loop loop({answers(200, "event: state\ndata: " + kEmailChange + "\n\n")});
        push::EventSourceConnection c{"https://m.example/e", 45s, loop.transport, loop.tokens};
        class StopAfterTwo final : public push::PushObserver {
        public:
            void connected(bool f) override { seen.push_back(f); }
            void changed() override { ++changes; }
            // The first two questions get false and the third true, so the stop comes before the
            // empty line could complete the event.
            bool should_stop() override { return ++questions > 2; }
            void on_item(const push::SseItem&) override {}
            std::vector<bool> seen;
            int changes = 0, questions = 0;
        } observer;
        EXPECT_EQ(push::stream_events(c, observer).end, End{End::Stopped{}});
        // Only the true of the start is seen: after a stop no false follows, unlike at a regular
        // end or a time-out.
        EXPECT_EQ(observer.seen, std::vector<bool>{true});
        EXPECT_EQ(observer.changes, 0);
    }
}

TEST(PushLoop, BacksOffTwoFourUpToSixtySeconds) {
    // Statuses 500 and 204 lengthen the wait just like a failed connection. The sixth step would
    // be 64 s and is held at 60.
    Loop loop({fails(), answers(500), fails(), answers(204), fails(), fails(), fails(), fails()});
    EXPECT_EQ(loop.run(),
              (std::vector<std::chrono::milliseconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
}

TEST(PushLoop, AStreamThatDeliveredRestartsTheBackOff) {
    // The wait right after a delivering stream is already the short one, and the doubling goes on
    // from there: 2 s after the comment, 4 s after the next failure, then 8 and 16.
    Loop loop({fails(), fails(), answers(200, ": ping\n"), fails(), answers(200, "\n\n"), fails()});
    // After the comment: 2 s again. A stream of empty lines parsed nothing and backs off further.
    EXPECT_EQ(loop.run(), (std::vector<std::chrono::milliseconds>{2s, 4s, 2s, 4s, 8s, 16s}));
}

TEST(PushLoop, ServerRetryWinsWhenLongerAndIsCappedAtSixtySeconds) {
    // Each retry line counts as delivered, so the loop's own wait is 2 s every time. The longer of
    // the two wins: 5 s against 2, 300 s cut to 60, and 10 ms against 2 s gives 2 s.
    Loop loop({answers(200, "retry: 5000\n"), answers(200, "retry: 300000\n"),
               answers(200, "retry: 10\n")});
    EXPECT_EQ(loop.run(), (std::vector<std::chrono::milliseconds>{5s, 60s, 2s}));
}

TEST(PushLoop, FirstUnauthorizedReconnectsAtOnceTheSecondWaits) {
    Loop loop(
        {answers(401), answers(401), answers(401), answers(200, ": ok\n"), answers(401), fails()});
    // The first 401 goes on at once without using up a back-off step, so the second waits 2 s and
    // the third 4 s. The accepted stream brings back both the 2 s and the right to one immediate
    // attempt. The failure after the later 401 then waits 4 s, because the accepted stream already
    // took the 2 s step.
    EXPECT_EQ(loop.run(), (std::vector<std::chrono::milliseconds>{0s, 2s, 4s, 2s, 0s, 4s}));
    // The number goes up only after a 401: the accepted stream and the attempt after it both use
    // token-4, and the failed connection leaves token-5 in use.
    EXPECT_EQ(loop.transport->tokens,
              (std::vector<std::string>{"token-1", "token-2", "token-3", "token-4", "token-4",
                                        "token-5", "token-5"}));
}

TEST(PushLoop, StopDuringAWaitEndsWithinOneSlice) {
    auto transport = std::make_shared<StreamScript>(std::deque<Script>{fails()});
    auto tokens = std::make_shared<ostrel_test::CountingTokens>();
    auto engine = std::make_shared<FakeEngine>();
    push::StopFlag stop;
    push::EventSourceConnection c{"https://m.example/e", 45s, transport, tokens};
    std::atomic<bool> done{false};
    std::thread t([&] {
        push::EngineObserver observer(engine, stop);
        push::run_push_loop(c, observer); // the real sleeper: a wait of 2 s
        done = true;
    });
    // Long enough for the first attempt to have failed, short enough to fall within the 2 s wait
    // that follows.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(done);
    const auto raised = std::chrono::steady_clock::now();
    // Raising the flag a second time has to be harmless.
    stop.raise();
    stop.raise();
    t.join();
    // Allows one slice of 200 ms and as much again for scheduling. Without slices the rest of the
    // 2 s would pass first.
    EXPECT_LT(std::chrono::steady_clock::now() - raised, 400ms);
    // The stop ends the loop without another attempt. Reading the list needs no lock, as the
    // thread has been joined.
    EXPECT_EQ(transport->urls.size(), 1u);
}

TEST(PushLoop, TheThreadIsNamedAndEndsWithItsStopFlag) {
    // Connects, then sits in a slow stream; the engine notes the name of the calling thread.
    class NamingEngine final : public push::SyncSignals {
    public:
        void set_push_connected(bool) override {}
        // Called on the push thread when the stream connects, so the name read here is that of the
        // thread under test.
        void request_sync() override {
            std::lock_guard lock(mutex);
            names.push_back(ostrel_core::thread_name::get());
        }
        bool closing() const override { return false; }
        std::mutex mutex;
        std::vector<std::string> names;
    };
    // Pings wake nothing, so this long body keeps the thread busy without adding a second name.
    std::string pings;
    for (int i = 0; i < 100'000; ++i) {
        pings += ": ping\n";
    }
    auto transport = std::make_shared<StreamScript>(std::deque<Script>{answers(200, pings)});
    auto engine = std::make_shared<NamingEngine>();
    push::EventSourceConnection c{"https://m.example/e", 45s, transport,
                                  std::make_shared<ostrel_test::CountingTokens>()};
    const push::StopFlag stop = push::start_push_thread(c, engine);
    // The deadline turns a thread that never connects into a failed comparison below instead of an
    // endless wait.
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        {
            // The lock is held for the look only and not while sleeping, or the push thread could
            // not add its name.
            std::lock_guard lock(engine->mutex);
            if (!engine->names.empty() || std::chrono::steady_clock::now() > until) {
                break;
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    // The thread is not joined here; the flag is the only hold the test has on it.
    stop.raise();
    // The thread may still be running, so the names are read under the lock.
    std::lock_guard lock(engine->mutex);
    EXPECT_EQ(engine->names, std::vector<std::string>{"ostrel-jmap-push"});
}

TEST(PushLoop, EngineObserverFollowsTheEngine) {
    auto engine = std::make_shared<FakeEngine>();
    push::StopFlag stop;
    push::EngineObserver observer(engine, stop);
    EXPECT_FALSE(observer.is_stopped());
    observer.connected(true);
    observer.changed();
    observer.connected(false);
    EXPECT_EQ(engine->history, (std::vector<bool>{true, false}));
    EXPECT_EQ(engine->syncs, 2); // connecting asks for a sync; so does a change
    // Closing the engine stops the observer even though the flag is not raised; setting it back
    // shows that the flag works by itself too.
    engine->is_closing = true;
    EXPECT_TRUE(observer.should_stop());
    engine->is_closing = false;
    stop.raise();
    EXPECT_TRUE(observer.is_stopped());
    observer.connected(true);
    observer.changed();
    EXPECT_EQ(engine->syncs, 2); // nothing after the stop
    // An observer whose engine is gone counts as stopped although its own flag was never raised,
    // so a loop cannot outlive its engine for long.
    push::EngineObserver orphan(std::weak_ptr<push::SyncSignals>{}, push::StopFlag{});
    EXPECT_TRUE(orphan.is_stopped());
}

// ---- against an HTTPS server -----------------------------------------------------------------

namespace {

// No length is given, so the body lasts until the connection closes, which is how the server below
// ends the first stream.
const std::string kStreamHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";

} // namespace

TEST(PushServer, StateChangesPingsADroppedConnectionAndAnUnauthorized) {
    ostrel_test::TestPki::shared().trust();
    // The handler runs outside the test's thread, so the request counter and the finish flag are
    // atomic.
    std::atomic<int> seen{0};
    std::atomic<bool> finish{false};
    ostrel_test::TlsServer server([&](ostrel_test::Connection& c, const ostrel_test::Request&) {
        // The number selects the script: request 0 gets a stream that drops, request 1 a 401, and
        // later ones a stream that stays open.
        const int n = seen++;
        c.close();
        if (n == 1) {
            c.respond(401, "");
            return;
        }
        if (!c.write(kStreamHead)) {
            return;
        }
        if (n == 0) {
            // Events in pieces, a ping, a change outside mail, then the connection drops.
            c.write("event: ping\ndata: {\"@type\":\"Ping\",\"interval\":30}\n\n");
            // The field name "data" is torn after "da" and the rest follows 20 ms later, so the
            // reader has to join a line from several reads. This event also uses CR LF, the others
            // LF.
            c.write("event: state\r\nda");
            c.hold(20ms);
            c.write("ta: " + kEmailChange + "\r\n\r\n");
            c.write("event: state\ndata: " + kCalendarChange + "\n\n");
            return;
        }
        c.write("event: state\ndata: {\"changed\":{\"u1\":{\"Mailbox\":\"m9\"}}}\n\n");
        // The comment lines keep the loop asking whether to stop. The handler ends when the test
        // is done or when the client has gone and the write fails.
        while (!finish && c.write(": keep-alive\n")) {
            c.hold(30ms);
        }
    });
    auto transport = http::AgentTransport::create(2s);
    auto tokens = std::make_shared<ostrel_test::CountingTokens>();
    // The server's origin goes in as the API address too, otherwise the event source would be
    // refused as foreign.
    client::Client cl(session_with(server.url("/events?types={types}&closeafter={closeafter}"
                                              "&ping={ping}"),
                                   server.origin()),
                      transport, tokens);
    auto conn = client::open_event_source(cl, push::PushParams::defaults());
    ASSERT_TRUE(conn.has_value());

    auto engine = std::make_shared<FakeEngine>();
    push::StopFlag stop;
    // Filled by the loop's thread alone and read after the join, so it needs no lock.
    std::vector<std::chrono::milliseconds> waits;
    std::thread t([&] {
        push::EngineObserver observer(engine, stop);
        // Records the full slice but sleeps 1 ms, so the wait of 2 s takes about 10 ms.
        push::run_push_loop(*conn, observer, [&](std::chrono::milliseconds d) {
            waits.push_back(d);
            std::this_thread::sleep_for(1ms);
        });
    });
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Four syncs are the last thing the scripts bring about; the deadline keeps a failing run from
    // hanging.
    while (engine->syncs < 4 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    stop.raise();
    t.join();
    // Set only after the join. Set earlier, the server could close the second stream before the
    // loop has stopped, which would add a false to the history and perhaps another wait.
    finish = true;

    // Connecting asks for a sync (twice), the Email and the Mailbox change once each.
    EXPECT_EQ(engine->syncs, 4);
    // The false comes from the dropped connection. The 401 adds nothing, and the stopped stream
    // does not report its end.
    EXPECT_EQ(engine->history, (std::vector<bool>{true, false, true}));
    // The dropped stream had delivered: one back-off of 2 s in slices; the 401 went on at once.
    EXPECT_EQ(waits.size(), 10u);
    // The dropped stream, the refused attempt and the lasting stream make three requests, so the
    // 401 was followed by just one more.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/events?types=Email%2CMailbox%2CEmailDelivery&closeafter=no"
                                  "&ping=30");
    EXPECT_EQ(requests[0].header("accept"), "text/event-stream");
    EXPECT_EQ(requests[0].header("accept-encoding"), "identity");
    EXPECT_EQ(requests[0].header("cache-control"), "no-cache");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer token-1");
    // A dropped connection does not cost the token; only the 401 does, so the third request is the
    // first with token-2.
    EXPECT_EQ(requests[1].header("authorization"), "Bearer token-1");
    EXPECT_EQ(requests[2].header("authorization"), "Bearer token-2");
    EXPECT_EQ(tokens->invalidations, 1);
}
