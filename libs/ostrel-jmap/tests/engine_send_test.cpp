/*
 * Calls the engine's draft and send functions directly and checks what each call leaves behind:
 * the local message, its folder and folder totals, the stored draft, the send state and the write
 * queued in the outbox. Nothing here talks to a server; a test plays the server's answer by
 * passing ok(...) or refused(...) to apply_replay_result, so an entry stays queued until the test
 * answers it. Time is passed in as an Instant of seconds and nanoseconds, which makes the checks
 * on scheduled sends exact. The tests follow a message from saved draft to queued send, and from
 * there to retry, return to the drafts, cancellation or filing as sent.
 */
#include "engine_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engine_fixture;
using test_support::FailsWith;
using test_support::HasValue;
using test_support::HoldsValue;

namespace {

// The two size limits differ on purpose: one file of 101 is over the upload limit of 100 but under
// the 150 for a whole email, so a TooLarge{100} can come only from the first. A max_delay of 0
// stands for an account without scheduled sending.
s::AccountLimits limits(std::uint64_t max_delay) {
    s::AccountLimits l;
    l.max_size_upload = 100;
    l.max_size_attachments_per_email = 150;
    l.max_delayed_send = max_delay;
    return l;
}

// The size is simply stated and no file is created at the path, so a test can go over a limit
// without having the bytes.
m::DraftAttachment file(std::uint64_t size) {
    return m::DraftAttachment{"f.bin", "application/octet-stream", size,
                              m::attachment_source::File{"/tmp/f.bin"}};
}

} // namespace

TEST(EngineDrafts, ASecondSaveReusesTheDraftIdAndReplacesItInPlace) {
    s::Engine e = engine();
    const auto first = e.queue_save_draft(draft(), Instant{10, 0});
    ASSERT_THAT(first, HoldsValue(Id("a/~1")));
    EXPECT_EQ(total(e, "a/drafts"), 1u);
    const auto& save1 = std::get<m::message_op::SaveDraft>(back(e).write);
    EXPECT_EQ(save1.drafts, Id("a/drafts"));
    // A first save has no earlier version, so there is nothing to replace on the server and no
    // previous message to keep in the entry.
    EXPECT_FALSE(save1.replaces);
    EXPECT_FALSE(back(e).before);

    m::Draft again = draft();
    again.subject = "Hello again";
    // This link is what makes the next save a new version of the stored draft; without it the save
    // would create a second message.
    again.draft = *first;
    EXPECT_THAT(e.queue_save_draft(again, Instant{20, 0}), HoldsValue(*first));
    EXPECT_EQ(total(e, "a/drafts"), 1u);
    const auto& save2 = std::get<m::message_op::SaveDraft>(back(e).write);
    // The link moves from the draft into the write: `replaces` names the earlier version while the
    // stored draft no longer points at itself.
    EXPECT_EQ(save2.replaces, std::optional<Id>(*first));
    EXPECT_FALSE(save2.draft.draft); // stored without the link to itself
    EXPECT_FALSE(e.draft_of(*first)->draft);
    EXPECT_EQ(e.draft_of(*first)->subject, "Hello again");
    ASSERT_TRUE(back(e).before);
    // The engine already shows "Hello again", while the entry keeps the message and draft from
    // before this save, both still with "Hello".
    EXPECT_EQ(back(e).before->subject, "Hello");
    EXPECT_EQ(back(e).outgoing->subject, "Hello");
    EXPECT_EQ(e.message(*first)->date, (Instant{20, 0}));

    // Moved out of the Drafts folder, the earlier version is no longer replaced in place.
    ASSERT_THAT(e.queue_move(*first, Id("a/work")), HasValue());
    // Once outside the Drafts folder the message no longer counts as an editable draft, although
    // `again` still links to it.
    EXPECT_FALSE(e.draft_of(*first));
    again.subject = "third";
    EXPECT_THAT(e.queue_save_draft(again, Instant{30, 0}), HoldsValue(Id("a/~2")));
    // The third version has its own local id, a/~2, but its write still names a/~1 as the version
    // it replaces.
    EXPECT_EQ(std::get<m::message_op::SaveDraft>(back(e).write).replaces,
              std::optional<Id>(*first));
}

