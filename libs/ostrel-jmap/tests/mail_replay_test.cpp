// Replaying queued local changes: the request bodies of every kind, the answers read back, and
// the failures that finish or keep an operation.
#include "support/fakes.hpp"
#include "support/mail_printers.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/replay.hpp>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
namespace op = ostrel_jmap::model::message_op;
using api::MailError;
using api::ReplayResult;
using api::ReplaySuccess;
using client::json::Value;
using K = MailError::Kind;
using ostrel_core::SharedString;

namespace {

// Holds the bare list items without brackets, so request can put them inside its array.
constexpr const char* kMail = R"("urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail")";

// Builds the exact text of a request body. Most tests compare bodies as strings, so member order
// and the absence of spaces count.
std::string request(const char* capabilities, const std::string& calls) {
    return std::string(R"({"using":[)") + capabilities + R"(],"methodCalls":[)" + calls + "]}";
}

// Requests and answers share the form of name, arguments and call id, so this builds both. The
// arguments go in as raw JSON, without escaping.
std::string call(const std::string& method, const std::string& arguments, const char* id = "c0") {
    return R"([")" + method + R"(",)" + arguments + R"(,")" + id + R"("])";
}

// A mail client for account A over a scripted transport. Answers are queued before run, and the
// requests sent can be read afterwards. Ids in the operations carry the account in front, as in
// A/E1.
struct Fixture {
    // Shared with the client, so a test can queue answers and inspect requests after the client is
    // built. It has to be declared before mail, because members are initialised in declaration
    // order and mail's initialiser uses it.
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    api::MailClient mail;

    explicit Fixture(std::vector<const char*> account_capabilities = {})
        : mail(client::Client(session(account_capabilities), transport,
                              std::make_shared<ostrel_test::CountingTokens>())) {}

    // Needs no fixture state; the constructor calls it while mail is still being built.
    static client::Session session(const std::vector<const char*>& capabilities) {
        client::Session s;
        s.api_url = "https://jmap.example/api/";
        s.username = "alice@example.com";
        client::SessionAccount account;
        account.is_personal = true;
        account.name = "alice@example.com";
        account.account_capabilities["urn:ietf:params:jmap:mail"] = Value::object();
        for (const char* c : capabilities) {
            // Extra capabilities are entered both for the session and for the account, while the
            // mail capability above is entered for the account alone.
            s.capabilities[c] = Value::object();
            account.account_capabilities[c] = Value::object();
        }
        s.accounts["A"] = account;
        return s;
    }
    // Queues one HTTP answer with status 200. Several calls joined by commas become several method
    // responses within that one answer.
    void answer(const std::string& responses) {
        transport->push(200, R"({"methodResponses":[)" + responses + R"(],"sessionState":"x"})");
    }
    // Copies the bodies in sending order. They pile up over all runs on the same fixture, so an
    // index counts from the first request, not from the latest run.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& r : transport->sent())
            out.push_back(r.body);
        return out;
    }
    ReplayResult run(ostrel_jmap::model::MessageOp o) {
        return api::replay_outbox_operation(mail, o);
    }
};

