// The mail call frame: error classification, session limits, the trusted authserv-ids.
#include "support/fakes.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_jmap/mail/frame.hpp>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
using api::MailError;
using client::AuthError;
using client::ClientError;
using client::MethodError;
using client::MethodErrorKind;
using K = MailError::Kind;
using TK = ostrel_jmap::http::TransportErrorKind;
using Value = client::json::Value;

namespace {

// One row of the classification table: an error as the client reports it and the mail error it has
// to become. The name ends up in the gtest test name, so it has to be unique in the table and may
// hold only letters, digits and underscores.
struct Case {
    const char* name;
    ClientError error;
    MailError expected;
};

// Goes through from_type with the type string as a server sends it, so a row checks the parsing of
// the type and the classification together. That is how "serverUnavailable" and
// "serverPartialFail" can both be expected as ServerFail.
ClientError method(std::string_view type, std::optional<std::string> description = {}) {
    return ClientError::Method{MethodError{MethodErrorKind::from_type(type), description}};
}

ClientError auth(AuthError e) {
    return ClientError::Auth{std::move(e)};
}

// The split to keep in mind: unreachable, timeout, TLS and the statuses 429, 502, 503 and 504 mean
// Offline, while 500, 501 and 505 are plain failures that carry a text. The same Other("reset") is
// a failure when the request hits it, but Offline when fetching a token does. The texts are
// compared literally, with inner quotes and backslashes escaped, so a change to the rendering of
// an error shows up here. NotFound drops the server's description; the kinds reported as method
// errors keep it, or say None.
const Case kCases[] = {
    {"Unreachable", ClientError::Transport{TK::unreachable()}, MailError::of(K::Offline)},
    {"Timeout", ClientError::Transport{TK::timeout()}, MailError::of(K::Offline)},
    {"Tls", ClientError::Transport{TK::tls("bad cert")}, MailError::of(K::Offline)},
    {"TransportOther", ClientError::Transport{TK::other("reset")},
     MailError::failed(R"(Transport(Other("reset")))")},
    {"AuthTransportOther", auth(AuthError::transport_failure(TK::other("reset"))),
     MailError::of(K::Offline)},
    {"AuthTimeout", auth(AuthError::transport_failure(TK::timeout())), MailError::of(K::Offline)},
    {"AuthRejected", auth(AuthError::rejected("invalid_grant")), MailError::of(K::SignInRequired)},
    {"AuthSignInRequired", auth(AuthError::of(AuthError::Kind::SignInRequired)),
     MailError::of(K::SignInRequired)},
    {"AuthCancelled", auth(AuthError::of(AuthError::Kind::Cancelled)),
     MailError::failed("Auth(Cancelled)")},
    {"AuthStateMismatch", auth(AuthError::of(AuthError::Kind::StateMismatch)),
     MailError::failed("Auth(StateMismatch)")},
    {"AuthIdToken", auth(AuthError::id_token("iss")), MailError::failed(R"(Auth(IdToken("iss")))")},
    {"Unauthorized", ClientError::Unauthorized{}, MailError::of(K::SignInRequired)},
    {"NotSignedIn", ClientError::NotSignedIn{}, MailError::of(K::SignInRequired)},
    {"Http429", ClientError::Http{429}, MailError::of(K::Offline)},
    {"Http502", ClientError::Http{502}, MailError::of(K::Offline)},
    {"Http503", ClientError::Http{503}, MailError::of(K::Offline)},
    {"Http504", ClientError::Http{504}, MailError::of(K::Offline)},
    {"Http500", ClientError::Http{500}, MailError::failed("Http { status: 500 }")},
    {"Http501", ClientError::Http{501}, MailError::failed("Http { status: 501 }")},
    {"Http505", ClientError::Http{505}, MailError::failed("Http { status: 505 }")},
    {"Http404", ClientError::Http{404}, MailError::failed("Http { status: 404 }")},
    {"CannotCalculateChanges", method("cannotCalculateChanges"),
     MailError::of(K::CannotCalculateChanges)},
    {"NotFound", method("notFound", "gone"), MailError::of(K::NotFound)},
    {"InvalidArguments", method("invalidArguments"), MailError::method("InvalidArguments: None")},
    {"ServerFail", method("serverFail"), MailError::method("ServerFail: None")},
    {"ServerUnavailable", method("serverUnavailable"), MailError::method("ServerFail: None")},
    {"ServerPartialFail", method("serverPartialFail", "half \"done\""),
     MailError::method(R"(ServerFail: Some("half \"done\""))")},
    {"UnknownType", method("weird"), MailError::method(R"(Other("weird"): None)")},
    {"NotConfigured", ClientError::NotConfigured{}, MailError::of(K::NotConfigured)},
    {"ForeignRedirect", ClientError::ForeignRedirect{}, MailError::failed("ForeignRedirect")},
    {"ForeignEndpoint", ClientError::ForeignEndpoint{}, MailError::failed("ForeignEndpoint")},
    {"Request", ClientError::Request{400, "limit"},
     MailError::failed(R"(Request { status: 400, kind: "limit" })")},
    {"Malformed", ClientError::Malformed{"bad \\ json"},
     MailError::failed(R"(Malformed("bad \\ json"))")},
    {"MissingResponse", ClientError::MissingResponse{}, MailError::failed("MissingResponse")},
    {"NoMailAccount", ClientError::NoMailAccount{}, MailError::failed("NoMailAccount")},
};

class Classification : public ::testing::TestWithParam<Case> {};

TEST_P(Classification, GivesTheMailError) {
    const auto& c = GetParam();
    // Compares whole MailError values, so a row with the right kind but another text can fail too.
    EXPECT_EQ(api::classify_error(c.error), c.expected);
}

// The lambda takes the test name from the row, so a failure reads as Http502 and not as an index
// into the table.
INSTANTIATE_TEST_SUITE_P(ClientErrors, Classification, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps the fakes behind shared pointers, so a test can go on scripting answers and reading the
// sent requests after a client has been built on them.
struct Connection {
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    std::shared_ptr<ostrel_test::CountingTokens> tokens =
        std::make_shared<ostrel_test::CountingTokens>();

    // Takes the session by value: changing the caller's session afterwards does not reach a client
    // already made. Clients made from one Connection share its transport, and with it the queued
    // answers and the list of sent requests.
    client::Client client(client::Session s) const { return client::Client(s, transport, tokens); }
};

// The value goes in as it is, even when it is not a JSON object, which lets BatchSize try a
// malformed core capability.
client::Session session_with(Value core) {
    client::Session s;
    s.api_url = "https://jmap.example/api/";
    s.capabilities["urn:ietf:params:jmap:core"] = std::move(core);
    return s;
}

// The server's limit is held between 1 and 25: 0 becomes 1, 10 stays 10, 500 becomes 25. A value
// that is no whole, non-negative number (-1, 12.5, "30") counts as not given and yields 25, as
// does a missing key or a capability that is not an object.
TEST(BatchSize, FollowsMaxObjectsInGet) {
    const std::pair<Value, std::size_t> cases[] = {
        {Value{{"maxObjectsInGet", 0}}, 1},     {Value{{"maxObjectsInGet", 10}}, 10},
        {Value{{"maxObjectsInGet", 25}}, 25},   {Value{{"maxObjectsInGet", 500}}, 25},
        {Value{{"maxObjectsInGet", -1}}, 25},   {Value{{"maxObjectsInGet", 12.5}}, 25},
        {Value{{"maxObjectsInGet", "30"}}, 25}, {Value::object(), 25},
        {Value("not an object"), 25},
    };
    Connection c;
    // The dumped capability in the failure text tells which row broke, as the rows have no names.
    for (const auto& [core, expected] : cases) {
        api::MailClient mail(c.client(session_with(core)));
        EXPECT_EQ(api::batch_size(mail), expected) << core.dump();
    }
    // Here the core capability itself is absent, unlike the Value::object() row, where it is there
    // but lacks the key.
    client::Session bare;
    api::MailClient mail(c.client(bare));
    EXPECT_EQ(api::batch_size(mail), 25u);
}

// The upload limit comes from the session's core capability; the attachment limit and the sending
// delay come from the account's own capabilities. Receipts depend on both levels, which the second
// account shows.
TEST(AccountLimits, ReadsSessionAndAccountCapabilities) {
    client::Session s = session_with(Value{{"maxSizeUpload", 50000000}});
    client::SessionAccount full;
    full.account_capabilities["urn:ietf:params:jmap:mail"] =
        Value{{"maxSizeAttachmentsPerEmail", 20000000}};
    full.account_capabilities["urn:ietf:params:jmap:submission"] = Value{{"maxDelayedSend", 3600}};
    s.accounts["A1"] = full;
    // A2 has no submission capability, so its delay is expected as 0, and its attachment limit of
    // -5 is expected to read as no limit given.
    client::SessionAccount mdn_only;
    mdn_only.account_capabilities["urn:ietf:params:jmap:mail"] =
        Value{{"maxSizeAttachmentsPerEmail", -5}};
    mdn_only.account_capabilities["urn:ietf:params:jmap:mdn"] = Value::object();
    s.accounts["A2"] = mdn_only;
    Connection c;
    {
        api::MailClient mail(c.client(s));
        EXPECT_EQ(api::account_capabilities(mail, "A1"),
                  (api::AccountLimits{50000000, 20000000, 3600, true}));
        // The account speaks MDN but the session does not.
        EXPECT_EQ(api::account_capabilities(mail, "A2"),
                  (api::AccountLimits{50000000, std::nullopt, 0, false}));
        // An account id the session does not list is no error: the session-wide upload limit still
        // applies and the rest falls back to defaults.
        EXPECT_EQ(api::account_capabilities(mail, "nobody"),
                  (api::AccountLimits{50000000, std::nullopt, 0, false}));
    }
    // Now session and account both name MDN, and the answer for A2 turns to true. A new client is
    // needed, because the first one got a copy of the session.
    s.capabilities["urn:ietf:params:jmap:mdn"] = Value::object();
    api::MailClient mail(c.client(s));
    EXPECT_TRUE(api::account_capabilities(mail, "A2").receipts_supported);
}

// A header naming the API host can come from anyone; only the configured ids count.
TEST(TrustedAuthservIds, OnlyConfiguredOnesAndTheEnvironmentWins) {
    // The variable belongs to the whole process. It is cleared before the first check, because an
    // inherited value would win over the configuration, and again at the end, so that tests
    // running later do not see it.
    Connection c;
    client::Session s;
    s.api_url = "https://u@host.example:80/api";
    ::unsetenv("OSTREL_AUTHSERV_ID");
    // The API URL holds a host, with user and port, yet the list stays empty: no id is derived
    // from the URL.
    EXPECT_TRUE(api::MailClient(c.client(s)).trusted_authserv_ids().empty());
    EXPECT_EQ(api::MailClient(c.client(s), {"mx.example"}).trusted_authserv_ids(),
              std::vector<std::string>{"mx.example"});
    ::setenv("OSTREL_AUTHSERV_ID", "mx1, mx2", 1);
    // The variable replaces the configured list and is not merged with it: mx.example is gone.
    // "mx1, mx2" is split at the comma and the blank is trimmed.
    EXPECT_EQ(api::MailClient(c.client(s), {"mx.example"}).trusted_authserv_ids(),
              (std::vector<std::string>{"mx1", "mx2"}));
    ::setenv("OSTREL_AUTHSERV_ID", " , ", 1);
    // Entries that are blank after trimming are dropped, so " , " gives no ids and not two empty
    // ones.
    EXPECT_TRUE(api::MailClient(c.client(s)).trusted_authserv_ids().empty());
    ::unsetenv("OSTREL_AUTHSERV_ID");
}

// State that lives in the MailClient between calls. Nothing is scripted on the transport, as these
// methods are exercised without a server answer.
TEST(MailClientState, SequenceIdentitiesAndHeaderFlag) {
    Connection c;
    api::MailClient mail(c.client(client::Session{}));
    EXPECT_EQ(mail.next_sequence(), 1u);
    EXPECT_EQ(mail.next_sequence(), 2u);
    // Before the first replace_identities the account has no list at all, which callers can tell
    // from a list that is there.
    EXPECT_FALSE(mail.identities("A1"));
    mail.replace_identities("A1", {client::Identity{"I1", "Alice", "alice@example.com"}});
    mail.replace_identities("A1", {client::Identity{"I2", "Al", "al@example.com"}});
    ASSERT_TRUE(mail.identities("A1"));
    // The second call replaced the list and did not append to it: I2 stands at index 0, where I1
    // was.
    EXPECT_EQ(mail.identities("A1")->at(0).id, "I2");
    EXPECT_FALSE(mail.extended_headers_refused());
    mail.refuse_extended_headers();
    EXPECT_TRUE(mail.extended_headers_refused());
}

// One request object is executed three times against three queued answers, failing at the HTTP
// status, at the JSON and last at the single method call.
TEST(Execute, ClassifiesEachFailingStep) {
    Connection c;
    api::MailClient mail(c.client(session_with(Value::object())));
    auto request = api::new_request(api::kMailCapabilities);
    const auto id = request.add_call("Mailbox/get", Value{{"accountId", "A1"}});
    c.transport->push(503, "busy");
    EXPECT_EQ(api::execute(mail, request).error(), MailError::of(K::Offline));
    c.transport->push(200, "{not json");
    // Only the kind is compared here, which leaves the wording of the parse failure open.
    EXPECT_EQ(api::execute(mail, request).error().kind, K::Failed);
    c.transport->push(200, R"({"methodResponses":[["error",{"type":"serverFail"},"c0"]],)"
                           R"("sessionState":"x"})");
    // An error for one method call does not fail execute: the HTTP exchange worked and the JSON is
    // valid. The error comes out when the result of that call is decoded by its id.
    auto response = api::execute(mail, request);
    ASSERT_TRUE(response);
    // Copied before the first decode, so that the second one does not depend on what the first
    // leaves in the response.
    auto copy = *response;
    EXPECT_EQ(api::decode_set_response(*response, id).error(),
              MailError::method("ServerFail: None"));
    // No response carries the id c9, so the decoder reports a missing response and not the
    // serverFail that belongs to c0.
    EXPECT_EQ(api::decode_submission_result(copy, "c9").error(),
              MailError::failed("MissingResponse"));
    // Compared as text, so the order of the keys counts as well. Index 0 is the first of the three
    // sends.
    EXPECT_EQ(c.transport->sent().at(0).body,
              R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],)"
              R"("methodCalls":[["Mailbox/get",{"accountId":"A1"},"c0"]]})");
}

