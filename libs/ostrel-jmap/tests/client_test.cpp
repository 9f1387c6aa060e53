// Client execution: the 401 refresh and retry, the status rule, typed decoding by call id,
// method errors and the small helpers.
#include "support/fakes.hpp"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/client.hpp>
#include <test_support/expected.hpp>
#include <test_support/fuzz.hpp>

namespace client = ostrel_jmap::client;
using client::ClientError;
using client::Request;
using ostrel_test::CountingTokens;
using ostrel_test::ScriptedTransport;
using Value = client::json::Value;
using test_support::FailsWith;
namespace http = ostrel_jmap::http;

namespace {

constexpr std::string_view kCore = "urn:ietf:params:jmap:core";
constexpr std::string_view kMail = "urn:ietf:params:jmap:mail";
constexpr const char* kEnvelope =
    R"({"methodResponses":[["Mailbox/get",{"state":"s1","list":[]},"c0"]],"sessionState":"x"})";

struct Fixture {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<CountingTokens> tokens = std::make_shared<CountingTokens>();
    client::Client client;

    Fixture() : client(session(), transport, tokens) {}

    static client::Session session() {
        client::Session s;
        s.username = "alice@example.com";
        s.api_url = "https://jmap.example/api/";
        s.accounts["A1"] = client::SessionAccount{};
        return s;
    }

    static Request mailbox_get() {
        Request r{kCore, kMail};
        r.add_call("Mailbox/get", Value{{"accountId", "A1"}});
        return r;
    }
};

TEST(ClientExecute, PostsTheBodyWithBearerToken) {
    Fixture f;
    f.transport->push(200, kEnvelope);
    auto r = f.client.execute(Fixture::mailbox_get());
    ASSERT_TRUE(r.has_value()) << client::to_string(r.error());
    ASSERT_EQ(r->method_responses.size(), 1u);
    const auto sent = f.transport->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, ostrel_jmap::http::Method::Post);
    EXPECT_EQ(sent[0].url, "https://jmap.example/api/");
    EXPECT_EQ(sent[0].content_type, std::optional<std::string_view>("application/json"));
    EXPECT_EQ(sent[0].bearer_token, std::optional<std::string>("token-1"));
    EXPECT_EQ(sent[0].body, R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],)"
                            R"("methodCalls":[["Mailbox/get",{"accountId":"A1"},"c0"]]})");
}

TEST(ClientExecute, OneRefreshAndRetryAfter401) {
    Fixture f;
    f.transport->push(401, "");
    f.transport->push(200, kEnvelope);
    auto r = f.client.execute(Fixture::mailbox_get());
    ASSERT_TRUE(r.has_value()) << client::to_string(r.error());
    EXPECT_EQ(f.tokens->invalidations, 1);
    EXPECT_EQ(f.tokens->calls, 2);
    const auto sent = f.transport->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bearer_token, std::optional<std::string>("token-1"));
    EXPECT_EQ(sent[1].bearer_token, std::optional<std::string>("token-2"));
    EXPECT_EQ(sent[0].body, sent[1].body);
}

TEST(ClientExecute, SecondUnauthorizedIsFinal) {
    Fixture f;
    f.transport->push(401, "");
    f.transport->push(401, "");
    f.transport->push(200, kEnvelope);
    auto r = f.client.execute(Fixture::mailbox_get());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ClientError(ClientError::Unauthorized{}));
    EXPECT_EQ(f.transport->sent().size(), 2u);
}

TEST(ClientExecute, TokenFailureAfter401) {
    Fixture f;
    f.transport->push(401, "");
    f.tokens->failures = {std::nullopt,
                          client::AuthError::of(client::AuthError::Kind::SignInRequired)};
    auto r = f.client.execute(Fixture::mailbox_get());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ClientError(ClientError::Auth{
                             client::AuthError::of(client::AuthError::Kind::SignInRequired)}));
    EXPECT_EQ(f.transport->sent().size(), 1u);
}

