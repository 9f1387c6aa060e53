// The refresh token source against a scripted token endpoint and a settable clock, and its
// binding to the saved sign-in through an in-memory vault.
#include "support/fakes.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <ostrel_jmap/client/token_source.hpp>
#include <ostrel_jmap/client/vault.hpp>
#include <test_support/expected.hpp>
#include <thread>

namespace ostrel_jmap::client {
namespace {

using ostrel_test::ScriptedTransport;
using test_support::FailsWith;
using test_support::HoldsValue;

const AuthError kSignInRequired = AuthError::of(AuthError::Kind::SignInRequired);

class SettableClock final : public Clock {
public:
    Instant now() const override {
        std::lock_guard lock(mutex_);
        return at_;
    }
    void set(Instant at) {
        std::lock_guard lock(mutex_);
        at_ = at;
    }

private:
    mutable std::mutex mutex_;
    Instant at_{1'700'000'000, 0};
};

class MemoryVault final : public Vault {
public:
    std::expected<std::optional<std::string>, AuthError> get(std::string_view entry) override {
        std::lock_guard lock(mutex_);
        if (broken)
            return std::unexpected(AuthError::of(AuthError::Kind::Vault));
        const auto it = entries.find(std::string(entry));
        return it == entries.end() ? std::nullopt : std::optional(it->second);
    }
    std::expected<void, AuthError> set(std::string_view entry, std::string_view text) override {
        std::lock_guard lock(mutex_);
        if (broken)
            return std::unexpected(AuthError::of(AuthError::Kind::Vault));
        entries[std::string(entry)] = std::string(text);
        return {};
    }
    std::expected<void, AuthError> remove(std::string_view entry) override {
        std::lock_guard lock(mutex_);
        entries.erase(std::string(entry));
        return {};
    }
    std::map<std::string, std::string> entries;
    bool broken = false;

private:
    std::mutex mutex_;
};

std::string grant(std::string_view access, std::optional<std::string_view> refresh,
                  int expires_in = 300) {
    json::Value v{{"access_token", access}, {"expires_in", expires_in}};
    if (refresh)
        v["refresh_token"] = *refresh;
    return v.dump();
}

std::string refresh_body(std::string_view token) {
    return http::form_encode(
        {{"grant_type", "refresh_token"}, {"client_id", "velk"}, {"refresh_token", token}});
}

struct Fixture {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<SettableClock> clock = std::make_shared<SettableClock>();
    std::vector<std::string> rotations;

