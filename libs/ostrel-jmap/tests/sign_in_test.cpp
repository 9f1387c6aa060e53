// Endpoint resolution (discovery document × environment), the shared sign-in state with its
// one token source, every kind of sign-out, and the one portal refresh thread.
#include "support/fakes.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <ostrel_jmap/sign_in.hpp>
#include <set>
#include <test_support/eventually.hpp>
#include <thread>

namespace http = ostrel_jmap::http;
namespace client = ostrel_jmap::client;
namespace portal = ostrel_jmap::portal;
namespace sign_in = ostrel_jmap::sign_in;
using namespace std::chrono_literals;
using Kind = client::AuthError::Kind;
using BoolResult = std::expected<bool, client::AuthError>;
using TokenResult = std::expected<std::string, client::AuthError>;

namespace {

// The fixture clears this list before and after a test, so a variable that a fixture test sets has
// to be named here, or its value leaks into later tests of the same process.
const char* const kVariables[] = {"OSTREL_DISCOVERY",    "OSTREL_OIDC_ISSUER", "OSTREL_OIDC_CLIENT",
                                  "OSTREL_JMAP_SESSION", "OSTREL_API",         "OSTREL_MEETINGS",
                                  "OSTREL_OIDC_SCOPES"};

// Environment variables belong to the whole process. The fixture therefore removes them on both
// sides of a test, and tests can set variables midway without cleaning up, because TearDown also
// runs after a failed ASSERT.
class CleanEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : kVariables) {
            ::unsetenv(v);
        }
        ::setenv("OSTREL_DISCOVERY", "https://disco.example///", 1);
    }
    void TearDown() override {
        for (const char* v : kVariables) {
            ::unsetenv(v);
        }
    }
    // The fallback counts only when issuer, client and session are all set, so this sets the three
    // together. A test that needs an incomplete fallback sets the variables itself.
    static void set_fallback() {
        ::setenv("OSTREL_OIDC_ISSUER", "https://env-idp.example", 1);
        ::setenv("OSTREL_OIDC_CLIENT", "env-client", 1);
        ::setenv("OSTREL_JMAP_SESSION", "https://env-jmap.example", 1);
    }
};

const std::string kFullDocument = R"({
    "issuer": "https://idp.example", "client_id": "velk", "jmap": "https://jmap.example",
    "api": "https://api.example/", "portal": "https://portal.example",
    "portal_sicherheit": "  https://portal.example/sicherheit/  ",
    "services": {"meetings": " https://meet.example/base// "},
    "testmode": {"aktiv": true, "hinweis": "Test"}, "extra": [1, 2]})";

// The discovery service: the answer depends on the domain asked for.
std::shared_ptr<ostrel_test::ScriptedTransport> discovery_service() {
    auto t = std::make_shared<ostrel_test::ScriptedTransport>();
    // Any address outside the discovery prefix is answered as unreachable. A test that gives this
    // transport to the shared sign-in state therefore also has an identity provider that cannot be
    // reached.
    t->set_handler([](const http::HttpRequest& r) -> ostrel_test::ScriptedTransport::Result {
        const std::string prefix = "https://disco.example/v1/domain/";
        if (!r.url.starts_with(prefix)) {
            return std::unexpected(http::TransportErrorKind::unreachable());
        }
        const std::string domain = r.url.substr(prefix.size());
        // The second name is ärger.example with its first letter percent-encoded as UTF-8, C3 A4.
        // It matches only if the domain was lowercased before it was encoded.
        if (domain == "full.example" || domain == "%C3%A4rger.example") {
            return http::HttpAnswer{kFullDocument, {}, 200};
        }
        // Well-formed JSON without the session URL, so the document is incomplete although its
        // issuer and client could be used.
        if (domain == "nojmap.example") {
            return http::HttpAnswer{R"({"issuer":"https://idp.example","client_id":"c"})", {}, 200};
        }
        if (domain == "noclient.example") {
            return http::HttpAnswer{R"({"issuer":"i","jmap":"j"})", {}, 200};
        }
        // The three required keys are present but empty, which still makes a complete document.
        // The links fail for different reasons: http, ftp, and no scheme at all.
        if (domain == "bare.example") {
            return http::HttpAnswer{R"({"issuer":"","client_id":"","jmap":"",
                "portal_sicherheit":"http://insecure.example/x","portal":"ftp://portal.example",
                "services":{"meetings":"meet.example"},"testmode":{"aktiv":false}})",
                                    {},
                                    200};
        }
        // A valid object followed by more text. A parser that stops at the closing brace would
        // accept it, but the expected result is a malformed document.
        if (domain == "broken.example") {
            return http::HttpAnswer{R"({"issuer":"i"} trailing)", {}, 200};
        }
        if (domain == "fail.example") {
            return http::HttpAnswer{"", {}, 500};
        }
        // The redirect is expected back as a plain status 302 and is not followed.
        if (domain == "moved.example") {
            return http::HttpAnswer{"", "https://elsewhere.example/", 302};
        }
        // The timeout is reported at once, so no test has to wait for a real one.
        if (domain == "slow.example") {
            return std::unexpected(http::TransportErrorKind::timeout());
        }
        // Names not listed above, such as missing.example, get the 404 that discover() reports as
        // NotFound.
        return http::HttpAnswer{"", {}, 404};
    });
    return t;
}

} // namespace