TEST(ClientExecute, TokenFailureBeforeSending) {
    Fixture f;
    f.tokens->failures = {client::AuthError::rejected("invalid_grant")};
    auto r = f.client.execute(Fixture::mailbox_get());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<ClientError::Auth>());
    EXPECT_TRUE(f.transport->sent().empty());
}

TEST(ClientExecute, TransportFailure) {
    Fixture f;
    f.transport->push_failure(ostrel_jmap::http::TransportErrorKind::timeout());
    auto r = f.client.execute(Fixture::mailbox_get());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ClientError(ClientError::Transport{
                             ostrel_jmap::http::TransportErrorKind::timeout()}));
}

TEST(ClientExecute, StatusRule) {
    const std::string limit =
        R"({"type":"urn:ietf:params:jmap:error:limit","limit":"maxSizeRequest","status":500})";
    struct Case {
        std::uint16_t status;
        std::string body;
        ClientError expected;
    };
    const Case cases[] = {
        {500, limit, ClientError::Request{500, "limit"}},
        {503, R"({"type":"urn:ietf:params:jmap:error:"})", ClientError::Request{503, ""}},
        {400, "plain text", ClientError::Http{400}},
        {400, R"({"type":"about:blank"})", ClientError::Http{400}},
        {400, R"({"type":7})", ClientError::Http{400}},
        {400, R"(["urn:ietf:params:jmap:error:limit"])", ClientError::Http{400}},
        {400, R"({"type":"urn:ietf:params:jmap:error:limit","type":"about:blank"})",
         ClientError::Http{400}},
        {400, R"({"type":"about:blank","type":"urn:ietf:params:jmap:error:limit"})",
         ClientError::Request{400, "limit"}},
        // Nested past the reader's limit: not read as a problem document.
        {400,
         R"({"type":"urn:ietf:params:jmap:error:limit","x":)" + std::string(200, '[') +
             std::string(200, ']') + "}",
         ClientError::Http{400}},
        {302, "", ClientError::Http{302}},
        {404, "", ClientError::Http{404}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.transport->push(c.status, c.body, "/elsewhere");
        auto r = f.client.execute(Fixture::mailbox_get());
        ASSERT_FALSE(r.has_value()) << c.status << " " << c.body;
        EXPECT_EQ(r.error(), c.expected) << client::to_string(r.error());
        EXPECT_EQ(f.transport->sent().size(), 1u);
    }
}

TEST(ClientExecute, AnErrorPageWithManyKeysIsReadInLinearTime) {
    auto page = [](std::size_t keys) {
        std::string s = "{";
        for (std::size_t i = 0; i < keys; ++i)
            s += "\"k" + std::to_string(i) + "\":0,";
        return s + R"("type":"urn:ietf:params:jmap:error:limit"})";
    };
    const http::HttpAnswer small{page(3), std::nullopt, 500};
    EXPECT_THAT(client::check_status(small),
                FailsWith(ClientError(ClientError::Request{500, "limit"})));
    auto check = [](std::string_view body) {
        (void)client::check_status(http::HttpAnswer{std::string(body), std::nullopt, 500});
    };
    EXPECT_LT(test_support::fuzz::growth(page, check, 5'000), 24.0);
}

TEST(ClientExecute, ProblemDocumentWithStatus200IsAMalformedEnvelope) {
    Fixture f;
    f.transport->push(200, R"({"type":"urn:ietf:params:jmap:error:limit","limit":"x"})");
    auto r = f.client.execute(Fixture::mailbox_get());
    ASSERT_FALSE(r.has_value());
    const auto* m = r.error().get<ClientError::Malformed>();
    ASSERT_NE(m, nullptr) << client::to_string(r.error());
    EXPECT_TRUE(m->message.starts_with("missing field `methodResponses`")) << m->message;
}

TEST(ClientExecute, PostRequestAndParseResponseAreTheTwoHalves) {
    Fixture f;
    f.transport->push(200, kEnvelope);
    auto body = f.client.post_request(Fixture::mailbox_get());
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, kEnvelope);
    auto parsed = client::parse_response(*body);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->method_responses[0].name, "Mailbox/get");
    EXPECT_TRUE(client::parse_response("{").error().is<ClientError::Malformed>());
}

// ---- typed decoding --------------------------------------------------------------------------

client::RawResponse envelope(std::string_view text) {
    auto r = client::parse_response(text);
    EXPECT_TRUE(r.has_value());
    return r.value_or(client::RawResponse{});
}

TEST(TypedDecoding, TakesEachAnswerOnceByCallId) {
    auto r = envelope(R"({"methodResponses":[
        ["Email/query",{"ids":["m1","m2"],"total":2,"position":0},"c0"],
        ["Email/get",{"state":"s9","list":[{"id":"m1"},null],"notFound":["m3"]},"c1"]]})");
    auto gets = client::decode_emails(r, "c1");
    ASSERT_TRUE(gets.has_value()) << client::to_string(gets.error());
    EXPECT_EQ(gets->state, "s9");
    ASSERT_EQ(gets->list.size(), 2u);
    EXPECT_TRUE(gets->list[1].is_null());
    EXPECT_EQ(gets->not_found, std::vector<std::string>{"m3"});
    EXPECT_EQ(client::decode_emails(r, "c1").error(), ClientError(ClientError::MissingResponse{}));
    auto query = client::decode_query(r, "c0");
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->ids, (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(query->total, std::optional<std::uint64_t>(2));
    EXPECT_TRUE(r.method_responses.empty());
}

