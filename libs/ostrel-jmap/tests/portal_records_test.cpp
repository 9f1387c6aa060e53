/*
 * Decodes JSON texts into the records for discovery, categories, attachment policy, apps and
 * meetings, and compares the values or the exact error text. Accepted texts go straight through
 * from_text; refused ones go through a small wrapper whose result the message matcher inspects.
 * The columns in the messages count from 1 and point at the first character of the offending
 * token, so changing a test text also moves the expected number. The tests share no state, and the
 * last one pins the nesting limit.
 */
#include "decode_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/portal.hpp>
#include <ostrel_jmap/services.hpp>
#include <ostrel_jmap/services/meeting_records.hpp>

namespace ostrel_jmap {
namespace {

using client::json::from_text;
using client::json::max_depth;
using test::FailsWithMessage;
using test::HasValue;

// Spells out the result type Decoded<R>, which is what the matchers work on.
template <class R> client::json::Decoded<R> decode(const std::string& text) {
    return from_text<R>(text);
}

TEST(PortalRecords, Discovery) {
    // The text ends in a line break after the closing brace: white space there is accepted, while
    // a second value is refused further down. The nested arrays and objects under "zukunft" do not
    // disturb the reading either.
    auto document = from_text<portal::Discovery>(R"({
        "tenant": "firma", "issuer": "https://id.firma.de/realms/firma",
        "client_id": "velk", "jmap": "https://mail.firma.de/.well-known/jmap",
        "api": "https://portal.firma.de/api/", "meet": null,
        "testmode": {"aktiv": true, "hinweis": "Testbetrieb", "sink": "https://sink.firma.de"},
        "portal_sicherheit": "https://portal.firma.de/sicherheit",
        "services": {"meetings": "https://meet.firma.de", "chat": {"url": "x"}},
        "zukunft": [{"a": [1, 2]}, {"b": {}}]
    })"
                                                 "\n");
    ASSERT_TRUE(document) << document.error().message;
    EXPECT_EQ(document->issuer, "https://id.firma.de/realms/firma");
    EXPECT_EQ(document->client_id, "velk");
    // meet was null and portal was absent; both end as unset. The member "portal_sicherheit" is
    // not mistaken for portal.
    EXPECT_FALSE(document->meet);
    EXPECT_FALSE(document->portal);
    EXPECT_EQ(document->testmode, (portal::TestMode{true, "Testbetrieb", "https://sink.firma.de"}));
    // The object under "chat" leaves no trace in the result and is no error.
    EXPECT_EQ(document->services, portal::Services{"https://meet.firma.de"});

    EXPECT_EQ(from_text<portal::Discovery>("{}"), portal::Discovery{});
    EXPECT_FALSE(from_text<portal::Discovery>(R"({"issuer":null})")->issuer);
    // The opening brace, the eight characters of "issuer" with its quotes and the colon fill
    // columns 1 to 10, so the digit is at 11.
    EXPECT_THAT(
        decode<portal::Discovery>(R"({"issuer":1})"),
        FailsWithMessage("invalid type: integer `1`, expected a string at line 1 column 11"));
    // A repeated member is refused even when both values are equal.
    EXPECT_THAT(decode<portal::Discovery>(R"({"issuer":"a","issuer":"a"})"),
                FailsWithMessage("duplicate field `issuer` at line 1 column 15"));
    // A missing aktiv reads as false, whereas an explicit null, tested next, is an error.
    EXPECT_EQ(from_text<portal::Discovery>(R"({"testmode":{"sink":"s"}})")->testmode->aktiv, false);
    EXPECT_THAT(decode<portal::Discovery>(R"({"testmode":{"aktiv":null}})"),
                FailsWithMessage("invalid type: null, expected a boolean at line 1 column 22"));
    // A null address for meetings counts as unset, and the number under the unlisted "x" is
    // skipped, so the result equals an empty record.
    EXPECT_EQ(from_text<portal::Discovery>(R"({"services":{"meetings":null,"x":1}})")->services,
              portal::Services{});
    EXPECT_THAT(decode<portal::Discovery>("{} {}"),
                FailsWithMessage("trailing characters at line 1 column 4"));
}

TEST(PortalRecords, Categories) {
    auto answer = from_text<services::categories::Answer>(
        R"({"kategorien":[{"kennung":"projekt","name":{},"farbe":"#ff0000","neu":true},
            {"kennung":"rechnung","name":{"en":"Invoice","de":"Rechnung"}}]})");
    ASSERT_TRUE(answer) << answer.error().message;
    ASSERT_EQ(answer->kategorien.size(), 2u);
    // An empty name object gives an empty map and no error, and the unlisted "neu" is skipped.
    EXPECT_EQ(answer->kategorien[0], (services::categories::Entry{"projekt", {}, "#ff0000"}));
    // The text lists "en" before "de", but the map is ordered by language key, so "de" comes
    // first.
    EXPECT_EQ(answer->kategorien[1].name.begin()->first, "de");
    EXPECT_TRUE(from_text<services::categories::Answer>("{}")->kategorien.empty());
    EXPECT_THAT(
        decode<services::categories::Answer>(R"({"kategorien":[{"name":{"de":1}}]})"),
        FailsWithMessage("invalid type: integer `1`, expected a string at line 1 column 30"));
}