TEST(EmailDomain, OnlyCompleteAddressesHaveADomain) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"anna@example.org", "example.org"},
        {"  Anna@Beispiel.DE \t", "beispiel.de"},
        {"a@b@Mail.Example", "mail.example"},
        {"x@ÄRGER.example", "ärger.example"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"anna.example.org", std::nullopt},
        {"@example.org", std::nullopt},
        {"anna@localhost", std::nullopt},
        {"anna@.example.org", std::nullopt},
        {"anna@example.org.", std::nullopt},
        {"anna@exa mple.org", std::nullopt},
        {"anna@exa/mple.org", std::nullopt},
        {"anna@exa\u00A0mple.org", std::nullopt},
    };
    for (const auto& [address, domain] : cases) {
        EXPECT_EQ(portal::email_domain(address), domain) << address;
    }
}

TEST_F(CleanEnvironment, DiscoveryRequestAndItsErrors) {
    auto t = discovery_service();
    // One call covers every normalisation step: the base loses its slashes, the address its outer
    // spaces, and "ÄRGER.example" is lowercased and then percent-encoded.
    auto found = portal::discover(*t, "https://disco.example///", " x@ÄRGER.example ");
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(t->sent().size(), 1u);
    EXPECT_EQ(t->sent()[0].url, "https://disco.example/v1/domain/%C3%A4rger.example");
    EXPECT_EQ(t->sent()[0].method, http::Method::Get);
    // Discovery runs before anyone has signed in, so the request must carry no token.
    EXPECT_FALSE(t->sent()[0].bearer_token.has_value());

    using E = portal::DiscoveryError;
    EXPECT_EQ(portal::discover(*t, "https://disco.example", "nobody").error(),
              E{E::NotAnAddress{}});
    EXPECT_EQ(t->sent().size(), 1u); // no request for a non-address
    EXPECT_EQ(portal::discover(*t, "https://disco.example", "a@missing.example").error(),
              E{E::NotFound{}});
    EXPECT_EQ(portal::discover(*t, "https://disco.example", "a@broken.example").error(),
              E{E::Malformed{}});
    EXPECT_EQ(portal::discover(*t, "https://disco.example", "a@moved.example").error(),
              E{E::Status{302}});
    EXPECT_EQ(portal::discover(*t, "https://disco.example", "a@slow.example").error(),
              E{E::Transport{http::TransportErrorKind::timeout()}});
}

TEST_F(CleanEnvironment, ResolutionFromTheDocumentAndTheEnvironment) {
    auto t = discovery_service();
    auto full = sign_in::resolve_endpoints(*t, "anna@full.example");
    ASSERT_TRUE(full.has_value());
    // The initialiser is positional: address, issuer, client, session URL, api, portal, meetings,
    // test mode. A new or reordered member in Endpoints shifts these values, here and in the other
    // positional lists of this file.
    EXPECT_EQ(*full,
              (sign_in::Endpoints{"anna@full.example", "https://idp.example", "velk",
                                  "https://jmap.example", "https://api.example/",
                                  "https://portal.example/sicherheit/", "https://meet.example/base",
                                  portal::TestMode{true, "Test", std::nullopt}}));

    // A complete document wins over the fallback; OSTREL_API and OSTREL_MEETINGS win over it.
    set_fallback();
    ::setenv("OSTREL_API", "https://env-api.example", 1);
    ::setenv("OSTREL_MEETINGS", "https://env-meet.example", 1);
    auto over = sign_in::resolve_endpoints(*t, "anna@full.example");
    ASSERT_TRUE(over.has_value());
    // The fallback is complete at this point, and the issuer still comes from the document.
    EXPECT_EQ(over->issuer, "https://idp.example");
    EXPECT_EQ(over->api, std::optional<std::string>("https://env-api.example"));
    EXPECT_EQ(over->meetings, std::optional<std::string>("https://env-meet.example"));

    // Values used as they are, links tested and trimmed.
    auto bare = sign_in::resolve_endpoints(*t, "anna@bare.example");
    ASSERT_TRUE(bare.has_value());
    // An empty issuer is kept even though the fallback is set: in the document a key counts by
    // being present, whereas a blank environment variable counts as unset.
    EXPECT_EQ(bare->issuer, "");
    EXPECT_EQ(bare->portal, std::nullopt);
    // "aktiv": false gives no test mode at all, not a TestMode holding false.
    EXPECT_EQ(bare->test_mode, std::nullopt);
    ::unsetenv("OSTREL_MEETINGS");
    // OSTREL_MEETINGS had to be unset first because it would win over the document. What remains
    // is "meet.example", which has no scheme and is dropped.
    EXPECT_EQ(sign_in::resolve_endpoints(*t, "anna@bare.example")->meetings, std::nullopt);

    // With the fallback, every incomplete answer resolves from the environment.
    ::unsetenv("OSTREL_API");
    for (const char* domain : {"missing", "fail", "slow", "broken", "nojmap", "moved"}) {
        const std::string address = std::string("anna@") + domain + ".example";
        auto e = sign_in::resolve_endpoints(*t, address);
        ASSERT_TRUE(e.has_value()) << domain;
        EXPECT_EQ(*e, (sign_in::Endpoints{address, "https://env-idp.example", "env-client",
                                          "https://env-jmap.example", std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt}))
            << domain;
    }
    // The address is checked before the fallback: even a complete environment does not help one
    // without a domain.
    EXPECT_EQ(sign_in::resolve_endpoints(*t, "anna@").error(), sign_in::ResolveError::NotAnAddress);
}

