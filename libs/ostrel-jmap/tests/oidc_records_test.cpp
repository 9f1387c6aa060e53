#include "decode_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/oidc_documents.hpp>

namespace ostrel_jmap::client {
namespace {

using json::from_text;
using test::FailsWithMessage;
using test::HasValue;

template <class R> json::Decoded<R> decode(const std::string& text) {
    return from_text<R>(text);
}

TEST(OidcRecords, Metadata) {
    auto metadata = from_text<Metadata>(R"({
        "issuer": "https://id.example.org/realms/a",
        "jwks_uri": "https://id.example.org/certs",
        "scopes_supported": ["openid", "email"],
        "response_types_supported": ["code"],
        "mtls_endpoint_aliases": {"token_endpoint": "https://mtls.example.org/token"},
        "authorization_endpoint": "https://id.example.org/auth",
        "token_endpoint": "https://id.example.org/token",
        "revocation_endpoint": null,
        "claims_parameter_supported": true,
        "end_session_endpoint": "https://id.example.org/logout"
    })");
    ASSERT_TRUE(metadata) << metadata.error().message;
    EXPECT_EQ(*metadata, (Metadata{"https://id.example.org/realms/a", "https://id.example.org/auth",
                                   "https://id.example.org/token", std::nullopt,
                                   "https://id.example.org/logout"}));

    EXPECT_THAT(decode<Metadata>(R"({"issuer":"i","authorization_endpoint":"a"})"),
                FailsWithMessage("missing field `token_endpoint` at line 1 column 43"));
    EXPECT_THAT(
        decode<Metadata>(
            R"({"issuer":"i","authorization_endpoint":"a","token_endpoint":"t","issuer":"i"})"),
        FailsWithMessage("duplicate field `issuer` at line 1 column 65"));
    EXPECT_THAT(decode<Metadata>(R"(["i","a","t"])"), HasValue());
    EXPECT_THAT(
        decode<Metadata>(R"(["i","a"])"),
        FailsWithMessage(
            "invalid length 2, expected struct Metadata with 5 elements at line 1 column 9"));
}

TEST(OidcRecords, TokenAnswers) {
    auto minimal = from_text<TokenResponse>(R"({"access_token":"at","token_type":"Bearer"})");
    ASSERT_TRUE(minimal);
    TokenResponse expected;
    expected.access_token = "at";
    EXPECT_EQ(*minimal, expected);

    auto full = from_text<TokenResponse>(R"({"access_token":"at","expires_in":300,
        "refresh_token":"rt","refresh_expires_in":0,"id_token":"a.b.c","scope":"openid"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->expires_in, 300u);
    EXPECT_EQ(full->refresh_token, "rt");
    EXPECT_FALSE(full->refresh_expires_in); // 0 counts as absent
    EXPECT_EQ(from_text<TokenResponse>(R"({"access_token":"a","refresh_expires_in":1800})")
                  ->refresh_expires_in,
              1800u);

    for (const char* lifetime : {"1.5", "\"300\"", "-300"})
        EXPECT_FALSE(from_text<TokenResponse>(std::string(R"({"access_token":"a","expires_in":)") +
                                              lifetime + "}"))
            << lifetime;

    auto positional = from_text<TokenResponse>(R"(["at", 300])");
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->access_token, "at");
    EXPECT_EQ(positional->expires_in, 300u);

    EXPECT_EQ(
        from_text<TokenFailure>(R"({"error":"invalid_grant","error_description":"x"})")->error,
        "invalid_grant");
    EXPECT_THAT(decode<TokenFailure>(R"({"error_description":"x"})"),
                FailsWithMessage("missing field `error` at line 1 column 25"));
}

} // namespace
} // namespace ostrel_jmap::client
