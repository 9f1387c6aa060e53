// The server search: search texts as Email/query filters, and the one request that asks for the
// newest matching messages.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_core/search.hpp>
#include <ostrel_jmap/mail/search.hpp>
#include <ostrel_jmap/model/time.hpp>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
namespace scope = ostrel_core::store::search_scope;
using api::MailError;
using client::json::Value;
using ostrel_core::SharedString;

namespace {

// A null text means that no filter is expected, so one table column can hold both JSON and the
// absence of a filter. The check comes first because there is nothing to parse in a null pointer.
std::optional<Value> parsed(const char* json) {
    if (json == nullptr)
        return std::nullopt;
    return Value::parse(json);
}

TEST(SearchFilter, TermsBecomeConditionsInOrder) {
    struct Case {
        const char* text;
        const char* mailbox;
        const char* filter; // nullptr: none
    };
    // A single condition stands bare, and two or more are wrapped in an AND in the order of the
    // search text, with the mailbox appended last. "rechnung" alone gives one text condition; with
    // "MB/1" it becomes the AND of text and inMailbox. A term that is itself an alternative, such
    // as "an:bert", becomes an OR over to and cc.
    const Case cases[] = {
        {"rechnung", nullptr, R"({"text":"rechnung"})"},
        {"rechnung", "MB/1",
         R"({"operator":"AND","conditions":[{"text":"rechnung"},{"inMailbox":"MB/1"}]})"},
        {R"("rechnung juni")", nullptr, R"({"text":"\"rechnung juni\""})"},
        {"von:anna", nullptr, R"({"from":"anna"})"},
        {"an:bert", nullptr, R"({"operator":"OR","conditions":[{"to":"bert"},{"cc":"bert"}]})"},
        {"betreff:angebot", nullptr, R"({"subject":"angebot"})"},
        {"anhang:plan", nullptr, R"({"text":"plan"})"},
        {"is:unread", nullptr, R"({"notKeyword":"$seen"})"},
        {"is:read", nullptr, R"({"hasKeyword":"$seen"})"},
        {"is:flagged", nullptr, R"({"hasKeyword":"$flagged"})"},
        {"is:unflagged", nullptr, R"({"notKeyword":"$flagged"})"},
        {"has:attachment", nullptr, R"({"hasAttachment":true})"},
        {"wort is:unread has:attachment", "MB",
         R"({"operator":"AND","conditions":[{"text":"wort"},{"notKeyword":"$seen"},)"
         R"({"hasAttachment":true},{"inMailbox":"MB"}]})"},
        // A category is asked for by the keywords it is stored under, never by its name.
        {"kategorie:reise", nullptr,
         R"({"operator":"OR","conditions":[{"hasKeyword":"$label:reise"},)"
         R"({"hasKeyword":"velk_kat_reise"}]})"},
        {R"(kategorie:"Büro A/Nord")", nullptr,
         R"({"operator":"OR","conditions":[{"hasKeyword":"$label:buero_a/nord"},)"
         R"({"hasKeyword":"velk_kat_buero_a_nord"}]})"},
        // Folder names are not known to the server.
        {"ordner:archiv", nullptr, nullptr},
        {"ordner:archiv", "MB", nullptr},
        {"", "MB", nullptr},
        {"  ?! ", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // A string_view must not be built from a null pointer, so a row without a mailbox is
        // turned into an empty optional first.
        const auto mailbox = c.mailbox ? std::optional<std::string_view>(c.mailbox)
                                       : std::optional<std::string_view>();
        EXPECT_EQ(api::search_filter(c.text, "A", mailbox), parsed(c.filter)) << c.text;
    }
}

TEST(SearchFilter, DatesAreUtcInstants) {
    // search_filter is given no zone, so the expected instants are worked out with the zone
    // now_local reports. Fixed UTC strings would match only on machines set to a suitable zone.
    const auto context = ostrel_core::search::now_local({});
    // Goes from the calendar day to the instant at which it starts in the local zone, then to the
    // timestamp text used in the filter.
    const auto midnight = [&](int y, unsigned m, unsigned d) {
        return ostrel_jmap::model::format_timestamp(ostrel_core::search::start_of_day(
            ostrel_core::search::CivilDate{date::year{y}, date::month{m}, date::day{d}},
            context.zone));
    };
    Value before = Value::object();
    before["before"] = midnight(2024, 6, 1);
    EXPECT_EQ(api::search_filter("datum:<2024-06-01", "A", std::nullopt), before);
    // A month without a day covers the span up to the start of the next one: 2024-06 gives after =
    // 1 June and before = 1 July, both at local midnight.
    Value range = Value::object();
    range["after"] = midnight(2024, 6, 1);
    range["before"] = midnight(2024, 7, 1);
    EXPECT_EQ(api::search_filter("datum:2024-06", "A", std::nullopt), range);
    // The lower bound is written first, which fixes the key order of the serialized filter.
    EXPECT_EQ(api::search_filter("datum:2024-06", "A", std::nullopt)->begin().key(), "after");
}

// The transport is shared with the client, so a test can queue answers and read what was sent. It
// has to be declared before mail, whose initializer uses it.
struct Fixture {
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    api::MailClient mail{
        client::Client(session(), transport, std::make_shared<ostrel_test::CountingTokens>())};