// The portal and meeting calls carry the bearer token: only an https OSTREL_API or
// OSTREL_MEETINGS counts, as if it were unset otherwise, both over the document's values and in
// the environment's fallback.
TEST_F(CleanEnvironment, OnlyAnHttpsApiOrMeetingsOverrideCounts) {
    // url is the value expected to be used for the override; nullopt means that the variable has
    // to be ignored.
    struct Case {
        const char* value;
        std::optional<std::string> url;
    };
    // Path and port survive, and outer spaces are trimmed. Refused are other schemes in any case,
    // an https URL without a host, one with a user name before the host, a bare host name, and
    // blank values.
    const Case cases[] = {
        {"https://env-api.example/v", "https://env-api.example/v"},
        {"  https://env-api.example ", "https://env-api.example"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"http://env-api.example", std::nullopt},
        {" http://env-api.example ", std::nullopt},
        {"HTTP://env-api.example", std::nullopt},
        {"ftp://env-api.example", std::nullopt},
        {"https://", std::nullopt},
        {"https://nutzer@env-api.example", std::nullopt},
        {"env-api.example", std::nullopt},
        {" ", std::nullopt},
        {"", std::nullopt},
    };
    auto t = discovery_service();
    // missing.example resolves only through the environment, so the second half of the loop needs
    // the fallback.
    set_fallback();
    for (const Case& c : cases) {
        ::setenv("OSTREL_API", c.value, 1);
        ::setenv("OSTREL_MEETINGS", c.value, 1);
        EXPECT_EQ(sign_in::https_env("OSTREL_MEETINGS"), c.url) << c.value;
        EXPECT_EQ(sign_in::api_override(), c.url) << c.value;
        const auto full = sign_in::resolve_endpoints(*t, "anna@full.example");
        ASSERT_TRUE(full.has_value()) << c.value;
        EXPECT_EQ(full->api, c.url.value_or("https://api.example/")) << c.value;
        EXPECT_EQ(full->meetings, c.url.value_or("https://meet.example/base")) << c.value;
        const auto fallback = sign_in::resolve_endpoints(*t, "anna@missing.example");
        ASSERT_TRUE(fallback.has_value()) << c.value;
        EXPECT_EQ(fallback->api, c.url) << c.value;
        EXPECT_EQ(fallback->meetings, c.url) << c.value;
    }
}

TEST_F(CleanEnvironment, WithoutAFallbackUnknownAndUnreachableAreToldApart) {
    auto t = discovery_service();
    ::setenv("OSTREL_OIDC_ISSUER", "https://env-idp.example", 1); // two of three are not enough
    ::setenv("OSTREL_JMAP_SESSION", "https://env-jmap.example", 1);
    ::setenv("OSTREL_OIDC_CLIENT", "  \t", 1); // blank counts as unset
    using R = sign_in::ResolveError;
    // Unknown means that the service answered but has no usable document for the domain: a 404,
    // broken JSON or a missing key. Unreachable covers the failures that say nothing about the
    // domain: a 500, a redirect or a timeout.
    const std::pair<const char*, R> cases[] = {
        {"a@missing.example", R::Unknown},  {"a@broken.example", R::Unknown},
        {"a@noclient.example", R::Unknown}, {"a@nojmap.example", R::Unknown},
        {"a@fail.example", R::Unreachable}, {"a@moved.example", R::Unreachable},
        {"a@slow.example", R::Unreachable}, {"a.example", R::NotAnAddress},
        {"   ", R::NotAnAddress},
    };
    for (const auto& [address, error] : cases) {
        EXPECT_EQ(sign_in::resolve_endpoints(*t, address).error(), error) << address;
    }
    EXPECT_EQ(sign_in::message_key(R::Unreachable), "signin-problem-unreachable");

    // A blank OSTREL_DISCOVERY means the built-in service.
    ::setenv("OSTREL_DISCOVERY", "   ", 1);
    (void)sign_in::resolve_endpoints(*t, "a@full.example");
    // The result of the call is dropped above, since only the address that was requested matters
    // here.
    EXPECT_EQ(t->sent().back().url,
              std::string(sign_in::kDiscoveryBase) + "/v1/domain/full.example");
}

// ---- the shared state ------------------------------------------------------------------------

namespace {

// An in-memory vault whose get, set and remove take the lock, because sign-in code calls them from
// several threads. The counters let a test prove that nothing was written or deleted, which the
// entries alone cannot show.
class MemoryVault final : public client::Vault {
public:
    // A missing entry is a success holding an empty optional, and an error is reserved for a vault
    // that cannot be read. Callers have to tell the two apart.
    std::expected<std::optional<std::string>, client::AuthError>
    get(std::string_view entry) override {
        std::lock_guard lock(mutex);
        if (failing) {
            return std::unexpected(client::AuthError::of(Kind::Vault));
        }
        auto it = entries.find(std::string(entry));
        return it == entries.end() ? std::optional<std::string>() : it->second;
    }
    std::expected<void, client::AuthError> set(std::string_view entry,
                                               std::string_view text) override {
        std::lock_guard lock(mutex);
        ++writes;
        entries[std::string(entry)] = std::string(text);
        return {};
    }
    // Removing an absent entry succeeds and still counts; the sign-out test without a saved
    // sign-in relies on that.
    std::expected<void, client::AuthError> remove(std::string_view entry) override {
        std::lock_guard lock(mutex);
        ++removals;
        entries.erase(std::string(entry));
        return {};
    }
    // This goes through get() and must not take the mutex itself: std::mutex is not recursive, so
    // a second lock in the same thread would hang. A missing entry, a failing vault and unreadable
    // text all give nullopt.
    std::optional<client::SavedSignIn> saved(const std::string& entry) {
        auto text = get(entry);
        if (!text || !*text) {
            return std::nullopt;
        }
        auto r = client::json::from_text<client::SavedSignIn>(**text);
        return r ? std::optional(*r) : std::nullopt;
    }