    std::shared_ptr<RefreshTokenSource> source(std::optional<std::string> refresh) {
        auto s = RefreshTokenSource::create(transport, "https://id.example.org/token", "velk",
                                            std::move(refresh), clock);
        s->set_rotation_callback([this](const std::string& t) { rotations.push_back(t); });
        return s;
    }
    void advance(std::int64_t seconds, std::int32_t nanos = 0) {
        auto now = clock->now();
        clock->set({now.seconds + seconds, now.nanos + nanos});
    }
};

TEST(RefreshTokenSource, RefreshesAtTheThirtySecondMargin) {
    Fixture f;
    auto s = f.source("r0"); // from a saved sign-in: refreshes on the first call
    f.transport->push(200, grant("a1", std::nullopt, 60));
    EXPECT_THAT(s->access_token(), HoldsValue(std::string("a1")));
    ASSERT_EQ(f.transport->sent().size(), 1u);
    EXPECT_EQ(f.transport->sent()[0].url, "https://id.example.org/token");
    EXPECT_EQ(f.transport->sent()[0].body, refresh_body("r0"));
    // No new refresh token: the old one stays and nothing is announced.
    EXPECT_EQ(s->current_refresh_token(), "r0");
    EXPECT_TRUE(f.rotations.empty());

    f.advance(29, 500'000'000); // 30.5 s left
    EXPECT_THAT(s->access_token(), HoldsValue(std::string("a1")));
    EXPECT_EQ(f.transport->sent().size(), 1u);
    f.advance(0, 500'000'000); // exactly 30 s left
    f.transport->push(200, grant("a2", "r1"));
    EXPECT_THAT(s->access_token(), HoldsValue(std::string("a2")));
    EXPECT_EQ(f.transport->sent().size(), 2u);
    EXPECT_EQ(f.rotations, std::vector<std::string>{"r1"});
    EXPECT_EQ(s->current_refresh_token(), "r1");

    // invalidate forces a refresh although the token is young; on an empty source it is a no-op.
    s->invalidate();
    f.transport->push(200, grant("a3", "r2"));
    EXPECT_THAT(s->access_token(), HoldsValue(std::string("a3")));
    EXPECT_EQ(f.transport->sent().back().body, refresh_body("r1"));
    EXPECT_EQ(f.rotations, (std::vector<std::string>{"r1", "r2"}));

    auto empty = f.source(std::nullopt);
    empty->invalidate();
    EXPECT_THAT(empty->access_token(), FailsWith(kSignInRequired));
    EXPECT_EQ(f.transport->sent().size(), 3u);
}

TEST(RefreshTokenSource, AnAnswerWithoutLifetimeLastsSixtySeconds) {
    Fixture f;
    auto s = f.source("r0");
    f.transport->push(200, json::Value{{"access_token", "a1"}}.dump());
    EXPECT_THAT(s->access_token(), HoldsValue(std::string("a1")));
    f.advance(29); // 31 s left
    EXPECT_THAT(s->access_token(), HoldsValue(std::string("a1")));
    EXPECT_EQ(f.transport->sent().size(), 1u);
    f.advance(1); // 30 s left: refreshed
    f.transport->push(200, grant("a2", std::nullopt));
    EXPECT_THAT(s->access_token(), HoldsValue(std::string("a2")));
    EXPECT_EQ(f.transport->sent().size(), 2u);
}

TEST(RefreshTokenSource, ErrorsAndExpiredRefreshTokens) {
    Fixture f;
    auto s = f.source("r0");
    f.transport->push_failure(http::TransportErrorKind::timeout());
    EXPECT_THAT(s->access_token(),
                FailsWith(AuthError::transport_failure(http::TransportErrorKind::timeout())));
    f.transport->push(200, "{}");
    EXPECT_THAT(s->access_token(), FailsWith(AuthError::of(AuthError::Kind::Malformed)));
    EXPECT_EQ(s->current_refresh_token(), "r0"); // the cache survives both

    TokenSet tokens{Instant{f.clock->now().seconds + 30, 0}, "a", "r", std::nullopt,
                    kEarliestInstant};
    s->install_tokens(tokens); // refresh token with 30 s of life: no request at all
    EXPECT_EQ(f.rotations, std::vector<std::string>{"r"});
    const auto sent = f.transport->sent().size();
    EXPECT_THAT(s->access_token(), FailsWith(kSignInRequired));
    EXPECT_EQ(f.transport->sent().size(), sent);
    EXPECT_EQ(s->current_refresh_token(), std::nullopt);
}

TEST(RefreshTokenSource, RejectedRefreshAndTheReloadCallback) {
    Fixture f;
    auto s = f.source("r0");
    std::optional<std::string> stored = "r0";
    int reloads = 0;
    s->set_reload_callback([&] {
        ++reloads;
        return stored;
    });
    // Rejected, and the store holds the same token: no second request, cache emptied.
    f.transport->push(400, R"({"error":"invalid_grant"})");
    EXPECT_THAT(s->access_token(), FailsWith(kSignInRequired));
    EXPECT_EQ(f.transport->sent().size(), 1u);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(s->current_refresh_token(), std::nullopt);
    // The next call tries the stored token once more, and gives up when it is rejected again.
    f.transport->push(400, R"({"error":"invalid_grant"})");
    EXPECT_THAT(s->access_token(), FailsWith(kSignInRequired));
    EXPECT_EQ(f.transport->sent().size(), 2u);
    EXPECT_EQ(f.transport->sent()[1].body, refresh_body("r0"));

    // Another process rotated the token in the store: exactly one more refresh, with it.
    auto t = f.source("r5");
    stored = "r6";
    t->set_reload_callback([&] { return stored; });
    f.transport->push(400, R"({"error":"invalid_grant"})");
    f.transport->push(200, grant("a", "r7"));
    EXPECT_THAT(t->access_token(), HoldsValue(std::string("a")));
    const auto sent = f.transport->sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2].body, refresh_body("r5"));
    EXPECT_EQ(sent[3].body, refresh_body("r6"));
    EXPECT_EQ(f.rotations, std::vector<std::string>{"r7"});
}

TEST(RefreshTokenSource, ManyThreadsShareOneRefresh) {
    Fixture f;
    std::atomic<int> grants = 0;
    f.transport->set_handler([&](const http::HttpRequest&) {
        ++grants;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return http::HttpAnswer{grant("a1", "r1"), std::nullopt, 200};
    });
    auto s = f.source("r0");
    std::vector<std::thread> threads;
    std::atomic<int> ok = 0;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (s->access_token() == "a1")
                ++ok;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(grants.load(), 1);
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(f.rotations, std::vector<std::string>{"r1"});
}

TEST(SavedSignIn, StoreLoadAndTheBindingCallbacks) {
    auto vault = std::make_shared<MemoryVault>();
    const SavedSignIn record{"https://id.example.org", "velk", "https://jmap.example.org",
                             "max@example.org", "r0"};
    EXPECT_THAT(SavedSignIn::load(*vault, "konto"), HoldsValue(std::optional<SavedSignIn>()));
    ASSERT_TRUE(record.store(*vault, "konto"));
    EXPECT_EQ(vault->entries["konto"], record.to_json_text());
    EXPECT_THAT(SavedSignIn::load(*vault, "konto"), HoldsValue(std::optional(record)));

    vault->entries["bad"] = "{not json";
    EXPECT_THAT(SavedSignIn::load(*vault, "bad"), HoldsValue(std::optional<SavedSignIn>()));
    EXPECT_EQ(vault->entries["bad"], "{not json"); // left where it is

    // Two sources of one account: the first rotates into the vault, the second is rejected
    // with the old token and recovers with the one it reloads.
    Fixture f;
    auto first = f.source("r0");
    first->set_rotation_callback(persist_rotated_token(record, "konto", vault));
    auto second = f.source("r0");
    second->set_reload_callback(reload_saved_refresh_token(record, "konto", vault));
    f.transport->push(200, grant("a1", "r1"));
    ASSERT_TRUE(first->access_token());
    EXPECT_THAT(SavedSignIn::load(*vault, "konto"),
                HoldsValue(std::optional(record.with_refresh_token("r1"))));
    f.transport->push(400, R"({"error":"invalid_grant"})");
    f.transport->push(200, grant("a2", std::nullopt));
    EXPECT_THAT(second->access_token(), HoldsValue(std::string("a2")));
    EXPECT_EQ(f.transport->sent().back().body, refresh_body("r1"));

    // The reload gives nothing for another account, an unreadable or missing record, a broken
    // vault.
    SavedSignIn other = record;
    other.email = "eva@example.org";
    EXPECT_EQ(reload_saved_refresh_token(other, "konto", vault)(), std::nullopt);
    EXPECT_EQ(reload_saved_refresh_token(record, "bad", vault)(), std::nullopt);
    EXPECT_EQ(reload_saved_refresh_token(record, "none", vault)(), std::nullopt);
    SavedSignIn moved = record;
    moved.session_url = "https://elsewhere.example.org"; // not compared
    EXPECT_EQ(reload_saved_refresh_token(moved, "konto", vault)(), "r1");
    vault->broken = true;
    EXPECT_EQ(reload_saved_refresh_token(record, "konto", vault)(), std::nullopt);
    EXPECT_THAT(SavedSignIn::load(*vault, "konto"),
                FailsWith(AuthError::of(AuthError::Kind::Vault)));
    persist_rotated_token(record, "konto", vault)("r9"); // failure ignored
}

TEST(SavedSignIn, EntryNameFromTheEnvironment) {
    ::unsetenv("OSTREL_VAULT_ENTRY");
    EXPECT_EQ(vault_entry_name(), "konto");
    ::setenv("OSTREL_VAULT_ENTRY", "  ", 1);
    EXPECT_EQ(vault_entry_name(), "konto");
    ::setenv("OSTREL_VAULT_ENTRY", " test ", 1);
    EXPECT_EQ(vault_entry_name(), " test ");
    ::unsetenv("OSTREL_VAULT_ENTRY");
}

} // namespace
} // namespace ostrel_jmap::client
