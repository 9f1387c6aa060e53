// Sending a queued draft now or later against the in-process mail server: the request, the
// Message-ID shared by every attempt, retries that never send twice, refusals and their undo.
#include "support/fake_mail_server.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/mail/send.hpp>
#include <test_support/expected.hpp>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
namespace submit = ostrel_jmap::mail::submit;
namespace model = ostrel_jmap::model;
using api::MailError;
using K = MailError::Kind;
using test_support::HoldsValue;
using Value = client::json::Value;

namespace {

// Seconds and nanoseconds. The same instant goes into send and message_id, and both must agree or
// copies would look for a different Message-ID.
const model::Instant kNow{1'700'000'000, 123};
// The id of the queued send, part of the Message-ID's input along with kNow.
constexpr const char* kQueued = "A/~7";

// The server is declared before mail because the client is made from it. Unless a test says
// otherwise, drafts lie in "A/MD" and sent messages go to "A/MS".
struct Fixture {
    ostrel_test::FakeMailServer server;
    api::MailClient mail{server.client()};

    // Each call uses the same queued id and instant, so a second call on one fixture is a retry of
    // the same send and not a new message.
    api::ReplayResult send(const model::Draft& d, std::optional<std::string_view> replaces = {},
                           std::string_view sent = "A/MS") {
        return submit::send_message(mail, kQueued, d, replaces, "A/MD", sent, kNow);
    }
    std::string message_id() const {
        return submit::send_message_id(kQueued, kNow, "ME@example.com");
    }
    // Emails on the server that carry the send's Message-ID.
    std::vector<Value> copies() const {
        std::vector<Value> out;
        // The value is compared as a whole one-element array. An email without a messageId falls
        // back to an empty array and so does not match.
        for (const auto& [id, e] : server.emails)
            if (e.value("messageId", Value::array()).dump() == Value::array({message_id()}).dump())
                out.push_back(e);
        return out;
    }
};

model::Draft draft() {
    model::Draft d;
    d.account = "A";
    d.to = {{"to@example.com", std::nullopt}, {"dup@example.com", std::nullopt}};
    d.cc = {{"cc@example.com", "Cc"}};
    d.bcc = {{"dup@example.com", std::nullopt}};
    d.subject = "Hello";
    d.text = "Body";
    return d;
}

// std::get throws if the send succeeded, so an unexpected success fails the test here.
MailError failure(const api::ReplayResult& r) {
    return std::get<MailError>(r);
}
std::string sent_id(const api::ReplayResult& r) {
    return std::get<api::ReplaySuccess>(r).new_message.value_or("");
}

TEST(SendMessageId, StableForOneQueuedSend) {
    // The 64-bit FNV-1a hash of empty input is its offset basis, and the next line is the known
    // value for a single "a". Another hash would change the Message-IDs and break the recognition
    // of earlier attempts.
    EXPECT_EQ(submit::fnv1a(""), 14695981039346656037ull);
    EXPECT_EQ(submit::fnv1a("a"), 0xaf63dc4c8601ec8cull);
    // The first part is the instant in nanoseconds as hex: 1 s and 5 ns are 1000000005, which is
    // 3b9aca05. Then come the hash of the queued id and the domain of the sender address, with its
    // case kept.
    EXPECT_EQ(submit::send_message_id("A/~7", {1, 5}, "me@Example.com"),
              fmt::format("3b9aca05.{:x}.ostrel@Example.com", submit::fnv1a("A/~7")));
    // Either input alone has to change the result: first the queued id, then a single nanosecond.
    EXPECT_NE(submit::send_message_id("A/~7", {1, 5}, "x"),
              submit::send_message_id("A/~8", {1, 5}, "x"));
    EXPECT_NE(submit::send_message_id("A/~7", {1, 5}, "x"),
              submit::send_message_id("A/~7", {1, 6}, "x"));
}

// Without blind copies and without a later sending time the submission needs no envelope, and the
// server takes the recipients from the message itself.
model::Draft without_bcc() {
    auto d = draft();
    d.bcc.clear();
    return d;
}

TEST(SendMessage, SendsNowInOneRequestAndEndsInSent) {
    Fixture f;
    const auto result = f.send(without_bcc(), "A/EOLD");
    // The streamed failure text is evaluated only when the assertion fails, so the std::get inside
    // it does not throw after a success.
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(result)) << failure(result).text;
    // The identity comes first because its id goes into the submission. The query and get then
    // look for an earlier attempt, and only after that is anything created, submitted and tidied
    // up.
    EXPECT_THAT(f.server.methods(),
                testing::ElementsAre("Identity/get", "Email/query", "Email/get", "Email/set",
                                     "EmailSubmission/set", "EmailSubmission/set"));
    // A JMAP call is an array of name, arguments and call id, so index 1 holds the arguments.
    const auto calls = f.server.calls();
    // An earlier attempt may have stopped in the drafts or already reached the sent mailbox, so
    // both are searched, newest first.
    EXPECT_EQ(calls[1][1].dump(),
              R"({"accountId":"A","filter":{"operator":"OR","conditions":[{"inMailbox":"MD"},)"
              R"({"inMailbox":"MS"}]},"sort":[{"property":"receivedAt","isAscending":false}],)"
              R"("limit":50})");
    // The Message-ID recognizes the earlier attempt, and the keywords tell whether it is still a
    // draft.
    EXPECT_EQ(calls[2][1].dump(),
              R"({"accountId":"A","#ids":{"resultOf":"c0","name":"Email/query",)"
              R"("path":"/ids"},"properties":["messageId","keywords"]})");
    // The replaced draft is destroyed in the same Email/set that creates the message.
    EXPECT_EQ(calls[3][1]["destroy"].dump(), R"(["EOLD"])");
    // "#e" refers to the email created by the preceding call and "#s" to this submission. The
    // patch is applied only if the submission succeeds: null removes a mailbox or keyword, true
    // adds it. A message that was not submitted therefore stays a draft in MD.
    EXPECT_EQ(calls[4][1].dump(),
              R"({"accountId":"A","create":{"s":{"emailId":"#e","identityId":"I1"}},)"
              R"("onSuccessUpdateEmail":{"#s":{"mailboxIds/MD":null,"mailboxIds/MS":true,)"
              R"("keywords/$draft":null,"keywords/$seen":true}}})");
    // The immediate submission was final, so it is tidied away.
    EXPECT_EQ(calls[5][1].dump(), R"({"accountId":"A","destroy":["S1"]})");
    EXPECT_TRUE(f.server.submissions.empty());

    const auto copies = f.copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(sent_id(result), "A/" + copies[0]["id"].get<std::string>());
    EXPECT_EQ(copies[0]["mailboxIds"].dump(), R"({"MS":true})");
    EXPECT_EQ(copies[0]["keywords"].dump(), R"({"$seen":true})");
    EXPECT_EQ(copies[0]["from"].dump(), R"([{"name":"Me","email":"ME@example.com"}])");
}

TEST(SendMessage, BlindCopiesOnlyInTheEnvelope) {
    Fixture f;
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(f.send(draft())));
    const auto calls = f.server.calls();
    // Call 3 is the Email/set. A bcc header there would reach the other recipients.
    EXPECT_FALSE(calls.at(3)[1]["create"]["e"].contains("bcc"));
    EXPECT_EQ(
        calls.at(4)[1]["create"]["s"].dump(),
        R"({"emailId":"#e","identityId":"I1","envelope":{"mailFrom":{"email":"ME@example.com"},)"
        R"("rcptTo":[{"email":"to@example.com"},{"email":"dup@example.com"},)"
        R"({"email":"cc@example.com"},{"email":"dup@example.com"}]}})");
    EXPECT_FALSE(f.copies().at(0).contains("bcc"));