    std::mutex mutex;
    std::map<std::string, std::string> entries;
    // Affects reading only; set and remove go on succeeding.
    bool failing = false;
    int writes = 0;
    int removals = 0;
};

const std::string kIssuer = "https://idp.example";

std::string metadata_body(const std::string& issuer) {
    return R"({"issuer":")" + issuer + R"(","authorization_endpoint":")" + issuer +
           R"(/auth","token_endpoint":")" + issuer + R"(/token","revocation_endpoint":")" + issuer +
           R"(/revoke"})";
}

// The last member stays empty because metadata_body() has no further key that could fill it.
client::Metadata metadata(const std::string& issuer = kIssuer) {
    return client::Metadata{issuer, issuer + "/auth", issuer + "/token", issuer + "/revoke",
                            std::nullopt};
}

// The provider: metadata, token refreshes (access-1, access-2 …) and revocations.
std::shared_ptr<ostrel_test::ScriptedTransport> provider(std::atomic<bool>* reachable = nullptr,
                                                         std::chrono::milliseconds delay = 0ms) {
    auto t = std::make_shared<ostrel_test::ScriptedTransport>();
    // The handler captures by value and its call operator is const, so the counter sits behind a
    // shared pointer, and copies of the handler go on counting together. The reachable flag is
    // captured as a raw pointer and has to outlive the last request.
    auto count = std::make_shared<int>(0);
    t->set_handler([=](const http::HttpRequest& r) -> ostrel_test::ScriptedTransport::Result {
        // The delay applies to every request, including those answered as unreachable.
        std::this_thread::sleep_for(delay);
        if (reachable != nullptr && !*reachable) {
            return std::unexpected(http::TransportErrorKind::unreachable());
        }
        if (r.url.ends_with("/.well-known/openid-configuration")) {
            return http::HttpAnswer{
                metadata_body(r.url.substr(0, r.url.find("/.well-known"))), {}, 200};
        }
        // The first refresh returns access-1, the second access-2. The number shows a test how
        // many refreshes took place. No new refresh token is included, unlike the answers of
        // HeldProvider.
        if (r.url.ends_with("/token")) {
            return http::HttpAnswer{R"({"access_token":"access-)" + std::to_string(++*count) +
                                        R"(","token_type":"Bearer","expires_in":300})",
                                    {},
                                    200};
        }
        // Everything else, revocations included, succeeds with an empty body.
        return http::HttpAnswer{"", {}, 200};
    });
    return t;
}

// The session URL ends in "/old" to show that a value came from the vault; endpoints() uses "/new"
// by default.
client::SavedSignIn saved_record(std::string email = "anna@full.example") {
    return client::SavedSignIn{kIssuer, "velk", "https://jmap.example/old", std::move(email),
                               "refresh-saved"};
}

// An empty refresh stands for a provider that granted no refresh token, which complete_sign_in
// refuses. Without an email in the claims, the address in the endpoints names the user. The expiry
// has to lie ahead, or the source would refresh instead of handing out "access-browser".
client::SignInResult result_with(std::optional<std::string> refresh,
                                 std::optional<std::string> email = std::nullopt) {
    client::SignInResult r;
    r.tokens.access_token = "access-browser";
    r.tokens.refresh_token = std::move(refresh);
    r.tokens.expires_at = client::Instant{4'000'000'000, 0};
    r.claims.email = std::move(email);
    return r;
}

// Issuer and client match saved_record() and the default metadata(), so two results from here
// differ only in the user and the session URL passed in.
sign_in::Endpoints endpoints(std::string address = "anna@full.example",
                             std::string session = "https://jmap.example/new") {
    return sign_in::Endpoints{std::move(address), kIssuer,      "velk",       std::move(session),
                              std::nullopt,       std::nullopt, std::nullopt, std::nullopt};
}

std::vector<std::string> urls(const ostrel_test::ScriptedTransport& t) {
    std::vector<std::string> out;
    for (const auto& r : t.sent()) {
        out.push_back(r.url);
    }
    return out;
}

} // namespace

TEST(SignInShared, StartsFromTheVault) {
    auto vault = std::make_shared<MemoryVault>();
    auto t = provider();
    EXPECT_TRUE(std::holds_alternative<sign_in::NotSignedIn>(
        sign_in::SignInShared::create(t, vault, "konto")->state()));

    vault->entries["konto"] = "not a sign-in";
    auto junk = sign_in::SignInShared::create(t, vault, "konto");
    EXPECT_EQ(junk->address(), std::nullopt);
    EXPECT_EQ(vault->entries["konto"], "not a sign-in"); // left alone
    // Creating the state only reads. An entry that cannot be parsed is neither deleted nor
    // overwritten.
    EXPECT_EQ(vault->writes + vault->removals, 0);

    vault->entries["zweit"] = saved_record().to_json_text();
    auto saved = sign_in::SignInShared::create(t, vault, "zweit");
    const sign_in::SignInState expected(sign_in::SavedState{saved_record()});
    EXPECT_EQ(saved->state(), expected);
    EXPECT_EQ(saved->address(), std::optional<std::string>("anna@full.example"));
    // Loading a saved sign-in does not count as a change of generation; signing in or out does.
    EXPECT_EQ(saved->generation(), 0u);

    vault->failing = true;
    // A vault that cannot be read looks like nobody being signed in, and creation does not fail.
    EXPECT_EQ(sign_in::SignInShared::create(t, vault, "zweit")->address(), std::nullopt);
    // Creation makes no request; the provider's metadata is fetched later, when a token source is
    // asked for.
    EXPECT_TRUE(t->sent().empty());
}

