// The loopback redirect listener over real sockets, the redirect reader and the result page.
#include "support/fakes.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ostrel_jmap/client/oidc.hpp>
#include <ostrel_jmap/loopback.hpp>
#include <ostrel_jmap/model/base64.hpp>
#include <sys/socket.h>
#include <test_support/expected.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrel_jmap::loopback {
namespace {

using client::AuthError;
using test_support::FailsWith;
using test_support::HoldsValue;
using namespace std::chrono_literals;
using testing::HasSubstr;

ResultPageTexts texts() {
    ResultPageTexts t;
    t.language_tag = "de-CH";
    t.title = "Anmeldung";
    t.brand = "Velk Cloud";
    t.brand_note = "velkMail";
    t.footer = "Fuß <b>fett</b>";
    t.success_heading = "Angemeldet";
    t.success_text = "Sie sind angemeldet.";
    t.close_hint = "Sie können dieses Fenster schliessen.";
    t.cancelled_heading = "Abgebrochen";
    t.cancelled_text = "Die Anmeldung wurde abgebrochen.";
    t.failure_heading = "Fehler";
    t.failure_text = "Die Anmeldung ist fehlgeschlagen.";
    return t;
}

int port_of(const LoopbackListener& l) {
    return std::stoi(l.address().substr(l.address().rfind(':') + 1));
}

// Sends `request` and reads the answer until the server closes.
std::string http_exchange(int port, std::string_view request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "connect failed";
    }
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// A client that connects and then sends nothing, or dawdles.
int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// Sends `request` one byte every two seconds until it is stopped or the server hangs up.
class Trickler {
public:
    Trickler(int port, std::string request) : fd_(connect_to(port)) {
        thread_ = std::thread([this, request = std::move(request)] {
            std::unique_lock lock(mutex_);
            for (const char c : request) {
                if (::send(fd_, &c, 1, MSG_NOSIGNAL) != 1)
                    return;
                if (stop_.wait_for(lock, 2s, [&] { return stopped_; }))
                    return;
            }
        });
    }
    ~Trickler() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stop_.notify_all();
        thread_.join();
        ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopped_ = false;
    std::thread thread_;
};

std::string get(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
}

struct Running {
    int port = 0;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::future<std::expected<std::string, AuthError>> result;
};

Running start(std::chrono::milliseconds limit = 20s, std::string state = "S") {
    auto listener = bind_listener();
    EXPECT_TRUE(listener.has_value());
    Running r;
    r.port = port_of(*listener);
    r.result = std::async(std::launch::async,
                          [l = std::move(*listener), state, limit, cancel = r.cancel]() mutable {
                              return serve(std::move(l), state, texts(), limit, cancel);
                          });
    return r;
}

bool still_waiting(Running& r) {
    return r.result.wait_for(150ms) == std::future_status::timeout;
}

TEST(ParseRedirect, Cases) {
    struct Case {
        const char* target;
        std::expected<std::string, AuthError> outcome;
    };
    const auto fail = [](AuthError e) { return std::unexpected(std::move(e)); };
    const Case cases[] = {
        {"/callback?code=abc&state=S", "abc"},
        {"/callback?state=S&code=a%2Fb+c%zz", "a/b c%zz"},
        {"/callback?state=S&state=T&code=1", "1"},
        {"/callback?state=T&state=S&code=1", fail(AuthError::of(AuthError::Kind::StateMismatch))},
        {"/callback?code=1", fail(AuthError::of(AuthError::Kind::StateMismatch))},
        {"/callback?error=access_denied&state=X",
         fail(AuthError::of(AuthError::Kind::StateMismatch))},
        {"/callback?error=access_denied&error_description=no&state=S",
         fail(AuthError::rejected("access_denied"))},
        {"/callback?state=S&code=", fail(AuthError::of(AuthError::Kind::Malformed))},
        {"/callback?state=S&code", fail(AuthError::of(AuthError::Kind::Malformed))},
        {"/callback/?state=S&code=1", fail(AuthError::of(AuthError::Kind::Malformed))},
        {"/callback", fail(AuthError::of(AuthError::Kind::StateMismatch))},
        {"/callback?st%61te=S&code=1", fail(AuthError::of(AuthError::Kind::StateMismatch))},
        {"/callback?state=S&code=%ff", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_redirect(c.target, "S"), c.outcome) << c.target;
}

TEST(ResultPage, CspHashesMatchTheInlineStyleAndScript) {
    const auto inner = [](const std::string& html, const std::string& tag) {
        const auto open = html.find("<" + tag + ">");
        const auto close = html.find("</" + tag + ">");
        EXPECT_NE(open, std::string::npos) << tag;
        return html.substr(open + tag.size() + 2, close - open - tag.size() - 2);
    };
    const ResultPage ok = result_page(texts(), PageKind::Success);
    EXPECT_EQ(ok.content_security_policy,
              "default-src 'none'; style-src '" + hash_source(inner(ok.html, "style")) +
                  "'; script-src '" + hash_source(inner(ok.html, "script")) +
                  "'; img-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    EXPECT_EQ(inner(ok.html, "script"), "setTimeout(function(){window.close()},1500);");
    // The hash of a known text, against an independent computation.
    EXPECT_EQ(hash_source("abc"), "sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");

    for (const auto kind : {PageKind::Cancelled, PageKind::Failure}) {
        const ResultPage page = result_page(texts(), kind);
        EXPECT_THAT(page.content_security_policy, HasSubstr("script-src 'none';"));
        EXPECT_EQ(page.html.find("<script"), std::string::npos);
        EXPECT_THAT(page.content_security_policy,
                    HasSubstr("style-src '" + hash_source(inner(page.html, "style")) + "'"));
    }
    EXPECT_THAT(ok.html, HasSubstr("<!doctype html>\n<html lang=\"de-CH\" dir=\"ltr\"><head>"));
    EXPECT_THAT(ok.html, HasSubstr("<span>Fuß &lt;b&gt;fett&lt;/b&gt;</span>"));
    EXPECT_THAT(ok.html, HasSubstr("<h1>Angemeldet</h1><p>Sie sind angemeldet.</p>"
                                   "<div class=\"velk-frame-links\">"));
    EXPECT_THAT(result_page(texts(), PageKind::Failure).html,
                HasSubstr("<div class=\"velk-frame-notice is-error\" role=\"alert\">"));

    auto t = texts();
    for (const std::string& tag : {std::string("de_CH"), std::string(36, 'a'), std::string()}) {
        t.language_tag = tag;
        t.right_to_left = true;
        EXPECT_THAT(result_page(t, PageKind::Cancelled).html,
                    HasSubstr("<html lang=\"en\" dir=\"rtl\">"))
            << tag;
    }
    t.language_tag = std::string(35, 'a');
    EXPECT_THAT(result_page(t, PageKind::Cancelled).html, HasSubstr(t.language_tag));
    EXPECT_EQ(escape_html("a&<>\"'b"), "a&amp;&lt;&gt;&quot;&#39;b");
}

TEST(Listener, FaviconGetsEmpty404AndTheCallbackIsServed) {
    auto r = start();
    const std::string favicon = http_exchange(r.port, get("/favicon.ico"));
    EXPECT_TRUE(favicon.starts_with("HTTP/1.1 404 Not Found\r\n")) << favicon;
    EXPECT_THAT(favicon, HasSubstr("Content-Length: 0\r\n"));
    EXPECT_THAT(favicon,
                HasSubstr("Content-Security-Policy: default-src 'none'; frame-ancestors 'none'"));
    EXPECT_TRUE(favicon.ends_with("\r\n\r\n"));
    for (const char* path : {"/callback/?state=S&code=1", "/Callback?state=S&code=1"})
        EXPECT_TRUE(http_exchange(r.port, get(path)).starts_with("HTTP/1.1 404")) << path;
    // Not GET, or no target: no answer at all, and the wait goes on.
    EXPECT_EQ(http_exchange(r.port, "POST /callback?state=S&code=1 HTTP/1.1\r\n\r\n"), "");
    EXPECT_EQ(http_exchange(r.port, "get /callback?state=S&code=1 HTTP/1.1\r\n\r\n"), "");
    EXPECT_EQ(http_exchange(r.port, "GET\r\n\r\n"), "");
    EXPECT_EQ(http_exchange(r.port, "GET /callback?state=S&code=\xff HTTP/1.1\r\n\r\n"), "");
    EXPECT_TRUE(still_waiting(r));

    const std::string page = http_exchange(r.port, get("/callback?code=the-code&state=S"));
    EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"));
    for (const char* header :
         {"X-Content-Type-Options: nosniff", "Referrer-Policy: no-referrer",
          "X-Frame-Options: DENY", "Cache-Control: no-store", "Connection: close"})
        EXPECT_THAT(page, HasSubstr(std::string(header) + "\r\n"));
    const ResultPage expected = result_page(texts(), PageKind::Success);
    EXPECT_TRUE(page.ends_with("\r\n\r\n" + expected.html));
    EXPECT_THAT(page,
                HasSubstr("Content-Length: " + std::to_string(expected.html.size()) + "\r\n"));
    EXPECT_THAT(page, HasSubstr("Content-Security-Policy: " + expected.content_security_policy));
    EXPECT_THAT(r.result.get(), HoldsValue(std::string("the-code")));
}

TEST(Listener, TwentiethWrongStateEndsTheWait) {
    auto r = start();
    for (int i = 1; i <= 19; ++i) {
        const std::string page = http_exchange(r.port, get("/callback?code=c&state=wrong"));
        EXPECT_THAT(page, HasSubstr("is-error")) << i;
    }
    EXPECT_TRUE(still_waiting(r));
    (void)http_exchange(r.port, get("/callback?code=c"));
    EXPECT_THAT(r.result.get(), FailsWith(AuthError::of(AuthError::Kind::StateMismatch)));
}

TEST(Listener, ProviderErrors) {
    auto denied = start();
    EXPECT_THAT(http_exchange(denied.port, get("/callback?error=access_denied&state=S")),
                HasSubstr("<div class=\"velk-frame-notice\" role=\"alert\">"));
    EXPECT_THAT(denied.result.get(), FailsWith(AuthError::rejected("access_denied")));

    auto other = start();
    EXPECT_THAT(http_exchange(other.port, get("/callback?error=server_error&state=S")),
                HasSubstr("is-error"));
    EXPECT_THAT(other.result.get(), FailsWith(AuthError::rejected("server_error")));

    auto empty = start();
    EXPECT_THAT(http_exchange(empty.port, get("/callback?state=S&code=")), HasSubstr("is-error"));
    EXPECT_THAT(empty.result.get(), FailsWith(AuthError::of(AuthError::Kind::Malformed)));
}

TEST(Listener, TimeLimitAndCancel) {
    // A request already waiting does not outrun a time limit that has passed.
    auto listener = bind_listener();
    ASSERT_TRUE(listener);
    const int port = port_of(*listener);
    auto client = std::async(std::launch::async, [port] {
        return http_exchange(port, get("/callback?state=S&code=1"));
    });
    std::this_thread::sleep_for(100ms);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    EXPECT_THAT(serve(std::move(*listener), "S", texts(), 0ms, cancel),
                FailsWith(AuthError::of(AuthError::Kind::TimedOut)));
    EXPECT_EQ(client.get(), ""); // closed unanswered with the listener

    auto r = start(60s);
    std::this_thread::sleep_for(100ms);
    const auto asked = std::chrono::steady_clock::now();
    r.cancel->store(true);
    EXPECT_THAT(r.result.get(), FailsWith(AuthError::of(AuthError::Kind::Cancelled)));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);

    // Also while a client holds a connection open without sending anything.
    auto held = start(60s);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(held.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::this_thread::sleep_for(200ms);
    const auto asked_again = std::chrono::steady_clock::now();
    held.cancel->store(true);
    EXPECT_THAT(held.result.get(), FailsWith(AuthError::of(AuthError::Kind::Cancelled)));
    EXPECT_LT(std::chrono::steady_clock::now() - asked_again, 1s);
    ::close(fd);

    auto preset = std::make_shared<std::atomic<bool>>(true);
    auto l2 = bind_listener();
    ASSERT_TRUE(l2);
    EXPECT_THAT(serve(std::move(*l2), "S", texts(), 10s, preset),
                FailsWith(AuthError::of(AuthError::Kind::Cancelled)));
}

TEST(Listener, SlowClientsDoNotHoldUpTheRedirect) {
    struct Case {
        const char* name;
        int trickling;
        int silent;
    };
    // More silent connections than are read side by side: the oldest make way.
    const Case cases[] = {{"one byte every two seconds", 1, 0}, {"silent connections", 0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the per-request deadline and the side-by-side reads, each of these clients
        // holds the listener for longer than this whole limit.
        auto r = start(15s);
        std::vector<std::unique_ptr<Trickler>> tricklers;
        for (int i = 0; i < c.trickling; ++i)
            tricklers.push_back(
                std::make_unique<Trickler>(r.port, get("/callback?state=S&code=slow")));
        std::vector<int> silent;
        for (int i = 0; i < c.silent; ++i)
            silent.push_back(connect_to(r.port));
        EXPECT_THAT(http_exchange(r.port, get("/callback?state=S&code=real")), HasSubstr("200 OK"));
        EXPECT_THAT(r.result.get(), HoldsValue(std::string("real")));
        for (const int fd : silent)
            ::close(fd);
    }
}

TEST(Listener, ARequestNotWholeWithinItsDeadlineIsDroppedUnanswered) {
    auto r = start(60s);
    Trickler slow(r.port, get("/callback?state=S&code=slow"));
    // The server hangs up on it although it keeps sending; the wait is bounded by the receive
    // time-out.
    const timeval limit{20, 0};
    ASSERT_EQ(::setsockopt(slow.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
    char byte = 0;
    const ssize_t n = ::recv(slow.fd(), &byte, 1, 0);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << n << " " << errno;
    EXPECT_TRUE(still_waiting(r));
    EXPECT_THAT(http_exchange(r.port, get("/callback?state=S&code=after")), HasSubstr("200 OK"));
    EXPECT_THAT(r.result.get(), HoldsValue(std::string("after")));
}

TEST(Listener, OversizedRequestIsReadOnlyToItsLimit) {
    auto r = start();
    // A request line far over the limit: only 32 KiB are read, the rest is never looked at, and
    // the listener answers what it read.
    const std::string target = "/nowhere?" + std::string(1'000'000, 'a');
    const std::string answer = http_exchange(r.port, "GET " + target + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 404") || answer.empty()) << answer.substr(0, 40);
    EXPECT_TRUE(still_waiting(r));
    EXPECT_THAT(http_exchange(r.port, get("/callback?state=S&code=z")), HasSubstr("200 OK"));
    EXPECT_THAT(r.result.get(), HoldsValue(std::string("z")));
}

TEST(StartSignIn, WaitsForTheRedirectAndExchangesItsCode) {
    auto transport = std::make_shared<ostrel_test::ScriptedTransport>();
    transport->push(200, R"({"issuer":"https://id.example.org","token_endpoint":)"
                         R"("https://id.example.org/token","authorization_endpoint":)"
                         R"("https://id.example.org/auth"})");
    auto prepared =
        client::prepare_authorization(transport, "https://id.example.org", "velk", {"openid"});
    ASSERT_TRUE(prepared);
    const auto request = prepared->request;
    const int port = port_of(prepared->listener);
    const auto payload = client::json::Value{
        {"iss", "https://id.example.org"},
        {"aud", "velk"},
        {"nonce", request.nonce},
        {"exp", 4'000'000'000},
        {"sub", "u"}}.dump();
    transport->push(
        200, client::json::Value{{"access_token", "at"},
                                 {"id_token", "h." + client::base64url(std::as_bytes(std::span(
                                                         payload.data(), payload.size())))}}
                 .dump());
    auto waiting = std::async(std::launch::async, [p = std::move(*prepared)]() mutable {
        return start_sign_in(std::move(p), texts(), 20s);
    });
    EXPECT_THAT(http_exchange(port, get("/callback?code=c0de&state=" + request.state)),
                HasSubstr("200 OK"));
    const auto result = waiting.get();
    ASSERT_TRUE(result) << client::to_string(result.error());
    EXPECT_EQ(result->tokens.access_token, "at");
    EXPECT_EQ(result->claims.sub, "u");
    const auto sent = transport->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1].body.starts_with("grant_type=authorization_code&code=c0de&redirect_uri="));
}

} // namespace
} // namespace ostrel_jmap::loopback
