// Test support for the tests against the Cyrus peer of tests/peers/up: its environment, and
// bearer tokens of the shape it accepts.
#pragma once

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/client/json.hpp>
#include <string>
#include <string_view>

namespace ostrel_test::cyrus {

namespace client = ostrel_jmap::client;
using Value = client::json::Value;

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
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

} // namespace ostrel_test::cyrus