TEST(SignInShared, OneTokenSourceFromTheSavedSignIn) {
    auto vault = std::make_shared<MemoryVault>();
    vault->entries["konto"] = saved_record().to_json_text();
    std::atomic<bool> reachable{false};
    auto t = provider(&reachable);
    auto shared = sign_in::SignInShared::create(t, vault, "konto");

    // The provider is down, so the metadata request fails. The state has to stay Saved, or the
    // retry below would have nothing to start from.
    auto down = sign_in::make_token_source(*shared);
    ASSERT_FALSE(down.has_value());
    EXPECT_EQ(down.error().kind, Kind::Transport);
    EXPECT_TRUE(std::holds_alternative<sign_in::SavedState>(shared->state()));

    reachable = true; // a later call tries again
    auto one = sign_in::make_token_source(*shared);
    auto two = sign_in::make_token_source(*shared);
    ASSERT_TRUE(one.has_value() && two.has_value());
    // Both callers have to share one source. With two, each would refresh on its own with the same
    // refresh token.
    EXPECT_EQ(one->tokens, two->tokens);
    EXPECT_EQ(one->session_url, "https://jmap.example/old");
    EXPECT_EQ(one->email, "anna@full.example");
    // The first successful call fetched the metadata and moved the state from Saved to Connected.
    const sign_in::SignInState connected(sign_in::ConnectedState{saved_record(), metadata()});
    EXPECT_EQ(shared->state(), connected);
    // The saved refresh token is used at once.
    EXPECT_EQ(one->tokens->access_token(), TokenResult("access-1"));
    const auto sent = t->sent();
    ASSERT_FALSE(sent.empty());
    // The whole form body is compared, so the order of its fields is part of the expectation.
    EXPECT_EQ(sent.back().body,
              "grant_type=refresh_token&client_id=velk&refresh_token=refresh-saved");

    // The same entry name in an empty vault: without a saved sign-in the error asks for one and
    // does not blame the connection.
    auto nobody = sign_in::SignInShared::create(t, std::make_shared<MemoryVault>(), "konto");
    EXPECT_EQ(sign_in::make_token_source(*nobody).error().kind, Kind::SignInRequired);
}

TEST(SignInShared, TheAddressDoesNotWaitForAMetadataRequest) {
    auto vault = std::make_shared<MemoryVault>();
    vault->entries["konto"] = saved_record().to_json_text();
    auto shared = sign_in::SignInShared::create(provider(nullptr, 600ms), vault, "konto");
    // The metadata answer takes 600 ms, which keeps this thread inside make_token_source while the
    // main thread asks for the address.
    std::thread slow([&] { EXPECT_TRUE(sign_in::make_token_source(*shared).has_value()); });
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(shared->address(), std::optional<std::string>("anna@full.example"));
    // The other thread has been running for about 100 ms of its 600. An address() that waited for
    // it would need around 500 ms, well over the limit of 300.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
    // The join must come before the end of the test: the thread uses shared by reference, and
    // destroying a joinable std::thread ends the process.
    slow.join();
}

TEST(SignInShared, SecondSignInKeepsTheSourceAndSavesTheNewSessionUrl) {
    auto vault = std::make_shared<MemoryVault>();
    auto t = provider();
    auto shared = sign_in::SignInShared::create(t, vault, "konto");

    // No refresh token: refused, nothing stored, the state as it was.
    EXPECT_EQ(sign_in::complete_sign_in(*shared, endpoints(), metadata(), result_with(std::nullopt))
                  .error()
                  .kind,
              Kind::Malformed);
    EXPECT_TRUE(std::holds_alternative<sign_in::NotSignedIn>(shared->state()));
    EXPECT_EQ(vault->writes, 0);

    auto first = sign_in::complete_sign_in(
        *shared, endpoints("anna@full.example", "https://jmap.example/one"), metadata(),
        result_with("refresh-1"));
    // False means that a new token source was made, true that the existing one was kept. Both are
    // successes, so checking has_value() alone does not tell them apart.
    ASSERT_EQ(first, BoolResult(false));
    // The refused attempt above did not count.
    EXPECT_EQ(shared->generation(), 1u);
    EXPECT_EQ(vault->saved("konto"),
              (client::SavedSignIn{kIssuer, "velk", "https://jmap.example/one", "anna@full.example",
                                   "refresh-1"}));
    auto held = sign_in::make_token_source(*shared);
    ASSERT_TRUE(held.has_value());
    // The browser's access token is still valid and is handed out without a refresh.
    EXPECT_EQ(held->tokens->access_token(), TokenResult("access-browser"));

    // The same user at the same provider: kept, and the vault has the new session URL.
    auto again =
        sign_in::complete_sign_in(*shared, endpoints("Anna@Elsewhere", "https://jmap.example/two"),
                                  metadata(), result_with("refresh-2", "anna@full.example"));
    ASSERT_EQ(again, BoolResult(true));
    // Whoever already holds the source keeps working across the second sign-in, since no new
    // source takes its place.
    EXPECT_EQ(sign_in::make_token_source(*shared)->tokens, held->tokens);
    EXPECT_EQ(vault->saved("konto"),
              (client::SavedSignIn{kIssuer, "velk", "https://jmap.example/two", "anna@full.example",
                                   "refresh-2"}));
    EXPECT_EQ(sign_in::make_token_source(*shared)->session_url, "https://jmap.example/two");

    // Another user, another client or another provider: replaced.
    auto other_user = endpoints("bert@full.example");
    EXPECT_EQ(sign_in::complete_sign_in(*shared, other_user, metadata(), result_with("r3")),
              BoolResult(false));
    // Starts from bert again, so that the client is the one thing that differs from the sign-in
    // before. The issuer case below copies this one for the same reason.
    auto other_client = endpoints("bert@full.example");
    other_client.client_id = "other";
    EXPECT_EQ(sign_in::complete_sign_in(*shared, other_client, metadata(), result_with("r4")),
              BoolResult(false));
    auto other_issuer = other_client;
    other_issuer.issuer = "https://idp2.example";
    EXPECT_EQ(sign_in::complete_sign_in(*shared, other_issuer, metadata("https://idp2.example"),
                                        result_with("r5")),
              BoolResult(false));
    EXPECT_NE(sign_in::make_token_source(*shared)->tokens, held->tokens);
    // Five successful sign-ins, the one that kept its source included: refresh-1, refresh-2, r3,
    // r4 and r5.
    EXPECT_EQ(shared->generation(), 5u);
}