    // A draft keeps its blind copies: only the sent message leaves them out.
    const auto saved = submit::create_message_arguments(
        f.mail, "A", draft(), {"me@example.com", {}}, "m", {}, "A/MD", kNow);
    // Checked with ASSERT because the result is dereferenced next.
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)["create"]["e"]["bcc"].dump(),
              R"([{"name":null,"email":"dup@example.com"}])");
}

TEST(SendMessage, RetryAfterSuccessCreatesNothing) {
    Fixture f;
    const auto first = f.send(draft());
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(first));
    // Taken after the first send, so any further creation by the retry would show up as a
    // difference.
    const auto creations = f.server.count("Email/set");
    // The retry computes the same Message-ID, finds the copy in the sent mailbox and reports its
    // id as the result.
    const auto second = f.send(draft());
    EXPECT_EQ(sent_id(second), sent_id(first));
    EXPECT_EQ(f.server.count("Email/set"), creations);
    EXPECT_EQ(f.server.count("EmailSubmission/set"), 2u); // the first send and its tidy-up only
    EXPECT_EQ(f.copies().size(), 1u);
}

TEST(SendMessage, LostAnswerThenRetryDoesNotSendTwice) {
    Fixture f;
    // The server carries out the submission, but its answer does not arrive. The client can report
    // nothing but Offline, although the message is out.
    f.server.lose_answer_of = "EmailSubmission/set";
    EXPECT_EQ(failure(f.send(draft())), MailError::of(K::Offline));
    ASSERT_EQ(f.copies().size(), 1u); // it was sent; only the answer was lost
    // The lookup finds a copy that is no longer a draft, so the retry ends as a success without
    // another submission.
    const auto retry = f.send(draft());
    EXPECT_EQ(sent_id(retry), "A/" + f.copies()[0]["id"].get<std::string>());
    EXPECT_EQ(f.copies().size(), 1u);
    EXPECT_EQ(f.server.count("EmailSubmission/set"), 1u); // one submission, and it was lost
}

