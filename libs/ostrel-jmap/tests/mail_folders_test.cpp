// Folder operations on the server: the Mailbox/set of each kind, the message rounds of marking
// read, emptying and deleting into the trash, their limits, and the escaped patch paths.
#include "support/fakes.hpp"
#include "support/mail_printers.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/folders.hpp>
#include <set>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
namespace folders = ostrel_jmap::mail::folders;
namespace op = ostrel_jmap::model::folder_op;
using api::MailError;
using api::ReplaySuccess;
using client::json::Value;
using K = MailError::Kind;
using ostrel_core::SharedString;

namespace {

// Leaves the methodCalls array open; call() adds the one call and closes both array and object.
// Bodies are compared as text, so the order of members matters too.
constexpr const char* kUsing =
    R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],"methodCalls":[)";

std::string call(const std::string& method, const std::string& arguments) {
    return std::string(kUsing) + R"([")" + method + R"(",)" + arguments + R"(,"c0"]]})";
}

// The session lists neither accounts nor capabilities: folder operations take the account from the
// folder id. The transport comes first because mail is built from it.
struct Fixture {
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    api::MailClient mail{
        client::Client(session(), transport, std::make_shared<ostrel_test::CountingTokens>())};

    static client::Session session() {
        client::Session s;
        s.api_url = "https://jmap.example/api/";
        return s;
    }
    void answer(const std::string& name, const std::string& arguments) {
        transport->push(200, R"({"methodResponses":[[")" + name + R"(",)" + arguments +
                                 R"(,"c0"]],"sessionState":"x"})");
    }
    // Copies the bodies in sending order, so one comparison checks the content, the order and the
    // number of requests.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& r : transport->sent())
            out.push_back(r.body);
        return out;
    }
};

api::ReplayResult run(Fixture& f, ostrel_jmap::model::FolderOp o) {
    return folders::apply_folder_operation(f.mail, o);
}

TEST(FolderOperation, CreateRenameAndMoveSendOneMailboxSet) {
    Fixture f;
    // Folder ids are split at the first slash: "A/P/1" is mailbox "P/1" of account "A". The new
    // folder goes out under the creation id "o", not its local id "~o1", and the server's "X9"
    // comes back with the account in front, as "A/X9".
    f.answer("Mailbox/set", R"({"created":{"o":{"id":"X9"}}})");
    EXPECT_EQ(run(f, op::Create{SharedString("A/~o1"), SharedString("A/P/1"), "Neu"}),
              api::ReplayResult(ReplaySuccess{std::nullopt, "A/X9"}));
    f.answer("Mailbox/set", R"({"updated":{"M1":null}})");
    EXPECT_EQ(run(f, op::Rename{SharedString("A/M1"), "Anders"}),
              api::ReplayResult(ReplaySuccess{}));
    // A null "updated" still counts as success, since nothing is listed as refused.
    f.answer("Mailbox/set", R"({"updated":null})");
    EXPECT_EQ(run(f, op::Move{SharedString("A/M1"), std::nullopt}),
              api::ReplayResult(ReplaySuccess{}));
    // A create needs the new id from the answer, so a response without "created" is a failure even
    // though it reports no error.
    f.answer("Mailbox/set", R"({})");
    EXPECT_EQ(run(f, op::Create{SharedString("A/~o2"), std::nullopt, "Oben"}),
              api::ReplayResult(MailError::failed("Mailbox/set ohne created")));
    EXPECT_EQ(f.bodies(),
              (std::vector<std::string>{
                  call("Mailbox/set",
                       R"({"create":{"o":{"name":"Neu","parentId":"P/1"}},"accountId":"A"})"),
                  call("Mailbox/set", R"({"update":{"M1":{"name":"Anders"}},"accountId":"A"})"),
                  call("Mailbox/set", R"({"update":{"M1":{"parentId":null}},"accountId":"A"})"),
                  call("Mailbox/set",
                       R"({"create":{"o":{"name":"Oben","parentId":null}},"accountId":"A"})"),
              }));
}

