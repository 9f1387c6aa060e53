/*
 * Checks how JMAP email JSON becomes `Email` and `EmailBody` records, and which exact message each
 * malformed input gives. Most tests parse a text to a `Value` and pass it to `from_value`, then
 * compare fields or match the error with the decode matchers. The same rules return throughout:
 * unknown members are skipped, absent members take defaults, and null counts as absent only where
 * the field is optional. Later tests cover the compact text, box and map types behind the records
 * and the nesting limit, which belongs to the text reader and not to the record decoder.
 */
#include "decode_matchers.hpp"
#include "test_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/email.hpp>
#include <ostrel_jmap/client/email_body.hpp>
#include <ostrel_jmap/client/responses.hpp>
#include <ostrel_jmap/client/session.hpp>

namespace ostrel_jmap::client {
namespace {

using json::from_value;
using json::Value;
using test::FailsWithMessage;
using test::HasValue;

// Parsing comes first and separately, so the messages under test come from the record decoder
// alone and carry no line or column, unlike those of `from_text`.
template <class R> json::Decoded<R> decode(const std::string& text) {
    return from_value<R>(Value::parse(text));
}

// Returns the arguments of the first method response in the file. The check is an `EXPECT` because
// the fatal `ASSERT` macros only work in functions returning void.
Value rfc_email_get_arguments() {
    auto calls =
        json::from_text<std::vector<MethodResponse>>(testing::read_test_file("rfc/email_get.json"));
    EXPECT_TRUE(calls) << calls.error().message;
    return calls->at(0).arguments;
}

// Keeps the order of iteration, so comparing its result with a list also proves that the map is
// sorted. It takes `std::map` and `FlatMap` alike.
template <class Map> std::vector<std::string> keys_of(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

// The Email/get answer of RFC 8621 section 4.2.1, read as summaries and as contents.
TEST(EmailRecords, RfcEmailGetAnswer) {
    const Value arguments = rfc_email_get_arguments();

    auto summaries = from_value<GetResponse<Email>>(arguments);
    ASSERT_TRUE(summaries) << summaries.error().message;
    EXPECT_EQ(summaries->state, "41234123231");
    EXPECT_EQ(summaries->not_found, std::vector<std::string>{"f123u456"});
    ASSERT_EQ(summaries->list.size(), 1u);
    const Email& email = summaries->list[0];
    EXPECT_EQ(email.id, "f123u457");
    EXPECT_EQ(email.mailbox_ids, (std::map<std::string, bool>{{"f123", true}}));
    EXPECT_TRUE(email.keywords.empty());
    EXPECT_EQ(email.from, (std::vector<EmailAddress>{{"Joe Bloggs", "joe@example.com"}}));
    // An absent address list reads as none, which differs from an empty list.
    EXPECT_FALSE(email.to);
    EXPECT_EQ(email.subject, "Dinner on Thursday?");
    EXPECT_EQ(email.received_at, "2013-10-13T14:12:00Z");
    EXPECT_FALSE(email.preview);
    // The answer has no `size`, and a missing size reads as 0 instead of failing.
    EXPECT_EQ(email.size, 0u);

    // The same arguments decode as a second record type, since each type passes over members it
    // does not know.
    auto contents = from_value<GetResponse<EmailBody>>(arguments);
    ASSERT_TRUE(contents) << contents.error().message;
    const EmailBody& body = contents->list.at(0);
    ASSERT_EQ(body.html_body.size(), 2u);
    BodyPart html;
    html.part_id = "1";
    html.blob_id = "B841623871";
    html.size = 283331;
    html.type = "text/html";
    EXPECT_EQ(body.html_body[0], html);
    EXPECT_EQ(body.html_body[1].type, "text/plain");
    EXPECT_TRUE(body.text_body.empty());
    EXPECT_EQ(body.body_values.at("1"), (BodyValue{"<html><body><p>Hello ...", false, true}));
    EXPECT_EQ(body.body_values.at("2").value, "-- Sent by your friendly mailing list ...");
    EXPECT_FALSE(body.body_structure);
}

TEST(EmailRecords, EmailFields) {
    // `receivedAt` is required but kept as plain text; "yesterday" passes, so code that needs a
    // time must parse it and expect failure.
    auto bare = from_value<Email>(Value::parse(R"({"id":"m","receivedAt":"yesterday"})"));
    ASSERT_TRUE(bare);
    Email expected;
    expected.id = "m";
    expected.received_at = "yesterday";
    EXPECT_EQ(*bare, expected);

    // `threadId` is no member of the record, so even an object in its place is skipped without an
    // error.
    auto full = from_value<Email>(Value::parse(R"j({
        "id":"m","receivedAt":"2024-01-01T00:00:00Z","threadId":{"any":[1]},
        "mailboxIds":{"b":true,"a":false,"ab":true},"keywords":{"$seen":false,"$Flagged":true},
        "from":[],"to":[{"name":"N"}],"cc":[{"name":null,"email":null}],
        "hasAttachment":true,"size":7,"header:X-Priority:asText":"1 (Highest)",
        "header:x-priority:asText":"ignored"})j"));
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(keys_of(full->mailbox_ids), (std::vector<std::string>{"a", "ab", "b"}));
    // A false entry stays in the map, so having the key is not the same as the flag being set;
    // readers must look at the value.
    EXPECT_FALSE(full->mailbox_ids.at("a"));
    EXPECT_EQ(full->keywords, (std::map<std::string, bool>{{"$Flagged", true}, {"$seen", false}}));
    EXPECT_EQ(full->from, std::vector<EmailAddress>{});
    EXPECT_EQ(full->to, (std::vector<EmailAddress>{{"N", std::nullopt}}));
    // The inner braces make one default address. A null name and email thus still yield an entry,
    // and the list does not shrink.
    EXPECT_EQ(full->cc, (std::vector<EmailAddress>{{}}));
    // Member names match by exact case: the lower-case spelling that comes later is an unknown
    // member and does not overwrite this value.
    EXPECT_EQ(full->x_priority, "1 (Highest)");
    EXPECT_FALSE(full->priority);

    // The object is left open on purpose: each case ends with the brace that closes it, so
    // `"size":null}` completes the text.
    const std::string base = R"({"id":"m","receivedAt":"t",)";
    struct Case {
        std::string members;
        const char* message;
    };
    const Case cases[] = {
        {R"("size":null})", "invalid type: null, expected u64"},
        {R"("size":-1})", "invalid value: integer `-1`, expected u64"},
        {R"("size":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"("mailboxIds":null})", "invalid type: null, expected a map"},
        {R"("keywords":{"$seen":null}})", "invalid type: null, expected a boolean"},
        {R"("from":[null]})", "invalid type: null, expected struct EmailAddress"},
        {R"("from":"a@b"})", "invalid type: string \"a@b\", expected a sequence"},
        {R"("receivedAt":null})", "invalid type: null, expected a string"},
    };
    // Null is refused where the field is not optional, even though leaving out `size` is fine. For
    // numbers, -1 is an invalid value while 1.5 is an invalid type.
    for (const auto& c : cases)
        EXPECT_THAT(decode<Email>(base + c.members), FailsWithMessage(c.message)) << c.members;
    EXPECT_THAT(decode<Email>(R"({"receivedAt":"t"})"), FailsWithMessage("missing field `id`"));
    EXPECT_THAT(decode<Email>(R"({"id":"m"})"), FailsWithMessage("missing field `receivedAt`"));
    // With both required members absent, only the first one, `id`, is reported.
    EXPECT_THAT(decode<Email>(R"({})"), FailsWithMessage("missing field `id`"));
}

TEST(EmailRecords, EmailPositionalFormAndWholeListFailure) {
    // A record may also come as an array in field order. All 14 elements are given here, but eight
    // are enough, because `receivedAt` in eighth place is the last required field; with seven the
    // decoder reports the length.
    EXPECT_THAT(decode<Email>(
                    R"j(["m",{},{},null,null,null,"s","t",null,false,3,null,null,"5 (Lowest)"])j"),
                HasValue());
    EXPECT_EQ(from_value<Email>(Value::parse(R"(["m",{},{},null,null,null,"s","t"])"))->subject,
              "s");
    EXPECT_THAT(decode<Email>(R"(["m",{},{},null,null,null,"s"])"),
                FailsWithMessage("invalid length 7, expected struct Email with 14 elements"));
    EXPECT_THAT(decode<Email>(R"([])"),
                FailsWithMessage("invalid length 0, expected struct Email with 14 elements"));
    // A fifteenth element is an error and is not ignored, unlike an unknown member in the object
    // form.
    EXPECT_THAT(
        decode<Email>(R"(["m",{},{},null,null,null,"s","t",null,false,3,null,null,null,1])"),
        FailsWithMessage("invalid length 15, expected fewer elements in array"));

    // Only the entry at index 30 lacks `receivedAt`, yet the whole list fails: one bad record is
    // neither skipped nor replaced by a default. The closing bracket overwrites the last trailing
    // comma to keep the text valid JSON.
    std::string list = R"({"state":"s","list":[)";
    for (int i = 0; i < 50; ++i)
        list += i == 30 ? R"({"id":"x"},)" : R"({"id":"x","receivedAt":"t"},)";
    list.back() = ']';
    list += '}';
    EXPECT_THAT(decode<GetResponse<Email>>(list), FailsWithMessage("missing field `receivedAt`"));
}

TEST(EmailRecords, EmailBodyFields) {
    auto bare = from_value<EmailBody>(Value::parse(R"({"id":"m","subject":"skipped"})"));
    ASSERT_TRUE(bare);
    EmailBody expected;
    expected.id = "m";
    EXPECT_EQ(*bare, expected);

    auto full = from_value<EmailBody>(Value::parse(R"({
        "id":"m","bcc":[],"header:X-Ostrel-Related:asText":"reply M17",
        "bodyValues":{"2":{"value":"b"},"10":{},"1":{"isTruncated":true}},
        "bodyStructure":{"partId":null,"blobId":null,"type":"multipart/mixed","subParts":[
            {"partId":"1","size":12,"charset":"utf-8","language":["de"],"location":null,
             "headers":[{"name":"X","value":"y"}],"subParts":[]},
            {"partId":"2","cid":"img@x","disposition":"inline","name":"a.png"}]},
        "header:Authentication-Results:asRaw:all":[],
        "header:Return-Path:asText":null})"));
    ASSERT_TRUE(full) << full.error().message;
    // Keys sort as text, not as numbers, so "10" comes before "2".
    EXPECT_EQ(keys_of(full->body_values), (std::vector<std::string>{"1", "10", "2"}));
    EXPECT_EQ(full->body_values.at("10"), BodyValue{});
    EXPECT_EQ(full->bcc, std::vector<EmailAddress>{});
    EXPECT_EQ(full->related, "reply M17");
    EXPECT_EQ(full->authentication_results, std::vector<std::string>{});
    EXPECT_FALSE(full->return_path);
    ASSERT_TRUE(full->body_structure);
    const BodyPart& root = *full->body_structure;
    EXPECT_FALSE(root.part_id);
    EXPECT_EQ(root.size, 0u);
    ASSERT_EQ(root.sub_parts->size(), 2u);
    // An empty `subParts` stays a present, empty list, while the second part, which has no such
    // member, holds none.
    EXPECT_EQ((*root.sub_parts)[0].sub_parts, std::vector<BodyPart>{});
    EXPECT_EQ((*root.sub_parts)[0].size, 12u);
    EXPECT_FALSE((*root.sub_parts)[1].sub_parts);
    EXPECT_EQ((*root.sub_parts)[1].cid, "img@x");

    struct Case {
        const char* members;
        const char* message;
    };
    // These members carry no closing brace of their own, unlike the table for `Email`; the loop
    // adds it. The last case puts the wrong type three parts deep to show that the message names
    // only the value, not the path to it.
    const Case cases[] = {
        {R"("htmlBody":null)", "invalid type: null, expected a sequence"},
        {R"("bodyStructure":"x")", "invalid type: string \"x\", expected struct BodyPart"},
        {R"("textBody":[{"size":1.5}])", "invalid type: floating point `1.5`, expected u64"},
        {R"("textBody":[{"size":-1}])", "invalid value: integer `-1`, expected u64"},
        {R"("textBody":[{"size":null}])", "invalid type: null, expected u64"},
        {R"("bodyValues":{"1":null})", "invalid type: null, expected struct BodyValue"},
        {R"("bodyValues":{"1":{"isTruncated":"true"}})",
         "invalid type: string \"true\", expected a boolean"},
        {R"("header:Authentication-Results:asRaw:all":["a",null])",
         "invalid type: null, expected a string"},
        {R"("attachments":[{"subParts":[{"subParts":[{"type":7}]}]}])",
         "invalid type: integer `7`, expected a string"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(decode<EmailBody>(std::string(R"({"id":"m",)") + c.members + "}"),
                    FailsWithMessage(c.message))
            << c.members;
    EXPECT_THAT(decode<EmailBody>(R"({"id":null})"),
                FailsWithMessage("invalid type: null, expected a string"));
    EXPECT_THAT(decode<EmailBody>("[]"),
                FailsWithMessage("invalid length 0, expected struct EmailBody with 13 elements"));
    // Only `id` is required, so one element suffices and the remaining fields take their defaults.
    EXPECT_THAT(decode<EmailBody>(R"(["m"])"), HasValue());
    EXPECT_THAT(decode<BodyPart>(R"([null,null,0,null,null,null,null,null,null])"),
                FailsWithMessage("invalid length 9, expected fewer elements in array"));
    // No field of `BodyValue` is required, so even an empty array decodes.
    EXPECT_THAT(decode<BodyValue>("[]"), HasValue());
}

// The compact members hold what the standard types held: texts on both sides of the inline
// size, copies that own their text, an empty text apart from none, and maps sorted by key with
// the last value of a repeated key, read from a text and from an answer alike.
TEST(EmailRecords, CompactMembersKeepTheirValues) {
    // The last character differs from the rest, so a text cut short or filled up with the wrong
    // length does not compare equal.
    for (const std::size_t size : {0u, 1u, 15u, 16u, 300u}) {
        std::string text(size, 'x');
        if (size > 0)
            text.back() = 'y';
        OptionalText held(text);
        ASSERT_TRUE(held);
        EXPECT_EQ(*held, text);
        OptionalText copy = held;
        OptionalText moved = std::move(held);
        // A moved-from `OptionalText` is none. `std::optional` does not behave so: it still holds
        // a value after a move.
        EXPECT_FALSE(held);
        EXPECT_EQ(copy, moved);
        // Refilling the emptied object and then changing the other two would reveal a shared
        // buffer, because `held` must still equal the original text.
        held = copy;
        copy = OptionalText("other");
        moved = std::nullopt;
        EXPECT_EQ(held, text) << size;
        EXPECT_EQ(held.to_optional(), std::optional<std::string>(text));
        EXPECT_EQ(copy, "other");
        EXPECT_FALSE(moved);
    }
    EXPECT_NE(OptionalText(""), OptionalText());
    EXPECT_EQ(OptionalText().value_or("none"), "none");
    EXPECT_EQ(OptionalText(std::optional<std::string>()), std::nullopt);

    // Copying the box copies the part inside it, so naming the copy's part leaves the first one
    // unnamed.
    OptionalBox<BodyPart> part = BodyPart{};
    OptionalBox<BodyPart> other = part;
    other->name = "a.pdf";
    EXPECT_NE(part, other);
    EXPECT_FALSE(part->name);

    const std::string keywords = R"({"$seen":true,"$flagged":true,"$answered":true,"$seen":false})";
    // Written out of order: the map keeps its keys sorted whatever order they come in.
    const FlatMap<bool> expected{{"$seen", false}, {"$answered", true}, {"$flagged", true}};
    // `$seen` comes twice, first true and then false; the later false wins and the map keeps one
    // entry.
    EXPECT_EQ(json::from_text<FlatMap<bool>>(keywords), expected);
    // The same keywords now travel inside a complete response, and the emails are picked out by
    // the call id "c". Both ways of reading must agree.
    auto answer = parse_response(R"({"methodResponses":[["Email/get",{"state":"s","list":[)"
                                 R"({"id":"m","keywords":)" +
                                 keywords + "}]},\"c\"]]}");
    ASSERT_TRUE(answer);
    auto emails = decode_full_emails(*answer, "c");
    ASSERT_TRUE(emails);
    EXPECT_EQ(emails->list.at(0).keywords, expected);
    EXPECT_EQ(keys_of(expected), (std::vector<std::string>{"$answered", "$flagged", "$seen"}));
    EXPECT_FALSE(expected.at("$seen"));
    // `at` throws on a missing key, whereas the `[]` below inserts one, at its sorted place and
    // not at the end.
    EXPECT_THROW((void)expected.at("$draft"), std::out_of_range);
    FlatMap<bool> added = expected;
    added["$draft"] = true;
    EXPECT_EQ(keys_of(added),
              (std::vector<std::string>{"$answered", "$draft", "$flagged", "$seen"}));
}

// The envelope takes 6 levels and the innermost object 1. With 60 parts the depth is 6 + 120 + 1 =
// 127, which is read; with 61 it is 129, which is refused.
TEST(EmailRecords, DeepPartTreesAreBoundedByTheTextNestingLimit) {
    // Each level of subParts costs an array and an object.
    auto answer = [](int levels) {
        std::string text = R"({"methodResponses":[["Email/get",{"state":"s","list":[{"id":"m",)"
                           R"("bodyStructure":)";
        for (int i = 0; i < levels; ++i)
            text += R"({"subParts":[)";
        text += "{}";
        for (int i = 0; i < levels; ++i)
            text += "]}";
        return text + "}]},\"c\"]]}";
    };
    // Levels used around the tree: envelope object, list, triple, arguments, list, email.
    auto fits = json::from_text<RawResponse>(answer(60));
    ASSERT_TRUE(fits) << fits.error().message;
    auto get = from_value<GetResponse<EmailBody>>(fits->method_responses[0].arguments);
    ASSERT_TRUE(get) << get.error().message;
    // `rfind` with position 0 tests for a prefix, so the column number that ends the message is
    // not pinned down.
    EXPECT_EQ(json::from_text<RawResponse>(answer(61))
                  .error()
                  .message.rfind("recursion limit exceeded at line 1 column ", 0),
              0u);
}

} // namespace
} // namespace ostrel_jmap::client
