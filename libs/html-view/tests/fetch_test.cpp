// The picture loader against an in-process HTTPS server with a throwaway CA.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <html_view/fetch.hpp>
#include <test_support/eventually.hpp>
#include <test_support/expected.hpp>
#include <test_support/tls_server.hpp>
#include <thread>

namespace {

using html_view::fetch::FetchError;
using html_view::fetch::FetchLimits;
using html_view::fetch::FetchPool;
using html_view::fetch::https_get;
using Kind = FetchError::Kind;
using ostrel_test::Connection;
using ostrel_test::Request;
using ostrel_test::TestPki;
using ostrel_test::TlsServer;

class Fetch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestPki::shared().trust(); }
};

// Each path of the table answers as its name says.
void answer(TlsServer& self, Connection& c, const Request& r) {
    const std::string& t = r.target;
    if (t == "/logo.png") {
        c.respond(200, "PNGBYTES", {{"Set-Cookie", "id=1"}});
    } else if (t == "/to-http") {
        c.respond(302, "",
                  {{"Location", "http://127.0.0.1:" + std::to_string(self.port()) + "/logo.png"}});
    } else if (t == "/to-credentials") {
        c.respond(302, "", {{"Location", self.url("/logo.png").replace(0, 8, "https://u:p@")}});
    } else if (t.starts_with("/hop/")) {
        const int n = std::stoi(t.substr(5));
        c.respond(302, "", {{"Location", n == 0 ? "/logo.png" : "/hop/" + std::to_string(n - 1)}});
    } else if (t == "/missing") {
        c.respond(404, "no");
    } else if (t == "/big") {
        // No length up front: the cap must hold while the bytes arrive.
        c.respond(200, std::string(11 * 1024 * 1024, 'x'), {}, true);
    } else if (t == "/stall") {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        c.hold(std::chrono::seconds(10));
        c.close();
    }
}

TEST_F(Fetch, AnswersAndRefusals) {
    TlsServer* server = nullptr;
    TlsServer s([&](Connection& c, const Request& r) { answer(*server, c, r); });
    server = &s;
    struct Case {
        std::string url;
        std::optional<Kind> error; // none: the logo's bytes
    };
    const Case cases[] = {
        {s.url("/logo.png"), std::nullopt},
        {s.url("/hop/4"), std::nullopt}, // five redirects
        {s.url("/hop/5"), Kind::TooManyRedirects},
        {s.url("/to-http"), Kind::NotHttps},
        {s.url("/to-credentials"), Kind::NotHttps},
        {"http://127.0.0.1:" + std::to_string(s.port()) + "/logo.png", Kind::NotHttps},
        {s.url("/missing"), Kind::Status},
        {s.url("/big"), Kind::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = https_get(c.url, FetchLimits{});
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, *c.error);
        } else {
            EXPECT_THAT(result, test_support::HoldsValue(std::string("PNGBYTES")));
        }
    }
    // No redirect to http was followed, and nothing that identifies the user was sent.
    for (const auto& r : s.requests()) {
        EXPECT_FALSE(r.has_header("cookie")) << r.target;
        EXPECT_FALSE(r.has_header("referer")) << r.target;
        EXPECT_FALSE(r.has_header("authorization")) << r.target;
    }
}

TEST_F(Fetch, AStalledServerEndsAtTheTimeLimit) {
    TlsServer* server = nullptr;
    TlsServer s([&](Connection& c, const Request& r) { answer(*server, c, r); });
    server = &s;
    const auto start = std::chrono::steady_clock::now();
    auto result =
        https_get(s.url("/stall"), FetchLimits{10'485'760, std::chrono::milliseconds(800)});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::Timeout);
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(Fetch, AStopRequestAbortsARunningTransfer) {
    TlsServer* server = nullptr;
    TlsServer s([&](Connection& c, const Request& r) { answer(*server, c, r); });
    server = &s;
    std::stop_source stop;
    std::expected<std::string, FetchError> result;
    std::thread fetching(
        [&] { result = https_get(s.url("/stall"), FetchLimits{}, stop.get_token()); });
    ASSERT_TRUE(test_support::eventually([&] { return s.request_count() == 1; }));
    stop.request_stop();
    fetching.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::Cancelled);

    // Stopped before it starts, it sends nothing.
    result = https_get(s.url("/logo.png"), FetchLimits{}, stop.get_token());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::Cancelled);
    EXPECT_EQ(s.request_count(), 1u);
}