TEST(PortalRecords, AttachmentPolicy) {
    auto only_allowed = from_text<services::PolicyAnswer>(R"({"erlaubt":["pdf","docx"]})");
    ASSERT_TRUE(only_allowed);
    // Only erlaubt has to be present: version falls back to 0, the second list to empty and the
    // last member to an empty string.
    EXPECT_EQ(*only_allowed, (services::PolicyAnswer{0, {"pdf", "docx"}, {}, ""}));
    // A missing member is noticed only when the object ends, so the column is that of the closing
    // brace, 13.
    EXPECT_THAT(decode<services::PolicyAnswer>(R"({"version":3})"),
                FailsWithMessage("missing field `erlaubt` at line 1 column 13"));
    EXPECT_THAT(decode<services::PolicyAnswer>(R"({"version":-1,"erlaubt":[]})"),
                FailsWithMessage("invalid value: integer `-1`, expected u64 at line 1 column 12"));
    EXPECT_THAT(
        decode<services::PolicyAnswer>(R"({"version":1.5,"erlaubt":[]})"),
        FailsWithMessage("invalid type: floating point `1.5`, expected u64 at line 1 column 12"));
    // The record may also come as an array, its members then taken by position: version first,
    // erlaubt second.
    EXPECT_EQ(from_text<services::PolicyAnswer>(R"([2,["pdf"],["exe"],"save_only"])"),
              (services::PolicyAnswer{2, {"pdf"}, {"exe"}, "save_only"}));
}

TEST(PortalRecords, Apps) {
    auto answer = from_text<services::apps::Answer>(
        R"({"apps":[{"kennung":"dateien","name":"Dateien","url":null,"zustand":"bereit",
            "generic_name":"Dateiablage","kind":"tool","extra":[]}]})");
    ASSERT_TRUE(answer) << answer.error().message;
    const auto& entry = answer->apps.at(0);
    // url was null and hinweis absent; neither can be told apart from the other afterwards.
    EXPECT_FALSE(entry.url);
    EXPECT_FALSE(entry.hinweis);
    EXPECT_EQ(entry.generic_name, "Dateiablage");
    // Null is accepted for url but not for kind, which has to be a string when it is present.
    EXPECT_THAT(decode<services::apps::Answer>(R"({"apps":[{"kind":null}]})"),
                FailsWithMessage("invalid type: null, expected a string at line 1 column 18"));
}

TEST(PortalRecords, Meetings) {
    EXPECT_EQ(from_text<meetings::Answer>("{}"), meetings::Answer{});
    auto answer = from_text<meetings::Answer>(
        R"({"id":"7","uid":"u-1","join_url":"https://meet.firma.de/j/7","guests":"lobby"})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->join_url, "https://meet.firma.de/j/7");
    // Here too a member may be left out, as the empty object above shows, but may not be null.
    EXPECT_THAT(decode<meetings::Answer>(R"({"room_id":null})"),
                FailsWithMessage("invalid type: null, expected a string at line 1 column 12"));
    EXPECT_EQ(from_text<meetings::Problem>("{}"), meetings::Problem{});
    EXPECT_EQ(from_text<meetings::Problem>(R"({"reason":"no room"})")->reason, "no room");
    EXPECT_THAT(decode<meetings::Problem>("{}\n{}"),
                FailsWithMessage("trailing characters at line 2 column 1"));
    EXPECT_THAT(decode<meetings::Problem>("{}x"),
                FailsWithMessage("trailing characters at line 1 column 3"));
}

// One nesting limit for every reader.
TEST(PortalRecords, NestingLimitIsTheCommonOne) {
    // Builds a text of exactly the given number of levels: for 3 it is {"x":[[]]}. levels must be
    // at least 1, or the unsigned subtraction wraps round.
    auto with_depth = [](std::size_t levels) {
        // The answer object is the first level.
        return R"({"x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_TRUE(from_text<meetings::Problem>(with_depth(max_depth)));
    // Five characters precede the brackets, so column 132 is the 127th bracket, which opens level
    // 128 when the object is counted as level 1.
    EXPECT_THAT(decode<meetings::Problem>(with_depth(max_depth + 1)),
                FailsWithMessage("recursion limit exceeded at line 1 column 132"));
}

} // namespace
} // namespace ostrel_jmap
