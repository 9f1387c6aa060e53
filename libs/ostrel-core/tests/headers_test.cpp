#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_core/headers.hpp>

using namespace ostrel_core::headers;
using ostrel_core::Address;
using ostrel_core::store::AuthResult;
using ostrel_core::store::Importance;
using ostrel_core::store::SenderAuth;
using ostrel_core::store::Signature;
using ostrel_core::store::SignatureKind;
using ostrel_core::store::SignatureVerdict;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace {
using O = std::optional<std::string_view>;
constexpr auto none = std::nullopt;

AuthResults ar(std::string_view v) {
    auto r = parse_authentication_results(v);
    EXPECT_TRUE(r.has_value()) << v;
    return r.value_or(AuthResults{});
}
} // namespace

TEST(Priority, Table) {
    struct Case {
        O importance, x_priority, priority;
        Importance expected;
    };
    const Case cases[] = {
        {none, none, none, Importance::Normal},
        {"foo", "2 (High)", none, Importance::High},
        {"Low", "1", none, Importance::Low},
        {none, "0", "non-urgent", Importance::Low},
        {"  HIGH; ", none, none, Importance::High},
        {"Highest", none, none, Importance::High},
        {"urgent", none, "low", Importance::High},
        {none, "3 (Normal)", "urgent", Importance::Normal},
        {"medium", none, none, Importance::Normal},
        {none, "4", none, Importance::Low},
        {none, "5 (Lowest)", none, Importance::Low},
        {"lowest", none, none, Importance::Low},
        {"", "6", "9", Importance::Normal},
        {"(High)", none, none, Importance::Normal},
        {"non-urgentx", "2", none, Importance::High},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_priority(c.importance, c.x_priority, c.priority), c.expected)
            << c.importance.value_or("-") << " | " << c.x_priority.value_or("-") << " | "
            << c.priority.value_or("-");
    }
}

TEST(StripComments, NestingQuotesAndEscapes) {
    EXPECT_EQ(strip_comments("a (x (y) z) b"), "a   b");
    EXPECT_EQ(strip_comments("\"a (not) b\" c"), "\"a (not) b\" c");
    EXPECT_EQ(strip_comments("a \\( b (c \\) d) e"), "a \\( b   e");
    EXPECT_EQ(strip_comments("a)b"), "a)b");
    EXPECT_EQ(strip_comments("a\tb\r\nc"), "a b  c");
    EXPECT_EQ(strip_comments("x (open"), "x ");
}

TEST(SplitUnquoted, QuotesEscapesAndEmptyPieces) {
    EXPECT_THAT(split_unquoted("a;\"b;c\";;d\\;e", ';'), ElementsAre("a", "\"b;c\"", "", "d\\;e"));
    EXPECT_THAT(split_unquoted("", ','), ElementsAre(""));
}

TEST(MethodResult, CompactionAndProperties) {
    auto m = parse_method_result("  dkim = pass header.d = x  ");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->method, "dkim");
    EXPECT_EQ(m->result, AuthResult::Pass);
    EXPECT_THAT(m->properties, ElementsAre(Pair("header.d", "x")));

    m = parse_method_result("DKIM/1=\"FAIL\" reason=\"bad signature\" stray Header.I=@x");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->method, "dkim");
    EXPECT_EQ(m->result, AuthResult::Fail);
    EXPECT_THAT(m->properties,
                ElementsAre(Pair("reason", "bad signature"), Pair("header.i", "@x")));

    // A dot joins ptype and property across spaces, but a value ending in a dot keeps the
    // property after it apart.
    m = parse_method_result("spf=pass smtp . helo=mail.example.com. smtp.mailfrom=a@example.com");
    ASSERT_TRUE(m);
    EXPECT_THAT(m->properties, ElementsAre(Pair("smtp.helo", "mail.example.com."),
                                           Pair("smtp.mailfrom", "a@example.com")));

    EXPECT_EQ(parse_method_result("none"), std::nullopt);
    EXPECT_EQ(parse_method_result("   "), std::nullopt);
    EXPECT_EQ(parse_property("novalue"), std::nullopt);
    EXPECT_EQ(parse_property("K.Y= \"v w\" "), (std::pair<std::string, std::string>("k.y", "v w")));
}