    // Static, because it is called while the fixture's members are still being initialized.
    static client::Session session() {
        client::Session s;
        s.api_url = "https://jmap.example/api/";
        return s;
    }
    // Takes the method responses as comma-separated JSON arrays without the outer brackets. Each
    // has to carry the call id it answers, "c0" or "c1" in these tests.
    void answer(const std::string& responses) {
        transport->push(200, R"({"methodResponses":[)" + responses + R"(],"sessionState":"x"})");
    }
};

std::string email_json(const char* id, const char* received) {
    return std::string(R"({"id":")") + id + R"(","mailboxIds":{"MB":true},"receivedAt":")" +
           received + R"("})";
}

TEST(SearchMessages, QueryAndGetInOneRequestNewestFirst) {
    Fixture f;
    f.answer(R"(["Email/query",{"ids":["M2","M1"]},"c0"],)"
             R"(["Email/get",{"state":"e","list":[)" +
             email_json("M2", "2026-03-02T07:00:00Z") + "," +
             email_json("M1", "2026-03-01T07:00:00Z") + R"(]},"c1"])");
    // The folder id "A/MB" is split into account and mailbox: the request below has accountId "A"
    // and inMailbox "MB". The server's bare ids get the account back in front, so "M2" becomes
    // "A/M2".
    const auto found =
        api::search_messages(f.mail, scope::Folder{SharedString("A/MB")}, "wort", 200);
    ASSERT_TRUE(found) << found.error().text;
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].id, "A/M2");
    EXPECT_EQ((*found)[1].id, "A/M1");
    ASSERT_EQ(f.transport->sent().size(), 1u);
    // Email/get takes its ids from the result of call c0 by reference, which is why one round trip
    // is enough. The last argument of search_messages becomes the query's limit.
    EXPECT_EQ(
        f.transport->sent()[0].body,
        R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],"methodCalls":[)"
        R"(["Email/query",{"accountId":"A","filter":{"operator":"AND","conditions":)"
        R"([{"text":"wort"},{"inMailbox":"MB"}]},"sort":[{"property":"receivedAt",)"
        R"("isAscending":false}],"limit":200},"c0"],)"
        R"(["Email/get",{"accountId":"A","#ids":{"resultOf":"c0","name":"Email/query",)"
        R"("path":"/ids"},"properties":["id","mailboxIds","keywords","from","to","cc","subject",)"
        R"("receivedAt","preview","hasAttachment","size","header:Importance:asText",)"
        R"("header:X-Priority:asText","header:Priority:asText"]},"c1"]]})");
}

TEST(SearchMessages, NothingToAskOrAMalformedScopeSendsNothing) {
    Fixture f;
    // "ordner:x" yields no filter, as in the table above, and the outcome is an empty list rather
    // than an error.
    EXPECT_EQ(api::search_messages(f.mail, scope::Account{SharedString("A")}, "ordner:x", 200),
              std::vector<ostrel_jmap::model::Message>());
    // Each id lacks a part: "A/" the mailbox, "/MB" the account, and "MB" the separator between
    // them.
    for (const char* folder : {"A/", "/MB", "MB"})
        EXPECT_EQ(
            api::search_messages(f.mail, scope::Folder{SharedString(folder)}, "wort", 200).error(),
            MailError::of(MailError::Kind::NotFound))
            << folder;
    // No answer was scripted either, so both paths have to return before they reach the transport.
    EXPECT_TRUE(f.transport->sent().empty());
}

TEST(SearchMessages, RefusalsAndUnmappableAnswers) {
    Fixture f;
    // When the query is refused, the get that refers to it fails as well. The error reported is
    // the query's, since the second one is merely its consequence.
    f.answer(R"(["error",{"type":"unsupportedFilter","description":"text"},"c0"],)"
             R"(["error",{"type":"invalidResultReference"},"c1"])");
    EXPECT_EQ(api::search_messages(f.mail, scope::Account{SharedString("A")}, "wort", 10).error(),
              MailError::method(R"(Other("unsupportedFilter"): Some("text"))"));
    // One message with an unreadable date fails the whole search; the message is not dropped
    // silently from the list.
    f.answer(R"(["Email/query",{"ids":["M1"]},"c0"],)"
             R"(["Email/get",{"state":"e","list":[{"id":"M1","receivedAt":"gestern",)"
             R"("mailboxIds":{"MB":true}}]},"c1"])");
    EXPECT_EQ(api::search_messages(f.mail, scope::Account{SharedString("A")}, "wort", 10).error(),
              MailError::failed(R"(BadTimestamp("gestern"))"));
    f.transport->push_failure(ostrel_jmap::http::TransportErrorKind::timeout());
    EXPECT_EQ(api::search_messages(f.mail, scope::Account{SharedString("A")}, "wort", 10).error(),
              MailError::of(MailError::Kind::Offline));
}

} // namespace