TEST(FolderOperation, SetErrorsAndMalformedIds) {
    Fixture f;
    // Each of these has an id without a slash, or with nothing before or after it. They are turned
    // down before any request, including the Delete whose folder is valid and only the trash id is
    // not.
    for (const ostrel_jmap::model::FolderOp& o : std::vector<ostrel_jmap::model::FolderOp>{
             op::Move{SharedString("A/M1"), SharedString("P1")},
             op::Create{SharedString("A/~o1"), SharedString("/P"), "x"},
             op::Rename{SharedString("A/"), "x"},
             op::MarkRead{SharedString("M1")},
             op::Empty{SharedString("/M1")},
             op::Delete{{SharedString("A/M1")}, SharedString("T")},
         })
        EXPECT_EQ(run(f, o), api::ReplayResult(MailError::of(K::NotFound)));
    EXPECT_TRUE(f.transport->sent().empty());

    // The description is carried along as Some("name"); an error without one reads "None".
    f.answer("Mailbox/set", R"({"notCreated":{"o":{"type":"invalidProperties",)"
                            R"("description":"name"}}})");
    EXPECT_EQ(run(f, op::Create{SharedString("A/~o1"), std::nullopt, "x"}),
              api::ReplayResult(MailError::method(R"(InvalidProperties: Some("name"))")));
    // A folder the server no longer knows gives the same kind as a malformed id, not a method
    // error with text.
    f.answer("Mailbox/set", R"({"notUpdated":{"M1":{"type":"notFound"}}})");
    EXPECT_EQ(run(f, op::Rename{SharedString("A/M1"), "x"}),
              api::ReplayResult(MailError::of(K::NotFound)));
    // Being rate limited is reported as Offline, like a lost connection, rather than as a refusal
    // of the change.
    f.transport->push(429, "");
    EXPECT_EQ(run(f, op::Rename{SharedString("A/M1"), "x"}),
              api::ReplayResult(MailError::of(K::Offline)));
}

TEST(FolderOperation, DeleteDestroysLastFirst) {
    Fixture f;
    // With no folders to delete, the operation succeeds without a request.
    EXPECT_EQ(run(f, op::Delete{{}, SharedString("A/T")}), api::ReplayResult(ReplaySuccess{}));
    EXPECT_TRUE(f.transport->sent().empty());

    // The answers do not list the destroyed ids, and the operation still succeeds: success is the
    // absence of a refusal.
    for (int i = 0; i < 3; ++i)
        f.answer("Mailbox/set", R"({"destroyed":[]})");
    // The list is worked from the back: "Q", "P/C", "P". A list with parents before their children
    // thus destroys the children first, as a server may refuse to destroy a mailbox that still has
    // child mailboxes.
    EXPECT_EQ(run(f, op::Delete{{SharedString("A/P"), SharedString("A/P/C"), SharedString("A/Q")},
                                std::nullopt}),
              api::ReplayResult(ReplaySuccess{}));
    // remove tells the server what to do with messages still inside. It is true when no trash is
    // given, so they go with the folder.
    const auto destroy = [](const char* id, bool remove) {
        return call("Mailbox/set", std::string(R"({"destroy":[")") + id +
                                       R"("],"onDestroyRemoveEmails":)" +
                                       (remove ? "true" : "false") + R"(,"accountId":"A"})");
    };
    EXPECT_EQ(f.bodies(), (std::vector<std::string>{destroy("Q", true), destroy("P/C", true),
                                                    destroy("P", true)}));

    // A malformed entry met later ends the operation; what was destroyed before stays so.
    Fixture g;
    g.answer("Mailbox/set", R"({"destroyed":["Q"]})");
    // Working from the back, "Q" is destroyed, "bad" then ends the operation, and "P" is never
    // reached. Folder ids are therefore checked one at a time, while a malformed trash id stops
    // the operation before it starts.
    EXPECT_EQ(run(g, op::Delete{{SharedString("A/P"), SharedString("bad"), SharedString("A/Q")},
                                std::nullopt}),
              api::ReplayResult(MailError::of(K::NotFound)));
    EXPECT_EQ(g.bodies(), std::vector<std::string>{destroy("Q", true)});
}

