// An in-process HTTPS portal for the adapter and launcher tests: scripted answers per "/v1/*"
// path, every request recorded, and a token source that counts its tokens.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/client/vault.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <string>
#include <test_support/tls_server.hpp>
#include <utility>

namespace ostrel_test {

class FixedTokens final : public ostrel_jmap::client::TokenSource {
public:
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        return "portal-token";
    }
    void invalidate() override {}
};

// A vault in memory, holding one saved sign-in or none.
class MemoryVault final : public ostrel_jmap::client::Vault {
public:
    explicit MemoryVault(std::optional<std::string> text = std::nullopt) : text_(std::move(text)) {}
    std::expected<std::optional<std::string>, ostrel_jmap::client::AuthError>
    get(std::string_view) override {
        return text_;
    }
    std::expected<void, ostrel_jmap::client::AuthError> set(std::string_view,
                                                            std::string_view text) override {
        text_ = std::string(text);
        return {};
    }
    std::expected<void, ostrel_jmap::client::AuthError> remove(std::string_view) override {
        text_.reset();
        return {};
    }

private:
    std::optional<std::string> text_;
};

// The sign-in state of a user whose sign-in was saved earlier, or of nobody.
inline std::shared_ptr<ostrel_jmap::sign_in::SignInShared> saved_sign_in(bool signed_in) {
    std::optional<std::string> saved;
    if (signed_in)
        saved = ostrel_jmap::client::SavedSignIn{"https://id.example.org", "velkmail",
                                                 "https://jmap.example.org/session",
                                                 "nutzer@example.org", "refresh-1"}
                    .to_json_text();
    return ostrel_jmap::sign_in::SignInShared::create(
        ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(10)),
        std::make_shared<MemoryVault>(std::move(saved)), "konto");
}

class Portal {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    Portal()
        : server_(
              [this](ostrel_test::Connection& c, const ostrel_test::Request& r) { answer(c, r); }) {
        ostrel_test::TestPki::shared().trust();
    }

    // The answer for `path` from now on (the last one stays for later requests).
    void set(const std::string& path, int status, std::string body = {}) {
        std::lock_guard lock(mutex_);
        answers_[path] = Answer{status, std::move(body)};
    }

    std::string base() const { return server_.origin(); }
    std::size_t request_count() const { return server_.request_count(); }
    std::vector<ostrel_test::Request> requests() const { return server_.requests(); }

    // The account connection a signed-in user would have.
    static ostrel_jmap::sign_in::AccountConnection account() {
        static auto transport = ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(10));
        return {"", "nutzer@example.org", transport, std::make_shared<FixedTokens>()};
    }

private:
    void answer(ostrel_test::Connection& c, const ostrel_test::Request& r) {
        Answer a{404, {}};
        {
            std::lock_guard lock(mutex_);
            if (auto it = answers_.find(r.target); it != answers_.end())
                a = it->second;
        }
        c.respond(a.status, a.body, {{"Content-Type", "application/json"}});
    }

    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    ostrel_test::TlsServer server_;
};

} // namespace ostrel_test