TEST(Replay, KeywordMailboxAndDeleteChangesAsOneEmailSet) {
    // One operation and the member expected after accountId in the Email/set arguments; the text
    // also labels a failing case.
    struct Case {
        ostrel_jmap::model::MessageOp operation;
        const char* change;
    };
    // The id splits at its first slash: account A, Email id E/1. The second slash belongs to the
    // server's id and must survive.
    const SharedString m("A/E/1");
    // In a patch, true sets a member and null removes it. Unread is the absence of $seen, so
    // SetUnread true sends null while SetFlagged true sends true. Category names are folded, "Büro
    // A" to buero_a, and removing "Reise" clears three spellings of it. A slash inside an id is
    // written ~1 in a path, so Ar/chiv becomes Ar~1chiv. Empty category lists still send an empty
    // patch.
    const Case cases[] = {
        {op::SetUnread{m, true}, R"("update":{"E/1":{"keywords/$seen":null}})"},
        {op::SetUnread{m, false}, R"("update":{"E/1":{"keywords/$seen":true}})"},
        {op::SetFlagged{m, true}, R"("update":{"E/1":{"keywords/$flagged":true}})"},
        {op::SetFlagged{m, false}, R"("update":{"E/1":{"keywords/$flagged":null}})"},
        {op::SetReceiptAnswered{m}, R"("update":{"E/1":{"keywords/$mdnsent":true}})"},
        {op::SetCategories{m, {}, {}}, R"("update":{"E/1":{}})"},
        {op::SetCategories{m, {"Büro A"}, {"Reise"}},
         R"("update":{"E/1":{"keywords/$label:buero_a":true,"keywords/$label:reise":null,)"
         R"("keywords/$color:reise":null,"keywords/=52eise":null}})"},
        {op::Move{m, SharedString("A/In"), SharedString("A/Ar/chiv")},
         R"("update":{"E/1":{"mailboxIds/In":null,"mailboxIds/Ar~1chiv":true}})"},
        {op::Delete{m}, R"("destroy":["E/1"])"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps bodies() down to the single request of that case.
        Fixture f;
        // One answer serves updates and deletions alike: with both members null and no refusal
        // listed, the operation counts as done.
        f.answer(call("Email/set", R"({"updated":null,"destroyed":null})"));
        EXPECT_EQ(f.run(c.operation), ReplayResult(ReplaySuccess{})) << c.change;
        EXPECT_EQ(f.bodies(), std::vector<std::string>{request(
                                  kMail, call("Email/set", std::string(R"({"accountId":"A",)") +
                                                               c.change + "}"))});
    }
}

TEST(Replay, CategoryWithSlashWritesTheWholeKeywordSetInItsState) {
    // The new name keeps its slash as a keyword, $label:reise/nord. It is sent as a key of the
    // whole keywords object, where the other categories went out as path patches.
    const op::SetCategories change{SharedString("A/E/1"), {"Reise/Nord"}, {"alt"}};
    // Builds an Email/get answer from a state and the Email's keywords; the state should come back
    // as ifInState in the write that follows.
    const auto keywords = [](const char* state, const char* members) {
        return call("Email/get", std::string(R"({"state":")") + state +
                                     R"(","list":[{"id":"E/1","keywords":)" + members + "}]}");
    };
    const std::string get = request(
        kMail, call("Email/get", R"({"accountId":"A","ids":["E/1"],"properties":["keywords"]})"));
    Fixture f;
    f.answer(keywords("s1", R"({"$seen":true,"$label:alt":true})"));
    f.answer(call("error", R"({"type":"stateMismatch"})"));
    // Another change came first: read again, write again.
    f.answer(keywords("s2", R"({"$seen":true,"$flagged":true,"$label:alt":true})"));
    f.answer(call("Email/set", R"({"updated":{"E/1":null}})"));
    EXPECT_EQ(f.run(change), ReplayResult(ReplaySuccess{}));
    // Replacing the whole set could wipe out a change made meanwhile, hence the guard. The first
    // write turns $seen and $label:alt into $seen and $label:reise/nord under s1. After the
    // mismatch the set is computed afresh from s2, so the $flagged that appeared in between is
    // kept. Keywords read keep their order and the new one goes last.
    EXPECT_EQ(
        f.bodies(),
        (std::vector<std::string>{
            get,
            request(kMail, call("Email/set", R"({"accountId":"A","ifInState":"s1","update":)"
                                             R"({"E/1":{"keywords":{"$seen":true,)"
                                             R"("$label:reise/nord":true}}}})")),
            get,
            request(kMail, call("Email/set", R"({"accountId":"A","ifInState":"s2","update":)"
                                             R"({"E/1":{"keywords":{"$seen":true,)"
                                             R"("$flagged":true,"$label:reise/nord":true}}}})")),
        }));

    // An account whose state moves on every time gets the write without the guard at last.
    Fixture busy;
    // Each round takes two answers, a read and a refused write.
    for (int i = 0; i < 3; ++i) {
        busy.answer(keywords("s", "{}"));
        busy.answer(call("error", R"({"type":"stateMismatch"})"));
    }
    busy.answer(keywords("s4", R"({"$seen":true})"));
    busy.answer(call("Email/set", R"({"notUpdated":{"E/1":{"type":"forbidden"}}})"));
    EXPECT_EQ(busy.run(change), ReplayResult(MailError::method("Forbidden: None")));
    // Three guarded rounds of two requests plus the last read and unguarded write make eight, so
    // index 7 is the write without ifInState.
    ASSERT_EQ(busy.transport->sent().size(), 8u);
    EXPECT_EQ(busy.bodies()[7],
              request(kMail, call("Email/set", R"({"accountId":"A","update":{"E/1":{"keywords":)"
                                               R"({"$seen":true,"$label:reise/nord":true}}}})")));
    // An Email missing from the list ends the operation after the read; no answer for a write is
    // queued.
    Fixture gone;
    gone.answer(call("Email/get", R"({"state":"s","list":[],"notFound":["E/1"]})"));
    EXPECT_EQ(gone.run(change), ReplayResult(MailError::of(K::NotFound)));
}

