// The OpenID Connect client against a scripted transport: PKCE values, the authorization URL,
// metadata checks, token answers, ID-token checks, the code exchange and revocation.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/client/oidc.hpp>
#include <test_support/expected.hpp>

namespace ostrel_jmap::client {
namespace {

using ostrel_test::ScriptedTransport;
using test_support::FailsWith;
using test_support::HasValue;
using test_support::HoldsValue;
using TK = http::TransportErrorKind;

AuthError malformed() {
    return AuthError::of(AuthError::Kind::Malformed);
}

std::string b64(std::string_view text) {
    return base64url(std::as_bytes(std::span(text.data(), text.size())));
}

std::string id_token(const json::Value& claims, bool signature = true) {
    return b64(R"({"alg":"RS256"})") + "." + b64(claims.dump()) + (signature ? ".c2ln" : "");
}

std::string metadata_json(std::string_view issuer, std::string_view token_endpoint,
                          bool revocation = true) {
    json::Value doc{{"issuer", issuer},
                    {"authorization_endpoint", "https://id.example.org/auth"},
                    {"token_endpoint", token_endpoint}};
    if (revocation)
        doc["revocation_endpoint"] = "https://id.example.org/revoke";
    return doc.dump();
}

class FixedClock final : public Clock {
public:
    explicit FixedClock(Instant at) : at_(at) {}
    Instant now() const override { return at_; }

private:
    Instant at_;
};

TEST(Pkce, Rfc7636AppendixBAndRandomValues) {
    EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const auto a = random_token();
    const auto b = random_token();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    for (const auto& t : {*a, *b}) {
        EXPECT_EQ(t.size(), 43u);
        EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                      "0123456789-_"),
                  std::string::npos)
            << t;
    }
    EXPECT_EQ(base64url_decode("aGk="), "hi");
    EXPECT_EQ(base64url_decode("a+b"), std::nullopt);
}

TEST(AuthorizationUrl, ParameterOrderSeparatorAndEncoding) {
    EXPECT_EQ(authorization_url("https://id.example.org/auth", "velk desktop+1",
                                "http://127.0.0.1:4711/callback", "openid email", "S", "N", "C"),
              "https://id.example.org/auth?response_type=code&client_id=velk%20desktop%2B1"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711%2Fcallback&scope=openid%20email"
              "&state=S&nonce=N&code_challenge=C&code_challenge_method=S256");
    EXPECT_TRUE(
        authorization_url("https://id.example.org/auth?realm=a", "c", "r", "s", "S", "N", "C")
            .starts_with("https://id.example.org/auth?realm=a&response_type=code&"));
}

TEST(Metadata, IssuerSlashesAndRequestUrl) {
    struct Case {
        const char* asked;
        const char* document;
    };
    for (const Case& c :
         {Case{"https://id.example.org/realms/a/", "https://id.example.org/realms/a"},
          Case{"https://id.example.org/realms/a", "https://id.example.org/realms/a/"}}) {
        ScriptedTransport t;
        t.push(200, metadata_json(c.document, "https://id.example.org/token"));
        auto m = fetch_metadata(t, c.asked);
        ASSERT_THAT(m, HasValue()) << c.asked;
        EXPECT_EQ(m->issuer, c.document); // kept as decoded
        EXPECT_EQ(t.sent().at(0).url,
                  "https://id.example.org/realms/a/.well-known/openid-configuration");
        EXPECT_FALSE(t.sent().at(0).bearer_token);
    }
}

TEST(Metadata, Refusals) {
    const auto with = [](const char* key, const char* value) {
        auto doc = json::Value::parse(
            metadata_json("https://id.example.org", "https://id.example.org/token"));
        doc[key] = value;
        return doc.dump();
    };
    struct Case {
        std::uint16_t status;
        std::string body;
        AuthError error;
    };
    const Case cases[] = {
        {200, with("token_endpoint", "http://id.example.org/token"), malformed()},
        {200, with("token_endpoint", "HTTPS://id.example.org/token"), malformed()},
        {200, with("authorization_endpoint", "http://id.example.org/auth"), malformed()},
        {200, with("revocation_endpoint", "http://id.example.org/revoke"), malformed()},
        {200, with("end_session_endpoint", "ftp://id.example.org/end"), malformed()},
        {200, with("issuer", "https://other.example.org"), malformed()},
        {200, with("issuer", "https://ID.example.org"), malformed()},
        {200, "<html>", malformed()},
        {404, "", AuthError::rejected("http-404")},
        {204, "", AuthError::rejected("http-204")},
        {429, "", AuthError::transport_failure(TK::other("http-429"))},
        {500, "", AuthError::transport_failure(TK::other("http-500"))},
        {503, "", AuthError::transport_failure(TK::unreachable())},
    };
    for (const auto& c : cases) {
        ScriptedTransport t;
        t.push(c.status, c.body);
        EXPECT_THAT(fetch_metadata(t, "https://id.example.org"), FailsWith(c.error))
            << c.status << " " << c.body;
    }
    ScriptedTransport down;
    down.push_failure(TK::timeout());
    EXPECT_THAT(fetch_metadata(down, "https://id.example.org"),
                FailsWith(AuthError::transport_failure(TK::timeout())));
}

