// Fuzz drivers for what the sign-in reads from outside: the requests the loopback listener reads,
// the redirect's request target, the token endpoint's answers, ID tokens and the provider's
// metadata. Every input is handled in linear time, and what is accepted holds what the checks
// promise.
#include "support/fakes.hpp"

#include <arpa/inet.h>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ostrel_jmap/client/oidc.hpp>
#include <ostrel_jmap/loopback.hpp>
#include <sys/socket.h>
#include <test_support/fuzz.hpp>
#include <unistd.h>

namespace fuzz = test_support::fuzz;
namespace client = ostrel_jmap::client;

namespace {

std::string b64(std::string_view text) {
    return client::base64url(std::as_bytes(std::span(text.data(), text.size())));
}

} // namespace

TEST(SignInFuzz, RedirectTargets) {
    fuzz::Options options;
    options.tokens = {"/callback", "?",   "&", "=", "state",         "code", "error",   "%",
                      "%2",        "%41", "+", "S", "access_denied", "\xff", "\xc3\xa4"};
    EXPECT_TRUE(fuzz::run({"/callback?code=abc&state=S", "/callback?error=access_denied&state=S",
                           "/callback?state=S&state=T&code=%41+b", "/favicon.ico"},
                          options, [](std::string_view in) {
                              auto r = ostrel_jmap::loopback::parse_redirect(in, "S");
                              if (r) {
                                  EXPECT_FALSE(r->empty());
                              }
                          }));
}