TEST(EngineDrafts, TheLocalMessageAndBodyAreMadeFromTheDraft) {
    s::Engine e = engine();
    // The first identity has a name of blanks only. The sender built from it below has no name at
    // all, not a blank one.
    e.set_identities(Id("a"), {m::Identity{"  ", "team@example.org", Id("i1")},
                               m::Identity{"Anna B", "anna.b@example.org", Id("i2")}});
    m::Draft d = draft();
    d.identity = Id("i1");
    d.cc = {m::Address{"dora@example.org", std::nullopt}};
    d.bcc = {m::Address{"eve@example.org", std::nullopt}};
    d.importance = m::Importance::High;
    // One attachment comes from a local file, the other is already on the server as part of
    // message a/1. The second keeps the id b9 and the size 9 in the local body.
    d.attachments = {file(3), m::DraftAttachment{"old.pdf", "application/pdf", 9,
                                                 m::attachment_source::Existing{Id("a/1"), "b9"}}};
    const auto id = e.queue_save_draft(d, Instant{10, 5});
    ASSERT_THAT(id, HasValue());
    const m::Message x = *e.message(*id);
    EXPECT_EQ(x.from, (m::Address{"team@example.org", std::nullopt}));
    EXPECT_EQ(x.to, d.to);
    EXPECT_EQ(x.cc, d.cc);
    EXPECT_EQ(x.preview, "Hello Carla, see you.");
    EXPECT_TRUE(x.has_attachment);
    // A message the user wrote is stored as read.
    EXPECT_FALSE(x.unread);
    EXPECT_EQ(x.importance, m::Importance::High);
    const m::MessageBody body = *e.body(*id);
    EXPECT_FALSE(body.html);
    ASSERT_EQ(body.attachments.size(), 2u);
    EXPECT_EQ(body.attachments[0].id, "");
    EXPECT_EQ(body.attachments[1].id, "b9");
    EXPECT_EQ(body.attachments[1].size, 9u);

    d.identity = Id("i2");
    d.html = "<p>Hello</p>";
    // Saving over the same id has to rebuild both the sender and the body, so the checks that
    // follow look at the old id for the new identity and the HTML part.
    d.draft = *id;
    ASSERT_THAT(e.queue_save_draft(d, Instant{11, 0}), HoldsValue(*id));
    EXPECT_EQ(e.message(*id)->from, (m::Address{"anna.b@example.org", "Anna B"}));
    EXPECT_EQ(e.body(*id)->html, std::optional<std::string>("<p>Hello</p>"));
    EXPECT_EQ(e.body(*id)->text, d.text);

    d.identity = Id("nobody");
    // Without the reset this save would replace the draft above again instead of making a separate
    // message.
    d.draft.reset();
    const auto other = e.queue_save_draft(d, Instant{12, 0});
    ASSERT_THAT(other, HasValue());
    EXPECT_EQ(e.message(*other)->from, (m::Address{"anna@example.org", "Anna"}));
}

