#include <gtest/gtest.h>
#include <ostrel_jmap/client/small_readers.hpp>
#include <ostrel_jmap/mail/api.hpp>
#include <ostrel_jmap/model/json.hpp>

namespace ostrel_jmap {
namespace {

using client::json::Value;

TEST(SmallReaders, MailAccounts) {
    auto session = client::json::from_text<client::Session>(R"({
        "accounts": {
            "c-central": {"name": "zentral@firma.de",
                          "accountCapabilities": {"urn:ietf:params:jmap:mail": {}}},
            "b-own": {"name": "max@firma.de", "isPersonal": true,
                      "accountCapabilities": {"urn:ietf:params:jmap:mail": {}}},
            "a-shared": {"name": "team@firma.de",
                         "accountCapabilities": {"urn:ietf:params:jmap:mail": {}}},
            "d-contacts": {"name": "max@firma.de", "isPersonal": true,
                           "accountCapabilities": {"urn:ietf:params:jmap:contacts": {}}},
            "e-central-personal": {"name": "zentral@firma.de", "isPersonal": true,
                                   "accountCapabilities": {"urn:ietf:params:jmap:mail": {}}},
            "f-central-primary": {"name": "Zentral@firma.de",
                                  "accountCapabilities": {"urn:ietf:params:jmap:mail": {}}}
        },
        "primaryAccounts": {"urn:ietf:params:jmap:mail": "f-central-primary"}
    })");
    ASSERT_TRUE(session) << session.error().message;
    std::vector<std::string> ids;
    for (const auto& [id, account] : client::filter_mail_accounts(*session))
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a-shared", "b-own", "e-central-personal",
                                             "f-central-primary"}));
}

TEST(SmallReaders, PendingSubmissions) {
    const std::vector<Value> entries = {
        Value::parse(R"({"id":"s1","undoStatus":"pending"})"),
        Value::parse(R"({"id":"s2","undoStatus":"final"})"),
        Value::parse(R"({"id":"s3","undoStatus":"Pending"})"),
        Value::parse(R"({"undoStatus":"pending"})"),
        Value::parse(R"({"id":7,"undoStatus":"pending"})"),
        Value::parse(R"({"id":"s6","undoStatus":["pending"]})"),
        Value::parse(R"(["s7","pending"])"),
        Value::parse(R"({"id":"s8","undoStatus":"pending","sendAt":"x"})"),
    };
    EXPECT_EQ(mail::api::pending_submission_ids(entries), (std::vector<std::string>{"s1", "s8"}));
}

TEST(SmallReaders, MailboxConditions) {
    const std::vector<ostrel_core::SharedString> ids = {"A/inbox", "A/x/y",  "B/inbox",
                                                        "A/",      "/inbox", "A"};
    const auto conditions = mail::api::mailbox_conditions(ids, "A");
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].dump(), R"({"inMailbox":"inbox"})");
    EXPECT_EQ(conditions[1].dump(), R"({"inMailbox":"x/y"})");
}

TEST(SmallReaders, KeywordConditionsLeaveOutEmptyAndBlankKeywords) {
    const std::vector<std::string> keywords = {
        "$flagged", "two words", "", "tab\tin", "nbsp\u00a0in", "line\u2028end", "$label:ä"};
    const auto conditions = mail::api::keyword_conditions(keywords);
    std::vector<std::string> texts;
    for (const auto& condition : conditions)
        texts.push_back(condition.dump());
    // {"hasKeyword":""} would make the server refuse the whole search.
    EXPECT_EQ(texts, (std::vector<std::string>{R"({"hasKeyword":"$flagged"})",
                                               R"({"hasKeyword":"$label:ä"})"}));
}

TEST(SmallReaders, ListFields) {
    const Value record = Value::parse(
        R"({"categories":["a","b"],"none":null,"bad":["a",1],"object":{},"ids":["A/1"]})");
    EXPECT_EQ(model::read_list_field(record, "categories"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model::read_list_field(record, "missing"), std::vector<std::string>{});
    EXPECT_EQ(model::read_list_field(record, "none"), std::vector<std::string>{});
    EXPECT_EQ(model::read_list_field(record, "bad"), std::nullopt);
    EXPECT_EQ(model::read_list_field(record, "object"), std::nullopt);

    const auto ids = model::read_id_list_field(record, "ids");
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 1u);
    EXPECT_EQ((*ids)[0], "A/1");
    EXPECT_EQ(model::read_id_list_field(record, "bad"), std::nullopt);

    // Element readers of other records plug in the same way.
    auto sizes = [](const Value& value) -> std::optional<int> {
        if (!value.is_object() || !value.contains("size"))
            return std::nullopt;
        return value["size"].get<int>();
    };
    const Value draft = Value::parse(R"({"attachments":[{"size":1},{"size":2}],"inline":{}})");
    EXPECT_EQ(model::read_list_field_with<int>(draft, "attachments", sizes),
              (std::vector<int>{1, 2}));
    EXPECT_EQ(model::read_list_field_with<int>(draft, "inline", sizes), std::nullopt);
}

} // namespace
} // namespace ostrel_jmap