TEST(FolderOperation, DeleteWithTrashMovesTheMessagesFirst) {
    Fixture f;
    // The answers follow the expected order: find messages, move them, query again until none is
    // left, and only then destroy the folder.
    f.answer("Email/query", R"({"ids":["E1","E2"]})");
    f.answer("Email/set", R"({"updated":{"E1":null,"E2":null}})");
    f.answer("Email/query", R"({"ids":[]})");
    f.answer("Mailbox/set", R"({"destroyed":["P/1"]})");
    EXPECT_EQ(run(f, op::Delete{{SharedString("A/P/1")}, SharedString("A/T~1")}),
              api::ReplayResult(ReplaySuccess{}));
    const std::string query =
        call("Email/query", R"({"accountId":"A","filter":{"inMailbox":"P/1"},"limit":250})");
    // Mailbox ids in patch paths are escaped, so "P/1" is one member.
    const std::string patch = R"({"mailboxIds/P~11":null,"mailboxIds/T~01":true})";
    // In the patch, "P/1" becomes "P~11", an escaped slash followed by 1, and "T~1" becomes
    // "T~01", an escaped tilde followed by 1. The final destroy does not remove messages, so one
    // that arrived after the last query is not deleted with the folder.
    EXPECT_EQ(f.bodies(),
              (std::vector<std::string>{
                  query,
                  call("Email/set", R"({"update":{"E1":)" + patch + R"(,"E2":)" + patch +
                                        R"(},"accountId":"A"})"),
                  query,
                  call("Mailbox/set",
                       R"({"destroy":["P/1"],"onDestroyRemoveEmails":false,"accountId":"A"})"),
              }));
}

// A folder of `count` messages on a server that applies Email/set to them.
struct FolderServer {
    // Ids still matching the folder query. Being a sorted set, it gives the same page for the same
    // content on every run.
    std::set<std::string> messages;
    std::set<std::string> refused; // ids whose changes it refuses
    bool keep = false;             // changes succeed but the messages stay

    explicit FolderServer(int count) {
        for (int i = 0; i < count; ++i)
            messages.insert("E" + std::to_string(i));
    }
    // Answers a query with the first ids up to its limit, and treats other methods as a set that
    // destroys or updates ids. Filter and patch contents are not looked at: an accepted change
    // simply drops the message from later queries, whether it was marked read, moved or destroyed.
    ostrel_test::ScriptedTransport::Result operator()(const ostrel_jmap::http::HttpRequest& r) {
        // Held by value because the parsed document is a temporary that is gone after this
        // statement.
        const Value call = Value::parse(r.body)["methodCalls"][0];
        const std::string method = call[0];
        Value answer = Value::object();
        if (method == "Email/query") {
            const auto limit = call[1]["limit"].get<std::size_t>();
            Value ids = Value::array();
            for (const auto& id : messages)
                if (ids.size() < limit)
                    ids.push_back(id);
            answer["ids"] = ids;
        } else {
            const Value& arguments = call[1];
            std::vector<std::string> ids;
            if (arguments.contains("destroy"))
                ids = arguments["destroy"].get<std::vector<std::string>>();
            else
                for (const auto& [id, patch] : arguments["update"].items())
                    ids.push_back(id);
            // Only refusals are reported, never the ids that succeeded, so the operation has to
            // judge a round by the errors. A Mailbox/set also passes through here; its folder id
            // matches no message, so nothing is erased.
            Value errors = Value::object();
            for (const auto& id : ids) {
                if (refused.contains(id))
                    errors[id] = Value{{"type", "forbidden"}};
                else if (!keep)
                    messages.erase(id);
            }
            answer[arguments.contains("destroy") ? "notDestroyed" : "notUpdated"] = errors;
        }
        Value envelope = {{"methodResponses", Value::array({Value::array({method, answer, "c0"})})},
                          {"sessionState", "x"}};
        return ostrel_jmap::http::HttpAnswer{envelope.dump(), std::nullopt, 200};
    }
};