TEST(Replay, RefusalsMalformedIdsAndFailuresThatKeepTheOperation) {
    Fixture f;
    // Each operation has one malformed id: no slash in E1, nothing after the slash in A/, nothing
    // before it in /In and /E1, and no slash in the target Ar or the mailbox A. The remaining ids
    // are well formed, so it is that one which causes the refusal.
    for (const ostrel_jmap::model::MessageOp& o : std::vector<ostrel_jmap::model::MessageOp>{
             op::SetUnread{SharedString("E1"), true},
             op::Delete{SharedString("A/")},
             op::Move{SharedString("A/E1"), SharedString("/In"), SharedString("A/Ar")},
             op::Copy{SharedString("A/~1"), SharedString("A/E1"), SharedString("Ar")},
             op::CancelScheduled{SharedString("A/E1"), SharedString("A"), {}},
             op::SendReceipt{SharedString("/E1"), ostrel_core::store::ReceiptMode::Manual, {}},
         })
        EXPECT_EQ(f.run(o), ReplayResult(MailError::of(K::NotFound)));
    // Malformed ids are refused before anything is sent, which is also why one fixture can serve
    // the whole loop and the cases below.
    EXPECT_TRUE(f.transport->sent().empty());

    // A refusal becomes a method error made of its type and description; without a description the
    // second part reads None, as in other tests here.
    f.answer(
        call("Email/set", R"({"notUpdated":{"E1":{"type":"forbidden","description":"nein"}}})"));
    EXPECT_EQ(f.run(op::SetFlagged{SharedString("A/E1"), true}),
              ReplayResult(MailError::method(R"(Forbidden: Some("nein"))")));
    // The type notFound is the exception: it maps to the NotFound kind and not to a method error.
    f.answer(call("Email/set", R"({"notDestroyed":{"E1":{"type":"notFound"}}})"));
    EXPECT_EQ(f.run(op::Delete{SharedString("A/E1")}), ReplayResult(MailError::of(K::NotFound)));
    f.transport->push(503, "");
    EXPECT_EQ(f.run(op::Delete{SharedString("A/E1")}), ReplayResult(MailError::of(K::Offline)));
    // Two answers are queued so that a second attempt after the first 401 would meet the same
    // status.
    f.transport->push(401, "");
    f.transport->push(401, "");
    EXPECT_EQ(f.run(op::Delete{SharedString("A/E1")}),
              ReplayResult(MailError::of(K::SignInRequired)));
}