TEST(SignInShared, EverySignOut) {
    {
        // Signed out: only the (absent) entry is deleted; nothing is sent.
        auto vault = std::make_shared<MemoryVault>();
        auto t = provider();
        auto shared = sign_in::SignInShared::create(t, vault, "konto");
        sign_in::sign_out(*shared);
        // The deletion is requested even though nothing is stored, so leftovers of an unreadable
        // entry would go as well.
        EXPECT_EQ(vault->removals, 1);
        EXPECT_TRUE(t->sent().empty());
        // Signing out raises the generation even when nobody was signed in.
        EXPECT_EQ(shared->generation(), 1u);
    }
    {
        // Saved with the provider unreachable: the entry goes, nothing is revoked.
        auto vault = std::make_shared<MemoryVault>();
        vault->entries["konto"] = saved_record().to_json_text();
        std::atomic<bool> reachable{false};
        auto t = provider(&reachable);
        auto shared = sign_in::SignInShared::create(t, vault, "konto");
        sign_in::sign_out(*shared);
        EXPECT_FALSE(vault->entries.contains("konto"));
        // A saved sign-in does not hold the revocation address, so the metadata is asked for
        // first. When that fails, there is nowhere to send the revocation.
        EXPECT_EQ(urls(*t),
                  std::vector<std::string>{kIssuer + "/.well-known/openid-configuration"});
        EXPECT_EQ(shared->address(), std::nullopt);
    }
    {
        // Saved and reachable: the saved refresh token is revoked.
        auto vault = std::make_shared<MemoryVault>();
        vault->entries["konto"] = saved_record().to_json_text();
        auto t = provider();
        auto shared = sign_in::SignInShared::create(t, vault, "konto");
        sign_in::sign_out(*shared);
        // Two requests in this order: the metadata, then the revocation at the endpoint it names.
        ASSERT_EQ(t->sent().size(), 2u);
        EXPECT_EQ(t->sent()[1].url, kIssuer + "/revoke");
        EXPECT_EQ(t->sent()[1].body,
                  "token=refresh-saved&token_type_hint=refresh_token&client_id=velk");
    }
    {
        // Connected: the source is emptied for every holder and its refresh token revoked.
        auto vault = std::make_shared<MemoryVault>();
        auto t = provider();
        auto shared = sign_in::SignInShared::create(t, vault, "konto");
        ASSERT_TRUE(
            sign_in::complete_sign_in(*shared, endpoints(), metadata(), result_with("refresh-1"))
                .has_value());
        // Taken before the sign-out to stand for another part of the program that still holds the
        // source.
        auto held = sign_in::make_token_source(*shared);
        ASSERT_TRUE(held.has_value());
        sign_in::sign_out(*shared);
        EXPECT_TRUE(std::holds_alternative<sign_in::NotSignedIn>(shared->state()));
        EXPECT_FALSE(vault->entries.contains("konto"));
        EXPECT_EQ(held->tokens->access_token().error().kind, Kind::SignInRequired);
        EXPECT_EQ(sign_in::make_token_source(*shared).error().kind, Kind::SignInRequired);
        // A connected state already has the metadata, so the revocation is the single request.
        ASSERT_EQ(t->sent().size(), 1u);
        EXPECT_EQ(t->sent()[0].url, kIssuer + "/revoke");
        EXPECT_EQ(t->sent()[0].body,
                  "token=refresh-1&token_type_hint=refresh_token&client_id=velk");
        // One for the sign-in and one for the sign-out.
        EXPECT_EQ(shared->generation(), 2u);
    }
}

