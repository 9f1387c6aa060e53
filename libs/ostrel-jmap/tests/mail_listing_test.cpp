// Folder tree, folder pages and incremental changes: the requests sent and the records returned.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/mailbox.hpp>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
using api::MailError;
using K = MailError::Kind;

namespace {

// Opening of the expected request bodies. It leaves the methodCalls array and the outer object
// open, so each full expectation has to end in "]}".
constexpr const char* kUsing =
    R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],"methodCalls":[)";
// The order of the names matters, because bodies are compared as text and not as parsed JSON.
constexpr const char* kMailboxProps =
    R"(["id","name","parentId","role","sortOrder","totalEmails","unreadEmails","myRights"])";
// Used for listing a folder as well as for both gets of the changes, so the three are expected to
// ask for the same fields.
constexpr const char* kEmailProps =
    R"(["id","mailboxIds","keywords","from","to","cc","subject","receivedAt","preview",)"
    R"("hasAttachment","size","header:Importance:asText","header:X-Priority:asText",)"
    R"("header:Priority:asText"])";

// The transport has to stay declared before mail: members are initialised in the order of
// declaration, and the initialiser of mail reads transport.
struct Fixture {
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    api::MailClient mail{
        client::Client(session(), transport, std::make_shared<ostrel_test::CountingTokens>())};

    // Static, as it runs while the fixture is still being built. The session names no
    // capabilities, so these tests rely on none.
    static client::Session session() {
        client::Session s;
        s.api_url = "https://jmap.example/api/";
        return s;
    }
    // Takes the method responses without the surrounding array and queues them as one HTTP 200
    // answer. Call it before the request that is to receive the answer.
    void answer(std::string responses) {
        transport->push(200, R"({"methodResponses":[)" + responses + R"(],"sessionState":"x"})");
    }
    // Returns the first request of the fixture, however many followed. With nothing sent, at(0)
    // throws.
    std::string sent_body() const { return transport->sent().at(0).body; }
};

// Carries the id and the two fields the mapping cannot do without: a message with no mailbox or no
// readable date is an error, as the mapping tests show.
std::string email_json(const char* id, const char* mailbox) {
    return std::string(R"({"id":")") + id + R"(","mailboxIds":{")" + mailbox +
           R"(":true},"receivedAt":"2026-03-01T07:00:00Z"})";
}

TEST(GetMailboxes, SendsOneGetAndMapsTheFolders) {
    Fixture f;
    f.answer(R"(["Mailbox/get",{"state":"s7","list":[{"id":"MB1","name":"Inbox","role":"inbox"},)"
             R"({"id":"MB2","name":"Sub","parentId":"MB1"}]},"c0"])");
    // One request covers the whole tree, as "ids":null asks JMAP for all mailboxes.
    const auto list = api::get_mailboxes(f.mail, "A1");
    ASSERT_TRUE(list) << list.error().text;
    EXPECT_EQ(f.sent_body(), std::string(kUsing) +
                                 R"(["Mailbox/get",{"accountId":"A1","ids":null,"properties":)" +
                                 kMailboxProps + R"(},"c0"]]})");
    EXPECT_EQ(list->state, "s7");
    ASSERT_EQ(list->folders.size(), 2u);
    EXPECT_EQ(list->folders[0].folder.id, "A1/MB1");
    // The parent gets the account prefix like the folder's own id, so that MB2's parent "A1/MB1"
    // matches the id of the first folder.
    EXPECT_EQ(list->folders[1].folder.parent, std::optional<ostrel_core::SharedString>("A1/MB1"));
}

