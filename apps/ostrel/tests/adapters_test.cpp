// The portal fetchers against an HTTPS portal in the test process: no API base sends nothing,
// the policy falls back to its private cache, and an "http://" API base is no base.
#include "log_env.hpp"
#include "portal_server.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <ostrel/adapters/fetchers.hpp>
#include <ostrel/main/json_file.hpp>
#include <sys/stat.h>

namespace adapters = ostrel::adapters;
namespace services = ostrel_jmap::services;

namespace {

// The error without an HTTP status. It stands both for a call that was not made and for a portal
// that could not be reached, so tests that need to tell the two apart count requests as well.
const services::ServiceError kNoCall{services::ServiceError::Unavailable{std::nullopt}};

// Builds the account anew on each call, as the fetchers ask for it when they run.
adapters::AccountClient signed_in() {
    return [] { return ostrel_test::Portal::account(); };
}

// The signed-in client over a transport that counts every request the fetchers hand it, sent
// or refused, so that "nothing sent" does not rest on whether the portal saw a request.
class CountingTransport final : public ostrel_jmap::http::Transport {
public:
    std::expected<ostrel_jmap::http::HttpAnswer, ostrel_jmap::http::TransportErrorKind>
    send(const ostrel_jmap::http::HttpRequest& request) override {
        ++calls;
        return inner->send(request);
    }
    bool supports_streaming() const override { return inner->supports_streaming(); }
    std::expected<ostrel_jmap::http::StreamAnswer, ostrel_jmap::http::TransportErrorKind>
    open_stream(std::string_view url, std::optional<std::string_view> bearer_token,
                std::chrono::milliseconds read_timeout) override {
        ++calls;
        return inner->open_stream(url, bearer_token, read_timeout);
    }

    // The portal account's own transport, so counted requests still reach the test server.
    const std::shared_ptr<ostrel_jmap::http::Transport> inner =
        ostrel_test::Portal::account().transport;
    std::atomic<int> calls{0};
};

// Swaps the transport alone; the rest of the account stays as signed in. The test keeps its own
// pointer to the same transport and reads the count from it afterwards.
adapters::AccountClient counted(const std::shared_ptr<CountingTransport>& transport) {
    return [transport] {
        auto account = ostrel_test::Portal::account();
        account.transport = transport;
        return std::expected<ostrel_jmap::sign_in::AccountConnection,
                             ostrel_jmap::client::AuthError>(std::move(account));
    };
}

// Copies the address, so the result does not depend on the portal object staying alive.
adapters::ApiBase base_of(const ostrel_test::Portal& portal) {
    return [b = portal.base()] { return std::optional<std::string>(b); };
}

adapters::ApiBase no_base() {
    return [] { return std::optional<std::string>(); };
}

// Compared byte for byte with the cache file further down, which shows that the cache holds the
// portal's answer as received and not a rendering of the parsed policy.
constexpr std::string_view kPolicy = R"({"version":3,"erlaubt":["pdf"],"nur_speichern":["docm"]})";

} // namespace

TEST(PortalFetchers, WithoutAnApiBaseNothingIsSentCategoriesAreEmptyAndTheAppListFails) {
    ostrel_test::Portal portal;
    // Both routes would answer, so an empty list or an error below cannot come from a portal with
    // nothing to give.
    portal.set("/v1/kategorien", 200, R"({"kategorien":[{"kennung":"rot","name":{"de":"Rot"}}]})");
    portal.set("/v1/apps", 200, R"({"apps":[]})");

    // The first call builds the fetcher, the second pair of parentheses runs it.
    auto categories = adapters::categories_fetcher(no_base(), signed_in())();
    ASSERT_TRUE(categories.has_value());
    EXPECT_TRUE(categories->empty());
    EXPECT_EQ(adapters::portal_apps_fetcher(no_base(), signed_in())().error(), kNoCall);
    EXPECT_EQ(adapters::attachment_policy_fetcher(no_base(), signed_in(), std::nullopt)().error(),
              kNoCall);
    // Covers the three fetchers above together: not one request has arrived.
    EXPECT_EQ(portal.request_count(), 0u);

    // The same with a base answers from the portal.
    categories = adapters::categories_fetcher(base_of(portal), signed_in())();
    ASSERT_TRUE(categories.has_value());
    ASSERT_EQ(categories->size(), 1u);
    // The keyword is the portal's "rot" with a fixed prefix in front.
    EXPECT_EQ(categories->front().keyword, "velk_kat_rot");
    EXPECT_TRUE(adapters::portal_apps_fetcher(base_of(portal), signed_in())().has_value());
    const auto sent = portal.requests();
    // The runs without a base left no trace, so the list starts with the two calls just made, in
    // their order.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/v1/kategorien");
    EXPECT_EQ(sent[1].target, "/v1/apps");
    EXPECT_EQ(sent[1].header("authorization"), "Bearer portal-token");
}

