// The development sign-in: its configuration from the environment and the password-grant token
// source against a scripted token endpoint.
#include "support/fakes.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/dev_sign_in.hpp>
#include <test_support/expected.hpp>

namespace ostrel_jmap::client {
namespace {

using ostrel_test::ScriptedTransport;
using test_support::FailsWith;
using test_support::HoldsValue;

// The fixture clears exactly these names. A variable that `from_env` reads but that is left out
// here would leak in from the shell running the tests and change their results.
const char* const kVariables[] = {"OSTREL_JMAP_SESSION",  "OSTREL_OIDC_TOKEN_URL",
                                  "OSTREL_OIDC_CLIENT",   "OSTREL_USER",
                                  "OSTREL_TEST_PASSWORD", "OSTREL_OIDC_SCOPES"};

class Environment : public ::testing::Test {
protected:
    // Clearing before each test keeps the caller's environment out. `TearDown` repeats it because
    // `setenv` acts on the whole process, so values would otherwise reach later tests.
    void SetUp() override {
        for (const char* name : kVariables)
            ::unsetenv(name);
    }
    void TearDown() override { SetUp(); }
    // Sets every variable except `OSTREL_OIDC_SCOPES`, so the default scopes apply until a test
    // sets it. The spaces around the client id are there to show that values are not trimmed.
    void set_all() {
        ::setenv("OSTREL_JMAP_SESSION", "https://jmap.example.org/", 1);
        ::setenv("OSTREL_OIDC_TOKEN_URL", "https://id.example.org/token", 1);
        ::setenv("OSTREL_OIDC_CLIENT", " velk ", 1);
        ::setenv("OSTREL_USER", "max@example.org", 1);
        ::setenv("OSTREL_TEST_PASSWORD", "p&ss word", 1);
    }
};

// Besides an unset variable, one holding only whitespace and one that is not valid UTF-8 count as
// missing; the byte 0xff never occurs in UTF-8. The token URL is set and therefore absent from the
// list.
TEST_F(Environment, MissingVariablesAreListedInOrder) {
    ::setenv("OSTREL_OIDC_TOKEN_URL", "https://id.example.org/token", 1);
    ::setenv("OSTREL_USER", "  \t", 1);
    ::setenv("OSTREL_OIDC_CLIENT", "\xff", 1);
    EXPECT_THAT(SignInConfig::from_env(),
                FailsWith(std::vector<std::string>{"OSTREL_JMAP_SESSION", "OSTREL_OIDC_CLIENT",
                                                   "OSTREL_USER", "OSTREL_TEST_PASSWORD"}));
}

TEST_F(Environment, ValuesAreUsedAsSetAndScopesDefault) {
    set_all();
    auto config = SignInConfig::from_env();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->client_id, " velk "); // not trimmed
    EXPECT_EQ(config->scopes, (std::vector<std::string>{"openid", "email", "profile",
                                                        "urn:ietf:params:oauth:scope:mail"}));
    ::setenv("OSTREL_OIDC_SCOPES", "", 1);
    // Set but empty means no scopes at all, unlike unset, which gives the four defaults.
    EXPECT_TRUE(SignInConfig::from_env()->scopes.empty());
    ::setenv("OSTREL_OIDC_SCOPES", " openid\tmail ", 1);
    EXPECT_EQ(SignInConfig::from_env()->scopes, (std::vector<std::string>{"openid", "mail"}));
}

class SettableClock final : public Clock {
public:
    Instant now() const override { return at; }
    Instant at{1'700'000'000, 0};
};

// With `expires_in` 100, a token granted at 1'700'000'000 runs out at 1'700'000'100. Passing no
// refresh token leaves the member out instead of writing null.
std::string grant(std::string_view access, std::optional<std::string_view> refresh) {
    json::Value v{{"access_token", access}, {"expires_in", 100}};
    if (refresh)
        v["refresh_token"] = *refresh;
    return v.dump();
}

TEST(PasswordTokenSource, GrantsRefreshesAndFallsBack) {
    SignInConfig config{
        "s",        "https://id.example.org/token", "velk", {"openid", "mail"}, "max@example.org",
        "p&ss word"};
    // The test keeps its own handles on the transport and the clock, so it can script answers and
    // move time while the source uses the same objects.
    auto transport = std::make_shared<ScriptedTransport>();
    auto clock = std::make_shared<SettableClock>();
    PasswordTokenSource source(config, transport, clock);

    transport->push(200, grant("a1", "r1"));
    EXPECT_THAT(source.access_token(), HoldsValue(std::string("a1")));
    EXPECT_EQ(transport->sent().at(0).body,
              "grant_type=password&client_id=velk&username=max%40example.org"
              "&password=p%26ss%20word&scope=openid%20mail");

    clock->at = {1'700'000'069, 500'000'000}; // 30.5 s left
    EXPECT_THAT(source.access_token(), HoldsValue(std::string("a1")));
    EXPECT_EQ(transport->sent().size(), 1u);
    clock->at = {1'700'000'070, 0}; // exactly 30 s left: the refresh grant
    // This answer carries no refresh token, so the source must hold on to `r1`; the bodies checked
    // further down prove it.
    transport->push(200, grant("a2", std::nullopt));
    EXPECT_THAT(source.access_token(), HoldsValue(std::string("a2")));
    EXPECT_EQ(transport->sent().at(1).body,
              "grant_type=refresh_token&client_id=velk&refresh_token=r1");

    // A failure other than a refusal is returned and keeps the cache; the refresh token was
    // carried over, so the next try refreshes again.
    source.invalidate();
    transport->push_failure(http::TransportErrorKind::unreachable());
    EXPECT_THAT(source.access_token(),
                FailsWith(AuthError::transport_failure(http::TransportErrorKind::unreachable())));
    // One `access_token` call uses up both answers: the refresh is refused with `invalid_grant`,
    // then the password grant succeeds.
    transport->push(400, R"({"error":"invalid_grant"})");
    transport->push(200, grant("a3", "r3"));
    EXPECT_THAT(source.access_token(), HoldsValue(std::string("a3")));
    const auto sent = transport->sent();
    // The five requests are password, refresh, the refresh that failed in transport, the refused
    // refresh and the second password grant. The failed one is counted too, which is why the last
    // two sit at 3 and 4.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[3].body, "grant_type=refresh_token&client_id=velk&refresh_token=r1");
    EXPECT_EQ(sent[4].body, "grant_type=password&client_id=velk&username=max%40example.org"
                            "&password=p%26ss%20word&scope=openid%20mail");

    // A failed password grant leaves the previous tokens in place.
    PasswordTokenSource fresh(config, transport, clock);
    // A new source has no refresh token to try, so a single answer is enough, and the server's
    // error code becomes the reason of the rejection.
    transport->push(401, R"({"error":"invalid_client"})");
    EXPECT_THAT(fresh.access_token(), FailsWith(AuthError::rejected("invalid_client")));
}

} // namespace
} // namespace ostrel_jmap::client