// Several cases break more than one rule, and the expected problem shows which check runs first:
// recipients, then size, then the send time. The cases are tried against a time of 1000 seconds.
TEST(EngineDrafts, SendChecksRunInOrderAndAFailureChangesNothing) {
    struct Case {
        std::string name;
        std::function<void(m::Draft&)> edit;
        std::optional<s::AccountLimits> limits;
        m::Problem problem;
    };
    const Instant now{1000, 0};
    const std::vector<Case> cases = {
        {"no recipient before size and delay",
         [](m::Draft& d) {
             // This draft breaks three rules at once: no recipient, 500 bytes against a limit of
             // 100, and a send time although the account allows no delay. Just the missing
             // recipient is reported.
             d.to.clear();
             d.attachments = {file(500)};
             d.send_at = Instant{1, 0};
         },
         limits(0), m::mail_error::NotSendable{m::send_problem::NoRecipient{}}},
        {"invalid recipients",
         [](m::Draft& d) {
             // The recipients from draft() stay in place, so one bad Cc address is enough to stop
             // the send, and the problem lists that address alone.
             d.cc = {m::Address{"not an address", std::nullopt}};
         },
         limits(60),
         m::mail_error::NotSendable{
             m::send_problem::InvalidRecipients{{m::Address{"not an address", std::nullopt}}}}},
        {"too large before the delay",
         [](m::Draft& d) {
             // 101 is one over the upload limit of 100. The send time would fail as well, since
             // the account allows no delay, but the size is reported first.
             d.attachments = {file(101)};
             d.send_at = Instant{1, 0};
         },
         limits(0), m::mail_error::NotSendable{m::send_problem::TooLarge{100}}},
        {"no scheduled sending",
         [](m::Draft& d) {
             // The time itself is fine, 60 seconds ahead. With a maximum delay of 0 the answer is
             // Unsupported, not the Rejected that a bad time gets.
             d.send_at = Instant{1060, 0};
         },
         limits(0), m::mail_error::Unsupported{}},
        {"send time in the past",
         [](m::Draft& d) {
             d.send_at = Instant{999, 0};
         },
         limits(60), m::mail_error::Rejected{}},
        {"less than a second ahead",
         [](m::Draft& d) {
             // 999,999,999 nanoseconds ahead is still short of one whole second and is refused
             // like a time in the past.
             d.send_at = Instant{1000, 999'999'999};
         },
         limits(60), m::mail_error::Rejected{}},
        {"beyond the maximum delay",
         [](m::Draft& d) {
             // 1061 is 61 seconds after now and the maximum is 60. The test after this one shows
             // that 1060 still passes.
             d.send_at = Instant{1061, 0};
         },
         limits(60), m::mail_error::Rejected{}},
        {"unknown account", [](m::Draft& d) { d.account = Id("zz"); }, std::nullopt,
         m::mail_error::UnknownAccount{Id("zz")}},
        {"no sent folder", [](m::Draft& d) { d.account = Id("b"); }, std::nullopt,
         m::mail_error::MissingFolder{Id("b"), m::FolderRole::Sent}},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case lets the checks below expect an empty state instead of
        // comparing before and after.
        s::Engine e = engine();
        // The limits are set for account a even in the cases for zz and b, which fail on the
        // account and on its missing Sent folder.
        e.set_capabilities(Id("a"), c.limits);
        m::Draft d = draft();
        c.edit(d);
        EXPECT_THAT(e.queue_send(d, now), FailsWith(c.problem)) << c.name;
        EXPECT_TRUE(e.state().outbox.empty()) << c.name;
        EXPECT_TRUE(e.state().messages.empty()) << c.name;
        // A refused send must not use up a local id either, so the counter is still at its start.
        EXPECT_EQ(e.state().next_local, 0u) << c.name;
    }
}