TEST(SendMessage, InterruptedBeforeSubmissionIsCompletedOnce) {
    Fixture f;
    // Stops between creation and submission, which leaves a draft with the send's Message-ID in
    // MD.
    f.server.interrupt_at_submission = 1;
    EXPECT_EQ(failure(f.send(draft())), MailError::of(K::Offline));
    ASSERT_EQ(f.copies().size(), 1u);
    // Kept to show that the retry replaces the leftover draft rather than submitting it.
    const std::string stale = f.copies()[0]["id"];
    EXPECT_EQ(f.copies()[0]["keywords"]["$draft"], true);
    EXPECT_EQ(f.server.in_mailbox("MD").size(), 1u);

    const auto retry = f.send(draft());
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(retry)) << failure(retry).text;
    // A draft with the right Message-ID does not tell by itself whether it was submitted, so the
    // server is asked for its submissions. Here there are none, so the leftover is destroyed and a
    // new message created and sent.
    EXPECT_THAT(f.server.methods(), testing::Contains("EmailSubmission/query"));
    EXPECT_FALSE(f.server.emails.contains(stale));
    ASSERT_EQ(f.copies().size(), 1u);
    EXPECT_EQ(f.copies()[0]["mailboxIds"].dump(), R"({"MS":true})");
    EXPECT_EQ(f.server.in_mailbox("MD").size(), 0u);
}

TEST(SendMessage, DraftWithASubmissionCountsAsSent) {
    Fixture f;
    // The email looks like an interrupted attempt, with the right Message-ID and still marked as a
    // draft. What differs is the submission S9 added below: sending again would deliver the
    // message twice.
    const auto waiting = f.server.add_email(Value{{"mailboxIds", {{"MD", true}}},
                                                  {"keywords", {{"$draft", true}}},
                                                  {"messageId", {f.message_id()}}});
    f.server.submissions["S9"] =
        Value{{"id", "S9"}, {"emailId", waiting}, {"undoStatus", "pending"}};
    auto reply = draft();
    // The original is marked even when the message itself was sent by an earlier attempt, since
    // that attempt may have ended before the marking.
    reply.in_reply_to = ostrel_core::SharedString("A/EORIG");
    EXPECT_EQ(sent_id(f.send(reply)), "A/" + waiting);
    EXPECT_EQ(f.server.count("Email/set"), 1u); // only the marking of the original
    // The draft names no relation of its own, and the keyword is then $answered.
    EXPECT_EQ(f.server.calls().back()[1]["update"].dump(),
              R"({"EORIG":{"keywords/$answered":true}})");
}

TEST(SendMessage, LaterSendCarriesTheEnvelopeAndStaysPending) {
    Fixture f;
    f.server.undo_status = "final"; // even so: a later send's submission is never tidied away
    auto later = draft();
    // The fraction is cut off, not rounded: 1900000000 s is 17:46:40, and rounding 999999999 ns up
    // would give 17:46:41.
    later.send_at = model::Instant{1'900'000'000, 999'999'999};
    // The third argument is the mailbox the message is moved to on success, here MO instead of the
    // sent mailbox.
    const auto result = f.send(later, {}, "A/MO");
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(result)) << failure(result).text;
    // The hold time is a parameter of the envelope's sender, so a later send needs an envelope
    // even without blind copies.
    const auto submission = f.server.calls().at(4)[1]["create"]["s"];
    EXPECT_EQ(
        submission.dump(),
        R"({"emailId":"#e","identityId":"I1","envelope":{"mailFrom":{"email":"ME@example.com",)"
        R"("parameters":{"HOLDUNTIL":"2030-03-17T17:46:40Z"}},"rcptTo":[{"email":"to@example.com"},)"
        R"({"email":"dup@example.com"},{"email":"cc@example.com"},{"email":"dup@example.com"}]}})");
    EXPECT_EQ(f.server.count("EmailSubmission/set"), 1u);
    EXPECT_EQ(f.server.submissions.size(), 1u);
    EXPECT_EQ(f.copies().at(0)["mailboxIds"].dump(), R"({"MO":true})");
}