TEST(TypedDecoding, RecordsOfTheMailObjects) {
    auto r = envelope(R"({"methodResponses":[
        ["Mailbox/get",{"state":"m1","list":[{"id":"b1","name":"Inbox","role":"inbox",
          "sortOrder":1,"totalEmails":3,"unreadEmails":1,"myRights":{"mayDelete":false}}]},"c0"],
        ["Identity/get",{"state":"i1","list":[{"id":"id1","name":"Alice","email":"a@x"}]},"c1"],
        ["Quota/get",{"state":"q1","list":[{"resourceType":"octets","scope":"account",
          "used":5,"hardLimit":10,"types":["Mail"]}]},"c2"],
        ["VacationResponse/get",{"state":"v1","list":[{"id":"singleton","isEnabled":true}]},"c3"],
        ["Email/get",{"state":"e1","list":[{"id":"M1","blobId":"G1"}]},"c4"],
        ["Email/get",{"state":"e1","list":[{"id":"M1","subject":"Hi","size":7,
          "receivedAt":"2026-06-02T08:00:00Z"}]},"c5"],
        ["Mailbox/get",{"state":"m1","list":[{"id":"b1","sortOrder":-1}]},"c6"]]})");
    auto boxes = client::decode_mailboxes(r, "c0");
    ASSERT_TRUE(boxes.has_value()) << client::to_string(boxes.error());
    EXPECT_EQ(boxes->list.at(0).role, std::optional<std::string>("inbox"));
    EXPECT_EQ(boxes->list.at(0).unread_emails, 1u);
    auto ids = client::decode_identities(r, "c1");
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(ids->list.at(0).email, "a@x");
    auto quotas = client::decode_quotas(r, "c2");
    ASSERT_TRUE(quotas.has_value());
    EXPECT_EQ(quotas->list.at(0).hard_limit, 10u);
    auto vacation = client::decode_vacation(r, "c3");
    ASSERT_TRUE(vacation.has_value());
    EXPECT_TRUE(vacation->list.at(0).is_enabled);
    auto blobs = client::decode_email_blobs(r, "c4");
    ASSERT_TRUE(blobs.has_value());
    EXPECT_EQ(blobs->list.at(0).blob_id, "G1");
    auto emails = client::decode_email_summaries(r, "c5");
    ASSERT_TRUE(emails.has_value()) << client::to_string(emails.error());
    EXPECT_EQ(emails->list.at(0).subject, std::optional<std::string>("Hi"));
    EXPECT_EQ(emails->list.at(0).size, 7u);
    auto bad = client::decode_mailboxes(r, "c6");
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().is<ClientError::Malformed>());
}