// An id counts only as a JSON string. A number, null, a missing key or a value that is not an
// object gives nothing, so a caller has to handle the empty case.
TEST(SmallHelpers, ObjectIdAndWhiteSpace) {
    EXPECT_EQ(api::object_id(Value{{"id", "M1"}}), "M1");
    EXPECT_FALSE(api::object_id(Value{{"id", 7}}));
    EXPECT_FALSE(api::object_id(Value{{"id", nullptr}}));
    EXPECT_FALSE(api::object_id(Value::object()));
    EXPECT_FALSE(api::object_id(Value::array()));
    EXPECT_TRUE(client::has_no_whitespace(""));
    // The bytes c3 bc are the letter ü: text outside ASCII is allowed, white space is not, and
    // that includes Unicode blanks.
    EXPECT_TRUE(client::has_no_whitespace("$label:b\xc3\xbcro"));
    EXPECT_FALSE(client::has_no_whitespace("a b"));
    // The literal is split because a hex escape takes in every hex digit that follows: "\xa0b"
    // would be read as one escape, with the b as its last digit.
    EXPECT_FALSE(client::has_no_whitespace("a\xc2\xa0"
                                           "b"));             // U+00A0
    EXPECT_FALSE(client::has_no_whitespace("a\xe3\x80\x80")); // U+3000
}

} // namespace
