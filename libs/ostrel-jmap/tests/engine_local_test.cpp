/*
 * Checks message operations before and after the server answers. Marking, moving and deleting
 * return true when they queued an outbox entry, false when they added none, and a problem when
 * they were refused; saving or sending a draft returns the id of the local message instead. Replay
 * results go to the waiting entries in queue order, so a test must apply them in the order of its
 * queue calls.
 */
#include "engine_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engine_fixture;
using test_support::FailsWith;
using test_support::HoldsValue;
using testing::ElementsAre;

namespace {

// Returns the general problem type, so the result fits both FailsWith and the table of move cases.
m::Problem unknown_message(std::string id) {
    return m::mail_error::UnknownMessage{Id(id)};
}

} // namespace

TEST(EngineLocalOperations, MarkingFollowsTheNoOpRuleAndQueuesOneEntryPerChange) {
    s::Engine e = engine({msg("a/1", "a/inbox", 1, false)});
    // The message is already read, so this asks for no change: no entry and no counter movement.
    EXPECT_THAT(e.queue_set_unread(Id("a/1"), false), HoldsValue(false));
    EXPECT_TRUE(e.state().outbox.empty());
    EXPECT_EQ(unread(e, "a/inbox"), 0u);

    EXPECT_THAT(e.queue_set_unread(Id("a/1"), true), HoldsValue(true));
    EXPECT_EQ(unread(e, "a/inbox"), 1u);
    EXPECT_EQ(back(e).write, m::MessageOp(m::message_op::SetUnread{Id("a/1"), true}));
    ASSERT_TRUE(back(e).before);
    // The entry keeps the message as it was before the change, here still read.
    EXPECT_FALSE(back(e).before->unread);
    EXPECT_THAT(e.queue_set_unread(Id("a/1"), false), HoldsValue(true));
    ASSERT_EQ(e.state().outbox.size(), 2u); // never merged
    EXPECT_EQ(e.state().outbox.entries[0].first + 1, e.state().outbox.entries[1].first);

    EXPECT_THAT(e.queue_set_flagged(Id("a/1"), true), HoldsValue(true));
    EXPECT_THAT(e.queue_set_flagged(Id("a/1"), true), HoldsValue(false));
    EXPECT_THAT(e.queue_set_receipt_answered(Id("a/1")), HoldsValue(true));
    EXPECT_THAT(e.queue_set_receipt_answered(Id("a/1")), HoldsValue(false));
    // The receipt was marked as answered just above, so sending one is a no-op too.
    EXPECT_THAT(e.queue_send_receipt(Id("a/1"), m::ReceiptMode::Manual, {}), HoldsValue(false));
    // Two unread changes, one flag and one answered receipt make 4; the calls that returned false
    // added nothing.
    EXPECT_EQ(e.state().outbox.size(), 4u);

    for (auto r : {e.queue_set_unread(Id("a/x"), true), e.queue_set_flagged(Id("a/x"), true),
                   e.queue_set_receipt_answered(Id("a/x")), e.queue_delete(Id("a/x")),
                   e.queue_set_categories(Id("a/x"), {"A"})}) {
        EXPECT_THAT(r, FailsWith(unknown_message("a/x")));
    }
}

TEST(EngineLocalOperations, CategoriesAreComparedAsSetsButStoredAsPassed) {
    m::Message x = msg("a/1", "a/inbox");
    x.categories = {"A", "B"};
    s::Engine e = engine({x});
    // Same set in another order: nothing is queued and the stored order stays.
    EXPECT_THAT(e.queue_set_categories(Id("a/1"), {"B", "A"}), HoldsValue(false));
    EXPECT_THAT(e.message(Id("a/1"))->categories, ElementsAre("A", "B"));

    EXPECT_THAT(e.queue_set_categories(Id("a/1"), {"b", "B", "b"}), HoldsValue(true));
    // Against the old {"A", "B"}, "B" is in both lists and appears on neither side, "A" is
    // removed, and "b" counts as new because letter case matters. It is listed twice because
    // duplicates are kept.
    EXPECT_EQ(back(e).write,
              m::MessageOp(m::message_op::SetCategories{Id("a/1"), {"b", "b"}, {"A"}}));
    EXPECT_THAT(e.message(Id("a/1"))->categories, ElementsAre("b", "B", "b"));
}