TEST(EngineDrafts, SendsThatPassTheChecks) {
    const Instant now{1000, 0};
    struct Case {
        std::string name;
        std::function<void(m::Draft&)> edit;
        std::optional<s::AccountLimits> limits;
    };
    const std::vector<Case> cases = {
        {"only a Bcc recipient",
         [](m::Draft& d) {
             d.to.clear();
             // A Bcc alone counts as a recipient; To and Cc may both be empty.
             d.bcc = {m::Address{"x@example.org", std::nullopt}};
         },
         limits(0)},
        {"exactly the maximum delay",
         [](m::Draft& d) {
             // The maximum is inclusive: 1060 - 1000 = 60, which equals the limit of 60.
             d.send_at = Instant{1060, 0};
         },
         limits(60)},
        {"limits not known yet",
         [](m::Draft& d) {
             // While the limits are unknown, neither size nor send time is checked here: a million
             // bytes and a time 999 seconds in the past are both queued.
             d.attachments = {file(1'000'000)};
             d.send_at = Instant{1, 0};
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        s::Engine e = engine();
        e.set_capabilities(Id("a"), c.limits);
        m::Draft d = draft();
        c.edit(d);
        EXPECT_THAT(e.queue_send(d, now), HasValue()) << c.name;
    }
}

TEST(EngineDrafts, ASendIsQueuedFromTheOutboxWithItsState) {
    s::Engine e = engine();
    const auto saved = e.queue_save_draft(draft(), Instant{10, 0});
    ASSERT_THAT(saved, HasValue());
    m::Draft d = draft();
    // The send links to the saved draft, which is how the engine knows to take that draft out of
    // the Drafts folder.
    d.draft = *saved;
    const auto id = e.queue_send(d, Instant{20, 0});
    // The send is a new message with its own id. a/~1 stays the id of the saved draft, which the
    // queued write still has to name.
    ASSERT_THAT(id, HoldsValue(Id("a/~2")));
    // The saved draft left the Drafts folder; the entry holds none of it.
    EXPECT_FALSE(e.message(*saved));
    EXPECT_FALSE(e.body(*saved));
    EXPECT_FALSE(e.outgoing_draft(*saved));
    EXPECT_EQ(total(e, "a/drafts"), 0u);
    // The folder list of account a has no outbox, so the message goes into the engine's own local
    // one.
    EXPECT_EQ(e.message(*id)->folder, Id("a/~postausgang"));
    EXPECT_EQ(total(e, "a/~postausgang"), 1u);
    EXPECT_EQ(e.delivery_state(*id), m::SendState(m::send_state::Sending{}));
    EXPECT_FALSE(back(e).before);
    EXPECT_FALSE(back(e).body);
    // The write carries the new id, the draft as it was passed in with its link, the saved draft
    // and its folder, the folder for the sent message, and the time of queueing.
    EXPECT_EQ(back(e).write, m::MessageOp(m::message_op::Send{*id, d, *saved, Id("a/drafts"),
                                                              Id("a/sent"), Instant{20, 0}}));
}

TEST(EngineDrafts, AScheduledSendWaitsInTheServersOwnOutboxWhenThereIsOne) {
    m::Draft d = draft();
    d.send_at = Instant{5000, 0};
    // The same send is queued on two engines whose folder lists differ by one outbox folder, so
    // the difference in target folder comes from that entry alone.
    s::Engine local = engine();
    ASSERT_THAT(local.queue_send(d, Instant{100, 0}), HasValue());
    EXPECT_EQ(std::get<m::message_op::Send>(back(local).write).sent, Id("a/sent"));
    EXPECT_EQ(local.delivery_state(Id("a/~1")),
              m::SendState(m::send_state::Scheduled{Instant{5000, 0}}));

    s::Engine server = engine();
    std::vector<m::FolderEntry> list = folders_a();
    list.push_back(entry("a/out", m::FolderRole::Outbox));
    server.apply_folder_list(Id("a"), "fs", list);
    ASSERT_THAT(server.queue_send(d, Instant{100, 0}), HasValue());
    // `sent` names the server's outbox here, not the Sent folder, because the message has to wait
    // there first. The local message is shown in the same folder.
    EXPECT_EQ(std::get<m::message_op::Send>(back(server).write).sent, Id("a/out"));
    EXPECT_EQ(server.message(Id("a/~1"))->folder, Id("a/out"));
}

TEST(EngineFailedSends, RetryQueuesTheStoredDraftAgainFromTheOutbox) {
    s::Engine e = engine();
    const auto id = e.queue_send(draft(), Instant{100, 0});
    ASSERT_THAT(id, HasValue());
    // A send that is still under way is not a failed one, so retrying it gives the same error as
    // an id the engine does not know.
    EXPECT_THAT(e.retry_failed_send(*id),
                FailsWith(m::Problem{m::mail_error::UnknownMessage{*id}}));
    // The refusal ends the queued entry but keeps the message and its draft; the reason stays
    // readable in the send state.
    e.apply_replay_result(refused(api::MailError::Kind::SenderNotAllowed));
    EXPECT_EQ(e.delivery_state(*id),
              m::SendState(m::send_state::Failed{m::mail_error::SenderNotAllowed{}}));

    ASSERT_THAT(e.retry_failed_send(*id), HasValue());
    EXPECT_EQ(e.delivery_state(*id), m::SendState(m::send_state::Sending{}));
    EXPECT_EQ(e.message(*id)->folder, Id("a/~postausgang"));
    const auto& send = std::get<m::message_op::Send>(back(e).write);
    EXPECT_EQ(send.message, *id);
    // retry_failed_send takes no time, and the new write carries the 100 of the first attempt.
    EXPECT_EQ(send.now, (Instant{100, 0}));
    EXPECT_EQ(send.sent, Id("a/sent"));
    // The refused entry is gone, so the retry is the one entry in the outbox and not a second send
    // of the same message.
    EXPECT_EQ(e.state().outbox.size(), 1u);
    EXPECT_THAT(e.retry_failed_send(Id("a/none")),
                FailsWith(m::Problem{m::mail_error::UnknownMessage{Id("a/none")}}));
}

TEST(EngineFailedSends, AFailedSendBecomesANewDraftAndLeavesNoTrace) {
    s::Engine e = engine();
    const auto id = e.queue_send(draft(), Instant{100, 0});
    ASSERT_THAT(id, HasValue());
    e.apply_replay_result(refused());
    const auto again = e.failed_send_to_draft(*id);
    // The draft is a new message with the id a/~2; the failed send disappears together with its
    // state, its stored draft and its place in the outbox folder.
    ASSERT_THAT(again, HoldsValue(Id("a/~2")));
    EXPECT_EQ(e.message(*again)->folder, Id("a/drafts"));
    EXPECT_EQ(e.draft_of(*again)->subject, "Hello");
    EXPECT_FALSE(e.message(*id));
    EXPECT_FALSE(e.delivery_state(*id));
    EXPECT_FALSE(e.outgoing_draft(*id));
    EXPECT_EQ(total(e, "a/~postausgang"), 0u);
    // What is left to replay is the save of the new draft. A send still queued here would deliver
    // the message the user took back.
    ASSERT_EQ(e.state().outbox.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<m::message_op::SaveDraft>(back(e).write));
}

TEST(EngineFailedSends, TakingBackAScheduledSend) {
    s::Engine e = engine();
    m::Draft d = draft();
    d.send_at = Instant{5000, 0};
    const auto id = e.queue_send(d, Instant{100, 0});
    ASSERT_THAT(id, HasValue());
    // Until the server has answered the send, there is no scheduled message on its side to cancel,
    // so the call fails with Offline and the send stays as it is.
    EXPECT_THAT(e.queue_cancel_scheduled(*id), FailsWith(m::Problem{m::mail_error::Offline{}}));
    e.apply_replay_result(ok("a/S1"));
    EXPECT_THAT(e.queue_cancel_scheduled(Id("a/none")),
                FailsWith(m::Problem{m::mail_error::UnknownMessage{Id("a/none")}}));

    // Unlike a failed send, a cancelled one keeps its id: the same message moves from the outbox
    // to the drafts.
    EXPECT_THAT(e.queue_cancel_scheduled(*id), HoldsValue(*id));
    EXPECT_EQ(e.message(*id)->folder, Id("a/drafts"));
    EXPECT_FALSE(e.delivery_state(*id));
    // The draft loses its send time at once, while the queued write and the entry's `outgoing`
    // keep the 5000 needed to schedule it again.
    EXPECT_FALSE(e.outgoing_draft(*id)->send_at);
    EXPECT_EQ(back(e).write,
              m::MessageOp(m::message_op::CancelScheduled{*id, Id("a/drafts"), Instant{5000, 0}}));
    EXPECT_EQ(back(e).outgoing->send_at, std::optional<Instant>(Instant{5000, 0}));
    EXPECT_EQ(back(e).before->folder, Id("a/~postausgang"));

    // The server refuses: back into the outbox, scheduled as before.
    e.apply_replay_result(refused());
    EXPECT_EQ(e.message(*id)->folder, Id("a/~postausgang"));
    EXPECT_EQ(e.outgoing_draft(*id)->send_at, std::optional<Instant>(Instant{5000, 0}));
    EXPECT_EQ(e.delivery_state(*id), m::SendState(m::send_state::Scheduled{Instant{5000, 0}}));
    // The folder totals have to move back along with the message, or the drafts would count one
    // that is no longer there.
    EXPECT_EQ(total(e, "a/drafts"), 0u);
    EXPECT_EQ(total(e, "a/~postausgang"), 1u);
}

TEST(EngineFailedSends, DueScheduledSendsAreFiledAsSent) {
    s::Engine e = engine();
    m::Draft d = draft();
    d.send_at = Instant{5000, 0};
    const auto due = e.queue_send(d, Instant{100, 0});
    const auto local_only = e.queue_send(d, Instant{100, 0});
    // One nanosecond later than the other two, to test the boundary of what is due.
    d.send_at = Instant{5000, 1};
    const auto future = e.queue_send(d, Instant{100, 0});
    ASSERT_TRUE(due && local_only && future);
    e.apply_replay_result(ok("a/S1")); // the second send is still queued locally
    // This gives the third send a server id without answering the second one, so its time is the
    // one thing that holds it back.
    e.record_server_id(*future, Id("a/S3"));

    // A send is due when its time is reached, not just passed. The second send has the same time
    // but is left out, because the server has not confirmed it yet.
    EXPECT_EQ(e.complete_due_sends(Instant{5000, 0}), std::vector<Id>{*due});
    EXPECT_EQ(e.message(*due)->folder, Id("a/sent"));
    EXPECT_FALSE(e.delivery_state(*due));
    EXPECT_FALSE(e.outgoing_draft(*due));
    EXPECT_TRUE(e.delivery_state(*local_only));
    EXPECT_TRUE(e.delivery_state(*future));
    // At 5000 seconds and one nanosecond the third send is due. The second one is still missing
    // from the result, however late it gets.
    EXPECT_EQ(e.complete_due_sends(Instant{5000, 1}), std::vector<Id>{*future});
}

TEST(EngineFailedSends, ADueSendWithoutSentFolderLosesOnlyItsSendState) {
    s::Engine e = engine();
    std::vector<m::FolderEntry> list = folders_a();
    // This relies on Sent being the third entry of folders_a(); if the fixture's order changes,
    // another folder is removed instead.
    list.erase(list.begin() + 2); // no Sent folder
    list.push_back(entry("a/out", m::FolderRole::Outbox));
    e.apply_folder_list(Id("a"), "fs", list);
    m::Draft d = draft();
    d.send_at = Instant{5000, 0};
    const auto id = e.queue_send(d, Instant{100, 0});
    ASSERT_THAT(id, HasValue());
    e.apply_replay_result(ok("a/S1"));
    // The send still counts as completed although it cannot be filed. It stays in a/out and loses
    // its send state and its stored draft, so it is not reported as due again.
    EXPECT_EQ(e.complete_due_sends(Instant{6000, 0}), std::vector<Id>{*id});
    EXPECT_EQ(e.message(*id)->folder, Id("a/out"));
    EXPECT_FALSE(e.delivery_state(*id));
    EXPECT_FALSE(e.outgoing_draft(*id));
}