TEST(Replay, CancelScheduledTakesBackEveryPendingSubmission) {
    // The lookup is one request with two calls. The get takes its ids from the result of the
    // query, c0, through a back reference, so it needs a call id of its own, c1.
    const std::string lookup = request(
        R"("urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail","urn:ietf:params:jmap:submission")",
        call("EmailSubmission/query", R"({"accountId":"A","filter":{"emailIds":["E1"]}})") + "," +
            call("EmailSubmission/get",
                 R"({"accountId":"A","#ids":{"resultOf":"c0","name":"EmailSubmission/query",)"
                 R"("path":"/ids"},"properties":["id","undoStatus","sendAt"]})",
                 "c1"));
    // The query names three ids whatever the list holds, so a test can leave a submission out of
    // the get answer, as the first case does with S3.
    const auto submissions = [](const char* list) {
        return call("EmailSubmission/query", R"({"ids":["S1","S2","S3"]})") + "," +
               call("EmailSubmission/get", std::string(R"({"state":"s","list":)") + list + "}",
                    "c1");
    };
    const op::CancelScheduled cancel{SharedString("A/E1"), SharedString("A/D/1"), {}};
    {
        Fixture f;
        f.answer(submissions(R"([{"id":"S1","undoStatus":"final"},)"
                             R"({"id":"S2","undoStatus":"canceled"}])"));
        // Neither submission is pending, so the error comes without a second request; the lookup
        // stays the sole body.
        EXPECT_EQ(f.run(cancel), ReplayResult(MailError::method("cannotUnsend")));
        EXPECT_EQ(f.bodies(), std::vector<std::string>{lookup});
    }
    Fixture f;
    f.answer(submissions(R"([{"id":"S1","undoStatus":"pending"},{"id":"S2","undoStatus":"final"},)"
                         R"({"id":"S3","undoStatus":"pending"}])"));
    // S1 is taken back but S3 is refused, and that one refusal makes the whole operation fail. An
    // unfamiliar type is shown as Other with its name, which tells this error from the bare
    // cannotUnsend above.
    f.answer(call("EmailSubmission/set",
                  R"({"updated":{"S1":null},"notUpdated":{"S3":{"type":"cannotUnsend"}}})"));
    EXPECT_EQ(f.run(cancel), ReplayResult(MailError::method(R"(Other("cannotUnsend"): None)")));
    ASSERT_EQ(f.bodies().size(), 2u);
    // S2 is final and left out. The follow-up on the Email is keyed by submission id and sets
    // mailboxIds as a whole, so the Email ends up in D/1 alone and becomes a draft again. D/1 is a
    // plain key here, not part of a path, so its slash is not escaped.
    EXPECT_EQ(
        f.bodies()[1],
        request(
            R"("urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail","urn:ietf:params:jmap:submission")",
            call("EmailSubmission/set",
                 R"({"accountId":"A","update":{"S1":{"undoStatus":"canceled"},)"
                 R"("S3":{"undoStatus":"canceled"}},"onSuccessUpdateEmail":)"
                 R"({"S1":{"mailboxIds":{"D/1":true},"keywords/$draft":true},)"
                 R"("S3":{"mailboxIds":{"D/1":true},"keywords/$draft":true}}})")));
}