TEST(EngineLocalOperations, ReadReceiptsAreRefusedOnlyWhenTheLimitsSayNo) {
    s::Engine e = engine({msg("a/1", "a/inbox"), msg("b/1", "b/inbox")});
    e.set_capabilities(Id("a"), s::AccountLimits{});
    // Unknown limits do not block a receipt; default limits, as set for "a", do.
    e.set_capabilities(Id("b"), std::nullopt);
    EXPECT_THAT(e.queue_send_receipt(Id("a/1"), m::ReceiptMode::Manual, {}),
                FailsWith(m::Problem{m::mail_error::Unsupported{}}));
    // A refused receipt must not count as answered, or the last call of this test would return
    // false.
    EXPECT_FALSE(e.message(Id("a/1"))->receipt_answered);
    const m::ReceiptText text{"Gelesen", "Ihre Nachricht wurde gelesen."};
    EXPECT_THAT(e.queue_send_receipt(Id("b/1"), m::ReceiptMode::Automatic, text), HoldsValue(true));
    EXPECT_EQ(back(e).write,
              m::MessageOp(m::message_op::SendReceipt{Id("b/1"), m::ReceiptMode::Automatic, text}));
    s::AccountLimits yes;
    yes.receipts_supported = true;
    e.set_capabilities(Id("a"), yes);
    EXPECT_THAT(e.queue_send_receipt(Id("a/1"), m::ReceiptMode::Manual, {}), HoldsValue(true));
}

TEST(EngineLocalOperations, MovesAreCheckedTargetFirstThenAccountAndOutbox) {
    s::Engine e = engine({msg("a/1", "a/inbox", 1, true), msg("b/1", "b/inbox")});
    // The fixture's folder lists do not contain this id, yet the engine knows it as the outbox:
    // moves into or out of it fail as Unsupported, not as UnknownFolder.
    const Id outbox("a/~postausgang");
    e.replace_message(std::nullopt, msg("a/~9", outbox.str()));
    struct Case {
        std::string message;
        std::string target;
        // Each row must set a problem, because the loop dereferences it unchecked.
        std::optional<m::Problem> problem;
    };
    // In the first row both ids are unknown and the folder is reported, which shows that the
    // target is checked before the message.
    const std::vector<Case> cases = {
        {"a/x", "a/nowhere", m::mail_error::UnknownFolder{Id("a/nowhere")}},
        {"a/1", "a/nowhere", m::mail_error::UnknownFolder{Id("a/nowhere")}},
        {"a/x", "a/work", unknown_message("a/x")},
        {"a/1", "b/inbox", m::mail_error::Unsupported{}},
        {"a/1", outbox.str(), m::mail_error::Unsupported{}},
        {"a/~9", "a/inbox", m::mail_error::Unsupported{}},
    };
    for (const Case& c : cases) {
        const auto r = e.queue_move(Id(c.message), Id(c.target));
        EXPECT_THAT(r, FailsWith(*c.problem)) << c.message << " -> " << c.target;
    }
    // Moving a message to the folder it is already in is a no-op, and this holds even for the
    // outbox, whose other moves are refused.
    EXPECT_THAT(e.queue_move(Id("a/~9"), outbox), HoldsValue(false));
    EXPECT_THAT(e.queue_move(Id("a/1"), Id("a/inbox")), HoldsValue(false));
    EXPECT_TRUE(e.state().outbox.empty());

    EXPECT_THAT(e.queue_move(Id("a/1"), Id("a/work")), HoldsValue(true));
    EXPECT_EQ(back(e).write,
              m::MessageOp(m::message_op::Move{Id("a/1"), Id("a/inbox"), Id("a/work")}));
    // The message is unread, so the move carries its unread count from the Inbox to a/work.
    EXPECT_EQ(unread(e, "a/inbox"), 0u);
    EXPECT_EQ(unread(e, "a/work"), 1u);
    EXPECT_EQ(total(e, "a/work"), 1u);
}