TEST(PortalFetchers, WithoutTheAccountsClientNothingIsSentAndTheErrorHasNoStatus) {
    ostrel_test::Portal portal;
    const adapters::AccountClient signed_out = [] {
        return std::expected<ostrel_jmap::sign_in::AccountConnection,
                             ostrel_jmap::client::AuthError>(
            std::unexpected(ostrel_jmap::client::AuthError::of(
                ostrel_jmap::client::AuthError::Kind::SignInRequired)));
    };
    // Without a client the categories are an error, while without an API base they are an empty
    // list.
    EXPECT_EQ(adapters::categories_fetcher(base_of(portal), signed_out)().error(), kNoCall);
    EXPECT_EQ(adapters::portal_apps_fetcher(base_of(portal), signed_out)().error(), kNoCall);
    EXPECT_EQ(portal.request_count(), 0u);
}

TEST(PortalFetchers, ThePolicyIsCachedPrivatelyAndStandsInWhenThePortalGivesNone) {
    ostrel_test::TempDir dir;
    // The "cache" directory does not exist yet; storing the first policy has to create it.
    const auto cache = dir.path() / "cache" / "anhang-richtlinie.json";
    // The save-only list comes before the allowed one here, the other way round than in kPolicy.
    const services::PortalAttachmentPolicy expected{3, {"docm"}, {"pdf"}, false};

    // Nothing cached and no answer yet: the answer's error.
    {
        ostrel_test::Portal portal;
        portal.set("/v1/richtlinien/anhaenge", 503);
        EXPECT_EQ(
            adapters::attachment_policy_fetcher(base_of(portal), signed_in(), cache)().error(),
            services::ServiceError{services::ServiceError::Unavailable{503}});
        // A failed answer must not leave a file that later runs would take for a policy.
        EXPECT_FALSE(std::filesystem::exists(cache));
    }

    // Outlives the portal of the next block, so that its address can be called once the server is
    // gone.
    std::string base;
    {
        ostrel_test::Portal portal;
        base = portal.base();
        portal.set("/v1/richtlinien/anhaenge", 200, std::string(kPolicy));
        EXPECT_EQ(adapters::attachment_policy_fetcher(base_of(portal), signed_in(), cache)(),
                  expected);
        EXPECT_EQ(ostrel_test::read_file(cache), kPolicy);
        struct stat st {};
        ASSERT_EQ(::stat(cache.c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for anyone else.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The temporary file must be gone once the cache is in place.
        EXPECT_FALSE(std::filesystem::exists(cache.string() + ".tmp"));

        // The portal has no policy any more: the cached one stays in force.
        portal.set("/v1/richtlinien/anhaenge", 204);
        EXPECT_EQ(adapters::attachment_policy_fetcher(base_of(portal), signed_in(), cache)(),
                  expected);
        // An answer without a policy neither empties nor rewrites the cached file.
        EXPECT_EQ(ostrel_test::read_file(cache), kPolicy);
    }

    // Offline: the portal is gone, and without a base no call is made at all.
    const adapters::ApiBase gone = [base] { return std::optional<std::string>(base); };
    EXPECT_EQ(adapters::attachment_policy_fetcher(gone, signed_in(), cache)(), expected);
    EXPECT_EQ(adapters::attachment_policy_fetcher(no_base(), signed_in(), cache)(), expected);
    // The same outage without a cache path has nothing to fall back on, so the error comes
    // through.
    EXPECT_EQ(adapters::attachment_policy_fetcher(gone, signed_in(), std::nullopt)().error(),
              kNoCall);

    // A damaged cache stands in for nothing.
    ASSERT_TRUE(ostrel::main::write_via_temp(cache, "{\"erlaubt\":").has_value());
    EXPECT_EQ(adapters::attachment_policy_fetcher(no_base(), signed_in(), cache)().error(),
              kNoCall);
}

// The policy load hears "no policy" from a portal that has none yet (its answer: not found), so
// that it keeps the policy in force without logging a failure; a failed call stays a failure.
TEST(PortalFetchers, APortalWithoutAPolicyGivesNoDocumentToTheLoad) {
    struct Case {
        const char* name;
        int status;
        std::optional<services::ServiceError> error; // none: no document
    };
    // The result has two levels: an error when the call failed, and otherwise an optional
    // document. A 404 becomes a success without a document, while 503 and 403 stay errors that
    // carry their status.
    const Case cases[] = {
        {"not found", 404, std::nullopt},
        {"server error", 503, services::ServiceError{services::ServiceError::Unavailable{503}}},
        {"forbidden", 403, services::ServiceError{services::ServiceError::Unavailable{403}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_test::Portal portal;
        portal.set("/v1/richtlinien/anhaenge", c.status);
        // No cache path is given, so the outcome rests on the portal's answer alone.
        const auto got = adapters::policy_fetch(
            adapters::attachment_policy_fetcher(base_of(portal), signed_in(), std::nullopt))();
        if (c.error) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), *c.error);
        } else {
            // The error is read just when the assertion fails; on a result that holds a value,
            // error() must not be called.
            ASSERT_TRUE(got.has_value()) << services::to_string(got.error());
            EXPECT_EQ(*got, std::nullopt);
        }
    }
    // Without a sign-in no call is made: that is no answer of the portal.
    EXPECT_EQ(adapters::policy_fetch(
                  adapters::attachment_policy_fetcher(no_base(), signed_in(), std::nullopt))()
                  .error(),
              kNoCall);
    ostrel_test::Portal portal;
    portal.set("/v1/richtlinien/anhaenge", 200, std::string(kPolicy));
    const auto got = adapters::policy_fetch(
        adapters::attachment_policy_fetcher(base_of(portal), signed_in(), std::nullopt))();
    ASSERT_TRUE(got.has_value());
    // The outer check says that the call went through, this one that a document came with it.
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->version, 3u);
}