TEST(Replay, CopyImportsTheBlobIntoTheTarget) {
    // The ids are, in order, the local one of the copy, the source Email and the target mailbox.
    // The local id A/~3 appears in no request.
    const op::Copy copy{SharedString("A/~3"), SharedString("A/E1"), SharedString("A/Ziel")};
    const std::string get = request(
        kMail,
        call("Email/get",
             R"({"accountId":"A","ids":["E1"],"properties":["blobId","keywords","receivedAt"]})"));
    // receivedAt is requested but absent from this answer, so the import below is expected to
    // carry it as null.
    const std::string found =
        call("Email/get",
             R"({"state":"s","list":[{"id":"E1","blobId":"G1","keywords":{"$seen":true}}]})");
    {
        Fixture f;
        f.answer(found);
        f.answer(call("Email/import", R"({"created":{"k":{"id":"E9","blobId":"G1"}}})"));
        // Success returns the id the server gave, with the account put in front again: E9 becomes
        // A/E9.
        EXPECT_EQ(f.run(copy), ReplayResult(ReplaySuccess{"A/E9", std::nullopt}));
        EXPECT_EQ(
            f.bodies(),
            (std::vector<std::string>{
                get, request(kMail, call("Email/import",
                                         R"({"accountId":"A","emails":{"k":{"blobId":"G1",)"
                                         R"("mailboxIds":{"Ziel":true},)"
                                         R"("keywords":{"$seen":true},"receivedAt":null}}})"))}));
    }
    {
        // The same bytes already stored: that Email is put into the target as well.
        Fixture f;
        f.answer(found);
        f.answer(call("Email/import",
                      R"({"notCreated":{"k":{"type":"alreadyExists","existingId":"E1"}}})"));
        f.answer(call("Email/set", R"({"updated":{"E1":null}})"));
        EXPECT_EQ(f.run(copy), ReplayResult(ReplaySuccess{"A/E1", std::nullopt}));
        ASSERT_EQ(f.bodies().size(), 3u);
        // A path patch adds the target and leaves the Email's other mailboxes alone; a whole
        // mailboxIds object would replace them.
        EXPECT_EQ(f.bodies()[2],
                  request(kMail, call("Email/set", R"({"accountId":"A","update":{"E1":)"
                                                   R"({"mailboxIds/Ziel":true}}})")));
    }
    // The arguments of both answers, the expected result and the number of requests. A null import
    // means the run should end after the read, so no second answer is queued.
    struct Case {
        const char* get;
        const char* import;
        ReplayResult result;
        std::size_t requests;
    };
    // existingId counts only together with alreadyExists: without the id there is no Email to fall
    // back on, and an overQuota refusal stays an error though it names one. An answer listing
    // neither a creation nor a refusal is a failed error, not a method error.
    const Case cases[] = {
        {R"({"state":"s","list":[],"notFound":["E1"]})", nullptr, MailError::of(K::NotFound), 1},
        {R"({"state":"s","list":[{"id":"E1","blobId":"G1"}]})", R"({"created":{}})",
         MailError::failed("Email/import ohne created"), 2},
        {R"({"state":"s","list":[{"id":"E1","blobId":"G1"}]})",
         R"({"notCreated":{"k":{"type":"alreadyExists"}}})",
         MailError::method(R"(Other("alreadyExists"): None)"), 2},
        {R"({"state":"s","list":[{"id":"E1","blobId":"G1"}]})",
         R"({"notCreated":{"k":{"type":"overQuota","existingId":"E1"}}})",
         MailError::method("OverQuota: None"), 2},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.answer(call("Email/get", c.get));
        if (c.import != nullptr)
            f.answer(call("Email/import", c.import));
        EXPECT_EQ(f.run(copy), c.result) << c.get;
        EXPECT_EQ(f.transport->sent().size(), c.requests);
    }
}