namespace {

// A provider whose requests to one path wait until the test lets them through; refresh grants
// are answered with a rotated refresh token ("rotated-1", "rotated-2" …).
class HeldProvider {
public:
    // The handler keeps a pointer to this object while the transport is shared, so the object has
    // to outlive every request. The tests declare it first, which makes it the last local to be
    // destroyed.
    HeldProvider() {
        transport->set_handler([this](const http::HttpRequest& r) { return answer(r); });
    }
    // The path is matched as the end of the URL, and there is one at a time: a second call
    // replaces the first. Requests already waiting go on waiting until release().
    void hold(std::string path) {
        std::lock_guard lock(mutex_);
        holding_ = std::move(path);
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_.reset();
        changed_.notify_all();
    }
    int grants() {
        std::lock_guard lock(mutex_);
        return grants_;
    }
    // Counts every request held so far, not those waiting now, and release() does not lower it. A
    // test that holds repeatedly has to compare with an earlier value.
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // Derived from the number of grants, so it names the refresh token of the latest answer.
    // Before the first grant it gives "rotated-0", which was never handed out.
    std::string last_rotated() {
        std::lock_guard lock(mutex_);
        return "rotated-" + std::to_string(grants_);
    }
    std::vector<std::string> revoked() {
        std::lock_guard lock(mutex_);
        return revoked_;
    }

    const std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();

private:
    ostrel_test::ScriptedTransport::Result answer(const http::HttpRequest& r) {
        // The wait below gives the mutex up, so the accessors, release() and other requests can
        // run while one request is held.
        std::unique_lock lock(mutex_);
        if (holding_ && r.url.ends_with(*holding_)) {
            // Counted before the wait and under the lock. Once held() shows the new number, the
            // request is really waiting.
            ++held_;
            // The time limit lets a test that stops before release() fail after 20 seconds instead
            // of hanging.
            changed_.wait_for(lock, 20s, [&] { return !holding_; });
        }
        if (r.url.ends_with("/revoke")) {
            revoked_.push_back(r.body);
            return http::HttpAnswer{"", {}, 200};
        }
        // Whatever is not a revocation counts as a grant and gets a token answer, a metadata
        // request included.
        ++grants_;
        return http::HttpAnswer{
            R"({"access_token":"access","token_type":"Bearer","expires_in":300,)"
            R"("refresh_token":"rotated-)" +
                std::to_string(grants_) + R"("})",
            {},
            200};
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> holding_;
    int held_ = 0;
    int grants_ = 0;
    std::vector<std::string> revoked_;
};

} // namespace

TEST(SignInShared, SignOutDuringARefreshLeavesTheAccountSignedOut) {
    HeldProvider provider;
    auto vault = std::make_shared<MemoryVault>();
    // Which thread wins after the release differs from run to run, so many rounds are needed to
    // meet both orders.
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // The state is new in each round, but vault and provider are shared, so an entry left
        // behind by one round would show, and the grant numbers go on rising.
        auto shared = sign_in::SignInShared::create(provider.transport, vault, "konto");
        ASSERT_TRUE(sign_in::complete_sign_in(*shared, endpoints(), metadata(),
                                              result_with("refresh-" + std::to_string(round))));
        auto engine = sign_in::make_token_source(*shared);
        ASSERT_TRUE(engine.has_value());

        // held() never falls, so from the second round on "greater than 0" would be true before
        // this round's refresh had begun.
        const int before = provider.held();
        provider.hold("/token");
        // Without this the source would hand out the valid "access-browser" and no refresh would
        // start.
        engine->tokens->invalidate();
        auto refreshing =
            std::async(std::launch::async, [&] { return engine->tokens->access_token(); });
        // Waits until the refresh is in flight at the provider; a sign-out begun earlier would not
        // overlap with it.
        ASSERT_TRUE(test_support::eventually([&] { return provider.held() > before; }));
        auto signing_out = std::async(std::launch::async, [&] { sign_in::sign_out(*shared); });
        provider.release();
        (void)refreshing.get();
        signing_out.get();

        // The refresh brings a rotated token that belongs in the vault. If it were stored after
        // the sign-out had deleted the entry, the account would be signed in again at the next
        // start.
        EXPECT_FALSE(vault->entries.contains("konto"));
        EXPECT_EQ(engine->tokens->access_token().error().kind, Kind::SignInRequired);
        EXPECT_TRUE(std::holds_alternative<sign_in::NotSignedIn>(
            sign_in::SignInShared::create(provider.transport, vault, "konto")->state()));
        // What gets revoked is the token the provider handed out last, not the one it replaced.
        ASSERT_FALSE(provider.revoked().empty());
        // In round 0 the sign-in brings refresh-0 and the held refresh replaces it with rotated-1,
        // so the last revocation has to name rotated-1. Revoking refresh-0 would leave the newer
        // token valid.
        EXPECT_EQ(provider.revoked().back(), "token=" + provider.last_rotated() +
                                                 "&token_type_hint=refresh_token&client_id=velk");
        // An EXPECT does not end the test, so without this one fault could be reported in up to
        // 100 rounds.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(SignInShared, WhileSignOutRevokesTheEngineCannotSignBackIn) {
    HeldProvider provider;
    auto vault = std::make_shared<MemoryVault>();
    auto shared = sign_in::SignInShared::create(provider.transport, vault, "konto");
    ASSERT_TRUE(
        sign_in::complete_sign_in(*shared, endpoints(), metadata(), result_with("refresh-1")));
    auto engine = sign_in::make_token_source(*shared);
    ASSERT_TRUE(engine.has_value());

    provider.hold("/revoke");
    auto signing_out = std::async(std::launch::async, [&] { sign_in::sign_out(*shared); });
    ASSERT_TRUE(test_support::eventually([&] { return provider.held() > 0; }));
    // The saved sign-in is gone before the revocation goes out: a sign-out that never ends
    // leaves nothing to sign in with at the next start.
    EXPECT_FALSE(vault->entries.contains("konto"));
    // The engine asks for a token while the revocation is on its way: it must not pick up the
    // saved refresh token and sign in with it.
    auto asking = std::async(std::launch::async, [&] { return engine->tokens->access_token(); });
    // The request has to finish while the revocation is still held. If access_token() waited for
    // the sign-out, it could not become ready before release().
    EXPECT_TRUE(
        test_support::eventually([&] { return asking.wait_for(0s) == std::future_status::ready; }));
    provider.release();
    signing_out.get();
    // A future gives its result once, so it is kept for both checks.
    const auto answer = asking.get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, Kind::SignInRequired);
    // No refresh was even sent, so the refusal came from the local state and not from the
    // provider.
    EXPECT_EQ(provider.grants(), 0);
    EXPECT_FALSE(vault->entries.contains("konto"));
}