TEST(TypedDecoding, SplitCallAnswersComeOutInOrder) {
    auto r = envelope(R"({"methodResponses":[
        ["Email/changes",{"newState":"a","created":["x"]},"c0"],
        ["Email/changes",{"newState":"b","hasMoreChanges":true},"c0"]]})");
    auto first = client::decode_changes(r, "c0");
    auto second = client::decode_changes(r, "c0");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->new_state, "a");
    EXPECT_EQ(first->created, std::vector<std::string>{"x"});
    EXPECT_EQ(second->new_state, "b");
    EXPECT_TRUE(second->has_more_changes);
}

TEST(TypedDecoding, NameIsNotComparedWithTheCall) {
    auto r = envelope(R"({"methodResponses":[["Mailbox/get",{"state":"s","list":[]},"c3"]]})");
    EXPECT_TRUE(client::decode_emails(r, "c3").has_value());
}

TEST(TypedDecoding, MethodErrors) {
    auto r = envelope(R"({"methodResponses":[
        ["error",{"type":"serverUnavailable"},"c0"],
        ["error",{"type":"urn:ietf:params:jmap:error:requestTooLarge","description":"too big"},"c1"],
        ["error",{},"c2"],
        ["error",{"type":"invalidProperties","properties":["x"],"description":7},"c3"],
        ["Mailbox/set",{"notCreated":null},"c4"]]})");
    using K = client::MethodErrorKind::Kind;
    EXPECT_EQ(client::decode_set(r, "c0").error(),
              ClientError(ClientError::Method{{{K::ServerFail, ""}, std::nullopt}}));
    EXPECT_EQ(client::decode_set(r, "c1").error(),
              ClientError(ClientError::Method{
                  {{K::Other, "urn:ietf:params:jmap:error:requestTooLarge"}, "too big"}}));
    EXPECT_EQ(client::decode_set(r, "c2").error(),
              ClientError(ClientError::Method{{{K::Other, ""}, std::nullopt}}));
    EXPECT_EQ(client::decode_set(r, "c3").error(),
              ClientError(ClientError::Method{{{K::InvalidProperties, ""}, std::nullopt}}));
    // An error for one call leaves the others decodable.
    auto set = client::decode_set(r, "c4");
    ASSERT_TRUE(set.has_value());
    EXPECT_FALSE(set->not_created.has_value());
}

TEST(TypedDecoding, RecordFailureIsMalformedAndLeavesTheRest) {
    auto r = envelope(R"({"methodResponses":[
        ["Email/get","not an object","c0"],
        ["Email/get",{"list":[]},"c1"],
        ["EmailSubmission/set",{"created":{"k":{"id":"S1"}}},"c2"]]})");
    auto bad = client::decode_emails(r, "c0");
    ASSERT_FALSE(bad.has_value());
    const auto* m = bad.error().get<ClientError::Malformed>();
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->message.find("struct GetResponse"), std::string::npos) << m->message;
    auto missing = client::decode_emails(r, "c1");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ClientError(ClientError::Malformed{"missing field `state`"}));
    auto submission = client::decode_submission_response(r, "c2");
    ASSERT_TRUE(submission.has_value());
    EXPECT_EQ((*submission)["created"]["k"]["id"], "S1");
}