TEST(TokenAnswers, StatusRulesAndLifetimes) {
    const Instant now{1'700'000'000, 500};
    struct Case {
        std::uint16_t status;
        std::string body;
        std::optional<AuthError> error;
    };
    const Case failures[] = {
        {200, R"({"access_token":"","expires_in":60})", malformed()},
        {200, R"({"expires_in":60})", malformed()},
        {200, "not json", malformed()},
        {400, R"({"error":"invalid_grant","error_description":"gone"})",
         AuthError::rejected("invalid_grant")},
        {400, "<html>bad</html>", AuthError::rejected("http-400")},
        {401, "", AuthError::rejected("http-401")},
        {503, R"({"error":"x"})", AuthError::transport_failure(TK::unreachable())},
        {500, "", AuthError::transport_failure(TK::other("http-500"))},
        {429, "", AuthError::transport_failure(TK::other("http-429"))},
    };
    for (const auto& c : failures)
        EXPECT_THAT(read_token_answer(c.status, c.body, now), FailsWith(*c.error)) << c.body;

    auto created = read_token_answer(
        201,
        R"({"access_token":"a","expires_in":300,"refresh_token":"r","id_token":"i",)"
        R"("refresh_expires_in":1800})",
        now);
    ASSERT_THAT(created, HasValue());
    EXPECT_EQ(*created,
              (TokenSet{Instant{1'700'001'800, 500}, "a", "r", "i", Instant{1'700'000'300, 500}}));

    auto bare = read_token_answer(200, R"({"access_token":"a","refresh_expires_in":0})", now);
    ASSERT_THAT(bare, HasValue());
    EXPECT_EQ(bare->expires_at, (Instant{1'700'000'060, 500}));
    EXPECT_FALSE(bare->refresh_expires_at);
    EXPECT_FALSE(bare->refresh_token);

    auto huge =
        read_token_answer(200, R"({"access_token":"a","expires_in":18446744073709551615})", now);
    ASSERT_THAT(huge, HasValue());
    EXPECT_EQ(huge->expires_at, now);
}

TEST(TokenAnswers, ThirtySecondMargin) {
    const Instant now{1000, 0};
    EXPECT_FALSE(more_than_30s_left({1030, 0}, now));
    EXPECT_TRUE(more_than_30s_left({1030, 1}, now));
    EXPECT_TRUE(more_than_30s_left({1030, 500'000'000}, now));
    EXPECT_FALSE(more_than_30s_left(kEarliestInstant, now));
    EXPECT_TRUE(more_than_30s_left(kLatestInstant, kEarliestInstant));
    EXPECT_EQ(add_seconds(kLatestInstant, 1), std::nullopt);
}

TEST(IdToken, Checks) {
    const std::int64_t now = 1'700'000'000;
    const json::Value good{{"iss", "https://id.example.org/"},
                           {"aud", "velk"},
                           {"nonce", "N"},
                           {"exp", now + 60},
                           {"sub", "u-1"},
                           {"email", "max@example.org"}};
    const auto check = [&](const std::string& token) {
        return check_id_token(token, "https://id.example.org", "velk", "N", now);
    };
    EXPECT_THAT(check(id_token(good)),
                HoldsValue(IdClaims{"u-1", "max@example.org", std::nullopt}));
    EXPECT_THAT(check(id_token(good, false)), HasValue()); // header and payload only

    const auto changed = [&](const char* key, json::Value value) {
        json::Value c = good;
        if (value.is_discarded())
            c.erase(key);
        else
            c[key] = std::move(value);
        return id_token(c);
    };
    const json::Value gone(json::Value::value_t::discarded);
    struct Case {
        std::string token;
        const char* reason;
    };
    const Case cases[] = {
        {"no-dot-at-all", "form"},
        {"h." + b64("[1,2]"), "form"},
        {"h.a+b", "form"},
        {"h." + b64("{\"iss\":"), "form"},
        {changed("iss", "https://evil.example.org"), "iss"},
        {changed("iss", gone), "iss"},
        {changed("aud", "Velk"), "aud"},
        {changed("aud", json::Value::array({"x", 1})), "aud"},
        {changed("aud", nullptr), "aud"},
        {changed("aud", gone), "aud"},
        {changed("nonce", "M"), "nonce"},
        {changed("exp", now), "exp"},
        {changed("exp", static_cast<double>(now + 60) + 0.5), "exp"},
        {changed("exp", "9999999999"), "exp"},
        {changed("exp", gone), "exp"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(check(c.token), FailsWith(AuthError::id_token(c.reason))) << c.token;

    EXPECT_THAT(check(changed("aud", json::Value::array({"other", "velk"}))), HasValue());
    EXPECT_THAT(check(changed("sub", gone)), HoldsValue(IdClaims{"", "max@example.org", {}}));
}

TEST(CodeExchange, FormAndIdTokenCheck) {
    const Metadata metadata{"https://id.example.org", "https://id.example.org/auth",
                            "https://id.example.org/token", std::nullopt, std::nullopt};
    const AuthorizationRequest request{"u", "S", "N", "verifier", "http://127.0.0.1:4711/callback"};
    const FixedClock clock({1'700'000'000, 0});
    const json::Value claims{
        {"iss", "https://id.example.org"}, {"aud", "velk"}, {"nonce", "N"}, {"exp", 1'700'000'600}};
    ScriptedTransport t;
    t.push(200, json::Value{{"access_token", "at"},
                            {"refresh_token", "rt"},
                            {"expires_in", 300},
                            {"id_token", id_token(claims)}}
                    .dump());
    auto result = exchange_code(t, metadata, "velk", request, "the code", clock);
    ASSERT_THAT(result, HasValue());
    EXPECT_EQ(result->tokens.access_token, "at");
    EXPECT_EQ(result->claims.sub, "");
    const auto sent = t.sent().at(0);
    EXPECT_EQ(sent.url, "https://id.example.org/token");
    EXPECT_EQ(sent.content_type, "application/x-www-form-urlencoded");
    EXPECT_FALSE(sent.bearer_token);
    EXPECT_EQ(sent.body, "grant_type=authorization_code&code=the%20code"
                         "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711%2Fcallback&client_id=velk"
                         "&code_verifier=verifier");

    t.push(200, R"({"access_token":"at"})");
    EXPECT_THAT(exchange_code(t, metadata, "velk", request, "c", clock),
                FailsWith(AuthError::id_token("form")));
    t.push(200, json::Value{{"access_token", "at"}, {"id_token", id_token(claims)}}.dump());
    const AuthorizationRequest other_nonce{"u", "S", "M", "verifier", "r"};
    EXPECT_THAT(exchange_code(t, metadata, "velk", other_nonce, "c", clock),
                FailsWith(AuthError::id_token("nonce")));
}

TEST(Revocation, SendsTheFormOrNothing) {
    Metadata metadata{"https://id.example.org", "https://id.example.org/auth",
                      "https://id.example.org/token", std::nullopt, std::nullopt};
    ScriptedTransport t;
    EXPECT_THAT(revoke_token(t, metadata, "velk", "rt"), HasValue());
    EXPECT_TRUE(t.sent().empty());

    metadata.revocation_endpoint = "https://id.example.org/revoke";
    t.push(400, "whatever");
    EXPECT_THAT(revoke_token(t, metadata, "velk", "r t"), HasValue());
    ASSERT_EQ(t.sent().size(), 1u);
    EXPECT_EQ(t.sent()[0].url, "https://id.example.org/revoke");
    EXPECT_EQ(t.sent()[0].body, "token=r%20t&token_type_hint=refresh_token&client_id=velk");
    t.push_failure(TK::unreachable());
    EXPECT_THAT(revoke_token(t, metadata, "velk", "rt"),
                FailsWith(AuthError::transport_failure(TK::unreachable())));
}

TEST(Preparation, BindsTheListenerAndBuildsTheRequest) {
    auto t = std::make_shared<ScriptedTransport>();
    t->push(200, metadata_json("https://id.example.org", "https://id.example.org/token"));
    auto prepared = prepare_authorization(t, "https://id.example.org", "velk", {"openid", "email"});
    ASSERT_THAT(prepared, HasValue());
    const auto& r = prepared->request;
    EXPECT_EQ(r.redirect_uri, "http://" + prepared->listener.address() + "/callback");
    EXPECT_TRUE(r.redirect_uri.starts_with("http://127.0.0.1:"));
    EXPECT_EQ(r.state.size(), 43u);
    EXPECT_EQ(r.nonce.size(), 43u);
    EXPECT_EQ(r.code_verifier.size(), 43u);
    EXPECT_NE(r.state, r.nonce);
    EXPECT_EQ(r.url,
              authorization_url("https://id.example.org/auth", "velk", r.redirect_uri,
                                "openid email", r.state, r.nonce, code_challenge(r.code_verifier)));
    EXPECT_FALSE(prepared->cancel->load());

    t->push(404);
    EXPECT_THAT(prepare_authorization(t, "https://id.example.org", "velk", {}),
                FailsWith(AuthError::rejected("http-404")));
}

} // namespace
} // namespace ostrel_jmap::client