TEST(EngineLocalOperations, AMoveToAPlaceholderFolderUsesItsServerIdOnceKnown) {
    s::Engine e = engine({msg("a/1", "a/inbox")});
    // A folder created offline whose creation the server has confirmed.
    m::FolderEntry created = entry("a/new", m::FolderRole::Other);
    e.enqueue(s::OutboxEntry{
        m::message_op::Folder{m::folder_op::Create{Id("a/~o1"), std::nullopt, "new"}}, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt});
    std::vector<m::FolderEntry> with = folders_a();
    with.push_back(entry("a/~o1", m::FolderRole::Other));
    // The placeholder has to be in the folder list before the replay result arrives, as it would
    // be after an offline creation.
    e.apply_folder_list(Id("a"), "fs", with);
    // Answers the creation queued above: a/~o1 now stands for a/new, and a caller still holding
    // the old id can go on using it.
    e.apply_replay_result(ok(std::nullopt, "a/new"));
    EXPECT_TRUE(folder(e, "a/new"));
    EXPECT_THAT(e.queue_move(Id("a/1"), Id("a/~o1")), HoldsValue(true));
    EXPECT_EQ(e.message(Id("a/1"))->folder, Id("a/new"));
    EXPECT_EQ(back(e).write,
              m::MessageOp(m::message_op::Move{Id("a/1"), Id("a/inbox"), Id("a/new")}));
}

TEST(EngineLocalOperations, DeletingKeepsBodyAndDraftInTheEntry) {
    s::Engine e = engine();
    const auto id = e.queue_save_draft(draft(), Instant{10, 0});
    ASSERT_TRUE(id);
    // Copied before the deletion, which takes the body out of the engine, to compare it with the
    // one kept in the entry.
    const std::optional<m::MessageBody> body = e.body(*id);
    ASSERT_TRUE(body);
    EXPECT_THAT(e.queue_delete(*id), HoldsValue(true));
    EXPECT_FALSE(e.message(*id));
    EXPECT_FALSE(e.body(*id));
    EXPECT_FALSE(e.outgoing_draft(*id));
    EXPECT_EQ(total(e, "a/drafts"), 0u);
    EXPECT_EQ(back(e).write, m::MessageOp(m::message_op::Delete{*id}));
    EXPECT_EQ(back(e).body, body);
    ASSERT_TRUE(back(e).outgoing);
    EXPECT_EQ(back(e).outgoing->subject, "Hello");
}

TEST(EngineLocalOperations, OutgoingMessagesAreDeletedLocallyOnlyWhenFailed) {
    s::Engine e = engine();
    m::Draft later = draft();
    // 5000 lies after the current time of 100 passed to queue_send, so this message waits as a
    // scheduled one.
    later.send_at = Instant{5000, 0};
    const auto scheduled = e.queue_send(later, Instant{100, 0});
    const auto failed = e.queue_send(draft(), Instant{100, 0});
    ASSERT_TRUE(scheduled && failed);
    EXPECT_THAT(e.queue_delete(*scheduled), FailsWith(m::Problem{m::mail_error::Unsupported{}}));
    // Neither send has been answered yet, so both messages must stay.
    EXPECT_THAT(e.queue_delete(*failed), FailsWith(m::Problem{m::mail_error::Unsupported{}}));

    e.apply_replay_result(ok("a/S1")); // the scheduled send reached the server
    e.apply_replay_result(refused());  // the other one was refused
    // Measured after both replays, so the check below shows that deleting the failed message
    // queues nothing.
    const std::size_t queued = e.state().outbox.size();
    // False although the message disappears: the server refused the send, so the removal stays
    // local.
    EXPECT_THAT(e.queue_delete(*failed), HoldsValue(false));
    EXPECT_FALSE(e.message(*failed));
    EXPECT_FALSE(e.delivery_state(*failed));
    EXPECT_FALSE(e.outgoing_draft(*failed));
    EXPECT_EQ(e.state().outbox.size(), queued);
    // An accepted scheduled send still cannot be deleted this way, even though its outbox entry
    // has been answered.
    EXPECT_THAT(e.queue_delete(*scheduled), FailsWith(m::Problem{m::mail_error::Unsupported{}}));
}
