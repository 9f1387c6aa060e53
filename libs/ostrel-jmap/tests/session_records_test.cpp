#include "decode_matchers.hpp"
#include "test_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/session.hpp>

namespace ostrel_jmap::client {
namespace {

using json::from_text;
using json::Value;
using test::FailsWithMessage;
using test::HasValue;

json::Decoded<Session> decode_session(std::string_view text) {
    return from_text<Session>(text);
}

// The example of RFC 8620 section 2.1 (with its erratum 5791 applied).
TEST(SessionRecords, RfcExampleSession) {
    auto session = from_text<Session>(testing::read_test_file("rfc/session.json"));
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_EQ(session->username, "john@example.com");
    EXPECT_EQ(session->api_url, "https://jmap.example.com/api/");
    EXPECT_EQ(session->download_url,
              "https://jmap.example.com/download/{accountId}/{blobId}/{name}?accept={type}");
    EXPECT_EQ(session->upload_url, "https://jmap.example.com/upload/{accountId}/");
    EXPECT_EQ(session->event_source_url, "https://jmap.example.com/eventsource/"
                                         "?types={types}&closeafter={closeafter}&ping={ping}");
    EXPECT_EQ(session->state, "75128aab4b1b");

    std::vector<std::string> capabilities;
    for (const auto& [uri, value] : session->capabilities)
        capabilities.push_back(uri);
    EXPECT_EQ(capabilities, (std::vector<std::string>{
                                "https://example.com/apis/foobar", "urn:ietf:params:jmap:contacts",
                                "urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"}));
    const Value& core = session->capabilities.at("urn:ietf:params:jmap:core");
    EXPECT_EQ(core.at("maxSizeUpload"), 50000000);
    EXPECT_EQ(core.at("maxObjectsInSet"), 128);
    EXPECT_EQ(core.at("collationAlgorithms").dump(),
              R"(["i;ascii-numeric","i;ascii-casemap","i;unicode-casemap"])");
    EXPECT_EQ(core.begin().key(), "maxSizeUpload"); // members in text order
    EXPECT_EQ(session->capabilities.at("https://example.com/apis/foobar").dump(),
              R"({"maxFoosFinangled":42})");

    ASSERT_EQ(session->accounts.size(), 2u);
    const auto& john = session->accounts.at("A13824");
    EXPECT_EQ(john.name, "john@example.com");
    EXPECT_TRUE(john.is_personal);
    EXPECT_FALSE(john.is_read_only);
    EXPECT_EQ(john.account_capabilities.at("urn:ietf:params:jmap:mail").dump(),
              R"({"maxMailboxesPerEmail":null,"maxMailboxDepth":10})");
    EXPECT_EQ(john.account_capabilities.at("urn:ietf:params:jmap:contacts"), Value::object());
    const auto& jane = session->accounts.at("A97813");
    EXPECT_FALSE(jane.is_personal);
    EXPECT_TRUE(jane.is_read_only);
    EXPECT_EQ(jane.account_capabilities.at("urn:ietf:params:jmap:mail").at("maxMailboxesPerEmail"),
              1);
    EXPECT_EQ(session->primary_accounts,
              (std::map<std::string, std::string>{{"urn:ietf:params:jmap:contacts", "A13824"},
                                                  {"urn:ietf:params:jmap:mail", "A13824"}}));
}

TEST(SessionRecords, EmptySessionTakesDefaults) {
    auto session = from_text<Session>(" {} \n");
    ASSERT_TRUE(session);
    EXPECT_EQ(*session, Session{});
}

TEST(SessionRecords, SessionFailures) {
    EXPECT_THAT(decode_session(R"({"accounts":{"a":{"isPersonal":null}}})"),
                FailsWithMessage("invalid type: null, expected a boolean at line 1 column 32"));
    EXPECT_TRUE(from_text<Session>(R"({"accounts":{"a":{}}})")->accounts.at("a").name.empty());
    EXPECT_THAT(decode_session(R"({"capabilities":{},"state":"s","capabilities":{}})"),
                FailsWithMessage("duplicate field `capabilities` at line 1 column 32"));
    EXPECT_THAT(decode_session(R"({"state":"s"}x)"),
                FailsWithMessage("trailing characters at line 1 column 14"));
    EXPECT_THAT(decode_session("[]"), HasValue()); // positional form: every field defaults
    EXPECT_THAT(
        decode_session("\"s\""),
        FailsWithMessage("invalid type: string \"s\", expected struct Session at line 1 column 1"));

    auto later = from_text<Session>(
        R"({"primaryAccounts":{"urn:ietf:params:jmap:mail":"A","urn:ietf:params:jmap:mail":"B"},
            "capabilities":{"urn:x:unknown":[1,{"b":null,"a":2.5}]}})");
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_EQ(later->primary_accounts.at("urn:ietf:params:jmap:mail"), "B");
    EXPECT_EQ(later->capabilities.at("urn:x:unknown").dump(), R"([1,{"b":null,"a":2.5}])");
}

TEST(SessionRecords, Envelope) {
    auto envelope = from_text<RawResponse>(
        R"({"methodResponses":[["Mailbox/get",{"state":"1","list":[]},"c0"],
            ["error",{"type":"unknownMethod"},"c1"],["Odd/get","text","c2"],["Odd/get",null,"c3"]],
            "sessionState":"75128aab4b1b","createdIds":{}})");
    ASSERT_TRUE(envelope) << envelope.error().message;
    ASSERT_EQ(envelope->method_responses.size(), 4u);
    EXPECT_EQ(envelope->method_responses[0],
              (MethodResponse{"Mailbox/get", Value::parse(R"({"state":"1","list":[]})"), "c0"}));
    EXPECT_EQ(envelope->method_responses[1].name, "error");
    EXPECT_EQ(envelope->method_responses[2].arguments, Value("text"));
    EXPECT_TRUE(envelope->method_responses[3].arguments.is_null());

    EXPECT_TRUE(from_text<RawResponse>(R"({"methodResponses":[]})")->method_responses.empty());

    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"sessionState":"s"})", "missing field `methodResponses` at line 1 column 20"},
        {R"({"methodResponses":[["a",{}]]})",
         "invalid length 2, expected a tuple of size 3 at line 1 column 28"},
        {R"({"methodResponses":[["a",{},"c","d"]]})",
         "invalid length 4, expected fewer elements in array at line 1 column 33"},
        {R"({"methodResponses":[[1,{},"c"]]})",
         "invalid type: integer `1`, expected a string at line 1 column 22"},
        {R"({"methodResponses":[["a",{},null]]})",
         "invalid type: null, expected a string at line 1 column 29"},
        {R"({"methodResponses":[{}]})",
         "invalid type: map, expected a tuple of size 3 at line 1 column 21"},
        {R"({"methodResponses":null})",
         "invalid type: null, expected a sequence at line 1 column 20"},
    };
    for (const auto& c : cases) {
        auto decoded = from_text<RawResponse>(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error().message, c.message);
    }
}