TEST(SignInFuzz, TokenAnswers) {
    fuzz::Options options;
    options.tokens = {"\"access_token\"",
                      "\"expires_in\"",
                      "\"refresh_token\"",
                      "\"id_token\"",
                      "\"refresh_expires_in\"",
                      "\"error\"",
                      ":",
                      ",",
                      "\"\"",
                      "0",
                      "18446744073709551615",
                      "-1",
                      "1e3",
                      "null"};
    const client::Instant now{1'700'000'000, 0};
    EXPECT_TRUE(fuzz::run(
        {R"({"access_token":"a","expires_in":300,"refresh_token":"r","id_token":"i"})",
         R"({"access_token":"a","refresh_expires_in":0})", R"({"error":"invalid_grant"})"},
        options, [&](std::string_view in) {
            for (std::uint16_t status : {200, 400}) {
                auto r = client::read_token_answer(status, in, now);
                if (r) {
                    EXPECT_FALSE(r->access_token.empty());
                    EXPECT_GE(r->expires_at, now);
                }
            }
        }));
}

TEST(SignInFuzz, IdTokens) {
    fuzz::Options options;
    options.tokens = {".", "-", "_", "=", "eyJ", b64(R"({"iss":)"), b64(R"("aud":["v"])")};
    const std::string payload =
        b64(R"({"iss":"https://id.example.org","aud":["x","velk"],"nonce":"N","exp":1800000000})");
    EXPECT_TRUE(fuzz::run(
        {"h." + payload + ".s", "h." + payload, "no-dot"}, options, [](std::string_view in) {
            (void)client::check_id_token(in, "https://id.example.org", "velk", "N", 1'700'000'000);
        }));
    // Payloads made of mutated JSON, so the claims reader sees deep and odd documents too.
    fuzz::Options json_options;
    json_options.tokens = {
        "\"iss\"", "\"aud\"", "\"nonce\"",           "\"exp\"", "\"sub\"", ":", ",", "[",
        "{",       "1.5",     "-9223372036854775809"};
    EXPECT_TRUE(fuzz::run(
        {R"({"iss":"https://id.example.org","aud":"velk","nonce":"N","exp":1800000000,"sub":"u"})"},
        json_options, [](std::string_view in) {
            auto r = client::check_id_token("h." + b64(in), "https://id.example.org", "velk", "N",
                                            1'700'000'000);
            (void)r;
        }));
}

TEST(SignInFuzz, Metadata) {
    fuzz::Options options;
    options.tokens = {"\"issuer\"",
                      "\"token_endpoint\"",
                      "\"authorization_endpoint\"",
                      "\"revocation_endpoint\"",
                      "https://",
                      "http://",
                      "/",
                      ":",
                      ","};
    EXPECT_TRUE(fuzz::run(
        {R"({"issuer":"https://id.example.org","authorization_endpoint":"https://id.example.org/a",)"
         R"("token_endpoint":"https://id.example.org/t","revocation_endpoint":"https://x/r"})"},
        options, [](std::string_view in) {
            ostrel_test::ScriptedTransport t;
            t.push(200, std::string(in));
            auto m = client::fetch_metadata(t, "https://id.example.org/");
            if (m) {
                EXPECT_TRUE(m->token_endpoint.starts_with("https://"));
            }
        }));
}

namespace {

// Connects to the listener, sends the bytes and reads the answer until the server closes; none
// when nothing listens any more.
std::optional<std::string> send_request(int port, std::string_view bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

} // namespace

// Whole requests through the listener: each is read in bounded time and answered with the page,
// an empty 404, or not at all. The expected state never occurs, so every redirect counts as a
// mismatch and the listener ends after twenty; it is then bound again.
TEST(SignInFuzz, RequestsToTheListener) {
    namespace loopback = ostrel_jmap::loopback;
    struct Running {
        int port = 0;
        std::future<std::expected<std::string, client::AuthError>> result;
    };
    const auto start = [] {
        auto listener = loopback::bind_listener();
        EXPECT_TRUE(listener.has_value());
        Running r;
        const std::string& address = listener->address();
        r.port = std::stoi(address.substr(address.rfind(':') + 1));
        r.result = std::async(std::launch::async, [l = std::move(*listener)]() mutable {
            return loopback::serve(std::move(l), "never-sent", {}, std::chrono::seconds(120),
                                   std::make_shared<std::atomic<bool>>(false));
        });
        return r;
    };
    const auto ended = [](Running& r) {
        const auto outcome = r.result.get();
        EXPECT_FALSE(outcome.has_value());
        if (!outcome.has_value()) {
            EXPECT_EQ(outcome.error().kind, client::AuthError::Kind::StateMismatch);
        }
    };
    Running running = start();
    fuzz::Options options;
    // Each input is a connection of its own: fewer inputs than for the pure parsers.
    options.inputs = 1000;
    options.tokens = {"GET ",   "POST ",    "/callback",       "?",         "&",
                      "state=", "code=",    "error=",          " HTTP/1.1", "\r\n",
                      "\n",     "\r\n\r\n", "Host: 127.0.0.1", "\xff",      " "};
    EXPECT_TRUE(fuzz::run(
        {"GET /callback?code=abc&state=S HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "GET /favicon.ico HTTP/1.1\r\n\r\n", "POST /callback HTTP/1.1\r\n\r\n",
         // Ended by the end of input, not by an empty line.
         "GET /callback?state=x&code=1 HTTP/1.1\nHost: 127.0.0.1", "GET /nowhere"},
        options, [&](std::string_view in) {
            if (running.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                ended(running);
                running = start();
            }
            auto answer = send_request(running.port, in);
            if (!answer) {
                ended(running);
                running = start();
                answer = send_request(running.port, in);
            }
            ASSERT_TRUE(answer.has_value());
            EXPECT_TRUE(answer->empty() || answer->starts_with("HTTP/1.1 200 OK\r\n") ||
                        answer->starts_with("HTTP/1.1 404 Not Found\r\nContent-Type: text/html; "
                                            "charset=utf-8\r\nContent-Length: 0\r\n"))
                << answer->substr(0, 80);
        }));
    // Twenty mismatches end the last listener.
    for (int i = 0; i < loopback::kMaxStateMismatches; ++i)
        (void)send_request(running.port, "GET /callback?state=x HTTP/1.1\r\n\r\n");
    ended(running);
}
