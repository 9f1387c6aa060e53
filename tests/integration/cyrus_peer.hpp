// Test support for the tests against the Cyrus peer of tests/peers/up: its environment, bearer
// tokens of the shape it accepts, a client signed in to its user's mail account, fresh users
// made over IMAP, and delivery over LMTP.
#pragma once

#include "tcp_relay.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <optional>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/json.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap/model/time.hpp>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace ostrel_test::cyrus {

namespace client = ostrel_jmap::client;
using Value = client::json::Value;

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

// The wall clock as the client's instants: seconds and nanoseconds since 1970 in UTC.
inline ostrel_jmap::model::Instant now() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return {ns / 1'000'000'000, static_cast<std::int32_t>(ns % 1'000'000'000)};
}

inline std::string base64url(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=') {
        out.pop_back();
    }
    for (char& c : out) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return out;
}

inline std::string base64_decode(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    std::size_t pad = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) {
        ++pad;
    }
    out.resize(out.size() - std::min(pad, out.size()));
    return out;
}

// A bearer token of the shape Cyrus accepts: header {alg, typ}, payload {sub, iat}, HS256.
inline std::string mint_jwt(const std::string& key, const std::string& user) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string head = base64url(R"({"alg":"HS256","typ":"JWT"})");
    // A second back: Cyrus reads its clock through time(), which can still show the previous
    // second, and refuses a token issued after its "now".
    const std::string body = base64url(Value{{"sub", user}, {"iat", now - 1}}.dump());
    const std::string input = head + "." + body;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &mac_len);
    return input + "." + base64url(std::string_view(reinterpret_cast<char*>(mac), mac_len));
}

// Starts with a token signed by a key Cyrus does not know; every token after an invalidate
// is signed with the server's key.
class TestTokens final : public client::TokenSource {
public:
    TestTokens(std::string key, std::string user, bool start_stale)
        : key_(std::move(key)), user_(std::move(user)), stale_(start_stale) {}

    std::expected<std::string, client::AuthError> access_token() override {
        std::lock_guard lock(mutex_);
        ++calls;
        return mint_jwt(stale_ ? std::string(32, 'x') : key_, user_);
    }
    void invalidate() override {
        std::lock_guard lock(mutex_);
        ++invalidations;
        stale_ = false;
    }

    int calls = 0;
    int invalidations = 0;

private:
    std::mutex mutex_;
    std::string key_;
    std::string user_;
    bool stale_;
};

struct Peer {
    std::string url;
    std::string user;
    std::string key; // the server's token signing key, decoded
    std::string ca;
};

// The peer's environment, with the test CA trusted. A missing peer (or any of `also_needed`
// unset) fails the running test, unless whoever runs the tests asked to go without the peers:
// then it skips. Either way nullopt, and gtest runs no test body after such a SetUp.
inline std::optional<Peer> require_peer(std::initializer_list<const char*> also_needed = {}) {
    Peer peer{env("OSTREL_CYRUS_URL"), env("OSTREL_CYRUS_USER"),
              base64_decode(env("OSTREL_CYRUS_JWT_KEY")), env("OSTREL_TEST_CA")};
    bool missing = peer.url.empty() || peer.user.empty() || peer.key.empty() || peer.ca.empty();
    for (const char* name : also_needed)
        missing = missing || env(name).empty();
    if (missing) {
        // In lambdas: both macros return from the function they stand in.
        if (!env("OSTREL_SKIP_PEER_TESTS").empty())
            [] { GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)"; }();
        else
            [] {
                FAIL() << "Cyrus peer not running (tests/peers/up); OSTREL_SKIP_PEER_TESTS=1 "
                          "skips the real-server tests";
            }();
        return std::nullopt;
    }
    ::setenv("SSL_CERT_FILE", peer.ca.c_str(), 1);
    return peer;
}

struct SignedIn {
    Peer peer;
    client::Client client;
    std::string account; // the user's first mail account
};

// A client of the peer's session, signed in as `user` with valid tokens; fails the running test
// when the session or its mail account is missing.
inline std::optional<SignedIn> sign_in_as(Peer peer, const std::string& user) {
    auto c = client::Client::fetch_session(
        ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(30)),
        std::make_shared<TestTokens>(peer.key, user, false), peer.url);
    if (!c) {
        [&] { FAIL() << client::to_string(c.error()); }();
        return std::nullopt;
    }
    const auto accounts = c->mail_accounts();
    if (accounts.empty()) {
        [] { FAIL() << "the peer's session has no mail account"; }();
        return std::nullopt;
    }
    std::string account = *accounts.front().id;
    peer.user = user;
    return SignedIn{std::move(peer), std::move(*c), std::move(account)};
}

// A client of the peer's session, signed in as its user. Fails (or skips) the running test as
// require_peer does, or as sign_in_as does.
inline std::optional<SignedIn> sign_in(std::initializer_list<const char*> also_needed = {}) {
    auto peer = require_peer(also_needed);
    if (!peer)
        return std::nullopt;
    const std::string user = peer->user;
    return sign_in_as(std::move(*peer), user);
}

