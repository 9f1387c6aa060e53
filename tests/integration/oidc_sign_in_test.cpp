// Browser sign-in against the test OpenID Connect provider started by tests/peers/up, with the
// browser's part driven over HTTP here (the login form, the redirect to our loopback listener),
// then the JMAP session of the real Cyrus with the access token: once the token has outlived
// Cyrus's http_jwt_max_age, the client refreshes exactly once, the rotated refresh token is
// saved, and the calls go on. Then the shared sign-in state over the same peers: a second
// sign-in of the same user keeps its token source and saves the new session URL, and sign-out
// revokes. Sign-out while the engine's refresh is held at the provider leaves the account
// signed out in both stores of the system vault.
#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/oidc.hpp>
#include <ostrel_jmap/client/token_source.hpp>
#include <ostrel_jmap/client/vault.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap/loopback.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <regex>
#include <string_view>
#include <test_support/eventually.hpp>
#include <thread>
#include <unistd.h>

namespace client = ostrel_jmap::client;
namespace http = ostrel_jmap::http;
namespace loopback = ostrel_jmap::loopback;
using namespace std::chrono_literals;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

struct BrowserAnswer {
    long status = 0;
    std::string location;
    std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One request as the browser would make it: no redirects followed, the test CA trusted.
BrowserAnswer browse(const std::string& url, const std::string* form = nullptr) {
    BrowserAnswer a;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, env("OSTREL_TEST_CA").c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &a.body);
    if (form != nullptr)
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.status);
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        if (location != nullptr)
            a.location = location;
    }
    curl_easy_cleanup(curl);
    return a;
}

// The login form's hidden fields, the user's answers, and the button pressed.
std::string login_form(const std::string& page, const std::string& user,
                       const std::string& password, const std::string& action) {
    const std::regex hidden(R"re(<input type="hidden" name="([^"]+)" value="([^"]*)">)re");
    std::vector<std::pair<std::string, std::string>> fields;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), hidden);
         it != std::sregex_iterator(); ++it) {
        std::string value = (*it)[2];
        // The provider escapes attribute values; these are the only entities it writes here.
        for (const auto& [entity, text] :
             std::vector<std::pair<std::string, std::string>>{{"&amp;", "&"}, {"&#39;", "'"}}) {
            for (std::size_t at; (at = value.find(entity)) != std::string::npos;)
                value.replace(at, entity.size(), text);
        }
        fields.emplace_back((*it)[1], value);
    }
    fields.emplace_back("username", user);
    fields.emplace_back("password", password);
    fields.emplace_back("action", action);
    return http::form_encode(fields);
}

loopback::ResultPageTexts texts() {
    loopback::ResultPageTexts t;
    t.language_tag = "en";
    t.title = "Sign-in";
    t.success_heading = "Signed in";
    t.cancelled_heading = "Sign-in cancelled";
    t.failure_heading = "Sign-in failed";
    return t;
}

// Counts the grants posted to the token endpoint.
class CountingTransport final : public http::Transport {
public:
    CountingTransport(std::shared_ptr<http::Transport> inner, std::string token_url)
        : inner_(std::move(inner)), token_url_(std::move(token_url)) {}
    std::expected<http::HttpAnswer, http::TransportErrorKind>
    send(const http::HttpRequest& request) override {
        auto answer = inner_->send(request);
        std::lock_guard lock(mutex_);
        if (request.url == token_url_)
            ++grants;
        else if (answer && answer->status == 401)
            ++unauthorized;
        return answer;
    }
    bool supports_streaming() const override { return inner_->supports_streaming(); }
    std::expected<http::StreamAnswer, http::TransportErrorKind>
    open_stream(std::string_view url, std::optional<std::string_view> token,
                std::chrono::milliseconds timeout) override {
        return inner_->open_stream(url, token, timeout);
    }
    int grants = 0;
    int unauthorized = 0;

private:
    std::shared_ptr<http::Transport> inner_;
    std::string token_url_;
    std::mutex mutex_;
};