// The arguments stay in the answer's parsed text: they read as parsed values read (a repeated
// key counts once, with its last value, at its first place; failures without positions), and
// the envelope needs none of the answer's bytes once it is read.
TEST(TypedDecoding, ArgumentsReadFromTheAnswersTreeAsParsedValuesRead) {
    std::string text = R"({"methodResponses":[
        ["Email/get",{"state":"s1","list":[{"id":"m1","keywords":{"$seen":true}}],
                      "notFound":[],"state":"s2"},"c0"],
        ["Email/get",{"list":[1],"state":"s","list":[{"id":"m2"}]},"c1"],
        ["Email/get",{"state":"s","list":[{"id":7}]},"c2"],
        ["Email/set",{"created":{"k":{"id":"S1"},"k":{"id":"S2"}},"z":1},"c3"]]})";
    auto r = envelope(text);
    const auto values = client::json::parse(text);
    ASSERT_TRUE(values.has_value());
    text.assign(text.size(), '#');

    auto first = client::decode_emails(r, "c0");
    ASSERT_TRUE(first.has_value()) << client::to_string(first.error());
    EXPECT_EQ(first->state, "s2");
    ASSERT_EQ(first->list.size(), 1u);
    EXPECT_EQ(first->list[0].dump(), R"({"id":"m1","keywords":{"$seen":true}})");
    auto second = client::decode_emails(r, "c1");
    ASSERT_TRUE(second.has_value()) << client::to_string(second.error());
    EXPECT_EQ(second->list.size(), 1u);
    EXPECT_EQ(client::decode_email_summaries(r, "c2").error(),
              ClientError(ClientError::Malformed{"invalid type: integer `7`, expected a string"}));
    // The arguments as a parsed value: the same as parsing the text whole.
    auto set = client::take_arguments(r, "c3");
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->dump(), (*values)["methodResponses"][3][1].dump());
    EXPECT_EQ(set->dump(), R"({"created":{"k":{"id":"S2"}},"z":1})");
}

struct TypeCase {
    std::string_view type;
    client::MethodErrorKind expected;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << '"' << c.type << '"';
}

class MethodErrorKindFromType : public testing::TestWithParam<TypeCase> {};

TEST_P(MethodErrorKindFromType, MapsTheTypeValue) {
    const auto kind = client::MethodErrorKind::from_type(GetParam().type);
    EXPECT_EQ(kind, GetParam().expected)
        << client::to_string(kind) << " instead of " << client::to_string(GetParam().expected);
}

using ErrorKind = client::MethodErrorKind::Kind;

// Every "type" value that selects a kind of its own; the three server failures share one.
INSTANTIATE_TEST_SUITE_P(
    KnownTypes, MethodErrorKindFromType,
    testing::Values(TypeCase{"unknownMethod", {ErrorKind::UnknownMethod, ""}},
                    TypeCase{"invalidArguments", {ErrorKind::InvalidArguments, ""}},
                    TypeCase{"accountNotFound", {ErrorKind::AccountNotFound, ""}},
                    TypeCase{"accountReadOnly", {ErrorKind::AccountReadOnly, ""}},
                    TypeCase{"cannotCalculateChanges", {ErrorKind::CannotCalculateChanges, ""}},
                    TypeCase{"stateMismatch", {ErrorKind::StateMismatch, ""}},
                    TypeCase{"notFound", {ErrorKind::NotFound, ""}},
                    TypeCase{"forbidden", {ErrorKind::Forbidden, ""}},
                    TypeCase{"overQuota", {ErrorKind::OverQuota, ""}},
                    TypeCase{"tooLarge", {ErrorKind::TooLarge, ""}},
                    TypeCase{"invalidProperties", {ErrorKind::InvalidProperties, ""}},
                    TypeCase{"serverFail", {ErrorKind::ServerFail, ""}},
                    TypeCase{"serverUnavailable", {ErrorKind::ServerFail, ""}},
                    TypeCase{"serverPartialFail", {ErrorKind::ServerFail, ""}}));

// Anything else carries its text unchanged: the standard's other method errors, a value that
// differs only in case or white space, and the empty text.
INSTANTIATE_TEST_SUITE_P(
    OtherTypes, MethodErrorKindFromType,
    testing::Values(TypeCase{"unsupportedFilter", {ErrorKind::Other, "unsupportedFilter"}},
                    TypeCase{"unsupportedSort", {ErrorKind::Other, "unsupportedSort"}},
                    TypeCase{"anchorNotFound", {ErrorKind::Other, "anchorNotFound"}},
                    TypeCase{"fromAccountNotFound", {ErrorKind::Other, "fromAccountNotFound"}},
                    TypeCase{"requestTooLarge", {ErrorKind::Other, "requestTooLarge"}},
                    TypeCase{"invalidResultReference",
                             {ErrorKind::Other, "invalidResultReference"}},
                    TypeCase{"ServerFail", {ErrorKind::Other, "ServerFail"}},
                    TypeCase{"notfound", {ErrorKind::Other, "notfound"}},
                    TypeCase{"forbidden ", {ErrorKind::Other, "forbidden "}},
                    TypeCase{"", {ErrorKind::Other, ""}}));