TEST(SignInShared, ASavedSignInIsDeletedBeforeSignOutAsksTheProvider) {
    HeldProvider provider;
    auto vault = std::make_shared<MemoryVault>();
    vault->entries["konto"] = saved_record().to_json_text();
    auto shared = sign_in::SignInShared::create(provider.transport, vault, "konto");
    provider.hold("/.well-known/openid-configuration");
    auto signing_out = std::async(std::launch::async, [&] { sign_in::sign_out(*shared); });
    // The sign-out is now waiting for the metadata, the first thing it needs from the provider,
    // and the entry must be gone already.
    ASSERT_TRUE(test_support::eventually([&] { return provider.held() > 0; }));
    EXPECT_FALSE(vault->entries.contains("konto"));
    provider.release();
    signing_out.get();
    // Checked again because nothing that follows the provider's answer may write the entry back.
    EXPECT_FALSE(vault->entries.contains("konto"));
}

TEST_F(CleanEnvironment, ScopesOfTheBrowserSignIn) {
    auto t = provider();
    auto shared = sign_in::SignInShared::create(t, std::make_shared<MemoryVault>(), "konto");
    ::setenv("OSTREL_OIDC_SCOPES", "openid  email", 1);
    auto prepared = sign_in::prepare_browser_sign_in(*shared, endpoints());
    ASSERT_TRUE(prepared.has_value());
    // The double space in the variable becomes one separator, and the closing "&" proves that no
    // further scope follows.
    EXPECT_NE(prepared->request.url.find("scope=openid%20email&"), std::string::npos)
        << prepared->request.url;
    ::unsetenv("OSTREL_OIDC_SCOPES");
    auto plain = sign_in::prepare_browser_sign_in(*shared, endpoints());
    ASSERT_TRUE(plain.has_value());
    // offline_access is among the defaults because it asks for a refresh token, and a sign-in
    // without one is refused.
    EXPECT_NE(plain->request.url.find("scope=openid%20email%20profile%20offline_access"),
              std::string::npos);
}

TEST_F(CleanEnvironment, OnePortalRefreshThreadWhateverTheSignIns) {
    auto vault = std::make_shared<MemoryVault>();
    vault->entries["konto"] = saved_record().to_json_text();
    auto t = discovery_service();
    auto shared = sign_in::SignInShared::create(t, vault, "konto");
    // Both values come from the discovery document for the saved address, so they are available
    // without reaching the identity provider.
    EXPECT_EQ(shared->api_base(), std::optional<std::string>("https://api.example/"));
    EXPECT_EQ(shared->meetings_base(), std::optional<std::string>("https://meet.example/base"));

    // The sink runs on the refresh thread while the test reads the same containers, so both sides
    // take this lock.
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<sign_in::PortalInfo> seen;
    std::atomic<int> rounds{0};
    auto sink = [&](const sign_in::PortalInfo& info) {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        seen.push_back(info);
        ++rounds;
        return true;
    };
    // With an interval of an hour, no second round can come from the timer during the test:
    // further rounds can only come from the repeated starts.
    for (int i = 0; i < 5; ++i) {
        sign_in::start_portal_refresh(shared, sink, 1h);
    }
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (rounds < 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    // Leaves time for surplus rounds or a second thread to show up before they are counted.
    std::this_thread::sleep_for(100ms);
    {
        // The lock ends with this block. Held any longer, it would block the sink, and the wait
        // for a new round below would run into its time limit.
        std::lock_guard lock(mutex);
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_GE(seen.size(), 1u);
        EXPECT_LE(seen.size(), 5u); // a later start refreshes at once, in the same thread
        EXPECT_EQ(seen.front(), (sign_in::PortalInfo{portal::TestMode{true, "Test", std::nullopt},
                                                     "https://portal.example/sicherheit/"}));
    }
    // Signed out: the thread ends at its next round; a new sign-in starts one again.
    sign_in::sign_out(*shared);
    sign_in::start_portal_refresh(shared, sink, 1h);
    std::this_thread::sleep_for(100ms);
    // Read after the pause, when a round set off before or by the sign-out has had time to finish.
    // It is the baseline for the new sign-in.
    const int after = rounds;
    ASSERT_TRUE(
        sign_in::complete_sign_in(*shared, endpoints(), metadata(), result_with("r")).has_value());
    sign_in::start_portal_refresh(shared, sink, 1h);
    const auto until2 = std::chrono::steady_clock::now() + 5s;
    while (rounds == after && std::chrono::steady_clock::now() < until2) {
        std::this_thread::sleep_for(5ms);
    }
    // The new sign-in brings one more round and not one for each start made so far.
    EXPECT_EQ(rounds, after + 1);
}