TEST(ListFolder, QueriesNewestFirstAndGetsByReference) {
    Fixture f;
    f.answer(R"(["Email/query",{"ids":["M2","M1"]},"c0"],)"
             R"(["Email/get",{"state":"e3","list":[)" +
             email_json("M2", "MB/1") + "," + email_json("M1", "MB/1") + R"(]},"c1"])");
    // The folder id is split at its first slash: "A1/MB/1" is account A1 and mailbox "MB/1", so
    // mailbox ids may contain slashes. Position and limit go into the query unchanged.
    const auto page = api::list_folder(f.mail, "A1/MB/1", 50, 25);
    ASSERT_TRUE(page) << page.error().text;
    // The get takes its ids from the query's answer through "#ids", a JMAP result reference to c0,
    // so both calls travel in one request. The reference has to repeat the id and the method name
    // of the first call.
    EXPECT_EQ(f.sent_body(),
              std::string(kUsing) +
                  R"(["Email/query",{"accountId":"A1","filter":{"inMailbox":"MB/1"},)"
                  R"("sort":[{"property":"receivedAt","isAscending":false}],"position":50,)"
                  R"("limit":25,"calculateTotal":true},"c0"],)"
                  R"(["Email/get",{"accountId":"A1","#ids":{"resultOf":"c0","name":"Email/query",)"
                  R"("path":"/ids"},"properties":)" +
                  kEmailProps + R"(},"c1"]]})");
    EXPECT_EQ(page->state, "e3");
    EXPECT_EQ(page->total, 2u); // no total in the answer: the ids counted
    ASSERT_EQ(page->messages.size(), 2u);
    EXPECT_EQ(page->messages[0].id, "A1/M2");
    EXPECT_EQ(page->messages[0].folder, "A1/MB/1");
}

TEST(ListFolder, MalformedIdsAndUnmappableSummaries) {
    Fixture f;
    // An empty mailbox, an empty account and an id with no slash are all turned down before
    // anything is sent.
    for (const char* id : {"A1/", "/MB1", "nothing"})
        EXPECT_EQ(api::list_folder(f.mail, id, 0, 10).error(), MailError::of(K::NotFound)) << id;
    EXPECT_TRUE(f.transport->sent().empty());
    // The message has no mailboxIds. One summary that cannot be mapped fails the whole page; it is
    // not left out silently.
    f.answer(
        R"(["Email/query",{"ids":["M1"],"total":40},"c0"],)"
        R"(["Email/get",{"state":"e3","list":[{"id":"M1","receivedAt":"2026-03-01T07:00:00Z"}]},"c1"])");
    EXPECT_EQ(api::list_folder(f.mail, "A1/MB1", 0, 10).error(),
              MailError::failed(R"(NoMailbox("M1"))"));
    // Only the query is answered, with an error, and there is no response for c1. The caller gets
    // the query's own error and not a missing response.
    f.answer(R"(["error",{"type":"serverFail"},"c0"])");
    EXPECT_EQ(api::list_folder(f.mail, "A1/MB1", 0, 10).error(),
              MailError::method("ServerFail: None"));
}

TEST(FetchChanges, NothingToAskSendsNothing) {
    Fixture f;
    // With neither state known there is nothing to compare against. The result is a success with
    // both parts unset, which differs from a part that was asked for and failed.
    const auto changes = api::fetch_changes(f.mail, "A1", std::nullopt, std::nullopt);
    ASSERT_TRUE(changes);
    EXPECT_FALSE(changes->mailboxes);
    EXPECT_FALSE(changes->emails);
    EXPECT_TRUE(f.transport->sent().empty());
}

TEST(FetchChanges, EmailStateOnlySendsThreeCalls) {
    Fixture f;
    f.answer(R"(["Email/changes",{"oldState":"e1","newState":"e2","hasMoreChanges":true,)"
             R"("created":["M1"],"updated":["M1","M2"],"destroyed":["M9"]},"c0"],)"
             R"(["Email/get",{"state":"e2","list":[)" +
             email_json("M1", "MB1") + R"(]},"c1"],)" + R"(["Email/get",{"state":"e2","list":[)" +
             email_json("M1", "MB1") + "," + email_json("M2", "MB1") + R"(]},"c2"])");
    // With no mailbox state the email calls start at c0; in the next test, where both states are
    // given, they start at c3.
    const auto changes = api::fetch_changes(f.mail, "A1", std::nullopt, "e1");
    ASSERT_TRUE(changes);
    // Created and updated ids are fetched by two gets, each pointing at its own list in the answer
    // to c0.
    const std::string ref = R"({"resultOf":"c0","name":"Email/changes","path":)";
    EXPECT_EQ(
        f.sent_body(),
        std::string(kUsing) +
            R"(["Email/changes",{"accountId":"A1","sinceState":"e1","maxChanges":200},"c0"],)" +
            R"(["Email/get",{"accountId":"A1","#ids":)" + ref + R"("/created"},"properties":)" +
            kEmailProps + R"(},"c1"],["Email/get",{"accountId":"A1","#ids":)" + ref +
            R"("/updated"},"properties":)" + kEmailProps + R"(},"c2"]]})");
    EXPECT_FALSE(changes->mailboxes);
    // Two layers: the outer one tells whether emails were asked for, the inner one whether that
    // part succeeded. Both need checking before the value is read.
    ASSERT_TRUE(changes->emails && *changes->emails);
    const auto& emails = **changes->emails;
    EXPECT_EQ(emails.new_state, "e2");
    EXPECT_TRUE(emails.has_more_changes);
    ASSERT_EQ(emails.messages.size(), 3u); // M1 created and updated: listed twice, created first
    EXPECT_EQ(emails.messages[0].id, "A1/M1");
    EXPECT_EQ(emails.messages[2].id, "A1/M2");
    EXPECT_EQ(emails.destroyed, std::vector<std::string>{"A1/M9"});
}