TEST(PortalFetchers, OnlyAnHttpsApiBaseFromTheEnvironmentCountsInDevelopment) {
    ostrel_test::Portal portal;
    portal.set("/v1/apps", 200, R"({"apps":[]})");
    const std::string https = portal.base();
    std::string http = https;
    // Replaces the five letters of "https", so host and port stay those of the running portal and
    // the scheme is the sole difference.
    http.replace(0, 5, "http");

    ostrel_test::Env env;
    env.set("OSTREL_API", http);
    // Built once and used for both halves of the test: the change of the variable further down
    // takes effect without a new object, so the base is looked up when a fetcher runs.
    const adapters::ApiBase from_env =
        adapters::api_base_of(ostrel_test::saved_sign_in(false), true);
    const auto transport = std::make_shared<CountingTransport>();
    EXPECT_EQ(adapters::portal_apps_fetcher(from_env, counted(transport))().error(), kNoCall);
    const auto categories = adapters::categories_fetcher(from_env, counted(transport))();
    // The count is taken at the transport, so the plain address was refused before a request was
    // even handed over.
    EXPECT_EQ(transport->calls, 0);
    ASSERT_TRUE(categories.has_value());
    EXPECT_TRUE(categories->empty());

    env.set("OSTREL_API", https);
    EXPECT_TRUE(adapters::portal_apps_fetcher(from_env, counted(transport))().has_value());
    // The refused calls added nothing, so the first call with the https base brings the count to
    // 1, and the portal saw the same single request.
    EXPECT_EQ(transport->calls, 1);
    EXPECT_EQ(portal.request_count(), 1u);
}