TEST(Replay, ReceiptsNeedACapabilityAndAnIdentity) {
    const op::SendReceipt receipt{SharedString("A/E1"),
                                  ostrel_core::store::ReceiptMode::Manual,
                                  {"Gelesen", "Ihre Nachricht wurde gelesen."}};
    {
        Fixture f;
        // Without the MDN capability the receipt is refused locally, before any identity is looked
        // up.
        EXPECT_EQ(f.run(receipt), ReplayResult(MailError::method("keine Lesebestätigungen")));
        EXPECT_TRUE(f.transport->sent().empty());
    }
    const std::vector<const char*> mdn = {"urn:ietf:params:jmap:mdn",
                                          "urn:ietf:params:jmap:submission"};
    {
        Fixture f(mdn);
        f.answer(
            call("Identity/get",
                 R"({"state":"i","list":[{"id":"I2","name":"","email":"other@example.com"}]})"));
        // The identity's address is not that of the account, so the run stops after Identity/get
        // and no receipt goes out.
        EXPECT_EQ(f.run(receipt), ReplayResult(MailError::method("keine Identität")));
        EXPECT_EQ(f.transport->sent().size(), 1u);
    }
    Fixture f(mdn);
    // The address differs from the account's in upper and lower case only and still matches, so I1
    // is used.
    f.answer(
        call("Identity/get",
             R"({"state":"i","list":[{"id":"I1","name":"Alice","email":"Alice@Example.com"}]})"));
    f.answer(call("MDN/send", R"({"sent":{"k":{}}})"));
    EXPECT_EQ(f.run(receipt), ReplayResult(ReplaySuccess{}));
    ASSERT_EQ(f.bodies().size(), 2u);
    // Parsed rather than compared as text, so the test can pick out the capabilities, the method
    // and the identity and leave the other arguments open.
    const Value sent = Value::parse(f.bodies()[1]);
    EXPECT_EQ(sent["using"],
              Value::parse(R"(["urn:ietf:params:jmap:core",)"
                           R"("urn:ietf:params:jmap:mail","urn:ietf:params:jmap:mdn"])"));
    EXPECT_EQ(sent["methodCalls"][0][0], "MDN/send");
    EXPECT_EQ(sent["methodCalls"][0][1]["identityId"], "I1");
    // No Identity/get answer is queued this time: the second run uses the identities read by the
    // first. If it asked again, it would be given this MDN/send answer instead.
    f.answer(call("MDN/send", R"({"notSent":{"k":{"type":"forbiddenFrom"}}})"));
    EXPECT_EQ(f.run(receipt), ReplayResult(MailError::method(R"(Other("forbiddenFrom"): None)")));
}

TEST(Replay, SavedDraftKeepsGoingUnderTheDefaultSender) {
    Fixture f({"urn:ietf:params:jmap:submission"});
    ostrel_core::store::Draft draft;
    draft.account = SharedString("A");
    // Names an identity found neither in the client's list nor in the server's answer below, which
    // forces the fallback to I1.
    draft.identity = SharedString("I-gone");
    draft.subject = "Entwurf";
    draft.text = "Text";
    const op::SaveDraft save{
        SharedString("A/~5"), draft, std::nullopt, SharedString("A/D"), {1782885600, 0}};
    const std::string identities =
        call("Identity/get",
             R"({"state":"i","list":[{"id":"I1","name":"Alice","email":"alice@example.com"}]})");
    // Fills the client's list beforehand, so the Identity/get below comes from the missing
    // identity and not from an empty list.
    f.mail.replace_identities("A", {client::Identity{"I1", "Alice", "alice@example.com"}});
    // The chosen identity is looked for once more on the server before the default is taken.
    f.answer(identities);
    f.answer(call("Email/set", R"({"created":{"e":{"id":"E7"}}})"));
    EXPECT_EQ(f.run(save), ReplayResult(ReplaySuccess{"A/E7", std::nullopt}));
    const auto bodies = f.bodies();
    ASSERT_FALSE(bodies.empty());
    // The last body is the Email/set; the identity lookup went out before it.
    const Value created = Value::parse(bodies.back())["methodCalls"][0];
    EXPECT_EQ(created[0], "Email/set");
    EXPECT_EQ(created[1]["create"]["e"]["from"],
              Value::parse(R"([{"name":"Alice","email":"alice@example.com"}])"));
    // Kept as a string for comparison with the message id of the second save.
    const std::string first_id = created[1]["create"]["e"]["messageId"][0];

    // The lookup is repeated on the second run because I-gone is still unknown, so its answer must
    // be queued ahead of the one for Email/set.
    f.answer(identities);
    f.answer(call("Email/set", R"({"created":{}})"));
    // An answer without the created entry is a failed error even though no refusal was given.
    EXPECT_EQ(f.run(save), ReplayResult(MailError::failed("Email/set ohne created")));
    // Each save takes a new number of the mail client's counter.
    const Value again = Value::parse(f.bodies().back())["methodCalls"][0];
    EXPECT_NE(again[1]["create"]["e"]["messageId"][0], first_id);
}

} // namespace