TEST(FetchPoolJobs, RunAFewAtOnceAndCancelledOnesEndOrNeverStart) {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<bool> release{false};
    FetchPool pool(3);
    const auto job = [&](std::stop_token stop) {
        ++started;
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        EXPECT_TRUE(
            test_support::eventually([&] { return release.load() || stop.stop_requested(); }));
        if (stop.stop_requested())
            ++stopped;
        --running;
    };
    for (int i = 0; i < 10; ++i)
        pool.submit(job);
    ASSERT_TRUE(test_support::eventually([&] { return running.load() == 3; }));
    EXPECT_EQ(pool.busy(), 10u);
    release = true;
    ASSERT_TRUE(test_support::eventually([&] { return pool.busy() == 0; }));
    EXPECT_EQ(started.load(), 10);
    EXPECT_EQ(most.load(), 3);
    EXPECT_EQ(stopped.load(), 0);

    // Cancelled: the three running see the stop, the queued never start; new work runs.
    release = false;
    for (int i = 0; i < 10; ++i)
        pool.submit(job);
    ASSERT_TRUE(test_support::eventually([&] { return running.load() == 3; }));
    pool.cancel_all();
    ASSERT_TRUE(test_support::eventually([&] { return pool.busy() == 0; }));
    EXPECT_EQ(started.load(), 13);
    EXPECT_EQ(stopped.load(), 3);
    release = true;
    pool.submit(job);
    ASSERT_TRUE(test_support::eventually([&] { return pool.busy() == 0; }));
    EXPECT_EQ(started.load(), 14);
    EXPECT_EQ(stopped.load(), 3);
}

TEST(FetchPoolJobs, ClosingThePoolLeavesARunningJobBehind) {
    std::atomic<bool> release{false};
    std::atomic<bool> running{false};
    std::atomic<bool> saw_stop{false};
    std::atomic<int> queued_ran{0};
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> held = captured;
    {
        FetchPool pool(1);
        // Deaf to its stop token until released.
        pool.submit([&, captured = std::move(captured)](std::stop_token stop) {
            running = true;
            EXPECT_TRUE(test_support::eventually([&] { return release.load(); }));
            saw_stop = stop.stop_requested();
            running = false;
        });
        pool.submit([&](std::stop_token) { ++queued_ran; });
        ASSERT_TRUE(test_support::eventually([&] { return running.load(); }));
    }
    EXPECT_TRUE(running.load());
    release = true;
    ASSERT_TRUE(test_support::eventually([&] { return held.expired(); }));
    EXPECT_TRUE(saw_stop.load());
    EXPECT_EQ(queued_ran.load(), 0);
}

// A pool still open at exit: its running job is stopped and waited for, so it ends before the
// libraries it uses are torn down. The job's own exit code shows that it got that far.
TEST(FetchPoolJobs, AtExitRunningJobsAreStoppedAndWaitedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* open = new FetchPool(1);
            std::atomic<bool> started{false};
            open->submit([&started](std::stop_token stop) {
                started = true;
                if (test_support::eventually([&] { return stop.stop_requested(); }))
                    std::_Exit(7);
            });
            if (test_support::eventually([&] { return started.load(); }))
                std::exit(0);
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST_F(Fetch, AnUntrustedCertificateIsRefused) {
    TestPki other;
    TlsServer s([](Connection& c, const Request&) { c.respond(200, "x"); }, other);
    auto result = https_get(s.url("/logo.png"), FetchLimits{});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::Tls);
}

} // namespace