TEST(MethodResult, ResultWords) {
    const std::pair<std::string_view, AuthResult> words[] = {
        {"pass", AuthResult::Pass},           {"fail", AuthResult::Fail},
        {"hardfail", AuthResult::Fail},       {"softfail", AuthResult::SoftFail},
        {"neutral", AuthResult::Neutral},     {"policy", AuthResult::Policy},
        {"temperror", AuthResult::TempError}, {"permerror", AuthResult::PermError},
        {"none", AuthResult::None},           {"bogus", AuthResult::None},
    };
    for (const auto& [word, expected] : words) {
        const auto m = parse_method_result("spf=" + std::string(word));
        ASSERT_TRUE(m) << word;
        EXPECT_EQ(m->result, expected) << word;
    }
}

TEST(AuthenticationResults, PartExamples) {
    auto r =
        ar("mx1 1; dkim=pass header.d=d1; spf=softfail (sender not permitted) smtp.mailfrom=m1");
    EXPECT_EQ(r.authserv_id, "mx1");
    ASSERT_EQ(r.results.size(), 2u);
    EXPECT_EQ(r.results[0], (MethodResult{"dkim", {{"header.d", "d1"}}, AuthResult::Pass}));
    EXPECT_EQ(r.results[1], (MethodResult{"spf", {{"smtp.mailfrom", "m1"}}, AuthResult::SoftFail}));

    EXPECT_EQ(parse_authentication_results("dkim=pass; spf=pass"), std::nullopt);
    EXPECT_EQ(parse_authentication_results(""), std::nullopt);
    EXPECT_EQ(parse_authentication_results("  (only a comment) ; dkim=pass"), std::nullopt);
    EXPECT_THAT(ar("mx1").results, IsEmpty());
    EXPECT_EQ(ar("mx1; dkim/1=pass").results.at(0).method, "dkim");
    EXPECT_EQ(ar("\"mx.example\" ; spf=pass").authserv_id, "mx.example");
    EXPECT_EQ(ar("mx1; DKIM=PASS").verdict().dkim, AuthResult::Pass);
}

TEST(AuthenticationResults, Verdict) {
    EXPECT_EQ(ar("mx; dkim=fail; dkim=pass").verdict().dkim, AuthResult::Pass);
    EXPECT_EQ(ar("mx; dkim=temperror; dkim=fail").verdict().dkim, AuthResult::TempError);
    EXPECT_EQ(ar("mx; dkim=pass; spf=neutral").verdict(),
              (SenderAuth{AuthResult::Pass, AuthResult::Neutral, AuthResult::None}));
    EXPECT_EQ(ar("mx; arc=pass; dmarc=policy").verdict(),
              (SenderAuth{AuthResult::None, AuthResult::None, AuthResult::Policy}));
}

// The examples of RFC 8601, appendix B.
TEST(AuthenticationResultsRfc8601, AppendixB) {
    struct Case {
        std::string_view value;
        std::string_view authserv_id;
        SenderAuth verdict;
        std::size_t clauses;
    };
    const auto N = AuthResult::None;
    const auto P = AuthResult::Pass;
    const auto F = AuthResult::Fail;
    const Case cases[] = {
        // B.2: service provided, no authentication done
        {"example.org 1; none", "example.org", {N, N, N}, 0},
        // B.3
        {"example.com; spf=pass smtp.mailfrom=example.net", "example.com", {N, P, N}, 1},
        // B.4
        {"example.com; auth=pass (cram-md5) smtp.auth=sender@example.net; spf=pass "
         "smtp.mailfrom=example.net",
         "example.com",
         {N, P, N},
         2},
        {"example.com; sender-id=pass header.from=example.net", "example.com", {N, N, N}, 1},
        // B.5
        {"example.com; dkim=pass (good signature) header.d=example.com",
         "example.com",
         {P, N, N},
         1},
        {"example.com; auth=pass (cram-md5) smtp.auth=sender@example.com; spf=fail "
         "smtp.mailfrom=example.com",
         "example.com",
         {N, F, N},
         2},
        // B.6
        {"example.com; dkim=pass reason=\"good signature\" header.i=@mail-router.example.net; "
         "dkim=fail reason=\"bad signature\" header.i=@newyork.example.com",
         "example.com",
         {P, N, N},
         2},
        {"example.net; dkim=pass (good signature) header.i=@newyork.example.com",
         "example.net",
         {P, N, N},
         1},
        // B.7: comment-heavy
        {"foo.example.net (foobar) 1 (baz); dkim (Because I like it) / 1 (One yay) = (wait for "
         "it) fail policy (A dot can go here) . (like that) expired (this surprised me) = (as I "
         "wasn't expecting it) 1362471462",
         "foo.example.net",
         {F, N, N},
         1},
    };
    for (const auto& c : cases) {
        const auto r = ar(c.value);
        EXPECT_EQ(r.authserv_id, c.authserv_id) << c.value;
        EXPECT_EQ(r.verdict(), c.verdict) << c.value;
        EXPECT_EQ(r.results.size(), c.clauses) << c.value;
    }
    const auto b4 = ar(cases[2].value);
    EXPECT_EQ(b4.results[0],
              (MethodResult{"auth", {{"smtp.auth", "sender@example.net"}}, AuthResult::Pass}));
    const auto b6 = ar(cases[6].value);
    EXPECT_THAT(b6.results[1].properties, ElementsAre(Pair("reason", "bad signature"),
                                                      Pair("header.i", "@newyork.example.com")));
    const auto b7 = ar(cases[8].value);
    EXPECT_EQ(b7.results[0],
              (MethodResult{"dkim", {{"policy.expired", "1362471462"}}, AuthResult::Fail}));
}