TEST(FetchChanges, OnePartFailingLeavesTheOther) {
    Fixture f;
    // Calls are numbered in the order they are added: c0 to c2 for the mailboxes, c3 to c5 for the
    // emails. After the error on c0 the answer has nothing for c1 and c2, and the email part must
    // still decode.
    f.answer(R"(["error",{"type":"invalidArguments"},"c0"],)"
             R"(["Email/changes",{"newState":"e2","created":[],"updated":[],"destroyed":[]},"c3"],)"
             R"(["Email/get",{"state":"e2","list":[]},"c4"],)"
             R"(["Email/get",{"state":"e2","list":[]},"c5"])");
    auto changes = api::fetch_changes(f.mail, "A1", "m1", "e1");
    ASSERT_TRUE(changes);
    const auto body = f.sent_body();
    EXPECT_NE(
        body.find(
            R"(["Mailbox/changes",{"accountId":"A1","sinceState":"m1","maxChanges":200},"c0"])"),
        std::string::npos);
    EXPECT_NE(body.find(R"("properties":)" + std::string(kMailboxProps) + R"(},"c1"])"),
              std::string::npos);
    EXPECT_NE(
        body.find(
            R"(["Email/changes",{"accountId":"A1","sinceState":"e1","maxChanges":200},"c3"])"),
        std::string::npos);
    ASSERT_TRUE(changes->mailboxes);
    // The server said invalidArguments, which the general classification reports as a method
    // error. For a changes call it comes out as CannotCalculateChanges, the same as the server's
    // own error of that name.
    EXPECT_EQ(changes->mailboxes->error(), MailError::of(K::CannotCalculateChanges));
    ASSERT_TRUE(changes->emails && *changes->emails);
    EXPECT_EQ((*changes->emails)->new_state, "e2");

    // The other way round: the mailboxes succeed and the emails fail, on the same fixture with a
    // second queued answer.
    f.answer(R"(["Mailbox/changes",{"newState":"m2","created":["MB3"],"updated":[],)"
             R"("destroyed":["MB4"]},"c0"],)"
             R"(["Mailbox/get",{"state":"m2","list":[{"id":"MB3","name":"Neu"}]},"c1"],)"
             R"(["Mailbox/get",{"state":"m2","list":[]},"c2"],)"
             R"(["error",{"type":"cannotCalculateChanges"},"c3"])");
    changes = api::fetch_changes(f.mail, "A1", "m1", "e1");
    ASSERT_TRUE(changes && changes->mailboxes && *changes->mailboxes);
    const auto& folders = **changes->mailboxes;
    EXPECT_EQ(folders.new_state, "m2");
    ASSERT_EQ(folders.folders.size(), 1u);
    EXPECT_EQ(folders.folders[0].folder.id, "A1/MB3");
    EXPECT_EQ(folders.destroyed, std::vector<std::string>{"A1/MB4"});
    EXPECT_EQ(changes->emails->error(), MailError::of(K::CannotCalculateChanges));

    // A failing HTTP exchange belongs to no single part, so here the whole call fails and not
    // changes->mailboxes.
    f.transport->push(503, "");
    EXPECT_EQ(api::fetch_changes(f.mail, "A1", "m1", std::nullopt).error(),
              MailError::of(K::Offline));
}

} // namespace