// A round is one query and one set, and only an empty query ends the loop; a short page does not.
// So 250 messages take 3 requests, and 600 take three rounds (250, 250, 100) plus the last query,
// 7. Deleting a folder of 251 takes two rounds, the empty query and the Mailbox/set, 6.
TEST(FolderOperation, RoundsOf250UntilAQueryFindsNone) {
    struct Case {
        int messages;
        ostrel_jmap::model::FolderOp operation;
        std::size_t requests;
    };
    const Case cases[] = {
        {0, op::MarkRead{SharedString("A/M")}, 1},
        {250, op::MarkRead{SharedString("A/M")}, 3},
        {600, op::Empty{SharedString("A/M")}, 7},
        {251, op::Delete{{SharedString("A/M")}, SharedString("A/T")}, 2 * 2 + 1 + 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto server = std::make_shared<FolderServer>(c.messages);
        // The handler shares ownership of the server, so the server lives as long as the transport
        // can call it, and the test can still inspect it afterwards.
        f.transport->set_handler([server](const auto& r) { return (*server)(r); });
        EXPECT_EQ(run(f, c.operation), api::ReplayResult(ReplaySuccess{})) << c.messages;
        EXPECT_EQ(f.transport->sent().size(), c.requests) << c.messages;
        EXPECT_TRUE(server->messages.empty());
    }
    Fixture f;
    auto server = std::make_shared<FolderServer>(1);
    f.transport->set_handler([server](const auto& r) { return (*server)(r); });
    run(f, op::MarkRead{SharedString("A/M")});
    // The filter leaves out messages already seen. Without it, marked messages would keep coming
    // back and the loop would never reach an empty query.
    EXPECT_EQ(f.bodies().at(0), call("Email/query", R"({"accountId":"A","filter":{"inMailbox":"M",)"
                                                    R"("notKeyword":"$seen"},"limit":250})"));
    EXPECT_EQ(f.bodies().at(1),
              call("Email/set", R"({"update":{"E0":{"keywords/$seen":true}},"accountId":"A"})"));
}

TEST(FolderOperation, RoundsStopOnTotalRefusalOrAfter400) {
    {
        // One success among refusals goes on; the refused message comes back alone and ends it.
        Fixture f;
        auto server = std::make_shared<FolderServer>(3);
        server->refused = {"E1"};
        f.transport->set_handler([server](const auto& r) { return (*server)(r); });
        EXPECT_EQ(run(f, op::Empty{SharedString("A/M")}),
                  api::ReplayResult(MailError::method("Forbidden: None")));
        // Round one destroys E0 and E2 and is refused E1; round two finds only E1 and is refused
        // everything. Two rounds of two requests make 4.
        EXPECT_EQ(f.transport->sent().size(), 4u);
        EXPECT_EQ(server->messages, std::set<std::string>{"E1"});
    }
    {
        Fixture f;
        auto server = std::make_shared<FolderServer>(1);
        // Each change is accepted, so the refusal check never ends the loop; only the round limit
        // does.
        server->keep = true;
        f.transport->set_handler([server](const auto& r) { return (*server)(r); });
        EXPECT_EQ(run(f, op::MarkRead{SharedString("A/M")}),
                  api::ReplayResult(MailError::failed("zu viele Runden")));
        EXPECT_EQ(f.transport->sent().size(), 2 * folders::kMaxRounds);
    }
    {
        // The last round empties the folder exactly at the limit: still too many rounds.
        Fixture f;
        // 100000 messages in pages of 250 need 400 rounds. The loop ends there without the further
        // query that would find the folder empty, so the caller gets an error although the work is
        // done.
        auto server = std::make_shared<FolderServer>(400 * 250);
        f.transport->set_handler([server](const auto& r) { return (*server)(r); });
        EXPECT_EQ(run(f, op::Empty{SharedString("A/M")}),
                  api::ReplayResult(MailError::failed("zu viele Runden")));
        EXPECT_TRUE(server->messages.empty());
        EXPECT_EQ(f.transport->sent().size(), 2 * folders::kMaxRounds);
    }
}

// These are the JSON Pointer escapes: "~" becomes "~0" and "/" becomes "~1". The tilde has to be
// handled first; otherwise the "~1" made from a slash would be escaped again, to "~01".
TEST(PatchPaths, KeywordsAndIdsAreEscapedPointerTokens) {
    const std::pair<const char*, const char*> tokens[] = {
        {"$seen", "$seen"}, {"$label:reise/2024", "$label:reise~12024"},
        {"a~b", "a~0b"},    {"~/", "~0~1"},
        {"", ""},
    };
    for (const auto& [text, token] : tokens)
        EXPECT_EQ(api::pointer_token(text), token) << text;
    // A keyword to set is patched to true and one to remove to null, because null in a patch
    // deletes the entry.
    const std::vector<std::pair<std::string, bool>> changes = {{"$label:a/b", true},
                                                               {"projekt", false}};
    const auto entries = api::keyword_patch_entries(changes);
    // Stops the test here if the count is wrong, since the lines below index into entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::pair<std::string, Value>("keywords/$label:a~1b", true)));
    EXPECT_EQ(entries[1], (std::pair<std::string, Value>("keywords/projekt", nullptr)));
    EXPECT_EQ(api::mailbox_patch_path("x/y"), "mailboxIds/x~1y");
}

} // namespace