TEST(Crypto, SignatureTypes) {
    EXPECT_TRUE(is_signature_type(" Application/PKCS7-Signature "));
    EXPECT_TRUE(is_signature_type("application/x-pkcs7-signature"));
    EXPECT_TRUE(is_signature_type("application/pgp-signature"));
    EXPECT_FALSE(is_signature_type("application/pgp-signature; name=sig.asc"));
    EXPECT_FALSE(is_signature_type("application/pkcs7-mime"));
}

TEST(Crypto, Kinds) {
    const auto smime =
        Signature::signed_with(SignatureVerdict::SignedUnverified, SignatureKind::Smime);
    const auto pgp = Signature::signed_with(SignatureVerdict::SignedUnverified, SignatureKind::Pgp);
    const std::vector<std::string> none_children;
    const std::vector<std::string> pgp_children = {"text/plain", "application/pgp-signature"};
    const std::vector<std::string> smime_children = {"text/plain",
                                                     " Application/X-PKCS7-Signature "};
    const std::vector<std::string> both = {"application/pgp-signature",
                                           "application/pkcs7-signature"};
    EXPECT_EQ(crypto_kind("Application/PKCS7-MIME", "Signed-Data", none_children), smime);
    EXPECT_EQ(crypto_kind("application/x-pkcs7-mime", " signed-data ", none_children), smime);
    EXPECT_EQ(crypto_kind("application/pkcs7-mime", "enveloped-data", none_children),
              Signature::encrypted());
    EXPECT_EQ(crypto_kind("application/pkcs7-mime", std::nullopt, none_children),
              Signature::encrypted());
    EXPECT_EQ(crypto_kind("application/pkcs7-mime", "", none_children), Signature::encrypted());
    EXPECT_EQ(crypto_kind(" Multipart/Encrypted ", std::nullopt, none_children),
              Signature::encrypted());
    EXPECT_EQ(crypto_kind("multipart/signed", std::nullopt, pgp_children), pgp);
    EXPECT_EQ(crypto_kind("multipart/signed", std::nullopt, smime_children), smime);
    EXPECT_EQ(crypto_kind("multipart/signed", std::nullopt, both), smime);
    EXPECT_EQ(crypto_kind("multipart/signed", std::nullopt, none_children), Signature::none());
    const std::vector<std::string> plain = {"text/plain", "text/html"};
    EXPECT_EQ(crypto_kind("multipart/signed", std::nullopt, plain), Signature::none());
    EXPECT_EQ(crypto_kind("multipart/mixed", std::nullopt, pgp_children), Signature::none());
}

TEST(FirstAddress, Forms) {
    EXPECT_EQ(first_address("\"Doe, John\" <j@x.org>, other@y.org"),
              (Address{"j@x.org", "Doe, John"}));
    EXPECT_EQ(first_address("a@x.org (Alice)"), (Address{"a@x.org", std::nullopt}));
    EXPECT_EQ(first_address("Alice <a@x.org"), (Address{"a@x.org", "Alice"}));
    EXPECT_EQ(first_address("  <a@x.org>  "), (Address{"a@x.org", std::nullopt}));
    EXPECT_EQ(first_address("\"\" <a@x.org>"), (Address{"a@x.org", std::nullopt}));
    EXPECT_EQ(first_address("Bob <b@y.org> trailing"), (Address{"b@y.org", "Bob"}));
    EXPECT_EQ(first_address("undisclosed-recipients:;"), std::nullopt);
    EXPECT_EQ(first_address(""), std::nullopt);
    EXPECT_EQ(first_address("Bad <a b@x.org>"), std::nullopt);
}
