// Fuzz drivers for what the sign-in reads from outside: the redirect's request target, the token
// endpoint's answers, ID tokens and the provider's metadata. Every input is handled in linear
// time, and what is accepted holds what the checks promise.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/client/oidc.hpp>
#include <ostrel_jmap/loopback.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace client = ostrel_jmap::client;

namespace {

std::string b64(std::string_view text) {
    return client::base64url(std::as_bytes(std::span(text.data(), text.size())));
}

} // namespace

TEST(SignInFuzz, RedirectTargets) {
    fuzz::Options options;
    options.tokens = {"/callback", "?",   "&", "=", "state",         "code", "error",   "%",
                      "%2",        "%41", "+", "S", "access_denied", "\xff", "\xc3\xa4"};
    EXPECT_TRUE(fuzz::run({"/callback?code=abc&state=S", "/callback?error=access_denied&state=S",
                           "/callback?state=S&state=T&code=%41+b", "/favicon.ico"},
                          options, [](std::string_view in) {
                              auto r = ostrel_jmap::loopback::parse_redirect(in, "S");
                              if (r) {
                                  EXPECT_FALSE(r->empty());
                              }
                          }));
}

TEST(SignInFuzz, TokenAnswers) {
    fuzz::Options options;
    options.tokens = {"\"access_token\"",
                      "\"expires_in\"",
                      "\"refresh_token\"",
                      "\"id_token\"",
                      "\"refresh_expires_in\"",
                      "\"error\"",
                      ":",
                      ",",
                      "\"\"",
                      "0",
                      "18446744073709551615",
                      "-1",
                      "1e3",
                      "null"};
    const client::Instant now{1'700'000'000, 0};
    EXPECT_TRUE(fuzz::run(
        {R"({"access_token":"a","expires_in":300,"refresh_token":"r","id_token":"i"})",
         R"({"access_token":"a","refresh_expires_in":0})", R"({"error":"invalid_grant"})"},
        options, [&](std::string_view in) {
            for (std::uint16_t status : {200, 400}) {
                auto r = client::read_token_answer(status, in, now);
                if (r) {
                    EXPECT_FALSE(r->access_token.empty());
                    EXPECT_GE(r->expires_at, now);
                }
            }
        }));
}

TEST(SignInFuzz, IdTokens) {
    fuzz::Options options;
    options.tokens = {".", "-", "_", "=", "eyJ", b64(R"({"iss":)"), b64(R"("aud":["v"])")};
    const std::string payload =
        b64(R"({"iss":"https://id.example.org","aud":["x","velk"],"nonce":"N","exp":1800000000})");
    EXPECT_TRUE(fuzz::run(
        {"h." + payload + ".s", "h." + payload, "no-dot"}, options, [](std::string_view in) {
            (void)client::check_id_token(in, "https://id.example.org", "velk", "N", 1'700'000'000);
        }));
    // Payloads made of mutated JSON, so the claims reader sees deep and odd documents too.
    fuzz::Options json_options;
    json_options.tokens = {
        "\"iss\"", "\"aud\"", "\"nonce\"",           "\"exp\"", "\"sub\"", ":", ",", "[",
        "{",       "1.5",     "-9223372036854775809"};
    EXPECT_TRUE(fuzz::run(
        {R"({"iss":"https://id.example.org","aud":"velk","nonce":"N","exp":1800000000,"sub":"u"})"},
        json_options, [](std::string_view in) {
            auto r = client::check_id_token("h." + b64(in), "https://id.example.org", "velk", "N",
                                            1'700'000'000);
            (void)r;
        }));
}

TEST(SignInFuzz, Metadata) {
    fuzz::Options options;
    options.tokens = {"\"issuer\"",
                      "\"token_endpoint\"",
                      "\"authorization_endpoint\"",
                      "\"revocation_endpoint\"",
                      "https://",
                      "http://",
                      "/",
                      ":",
                      ","};
    EXPECT_TRUE(fuzz::run(
        {R"({"issuer":"https://id.example.org","authorization_endpoint":"https://id.example.org/a",)"
         R"("token_endpoint":"https://id.example.org/t","revocation_endpoint":"https://x/r"})"},
        options, [](std::string_view in) {
            ostrel_test::ScriptedTransport t;
            t.push(200, std::string(in));
            auto m = client::fetch_metadata(t, "https://id.example.org/");
            if (m) {
                EXPECT_TRUE(m->token_endpoint.starts_with("https://"));
            }
        }));
}