// The server's own id in a local folder or message id: what follows "<account>/".
inline std::string server_part(const std::string& id) {
    return id.substr(id.find('/') + 1);
}

// The Email's members as the server has them now (by the message's local id, or its server id
// alone); null when it is gone. A request that fails fails the running test.
inline client::json::Value email_on_server(const client::Client& jmap, const std::string& account,
                                           const std::string& id,
                                           std::initializer_list<const char*> properties) {
    using Value = client::json::Value;
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    Value list = Value::array();
    for (const char* p : properties)
        list.push_back(p);
    const auto call =
        r.add_call("Email/get",
                   Value{{"accountId", account}, {"ids", {server_part(id)}}, {"properties", list}});
    auto answer = jmap.execute(r);
    EXPECT_TRUE(answer.has_value()) << client::to_string(answer.error());
    if (!answer)
        return nullptr;
    auto got = client::decode_emails(*answer, call);
    EXPECT_TRUE(got.has_value());
    return got && !got->list.empty() ? got->list.front() : Value(nullptr);
}

// A line-based exchange with a peer; every read waits at most ten seconds.
class LineSession {
public:
    explicit LineSession(const std::string& host_port) : fd_(connect_tcp(host_port)) {}
    ~LineSession() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    LineSession(const LineSession&) = delete;
    LineSession& operator=(const LineSession&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // One line without its CRLF; empty when the peer went quiet or away.
    std::string line() {
        for (;;) {
            if (const auto end = buffer_.find("\r\n"); end != std::string::npos) {
                std::string out = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return out;
            }
            pollfd p{fd_, POLLIN, 0};
            char chunk[4096];
            const ssize_t n = ::poll(&p, 1, 10'000) == 1 ? ::read(fd_, chunk, sizeof chunk) : 0;
            if (n <= 0) {
                return {};
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Reads lines until one starts with `prefix`; that line, or empty.
    std::string until(std::string_view prefix) {
        for (std::string l = line(); !l.empty(); l = line()) {
            if (l.starts_with(prefix)) {
                return l;
            }
        }
        return {};
    }

private:
    int fd_;
    std::string buffer_;
};

// Runs IMAP commands as `user` (the test password is alice's and the admin's); true when each
// was answered OK.
inline bool imap_as(const std::string& user, const std::vector<std::string>& commands) {
    LineSession imap(env("OSTREL_CYRUS_IMAP"));
    if (!imap.connected() || !imap.line().starts_with("* OK")) {
        return false;
    }
    std::vector<std::string> all = {"LOGIN \"" + user + "\" \"" + env("OSTREL_CYRUS_PASSWORD") +
                                    "\""};
    all.insert(all.end(), commands.begin(), commands.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string tag = "a" + std::to_string(i);
        if (!imap.send(tag + " " + all[i] + "\r\n") ||
            !imap.until(tag + " ").starts_with(tag + " OK")) {
            return false;
        }
    }
    return true;
}

// Runs IMAP commands as the peer's admin ("admin"); true when each was answered OK.
inline bool imap_admin(const std::vector<std::string>& commands) {
    return imap_as("admin", commands);
}

// A new user with an inbox and the given special-use folders ("Archive", "Trash" …); its user
// id ("<local>@example.com"), or empty when the peer refused.
inline std::string fresh_user(const std::string& local, const std::vector<std::string>& special) {
    std::vector<std::string> commands = {"CREATE user/" + local + "@example.com"};
    for (const std::string& box : special) {
        commands.push_back("CREATE user/" + local + "/" + box + "@example.com (USE (\\" + box +
                           "))");
    }
    return imap_admin(commands) ? local + "@example.com" : std::string();
}

// Delivers one message (CRLF lines) to the user's inbox over LMTP; true when it was taken.
inline bool lmtp_deliver(const std::string& user, std::string_view message) {
    LineSession lmtp(env("OSTREL_CYRUS_LMTP"));
    if (!lmtp.connected() || !lmtp.line().starts_with("220")) {
        return false;
    }
    const auto ok = [&](std::string_view command, std::string_view code) {
        return lmtp.send(command) && lmtp.until(std::string(code) + " ").starts_with(code);
    };
    std::string data;
    for (std::size_t start = 0; start < message.size();) {
        std::size_t end = message.find("\r\n", start);
        end = end == std::string_view::npos ? message.size() : end;
        const std::string_view l = message.substr(start, end - start);
        data += (l.starts_with('.') ? "." : "") + std::string(l) + "\r\n";
        start = end + 2;
    }
    return ok("LHLO ostrel\r\n", "250") && ok("MAIL FROM:<bob@example.com>\r\n", "250") &&
           ok("RCPT TO:<" + user + ">\r\n", "250") && ok("DATA\r\n", "354") &&
           ok(data + ".\r\n", "250");
}

} // namespace ostrel_test::cyrus