class MemoryVault final : public client::Vault {
public:
    std::expected<std::optional<std::string>, client::AuthError>
    get(std::string_view entry) override {
        std::lock_guard lock(mutex_);
        const auto it = entries.find(std::string(entry));
        return it == entries.end() ? std::nullopt : std::optional(it->second);
    }
    std::expected<void, client::AuthError> set(std::string_view entry,
                                               std::string_view text) override {
        std::lock_guard lock(mutex_);
        entries[std::string(entry)] = std::string(text);
        ++writes;
        return {};
    }
    std::expected<void, client::AuthError> remove(std::string_view entry) override {
        std::lock_guard lock(mutex_);
        entries.erase(std::string(entry));
        return {};
    }
    std::map<std::string, std::string> entries;
    int writes = 0;

private:
    std::mutex mutex_;
};

class OidcSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        issuer_ = env("OSTREL_TEST_OIDC_ISSUER");
        client_id_ = env("OSTREL_TEST_OIDC_CLIENT");
        cyrus_ = env("OSTREL_CYRUS_URL");
        user_ = env("OSTREL_CYRUS_USER");
        password_ = env("OSTREL_CYRUS_PASSWORD");
        max_age_ = std::atoi(env("OSTREL_CYRUS_JWT_MAX_AGE").c_str());
        const std::string ca = env("OSTREL_TEST_CA");
        if (issuer_.empty() || client_id_.empty() || cyrus_.empty() || ca.empty() ||
            max_age_ <= 0) {
            if (!env("OSTREL_SKIP_PEER_TESTS").empty())
                GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
            FAIL() << "OpenID Connect provider or Cyrus not running (tests/peers/up); "
                      "OSTREL_SKIP_PEER_TESTS=1 skips the real-server tests";
        }
        ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
        transport_ = http::AgentTransport::create(30s);
    }

    // Prepares a sign-in, waits for its redirect on a worker thread (as the app does), and
    // plays the browser: the login form, then the redirect to the loopback listener.
    std::pair<std::expected<client::SignInResult, client::AuthError>, std::string>
    sign_in(const std::string& action, client::Metadata* metadata = nullptr) {
        auto prepared =
            client::prepare_authorization(transport_, issuer_, client_id_, {"openid", "email"});
        EXPECT_TRUE(prepared.has_value());
        if (!prepared)
            return {std::unexpected(prepared.error()), ""};
        if (metadata != nullptr)
            *metadata = prepared->metadata;
        const std::string url = prepared->url();
        auto waiting = std::async(std::launch::async, [p = std::move(*prepared)]() mutable {
            return loopback::start_sign_in(std::move(p), texts(), 60s);
        });
        const BrowserAnswer form = browse(url);
        EXPECT_EQ(form.status, 200) << form.body;
        const std::string answers = login_form(form.body, user_, password_, action);
        const BrowserAnswer login = browse(issuer_ + "/authorize", &answers);
        EXPECT_EQ(login.status, 302) << login.body;
        EXPECT_TRUE(login.location.starts_with("http://127.0.0.1:")) << login.location;
        const BrowserAnswer page = browse(login.location);
        EXPECT_EQ(page.status, 200);
        return {waiting.get(), page.body};
    }

    std::string issuer_, client_id_, cyrus_, user_, password_;
    int max_age_ = 0;
    std::shared_ptr<http::Transport> transport_;
};