TEST(ClientErrorText, Forms) {
    using K = client::MethodErrorKind::Kind;
    EXPECT_EQ(client::to_string(ClientError::Unauthorized{}), "Unauthorized");
    EXPECT_EQ(client::to_string(ClientError::Http{310}), "Http { status: 310 }");
    EXPECT_EQ(client::to_string(ClientError::Request{500, "limit"}),
              "Request { status: 500, kind: \"limit\" }");
    EXPECT_EQ(client::to_string(ClientError::Malformed{"apiUrl fehlt"}),
              "Malformed(\"apiUrl fehlt\")");
    EXPECT_EQ(
        client::to_string(ClientError::Transport{ostrel_jmap::http::TransportErrorKind::timeout()}),
        "Transport(Timeout)");
    EXPECT_EQ(client::to_string(ClientError::Auth{client::AuthError::rejected("invalid_grant")}),
              "Auth(Rejected { code: \"invalid_grant\" })");
    EXPECT_EQ(client::to_string(ClientError::Method{{{K::Other, "x"}, "d"}}),
              "Method(MethodError { kind: Other(\"x\"), description: Some(\"d\") })");
    EXPECT_EQ(client::to_string(ClientError::Method{{{K::NotFound, ""}, std::nullopt}}),
              "Method(MethodError { kind: NotFound, description: None })");
}

// ---- helpers ---------------------------------------------------------------------------------

TEST(ClientHelpers, UtcTimestamp) {
    EXPECT_EQ(client::utc_timestamp_value(1740816000, 999'999'999), Value("2025-03-01T08:00:00Z"));
    EXPECT_EQ(client::utc_timestamp_value(0), Value("1970-01-01T00:00:00Z"));
}

TEST(ClientHelpers, AttachmentBytes) {
    auto bytes = client::attachment_bytes(Value("aGk=\r\n"));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(**bytes, (std::vector<std::byte>{std::byte{'h'}, std::byte{'i'}}));
    EXPECT_FALSE(client::attachment_bytes(Value("a*b")).has_value());
    EXPECT_FALSE(client::attachment_bytes(Value(42)).has_value());
    EXPECT_FALSE(client::attachment_bytes(Value()).has_value());
}

TEST(ClientHelpers, AlnumPrefix) {
    EXPECT_EQ(client::alnum_prefix("abc-def"), "abc");
    EXPECT_EQ(client::alnum_prefix("-abc"), "");
    EXPECT_EQ(client::alnum_prefix("A1b2"), "A1b2");
    EXPECT_EQ(client::alnum_prefix("ab\xC3\xA4"), "ab");
}

TEST(ClientHelpers, AuthservIds) {
    ::setenv("OSTREL_AUTHSERV_ID", " MX.Example.COM ,   ,q", 1);
    EXPECT_EQ(client::authserv_ids(),
              (std::optional<std::vector<std::string>>{{"mx.example.com", "q"}}));
    ::setenv("OSTREL_AUTHSERV_ID", " , ", 1);
    EXPECT_EQ(client::authserv_ids(), std::nullopt);
    ::setenv("OSTREL_AUTHSERV_ID", "bad\xFF", 1);
    EXPECT_EQ(client::authserv_ids(), std::nullopt);
    ::unsetenv("OSTREL_AUTHSERV_ID");
    EXPECT_EQ(client::authserv_ids(), std::nullopt);
}

TEST(ClientHelpers, PrefetchTrace) {
    ::unsetenv("OSTREL_PREFETCH_TRACE");
    EXPECT_FALSE(client::prefetch_trace().has_value());
    ::setenv("OSTREL_PREFETCH_TRACE", "", 1);
    EXPECT_TRUE(client::prefetch_trace().has_value());
    ::unsetenv("OSTREL_PREFETCH_TRACE");
}

} // namespace
