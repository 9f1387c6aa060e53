// Real Cyrus answers (captured by tests/peers/capture-cyrus-fixtures) decoded through the wire
// records: the session resource, a Mailbox/get and an Email/query + Email/get envelope.
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/email.hpp>
#include <ostrel_jmap/client/mailbox.hpp>
#include <ostrel_jmap/client/session_resource.hpp>
#include <sstream>

namespace client = ostrel_jmap::client;

namespace {

std::string fixture(const char* name) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/cyrus/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

TEST(CyrusFixtures, Session) {
    auto session = client::read_session(fixture("session.json"));
    ASSERT_TRUE(session.has_value()) << client::to_string(session.error());
    EXPECT_EQ(session->username, "alice@example.com");
    EXPECT_EQ(session->api_url, "/jmap/"); // Cyrus writes its URLs from the root
    EXPECT_EQ(session->upload_url, "/jmap/upload/{accountId}/");
    ASSERT_EQ(session->accounts.size(), 1u);
    const auto& account = session->accounts.at("alice@example.com");
    EXPECT_TRUE(account.is_personal);
    EXPECT_FALSE(account.is_read_only);
    EXPECT_TRUE(account.account_capabilities.contains("urn:ietf:params:jmap:mail"));
    EXPECT_EQ(session->primary_accounts.at("urn:ietf:params:jmap:mail"), "alice@example.com");
    EXPECT_EQ(session->capabilities.at("urn:ietf:params:jmap:core")["maxObjectsInGet"], 4096);
    EXPECT_TRUE(
        client::account_has_capability(*session, "alice@example.com", "urn:ietf:params:jmap:mail"));
}

TEST(CyrusFixtures, MailboxGet) {
    auto envelope = client::parse_response(fixture("mailbox_get.json"));
    ASSERT_TRUE(envelope.has_value()) << client::to_string(envelope.error());
    auto boxes = client::decode_mailboxes(*envelope, "c0");
    ASSERT_TRUE(boxes.has_value()) << client::to_string(boxes.error());
    EXPECT_FALSE(boxes->state.empty());
    std::map<std::string, const client::Mailbox*> by_role;
    for (const auto& box : boxes->list) {
        if (box.role) {
            by_role[*box.role] = &box;
        }
    }
    for (const char* role : {"inbox", "sent", "drafts", "trash", "junk", "archive"}) {
        ASSERT_TRUE(by_role.contains(role)) << role;
        EXPECT_FALSE(by_role[role]->parent_id.has_value()) << role;
        ASSERT_TRUE(by_role[role]->my_rights.has_value()) << role;
    }
    const auto& inbox = *by_role["inbox"];
    EXPECT_EQ(inbox.name, "Inbox");
    EXPECT_EQ(inbox.total_emails, 2u);
    EXPECT_EQ(inbox.unread_emails, 1u);
    EXPECT_FALSE(inbox.my_rights->may_delete);
    EXPECT_TRUE(inbox.my_rights->may_add_items);
    EXPECT_TRUE(by_role["archive"]->my_rights->may_delete);
}

TEST(CyrusFixtures, EmailQueryAndGet) {
    auto envelope = client::parse_response(fixture("email_get.json"));
    ASSERT_TRUE(envelope.has_value()) << client::to_string(envelope.error());
    auto query = client::decode_query(*envelope, "c0");
    ASSERT_TRUE(query.has_value()) << client::to_string(query.error());
    ASSERT_EQ(query->ids.size(), 2u);
    EXPECT_EQ(query->total, std::optional<std::uint64_t>(2));
    auto emails = client::decode_email_summaries(*envelope, "c1");
    ASSERT_TRUE(emails.has_value()) << client::to_string(emails.error());
    ASSERT_EQ(emails->list.size(), 2u);
    EXPECT_TRUE(emails->not_found.empty());

    const auto& report = emails->list[0];
    EXPECT_EQ(report.id, query->ids[0]);
    EXPECT_EQ(report.subject, std::optional<std::string>("Report with attachment"));
    EXPECT_TRUE(report.has_attachment);
    EXPECT_FALSE(report.cc.has_value()); // Cyrus sends null
    ASSERT_TRUE(report.to.has_value());
    EXPECT_FALSE((*report.to)[0].name.has_value());
    EXPECT_EQ((*report.to)[0].email, std::optional<std::string>("alice@example.com"));
    EXPECT_FALSE(report.importance.has_value());

    const auto& greeting = emails->list[1];
    EXPECT_EQ(greeting.subject, std::optional<std::string>("Grüße aus Köln"));
    EXPECT_EQ(greeting.keywords, (std::map<std::string, bool>{{"$seen", true}}));
    ASSERT_TRUE(greeting.from.has_value());
    EXPECT_EQ((*greeting.from)[0].name, std::optional<std::string>("Bob Beispiel"));
    ASSERT_TRUE(greeting.cc.has_value());
    EXPECT_EQ((*greeting.cc)[0].email, std::optional<std::string>("carol@example.com"));
    EXPECT_EQ(greeting.importance, std::optional<std::string>("high"));
    EXPECT_EQ(greeting.x_priority, std::optional<std::string>("1"));
    EXPECT_FALSE(greeting.priority.has_value());
    EXPECT_EQ(greeting.mailbox_ids.size(), 1u);
    EXPECT_GT(greeting.size, 0u);
    EXPECT_FALSE(greeting.received_at.empty());
    EXPECT_TRUE(envelope->method_responses.empty());
}

} // namespace