TEST_F(OidcSignIn, SignInFetchTheSessionAndRefreshOnceAfterExpiry) {
    client::Metadata metadata;
    auto [result, page] = sign_in("login", &metadata);
    ASSERT_TRUE(result.has_value()) << client::to_string(result.error());
    EXPECT_NE(page.find("<h1>Signed in</h1>"), std::string::npos) << page;
    EXPECT_EQ(result->claims.sub, user_);
    EXPECT_EQ(result->claims.email, user_);
    ASSERT_TRUE(result->tokens.refresh_token.has_value());

    // The source the app builds for the signed-in account; the first save comes with the
    // installed tokens, every rotation after that writes the record again.
    auto counting = std::make_shared<CountingTransport>(transport_, metadata.token_endpoint);
    auto vault = std::make_shared<MemoryVault>();
    const client::SavedSignIn record{issuer_, client_id_, cyrus_, user_,
                                     *result->tokens.refresh_token};
    auto tokens = client::RefreshTokenSource::create(counting, metadata.token_endpoint, client_id_,
                                                     std::nullopt);
    tokens->set_rotation_callback(client::persist_rotated_token(record, "konto", vault));
    tokens->set_reload_callback(client::reload_saved_refresh_token(record, "konto", vault));
    tokens->install_tokens(result->tokens);
    EXPECT_EQ(vault->writes, 1);

    auto first = client::Client::fetch_session(counting, tokens, cyrus_);
    ASSERT_TRUE(first.has_value()) << client::to_string(first.error());
    EXPECT_EQ(first->session().username, user_);
    EXPECT_EQ(counting->grants, 0);
    EXPECT_EQ(counting->unauthorized, 0);

    // Cyrus refuses the token once it is older than its maximum age; the provider said it
    // lives an hour, so only the 401 makes the client refresh.
    std::this_thread::sleep_for(std::chrono::seconds(max_age_) + 1500ms);
    auto again = client::Client::fetch_session(counting, tokens, cyrus_);
    ASSERT_TRUE(again.has_value()) << client::to_string(again.error());
    EXPECT_EQ(counting->unauthorized, 1);
    EXPECT_EQ(counting->grants, 1);
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    r.add_call("Mailbox/get", client::json::Value{{"accountId", user_}, {"ids", nullptr}});
    ASSERT_TRUE(again->execute(r).has_value());
    EXPECT_EQ(counting->grants, 1);

    // The provider rotated the refresh token; the saved sign-in follows it.
    const auto rotated = tokens->current_refresh_token();
    ASSERT_TRUE(rotated.has_value());
    EXPECT_NE(*rotated, *result->tokens.refresh_token);
    EXPECT_EQ(vault->writes, 2);
    auto saved = client::SavedSignIn::load(*vault, "konto");
    ASSERT_TRUE(saved.has_value() && saved->has_value());
    EXPECT_EQ((*saved)->refresh_token, *rotated);

    // Sign-out: the revoked token no longer refreshes.
    const auto taken = tokens->take_tokens();
    ASSERT_TRUE(taken.has_value());
    ASSERT_TRUE(client::revoke_token(*transport_, metadata, client_id_, *taken).has_value());
    auto after =
        client::RefreshTokenSource::create(transport_, metadata.token_endpoint, client_id_, *taken);
    const auto refused = after->access_token();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, client::AuthError::Kind::SignInRequired);
}

// The provider's count of refresh grants it has held; -1 when it cannot hold them.
int held_refreshes(const std::string& issuer) {
    const BrowserAnswer a = browse(issuer + "/test/held");
    const std::regex count(R"re("held":\s*(\d+))re");
    std::smatch m;
    if (a.status != 200 || !std::regex_search(a.body, m, count))
        return -1;
    return std::stoi(m[1]);
}

void post(const std::string& url) {
    const std::string nothing;
    EXPECT_EQ(browse(url, &nothing).status, 200) << url;
}

TEST_F(OidcSignIn, SignOutDuringARefreshLeavesNoSavedSignInInEitherStore) {
    const std::string bus = env("OSTREL_TEST_DBUS");
    ASSERT_FALSE(bus.empty()) << "test session bus not running (tests/peers/up)";
    ASSERT_GE(held_refreshes(issuer_), 0)
        << "the test provider cannot hold its token endpoint; restart tests/peers";
    // The Secret Service of the test bus, and the kernel keyring beside it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    auto vault = client::system_vault();
    client::SecretServiceVault secret{std::string(client::kVaultService)};
    client::KernelKeyVault kernel{std::string(client::kVaultService)};
    const std::string entry = "test-sign-out-" + std::to_string(::getpid());
    const ostrel_jmap::sign_in::Endpoints endpoints{
        user_, issuer_, client_id_, cyrus_, std::nullopt, std::nullopt, std::nullopt, std::nullopt};

    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // What an earlier session without a Secret Service left in the kernel keyring.
        const client::SavedSignIn stale{issuer_, client_id_, cyrus_, user_, "stale"};
        ASSERT_TRUE(stale.store(kernel, entry).has_value());

        auto shared = ostrel_jmap::sign_in::SignInShared::create(transport_, vault, entry);
        client::Metadata metadata;
        auto [result, page] = sign_in("login", &metadata);
        ASSERT_TRUE(result.has_value()) << client::to_string(result.error());
        ASSERT_TRUE(ostrel_jmap::sign_in::complete_sign_in(*shared, endpoints, metadata, *result));
        auto engine = ostrel_jmap::sign_in::make_token_source(*shared);
        ASSERT_TRUE(engine.has_value());
        auto saved = secret.lookup(entry);
        ASSERT_TRUE(saved.has_value() && saved->has_value());

        // The engine's refresh reaches the provider and is held there; sign-out starts while it
        // is in flight, then the provider answers with a rotated refresh token.
        const int before = held_refreshes(issuer_);
        post(issuer_ + "/test/hold");
        engine->tokens->invalidate();
        auto refreshing =
            std::async(std::launch::async, [&] { return engine->tokens->access_token(); });
        EXPECT_TRUE(test_support::eventually([&] { return held_refreshes(issuer_) > before; }));
        auto signing_out =
            std::async(std::launch::async, [&] { ostrel_jmap::sign_in::sign_out(*shared); });
        post(issuer_ + "/test/release");
        (void)refreshing.get();
        signing_out.get();

        auto in_secret_service = secret.lookup(entry);
        ASSERT_TRUE(in_secret_service.has_value());
        EXPECT_EQ(*in_secret_service, std::nullopt);
        auto in_kernel = kernel.get(entry);
        ASSERT_TRUE(in_kernel.has_value());
        EXPECT_EQ(*in_kernel, std::nullopt);
        const auto after = engine->tokens->access_token();
        ASSERT_FALSE(after.has_value());
        EXPECT_EQ(after.error().kind, client::AuthError::Kind::SignInRequired);
        EXPECT_TRUE(std::holds_alternative<ostrel_jmap::sign_in::NotSignedIn>(
            ostrel_jmap::sign_in::SignInShared::create(transport_, client::system_vault(), entry)
                ->state()));
        if (::testing::Test::HasFailure())
            break;
    }
    (void)vault->remove(entry);
}