TEST(SendMessage, PendingImmediateSubmissionIsLeftAlone) {
    Fixture f;
    // A pending submission has not been finished by the server, so it is not destroyed: one
    // EmailSubmission/set instead of the two of a final one.
    f.server.undo_status = "pending";
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(f.send(draft())));
    EXPECT_EQ(f.server.count("EmailSubmission/set"), 1u);
    EXPECT_EQ(f.server.submissions.size(), 1u);
}

TEST(SendMessage, RefusedSubmissionUndoesTheCreation) {
    // A set error refuses the single submission inside an answered call, while a method error
    // refuses the call as a whole. Each row sets one of them, and both have to lead to the same
    // undoing.
    struct Case {
        const char* name;
        std::optional<Value> set_error;
        std::optional<Value> method_error;
        MailError expected;
    } cases[] = {
        {"forbiddenFrom", Value{{"type", "forbiddenFrom"}}, {}, MailError::of(K::SenderNotAllowed)},
        {"forbidden", Value{{"type", "forbidden"}}, {}, MailError::of(K::SenderNotAllowed)},
        {"invalidEmail",
         Value{{"type", "invalidEmail"}, {"description", "x"}},
         {},
         MailError::method(R"(Other("invalidEmail"): Some("x"))")},
        {"notFound set error",
         Value{{"type", "notFound"}},
         {},
         MailError::method("EmailSubmission")},
        {"notFound method error",
         {},
         Value{{"type", "notFound"}},
         MailError::method("EmailSubmission")},
        {"forbiddenMailFrom method error",
         {},
         Value{{"type", "forbiddenMailFrom"}},
         MailError::of(K::SenderNotAllowed)},
        {"accountReadOnly method error",
         {},
         Value{{"type", "accountReadOnly"}},
         MailError::of(K::SenderNotAllowed)},
    };
    for (const auto& c : cases) {
        // A fresh server for each row, so copies and the last method belong to this case alone.
        Fixture f;
        f.server.refuse_submission = c.set_error;
        f.server.submission_error = c.method_error;
        EXPECT_EQ(failure(f.send(draft())), c.expected) << c.name;
        // The email was already created when the submission was refused. Without the destroy it
        // would stay behind among the drafts.
        EXPECT_TRUE(f.copies().empty()) << c.name;
        EXPECT_EQ(f.server.methods().back(), "Email/set") << c.name; // the destroy
    }
}

TEST(SendMessage, FailuresBeforeAnythingIsCreated) {
    {
        Fixture f;
        auto chosen = draft();
        // An identity chosen by the user that the server no longer lists is an error; another one
        // is not put in its place.
        chosen.identity = ostrel_core::SharedString("removed");
        EXPECT_EQ(failure(f.send(chosen)), MailError::of(K::SenderNotAllowed));
        EXPECT_EQ(f.server.count("Email/set"), 0u);
    }
    {
        Fixture f;
        // The only identity left belongs to a different address and is not used as a substitute.
        // The send ends before the lookup.
        f.server.identities = {Value{{"id", "X"}, {"name", ""}, {"email", "other@example.com"}}};
        EXPECT_EQ(failure(f.send(draft())), MailError::method("keine Identität"));
        EXPECT_EQ(f.server.count("Email/query"), 0u);
    }
    {
        Fixture f;
        // "MS" has no account part, so it is not a valid mailbox id, and the send ends before it
        // searches for earlier attempts.
        EXPECT_EQ(failure(f.send(draft(), {}, "MS")), MailError::of(K::NotFound));
        EXPECT_EQ(f.server.count("Email/query"), 0u);
    }
    {
        Fixture f;
        // Without an answer to the lookup an earlier attempt cannot be ruled out, so nothing may
        // be created.
        f.server.lose_answer_of = "Email/query";
        EXPECT_EQ(failure(f.send(draft())), MailError::of(K::Offline));
        EXPECT_EQ(f.server.count("Email/set"), 0u);
    }
    {
        // The creation itself refused.
        Fixture f;
        f.server.failing_methods = {"Email/set"};
        EXPECT_EQ(failure(f.send(draft())), MailError::method("ServerFail: None"));
        EXPECT_TRUE(f.copies().empty());
    }
}

TEST(SendMessage, UnreadableLookupCountsAsNothingFound) {
    Fixture f;
    // Unlike a lost answer, a refused Email/get does not stop the send: the lookup counts as empty
    // and the message is created.
    f.server.failing_methods = {"Email/get"};
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(f.send(draft())));
    EXPECT_EQ(f.copies().size(), 1u);
}