TEST(SessionRecords, UploadAnswer) {
    auto blob = from_text<upload::Blob>(
        R"({"accountId":"A1","blobId":"G4c6751edf","type":"image/png","size":4096})");
    ASSERT_TRUE(blob);
    EXPECT_EQ(*blob, (upload::Blob{"G4c6751edf", 4096}));
    EXPECT_EQ(from_text<upload::Blob>(R"({"blobId":"b"})")->size, 0u);
    EXPECT_EQ(from_text<upload::Blob>(R"({"blobId":"b","size":-1})").error().message,
              "invalid value: integer `-1`, expected u64 at line 1 column 22");
    EXPECT_EQ(from_text<upload::Blob>(R"({"blobId":"b","size":1.5})").error().message,
              "invalid type: floating point `1.5`, expected u64 at line 1 column 22");
    EXPECT_EQ(from_text<upload::Blob>(R"({"size":1})").error().message,
              "missing field `blobId` at line 1 column 10");
    EXPECT_EQ(from_text<upload::Blob>(R"({"blobId":null})").error().message,
              "invalid type: null, expected a string at line 1 column 11");
    EXPECT_EQ(from_text<upload::Blob>("[]").error().message,
              "invalid length 0, expected struct Blob with 2 elements at line 1 column 2");
}

} // namespace
} // namespace ostrel_jmap::client