TEST(PortalFetchers, AnHttpApiBaseReachesNoFetcherThroughTheSignInsEndpointsEither) {
    ostrel_test::Portal portal;
    portal.set("/v1/apps", 200, R"({"apps":[]})");
    portal.set("/v1/kategorien", 200, R"({"kategorien":[]})");
    std::string http = portal.base();
    http.replace(0, 5, "http");

    // Discovery knows nothing of the domain, so the environment names the endpoints.
    ostrel_test::Env env;
    env.set("OSTREL_DISCOVERY", portal.base());
    env.set("OSTREL_OIDC_ISSUER", "https://id.example.org");
    env.set("OSTREL_OIDC_CLIENT", "velkmail");
    env.set("OSTREL_JMAP_SESSION", "https://jmap.example.org/.well-known/jmap");
    env.set("OSTREL_MEETINGS", std::nullopt);
    // The endpoint lookup goes over this transport and the fetchers over the counting one below,
    // so lookups do not show up in the count.
    const auto transport = ostrel_test::Portal::account().transport;
    // Resolves again at each call and so follows the variable as the test changes it; a failed
    // lookup gives no base.
    const adapters::ApiBase resolved = [transport] {
        auto endpoints = ostrel_jmap::sign_in::resolve_endpoints(*transport, "nutzer@example.org");
        return endpoints ? endpoints->api : std::nullopt;
    };
    const auto fetched = std::make_shared<CountingTransport>();

    env.set("OSTREL_API", http);
    // The http address is already gone at this stage, before a fetcher sees it.
    EXPECT_EQ(resolved(), std::nullopt);
    EXPECT_EQ(adapters::portal_apps_fetcher(resolved, counted(fetched))().error(), kNoCall);
    const auto categories = adapters::categories_fetcher(resolved, counted(fetched))();
    EXPECT_EQ(fetched->calls, 0);
    ASSERT_TRUE(categories.has_value());
    EXPECT_TRUE(categories->empty());

    env.set("OSTREL_API", portal.base());
    // With https the same lookup yields a base, which shows that the other variables were enough
    // and that the scheme was the reason for the refusal.
    EXPECT_TRUE(adapters::portal_apps_fetcher(resolved, counted(fetched))().has_value());
    EXPECT_EQ(fetched->calls, 1);
}

TEST(PortalFetchers, TheProgramsApiBaseIsTheSignedInEndpointsOrInDevelopmentTheVariable) {
    ostrel_test::Portal portal;
    ostrel_test::Env env;
    env.set("OSTREL_DISCOVERY", portal.base());
    env.set("OSTREL_OIDC_ISSUER", "https://id.example.org");
    env.set("OSTREL_OIDC_CLIENT", "velkmail");
    env.set("OSTREL_JMAP_SESSION", "https://jmap.example.org/session");
    env.set("OSTREL_API", "https://api.example.org");

    // The flag given to saved_sign_in says whether somebody is signed in, the last argument
    // whether this is a development run. Signed in, the base comes from the resolved endpoints;
    // signed out, the variable counts in development and is ignored otherwise.
    EXPECT_EQ(adapters::api_base_of(ostrel_test::saved_sign_in(true), false)(),
              "https://api.example.org");
    EXPECT_EQ(adapters::api_base_of(ostrel_test::saved_sign_in(false), false)(), std::nullopt);
    EXPECT_EQ(adapters::api_base_of(ostrel_test::saved_sign_in(false), true)(),
              "https://api.example.org");
    // Development does not loosen the rule on the scheme.
    env.set("OSTREL_API", "http://api.example.org");
    EXPECT_EQ(adapters::api_base_of(ostrel_test::saved_sign_in(false), true)(), std::nullopt);

    // Nobody signed in: no client, so no call either.
    EXPECT_FALSE(adapters::account_client(ostrel_test::saved_sign_in(false))().has_value());
}

TEST(PortalFetchers, ThePolicyCacheLivesInTheCacheDirectoryUnlessCachingIsOff) {
    ostrel_test::Env env;
    // Cleared first, so that a value from the surrounding environment cannot switch caching off
    // for the first check.
    env.set("OSTREL_CACHE", std::nullopt);
    env.set("OSTREL_CACHE_DIR", "/tmp/ostrel-cache-x");
    EXPECT_EQ(adapters::attachment_policy_path(),
              std::filesystem::path("/tmp/ostrel-cache-x/anhang-richtlinie.json"));
    // Blanks around the word and its case do not matter, and it wins over the cache directory,
    // which is still set.
    env.set("OSTREL_CACHE", " OFF ");
    EXPECT_EQ(adapters::attachment_policy_path(), std::nullopt);
}