TEST(SendMessage, MarksTheOriginalAnsweredOrForwarded) {
    for (const auto relation : {model::Relation::Reply, model::Relation::Forward}) {
        Fixture f;
        // The original starts without keywords, so the comparison below shows that exactly one was
        // added.
        const auto original = f.server.add_email(Value{{"mailboxIds", {{"MI", true}}}});
        auto d = draft();
        d.in_reply_to = ostrel_core::SharedString("A/" + original);
        d.relation = relation;
        ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(f.send(d)));
        const char* keyword = relation == model::Relation::Reply ? "$answered" : "$forwarded";
        const Value expected = {{keyword, true}};
        EXPECT_EQ(f.server.emails[original]["keywords"].dump(), expected.dump());
    }
    // A failed marking does not fail the send.
    Fixture f;
    auto d = draft();
    // No such email exists on the server. The message is already out by then, so reporting an
    // error would invite a needless retry.
    d.in_reply_to = ostrel_core::SharedString("A/E404");
    d.relation = model::Relation::Forward;
    EXPECT_TRUE(std::holds_alternative<api::ReplaySuccess>(f.send(d)));
    // Called directly, mark_original does report its failure; an id without an account part is
    // NotFound.
    EXPECT_THAT(submit::mark_original(f.mail,
                                      [] {
                                          auto m = draft();
                                          m.in_reply_to = ostrel_core::SharedString("nolocal");
                                          return m;
                                      }()),
                test_support::FailsWith(MailError::of(K::NotFound)));
}

TEST(SendPieces, PatchesAndClassification) {
    // With the same mailbox on both sides the patch leaves mailboxIds alone. Otherwise one key
    // would have to be both removed and set.
    EXPECT_EQ(submit::sent_patch("MD", "MD").dump(),
              R"({"keywords/$draft":null,"keywords/$seen":true})");
    // The answer has three values: ids present, none, or not readable. The last covers a missing
    // field as well as one that is not an array, and must not be mistaken for "none".
    EXPECT_EQ(submit::has_ids(Value{{"ids", {"S1"}}}), true);
    EXPECT_EQ(submit::has_ids(Value{{"ids", Value::array()}}), false);
    EXPECT_EQ(submit::has_ids(Value{{"ids", "S1"}}), std::nullopt);
    EXPECT_EQ(submit::has_ids(Value::object()), std::nullopt);

    // E1 holds a bare string instead of an array and is passed over. In E2 the number before the
    // match is skipped. E3 would match too, but the first hit wins.
    const std::vector<Value> emails = {Value{{"id", "E1"}, {"messageId", "m"}},
                                       Value{{"id", "E2"}, {"messageId", {1, "m"}}},
                                       Value{{"id", "E3"}, {"messageId", {"m"}}}};
    EXPECT_EQ(submit::find_by_message_id(emails, "m").value()["id"], "E2");
    // Message-IDs are compared with their case.
    EXPECT_EQ(submit::find_by_message_id(emails, "M"), std::nullopt);

    // Wraps a JMAP error type in the form the client reports for a refused call.
    const auto method = [](const char* type) {
        return client::ClientError(client::ClientError::Method{
            client::MethodError{client::MethodErrorKind::from_type(type), std::nullopt}});
    };
    // Both classifiers have to agree on these types, since a server may refuse either the call or
    // the single object.
    for (const char* type :
         {"forbidden", "accountReadOnly", "forbiddenFrom", "forbiddenMailFrom"}) {
        EXPECT_EQ(submit::classify_submission_error(method(type)),
                  MailError::of(K::SenderNotAllowed))
            << type;
        EXPECT_EQ(submit::classify_set_error(Value{{"type", type}}),
                  MailError::of(K::SenderNotAllowed))
            << type;
    }
    // The classifiers alone give NotFound; in a full send the same refusal ends as the
    // "EmailSubmission" method error in the table of refused submissions.
    EXPECT_EQ(submit::classify_submission_error(method("notFound")), MailError::of(K::NotFound));
    // An HTTP failure such as 503 counts as Offline, the same as a lost answer.
    EXPECT_EQ(submit::classify_submission_error(client::ClientError::Http{503}),
              MailError::of(K::Offline));
    EXPECT_EQ(submit::classify_set_error(Value{{"type", "tooLarge"}}),
              MailError::method("TooLarge: None"));
    EXPECT_EQ(submit::classify_set_error(Value{{"type", "notFound"}}), MailError::of(K::NotFound));
}

} // namespace