TEST_F(OidcSignIn, RefusingAtTheProviderShowsTheCancelledPage) {
    auto [result, page] = sign_in("deny");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), client::AuthError::rejected("access_denied"));
    EXPECT_NE(page.find("<h1>Sign-in cancelled</h1>"), std::string::npos) << page;
}

TEST_F(OidcSignIn, SharedStateKeepsTheSourceOfTheSameUserAndSignOutRevokes) {
    auto vault = std::make_shared<MemoryVault>();
    auto shared = ostrel_jmap::sign_in::SignInShared::create(transport_, vault, "konto");
    EXPECT_EQ(ostrel_jmap::sign_in::make_token_source(*shared).error().kind,
              client::AuthError::Kind::SignInRequired);

    const ostrel_jmap::sign_in::Endpoints first{user_,        issuer_,      client_id_,
                                                cyrus_ + "/", std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt};
    client::Metadata metadata;
    auto [one, page] = sign_in("login", &metadata);
    ASSERT_TRUE(one.has_value()) << client::to_string(one.error());
    auto kept = ostrel_jmap::sign_in::complete_sign_in(*shared, first, metadata, *one);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(*kept);
    auto account = ostrel_jmap::sign_in::make_token_source(*shared);
    ASSERT_TRUE(account.has_value());
    auto c =
        client::Client::fetch_session(account->transport, account->tokens, account->session_url);
    ASSERT_TRUE(c.has_value()) << client::to_string(c.error());
    EXPECT_EQ(c->session().username, user_);

    auto second = first;
    second.session_url = cyrus_;
    auto [two, page2] = sign_in("login", &metadata);
    ASSERT_TRUE(two.has_value()) << client::to_string(two.error());
    kept = ostrel_jmap::sign_in::complete_sign_in(*shared, second, metadata, *two);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(*kept);
    EXPECT_EQ(ostrel_jmap::sign_in::make_token_source(*shared)->tokens, account->tokens);
    auto saved = client::SavedSignIn::load(*vault, "konto");
    ASSERT_TRUE(saved.has_value() && saved->has_value());
    EXPECT_EQ((*saved)->session_url, cyrus_);
    EXPECT_EQ((*saved)->refresh_token, *two->tokens.refresh_token);

    ostrel_jmap::sign_in::sign_out(*shared);
    EXPECT_FALSE(vault->entries.contains("konto"));
    EXPECT_EQ(account->tokens->access_token().error().kind,
              client::AuthError::Kind::SignInRequired);
    auto after = client::RefreshTokenSource::create(transport_, metadata.token_endpoint, client_id_,
                                                    *two->tokens.refresh_token);
    EXPECT_EQ(after->access_token().error().kind, client::AuthError::Kind::SignInRequired);
}

} // namespace
