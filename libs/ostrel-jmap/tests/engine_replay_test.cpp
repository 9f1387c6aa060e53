#include "engine_fixture.hpp"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

using namespace engine_fixture;
using test_support::HasValue;
using test_support::HoldsValue;
using testing::ElementsAre;
using Kind = api::MailError::Kind;

namespace {

s::OutboxEntry folder_entry(m::FolderOp op, std::optional<s::OutboxSnapshot> snapshot = {}) {
    return s::OutboxEntry{m::message_op::Folder{std::move(op)}, std::nullopt, std::nullopt,
                          std::nullopt, std::move(snapshot)};
}

} // namespace

TEST(EngineReplay, AnEmptyOutboxHasNothingToReplayAndDropsAResult) {
    s::Engine e = engine({msg("a/1", "a/inbox")});
    EXPECT_FALSE(e.next_replay_operation());
    e.apply_replay_result(refused());
    EXPECT_TRUE(e.message(Id("a/1")));
}

TEST(EngineReplay, OperationsAreHandedOutInTheServersIds) {
    s::Engine e = engine({msg("a/1", "a/inbox"), msg("a/~7", "a/inbox")});
    e.record_server_id(Id("a/~7"), Id("a/S7"));
    e.apply_replay_result(ok()); // nothing queued yet
    e.enqueue(folder_entry(m::folder_op::Create{Id("a/~o1"), std::nullopt, "Neu"}));
    e.apply_replay_result(ok(std::nullopt, "a/F1"));

    struct Case {
        m::MessageOp queued;
        m::MessageOp replayed;
    };
    m::Draft reply = draft();
    reply.in_reply_to = Id("a/~3"); // exists only here
    m::Draft known = draft();
    known.in_reply_to = Id("a/~7");
    m::Draft plain = draft();
    plain.in_reply_to = Id("a/1");
    const std::vector<Case> cases = {
        {m::message_op::SetUnread{Id("a/~7"), true}, m::message_op::SetUnread{Id("a/S7"), true}},
        {m::message_op::Delete{Id("a/1")}, m::message_op::Delete{Id("a/1")}},
        {m::message_op::Move{Id("a/~7"), Id("a/inbox"), Id("a/~o1")},
         m::message_op::Move{Id("a/S7"), Id("a/inbox"), Id("a/F1")}},
        {m::message_op::CancelScheduled{Id("a/~7"), Id("a/~o1"), Instant{9, 0}},
         m::message_op::CancelScheduled{Id("a/S7"), Id("a/F1"), Instant{9, 0}}},
        {m::message_op::Copy{Id("a/~8"), Id("a/~7"), Id("a/~o1")},
         m::message_op::Copy{Id("a/~8"), Id("a/S7"), Id("a/F1")}},
        {m::message_op::Send{Id("a/~9"), reply, Id("a/~3"), Id("a/drafts"), Id("a/sent"), {}},
         m::message_op::Send{Id("a/~9"), draft(), std::nullopt, Id("a/drafts"), Id("a/sent"), {}}},
        {m::message_op::SaveDraft{Id("a/~9"), known, Id("a/~7"), Id("a/drafts"), {}},
         [&] {
             m::Draft d = known;
             d.in_reply_to = Id("a/S7");
             return m::message_op::SaveDraft{Id("a/~9"), d, Id("a/S7"), Id("a/drafts"), {}};
         }()},
        {m::message_op::SaveDraft{Id("a/~9"), plain, Id("a/1"), Id("a/drafts"), {}},
         m::message_op::SaveDraft{Id("a/~9"), plain, Id("a/1"), Id("a/drafts"), {}}},
        {m::message_op::Folder{m::folder_op::Create{Id("a/~o2"), Id("a/~o1"), "Sub"}},
         m::message_op::Folder{m::folder_op::Create{Id("a/~o2"), Id("a/F1"), "Sub"}}},
        {m::message_op::Folder{m::folder_op::Delete{{Id("a/~o1"), Id("a/work")}, Id("a/trash")}},
         m::message_op::Folder{m::folder_op::Delete{{Id("a/F1"), Id("a/work")}, Id("a/trash")}}},
    };
    for (const Case& c : cases) {
        e.enqueue(s::OutboxEntry{c.queued, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(e.next_replay_operation(), std::optional<m::MessageOp>(c.replayed))
            << m::message_op_name(c.queued);
        EXPECT_EQ(e.state().outbox.entries.front().second.write, c.queued); // stays as queued
        e.apply_replay_result(ok());
    }
}

namespace {

// Each folder's counters are the number of its messages and of its unread ones.
void expect_counters_follow_messages(const s::Engine& e, const std::string& name) {
    for (const m::FolderEntry& f : e.state().folders) {
        std::uint32_t in = 0;
        std::uint32_t unread_in = 0;
        for (const auto& [key, x] : e.state().messages.map()) {
            in += x->folder == f.folder.id;
            unread_in += x->folder == f.folder.id && x->unread;
        }
        EXPECT_EQ(f.folder.total, in) << name << " " << f.folder.id.view();
        EXPECT_EQ(f.folder.unread, unread_in) << name << " " << f.folder.id.view();
    }
}

} // namespace

// Operations queued after a refused one replay after it, so what they change is what the
// server will show: the refusal puts back only the rest.
TEST(EngineReplay, ARefusalLeavesWhatALaterQueuedOperationChanges) {
    struct Case {
        std::string name;
        std::function<void(s::Engine&)> queue; // the first entry is the one refused
        std::optional<m::Message> expected;
    };
    const m::Message original = msg("a/1", "a/inbox", 1, true);
    auto with = [&](std::function<void(m::Message&)> change) {
        m::Message x = original;
        change(x);
        return std::optional<m::Message>(x);
    };
    const Id one("a/1");
    const std::vector<Case> cases = {
        {"toggled again",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_set_unread(one, false), HoldsValue(true));
             ASSERT_THAT(e.queue_set_unread(one, true), HoldsValue(true));
             ASSERT_THAT(e.queue_set_unread(one, false), HoldsValue(true));
         },
         with([](m::Message& x) { x.unread = false; })},
        {"flag, then delete",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_set_flagged(one, true), HoldsValue(true));
             ASSERT_THAT(e.queue_delete(one), HoldsValue(true));
         },
         std::nullopt},
        {"move, then delete",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_move(one, Id("a/work")), HoldsValue(true));
             ASSERT_THAT(e.queue_delete(one), HoldsValue(true));
         },
         std::nullopt},
        {"flag, then move",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_set_flagged(one, true), HoldsValue(true));
             ASSERT_THAT(e.queue_move(one, Id("a/work")), HoldsValue(true));
         },
         with([](m::Message& x) { x.folder = Id("a/work"); })},
        {"move, then flag and read",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_move(one, Id("a/work")), HoldsValue(true));
             ASSERT_THAT(e.queue_set_flagged(one, true), HoldsValue(true));
             ASSERT_THAT(e.queue_set_unread(one, false), HoldsValue(true));
         },
         with([](m::Message& x) {
             x.flagged = true;
             x.unread = false;
         })},
        {"move, then move on",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_move(one, Id("a/work")), HoldsValue(true));
             ASSERT_THAT(e.queue_move(one, Id("a/archive")), HoldsValue(true));
         },
         with([](m::Message& x) { x.folder = Id("a/archive"); })},
        {"categories, then categories",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_set_categories(one, {"X"}), HoldsValue(true));
             ASSERT_THAT(e.queue_set_categories(one, {"X", "Y"}), HoldsValue(true));
         },
         with([](m::Message& x) {
             x.categories = {"X", "Y"};
         })},
        {"categories, then answered",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_set_categories(one, {"X"}), HoldsValue(true));
             ASSERT_THAT(e.queue_set_receipt_answered(one), HoldsValue(true));
         },
         with([](m::Message& x) { x.receipt_answered = true; })},
        {"folder read, then flag",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_mark_folder_read(Id("a/inbox")), HasValue());
             ASSERT_THAT(e.queue_set_flagged(one, true), HoldsValue(true));
         },
         with([](m::Message& x) { x.flagged = true; })},
        {"folder read, then unread again and moved",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_mark_folder_read(Id("a/inbox")), HasValue());
             ASSERT_THAT(e.queue_set_unread(one, true), HoldsValue(true));
             ASSERT_THAT(e.queue_set_unread(one, false), HoldsValue(true));
             ASSERT_THAT(e.queue_move(one, Id("a/work")), HoldsValue(true));
         },
         with([](m::Message& x) {
             x.unread = false;
             x.folder = Id("a/work");
         })},
        {"folder read, then another message deleted",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_mark_folder_read(Id("a/inbox")), HasValue());
             ASSERT_THAT(e.queue_delete(Id("a/2")), HoldsValue(true));
         },
         original},
        {"folder read, then delete",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_mark_folder_read(Id("a/inbox")), HasValue());
             ASSERT_THAT(e.queue_delete(one), HoldsValue(true));
         },
         std::nullopt},
        {"move, then its folder deleted",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_move(one, Id("a/work")), HoldsValue(true));
             ASSERT_THAT(e.queue_delete_folder(Id("a/work")), HoldsValue(false));
         },
         with([](m::Message& x) { x.folder = Id("a/trash"); })},
    };
    for (const Case& c : cases) {
        s::Engine e = engine({original, msg("a/2", "a/inbox", 2, true)});
        c.queue(e);
        e.apply_replay_result(refused());
        EXPECT_EQ(e.message(one), c.expected) << c.name;
        expect_counters_follow_messages(e, c.name);
        if (!c.expected) {
            EXPECT_FALSE(e.body(one)) << c.name;
        }
    }
}

// After a scheduled send is taken back, the message is a draft the user may edit or remove.
// When the server then refuses the cancel, the send time comes back only for a draft nobody
// changed since.
TEST(EngineReplay, ARefusedCancelOfAScheduledSendKeepsALaterEditOrRemoval) {
    struct Case {
        std::string name;
        std::function<void(s::Engine&, const Id&)> after_cancel;
        std::optional<std::string> text;   // of the stored draft; none: the message is gone
        std::optional<Id> folder;          // of the message
        std::optional<m::SendState> state; // its send state
    };
    const m::SendState scheduled = m::send_state::Scheduled{Instant{5000, 0}};
    const std::vector<Case> cases = {
        {"nothing", [](s::Engine&, const Id&) {}, draft().text, Id("a/~postausgang"), scheduled},
        {"edited",
         [](s::Engine& e, const Id& id) {
             m::Draft edit = draft();
             edit.draft = id;
             edit.text = "edited";
             ASSERT_THAT(e.queue_save_draft(edit, Instant{200, 0}), HoldsValue(id));
         },
         "edited", Id("a/drafts"), std::nullopt},
        {"deleted",
         [](s::Engine& e, const Id& id) { ASSERT_THAT(e.queue_delete(id), HoldsValue(true)); },
         std::nullopt, std::nullopt, std::nullopt},
        {"sent again at once",
         [](s::Engine& e, const Id& id) {
             m::Draft edit = draft();
             edit.draft = id;
             ASSERT_THAT(e.queue_send(edit, Instant{200, 0}), HasValue());
         },
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        s::Engine e = engine();
        m::Draft d = draft();
        d.send_at = Instant{5000, 0};
        const auto id = e.queue_send(d, Instant{100, 0});
        ASSERT_THAT(id, HasValue());
        e.apply_replay_result(ok("a/S1"));
        ASSERT_THAT(e.queue_cancel_scheduled(*id), HoldsValue(*id));
        c.after_cancel(e, *id);

        e.apply_replay_result(refused());
        const std::optional<m::Draft> stored = e.outgoing_draft(*id);
        EXPECT_EQ(stored ? std::optional(stored->text) : std::nullopt, c.text) << c.name;
        const std::optional<m::Message> message = e.message(*id);
        EXPECT_EQ(message ? std::optional(message->folder) : std::nullopt, c.folder) << c.name;
        EXPECT_EQ(e.delivery_state(*id), c.state) << c.name;
        if (c.text == "edited") {
            EXPECT_EQ(e.body(*id)->text, "edited");
            EXPECT_FALSE(stored->send_at);
        }
        expect_counters_follow_messages(e, c.name);
    }
}

TEST(EngineReplay, ARefusedDeleteBringsBackBodyAndDraft) {
    s::Engine e = engine();
    const auto id = e.queue_save_draft(draft(), Instant{10, 0});
    ASSERT_THAT(id, HasValue());
    e.apply_replay_result(ok("a/D1"));
    const m::MessageBody body = *e.body(*id);
    ASSERT_THAT(e.queue_delete(*id), HoldsValue(true));
    EXPECT_EQ(e.next_replay_operation(),
              std::optional<m::MessageOp>(m::message_op::Delete{Id("a/D1")}));
    e.apply_replay_result(refused(Kind::NotFound));
    EXPECT_EQ(e.body(*id), body);
    EXPECT_EQ(e.draft_of(*id)->subject, "Hello");
    EXPECT_EQ(total(e, "a/drafts"), 1u);
}

TEST(EngineReplay, ARefusedSendIsMarkedFailedWithTheProblemOfTheError) {
    struct Case {
        Kind kind;
        std::function<m::Problem(const Id&)> problem;
    };
    const std::vector<Case> cases = {
        {Kind::NotFound, [](const Id& id) { return m::mail_error::UnknownMessage{id}; }},
        {Kind::SenderNotAllowed, [](const Id&) { return m::mail_error::SenderNotAllowed{}; }},
        {Kind::Offline, [](const Id&) { return m::mail_error::Offline{}; }},
        {Kind::NotConfigured, [](const Id&) { return m::mail_error::Rejected{}; }},
        {Kind::SignInRequired, [](const Id&) { return m::mail_error::Rejected{}; }},
        {Kind::CannotCalculateChanges, [](const Id&) { return m::mail_error::Rejected{}; }},
        {Kind::Method, [](const Id&) { return m::mail_error::Rejected{}; }},
        {Kind::Failed, [](const Id&) { return m::mail_error::Rejected{}; }},
    };
    for (const Case& c : cases) {
        s::Engine e = engine();
        const auto id = e.queue_send(draft(), Instant{10, 0});
        ASSERT_THAT(id, HasValue());
        e.apply_replay_result(refused(c.kind));
        EXPECT_EQ(e.delivery_state(*id), m::SendState(m::send_state::Failed{c.problem(*id)}));
        EXPECT_EQ(e.message(*id)->folder, Id("a/~postausgang"));
        EXPECT_TRUE(e.failed_send(*id));
    }
}

TEST(EngineReplay, AnAcceptedSendIsFiledAsSentOrStaysScheduled) {
    s::Engine e = engine();
    const auto now = e.queue_send(draft(), Instant{10, 0});
    m::Draft d = draft();
    d.send_at = Instant{500, 0};
    const auto later = e.queue_send(d, Instant{10, 0});
    ASSERT_TRUE(now && later);
    e.apply_replay_result(ok("a/S1"));
    EXPECT_EQ(e.message(*now)->folder, Id("a/sent"));
    EXPECT_FALSE(e.delivery_state(*now));
    EXPECT_FALSE(e.outgoing_draft(*now));
    EXPECT_TRUE(e.body(*now));
    EXPECT_EQ(e.server_id(*now), Id("a/S1"));
    EXPECT_EQ(total(e, "a/sent"), 1u);
    EXPECT_EQ(total(e, "a/~postausgang"), 1u);
    e.apply_replay_result(ok("a/S2"));
    EXPECT_EQ(e.delivery_state(*later), m::SendState(m::send_state::Scheduled{Instant{500, 0}}));
    EXPECT_EQ(e.message(*later)->folder, Id("a/~postausgang"));
}

TEST(EngineReplay, EntriesAlreadyInTheCacheAreListedWhenTheyLeave) {
    s::Engine e = engine({msg("a/1", "a/inbox")});
    ASSERT_THAT(e.queue_set_flagged(Id("a/1"), true), HasValue());
    e.mark_outbox_persisted();
    ASSERT_THAT(e.queue_set_flagged(Id("a/1"), false), HasValue());
    e.apply_replay_result(ok());
    e.apply_replay_result(ok());
    EXPECT_THAT(e.state().outbox_removed, ElementsAre(0u));
}

TEST(EngineReplay, AFolderCreatedOfflineTakesItsServerIdEverywhere) {
    s::Engine e = engine();
    std::vector<m::FolderEntry> list = folders_a();
    list.push_back(entry("a/~o1", m::FolderRole::Other, 0, "Neu"));
    m::FolderEntry child = entry("a/~o2", m::FolderRole::Other, 0, "Kind");
    child.folder.parent = Id("a/~o1");
    list.push_back(child);
    e.apply_folder_list(Id("a"), "fs", list);
    e.enqueue(folder_entry(m::folder_op::Create{Id("a/~o1"), std::nullopt, "Neu"}));
    e.replace_message(std::nullopt, msg("a/1", "a/~o1", 1, true));
    ASSERT_THAT(e.queue_move(Id("a/1"), Id("a/inbox")), HasValue());
    ASSERT_THAT(e.queue_move(Id("a/1"), Id("a/~o1")), HasValue());

    e.apply_replay_result(ok(std::nullopt, "a/F1"));
    EXPECT_FALSE(folder(e, "a/~o1"));
    ASSERT_TRUE(folder(e, "a/F1"));
    EXPECT_EQ(folder(e, "a/~o2")->folder.parent, std::optional<Id>(Id("a/F1")));
    EXPECT_EQ(e.message(Id("a/1"))->folder, Id("a/F1"));
    EXPECT_EQ(e.resolve_folder_id(Id("a/~o1")), Id("a/F1"));
    e.apply_replay_result(ok());
    EXPECT_EQ(e.next_replay_operation(), std::optional<m::MessageOp>(m::message_op::Move{
                                             Id("a/1"), Id("a/inbox"), Id("a/F1")}));
}

TEST(EngineReplay, ARefusedFolderOperationPutsTheSnapshotBack) {
    s::Engine e = engine({msg("a/1", "a/work", 1, true), msg("a/2", "a/inbox")});
    s::OutboxSnapshot snapshot{e.state().folders, {*e.message(Id("a/1"))}, {Id("a/~5")}};
    // The operation emptied a/work and added a message locally.
    e.replace_message(e.message(Id("a/1")), std::nullopt);
    e.replace_message(std::nullopt, msg("a/~5", "a/inbox"));
    e.enqueue(folder_entry(m::folder_op::Empty{Id("a/work")}, snapshot));
    e.enqueue(folder_entry(m::folder_op::MarkRead{Id("a/inbox")}));

    e.apply_replay_result(refused());
    EXPECT_EQ(e.state().folders, snapshot.folders);
    EXPECT_TRUE(e.message(Id("a/1")));
    EXPECT_FALSE(e.message(Id("a/~5")));
    EXPECT_EQ(unread(e, "a/work"), 1u);
    const auto folders = e.state().folders;
    e.apply_replay_result(refused()); // no snapshot: nothing to put back
    EXPECT_EQ(e.state().folders, folders);
}

// Folder operations queued after a refused one stay in the folder list, as they replay after it.
TEST(EngineReplay, ARefusedFolderOperationKeepsLaterFolderOperations) {
    struct Case {
        std::string name;
        std::function<void(s::Engine&)> queue; // the first entry is the one refused
        std::vector<std::string> folders;      // "name<parent" of account a's user folders
    };
    auto rename = [](s::Engine& e, const char* folder, const char* name) {
        ASSERT_THAT(e.queue_rename_folder(Id(folder), name), HasValue());
    };
    auto create = [](s::Engine& e, const char* name) {
        ASSERT_THAT(e.queue_create_folder(Id("a"), std::nullopt, name), HasValue());
    };
    const std::vector<Case> cases = {
        {"rename, then create",
         [&](s::Engine& e) {
             rename(e, "a/work", "Job");
             create(e, "Neu");
         },
         {"Neu<", "work<"}},
        {"rename, then rename again",
         [&](s::Engine& e) {
             rename(e, "a/work", "Job");
             rename(e, "a/work", "Task");
         },
         {"Task<"}},
        {"create, then create",
         [&](s::Engine& e) {
             create(e, "Eins");
             create(e, "Zwei");
         },
         {"Zwei<", "work<"}},
        {"move, then rename",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_move_folder(Id("a/work"), Id("a/archive")), HasValue());
             rename(e, "a/work", "Job");
         },
         {"Job<"}},
        {"move, then move on",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_move_folder(Id("a/work"), Id("a/archive")), HasValue());
             ASSERT_THAT(e.queue_move_folder(Id("a/work"), Id("a/inbox")), HasValue());
         },
         {"work<a/inbox"}},
        {"delete, then create",
         [&](s::Engine& e) {
             ASSERT_THAT(e.queue_delete_folder(Id("a/work")), HoldsValue(false));
             create(e, "Neu");
         },
         {"Neu<", "work<"}},
    };
    for (const Case& c : cases) {
        s::Engine e = engine({msg("a/1", "a/work", 1, true)});
        c.queue(e);
        e.apply_replay_result(refused());
        std::vector<std::string> folders;
        for (const m::FolderEntry& f : e.state().folders) {
            if (f.folder.account == Id("a") && f.folder.role == m::FolderRole::Other) {
                folders.push_back(f.folder.name + "<" +
                                  (f.folder.parent ? std::string(f.folder.parent->view()) : ""));
            }
        }
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.folders) << c.name;
        EXPECT_EQ(e.message(Id("a/1"))->folder, Id("a/work")) << c.name;
        expect_counters_follow_messages(e, c.name);
    }
}

// The server's counters also count mail that is not loaded here: a refused folder operation
// gives those back, and keeps what later operations did to the counters.
TEST(EngineReplay, ARefusedFolderOperationKeepsTheCountersOfUnloadedMailAndOfLaterOperations) {
    s::Engine e = engine();
    std::vector<m::FolderEntry> listed = folders_a();
    listed[0].folder.total = 40; // a/inbox
    listed[0].folder.unread = 30;
    listed[3].folder.total = 20; // a/trash
    listed[3].folder.unread = 10;
    e.apply_folder_list(Id("a"), "fs3", listed);
    e.replace_message(std::nullopt, msg("a/1", "a/inbox", 1, true));
    e.replace_message(std::nullopt, msg("a/2", "a/inbox", 2, false));
    e.replace_message(std::nullopt, msg("a/3", "a/trash", 3, true));

    ASSERT_THAT(e.queue_mark_folder_read(Id("a/inbox")), HasValue());
    ASSERT_THAT(e.queue_move(Id("a/2"), Id("a/trash")), HoldsValue(true));
    e.apply_replay_result(refused());
    EXPECT_TRUE(e.message(Id("a/1"))->unread);
    EXPECT_EQ(total(e, "a/inbox"), 41u);
    EXPECT_EQ(unread(e, "a/inbox"), 31u);
    EXPECT_EQ(total(e, "a/trash"), 22u);
    EXPECT_EQ(unread(e, "a/trash"), 11u);

    ASSERT_THAT(e.queue_empty_folder(Id("a/trash")), HasValue());
    ASSERT_THAT(e.queue_move(Id("a/1"), Id("a/trash")), HoldsValue(true));
    e.apply_replay_result(ok()); // the first move
    e.apply_replay_result(refused());
    EXPECT_EQ(e.message(Id("a/2"))->folder, Id("a/trash"));
    EXPECT_EQ(e.message(Id("a/3"))->folder, Id("a/trash"));
    EXPECT_EQ(total(e, "a/trash"), 23u);
    EXPECT_EQ(unread(e, "a/trash"), 12u);
    EXPECT_EQ(total(e, "a/inbox"), 40u);
    EXPECT_EQ(unread(e, "a/inbox"), 30u);
}

// A draft exists only on this machine until the server has stored it. Rolling back a refused
// first save (there is no earlier version) would delete the user's text; it stays, with the
// problem shown, and is not offered as a failed send.
TEST(EngineReplay, ADraftWhoseFirstSaveIsRefusedIsKeptWithItsProblem) {
    s::Engine e = engine();
    const auto id = e.queue_save_draft(draft(), Instant{10, 0});
    ASSERT_THAT(id, HasValue());
    e.apply_replay_result(refused(Kind::Method));
    ASSERT_TRUE(e.message(*id));
    EXPECT_EQ(e.draft_of(*id)->text, draft().text);
    EXPECT_EQ(e.body(*id)->text, draft().text);
    EXPECT_EQ(e.delivery_state(*id),
              m::SendState(m::send_state::Failed{m::mail_error::Rejected{}}));
    EXPECT_FALSE(e.failed_send(*id));
    EXPECT_THAT(e.retry_failed_send(*id), test_support::Fails());

    // Saved again, the problem goes; accepted, the draft is the server's.
    m::Draft again = draft();
    again.draft = *id;
    ASSERT_THAT(e.queue_save_draft(again, Instant{20, 0}), HoldsValue(*id));
    EXPECT_FALSE(e.delivery_state(*id));
    const std::optional<m::MessageOp> next = e.next_replay_operation();
    ASSERT_TRUE(next);
    const auto& save = std::get<m::message_op::SaveDraft>(*next);
    EXPECT_FALSE(save.replaces); // the server never held the first version
    e.apply_replay_result(ok("a/D1"));
    EXPECT_EQ(e.server_id(*id), Id("a/D1"));
}

// A refused re-save must not put an older version over the newest edit: with three saves
// queued and the second refused, the rollback to the second save's `before` would show the
// first version although the user wrote the third.
TEST(EngineReplay, ARefusedReSaveNeverPutsAnOlderVersionOverTheLatestEdit) {
    s::Engine e = engine();
    m::Draft d = draft();
    const auto id = e.queue_save_draft(d, Instant{10, 0});
    ASSERT_THAT(id, HasValue());
    d.draft = *id;
    d.text = "second";
    ASSERT_THAT(e.queue_save_draft(d, Instant{20, 0}), HasValue());
    d.text = "third";
    ASSERT_THAT(e.queue_save_draft(d, Instant{30, 0}), HasValue());

    e.apply_replay_result(ok("a/D1"));
    e.apply_replay_result(refused());
    EXPECT_EQ(e.draft_of(*id)->text, "third");
    EXPECT_EQ(e.body(*id)->text, "third");
    EXPECT_EQ(e.message(*id)->date, (Instant{30, 0}));
    EXPECT_EQ(total(e, "a/drafts"), 1u);
    EXPECT_TRUE(std::holds_alternative<m::send_state::Failed>(*e.delivery_state(*id)));
    e.apply_replay_result(ok("a/D3"));
    EXPECT_FALSE(e.delivery_state(*id)); // the newest version reached the server
    EXPECT_EQ(e.draft_of(*id)->text, "third");
}

TEST(EngineReplay, ADraftThatNeverReachedTheServerIsDeletedWithoutARequest) {
    s::Engine e = engine();
    const auto id = e.queue_save_draft(draft(), Instant{10, 0});
    ASSERT_THAT(id, HasValue());
    e.apply_replay_result(refused());
    EXPECT_THAT(e.queue_delete(*id), HoldsValue(false));
    EXPECT_FALSE(e.message(*id));
    EXPECT_FALSE(e.outgoing_draft(*id));
    EXPECT_TRUE(e.state().outbox.empty());
    EXPECT_EQ(total(e, "a/drafts"), 0u);
}

TEST(EngineReplay, EachMessageOperationIsKeptWhenAcceptedAndUndoneWhenRefused) {
    struct Case {
        std::string name;
        std::function<void(s::Engine&)> queue;
    };
    const std::vector<Case> cases = {
        {"unread", [](s::Engine& e) { ASSERT_TRUE(e.queue_set_unread(Id("a/1"), false)); }},
        {"flag", [](s::Engine& e) { ASSERT_TRUE(e.queue_set_flagged(Id("a/1"), true)); }},
        {"categories", [](s::Engine& e) { ASSERT_TRUE(e.queue_set_categories(Id("a/1"), {"X"})); }},
        {"answered", [](s::Engine& e) { ASSERT_TRUE(e.queue_set_receipt_answered(Id("a/1"))); }},
        {"receipt",
         [](s::Engine& e) {
             ASSERT_TRUE(e.queue_send_receipt(Id("a/1"), m::ReceiptMode::Manual, {"s", "b"}));
         }},
        {"move", [](s::Engine& e) { ASSERT_TRUE(e.queue_move(Id("a/1"), Id("a/archive"))); }},
        {"delete", [](s::Engine& e) { ASSERT_TRUE(e.queue_delete(Id("a/1"))); }},
    };
    const m::Message original = msg("a/1", "a/inbox", 1, true);
    for (const Case& c : cases) {
        s::Engine accepted = engine({original});
        c.queue(accepted);
        const std::optional<m::Message> changed = accepted.message(Id("a/1"));
        EXPECT_NE(changed, std::optional<m::Message>(original)) << c.name;
        accepted.apply_replay_result(ok());
        EXPECT_EQ(accepted.message(Id("a/1")), changed) << c.name;
        EXPECT_TRUE(accepted.state().outbox.empty());

        s::Engine refusing = engine({original});
        c.queue(refusing);
        refusing.apply_replay_result(refused());
        EXPECT_EQ(refusing.message(Id("a/1")), std::optional<m::Message>(original)) << c.name;
        EXPECT_EQ(unread(refusing, "a/inbox"), 1u) << c.name;
        EXPECT_EQ(total(refusing, "a/inbox"), 1u) << c.name;
        EXPECT_EQ(total(refusing, "a/archive"), 0u) << c.name;
    }
}

TEST(EngineReplay, ACopyRecordsTheServersIdOrVanishesWhenRefused) {
    s::Engine e = engine({msg("a/1", "a/inbox")});
    for (const char* copy : {"a/~c1", "a/~c2"}) {
        m::Message x = msg(copy, "a/work");
        e.replace_message(std::nullopt, x);
        e.enqueue(s::OutboxEntry{m::message_op::Copy{Id(copy), Id("a/1"), Id("a/work")},
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    e.apply_replay_result(ok("a/S5"));
    e.apply_replay_result(refused());
    EXPECT_EQ(e.server_id(Id("a/~c1")), Id("a/S5"));
    EXPECT_TRUE(e.message(Id("a/~c1")));
    EXPECT_FALSE(e.message(Id("a/~c2")));
    EXPECT_EQ(total(e, "a/work"), 1u);
}

// Whatever the user does and however the server answers, each folder's counters stay the
// number of its messages and of its unread ones, and its list stays its messages in order.
TEST(EngineReplay, CountersAndListsFollowEveryRandomSeriesOfOperationsAndAnswers) {
    const std::vector<std::string> folders = {"a/inbox", "a/work",   "a/archive",
                                              "a/trash", "a/drafts", "a/nowhere"};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        std::vector<m::Message> start;
        for (int i = 0; i < 12; ++i) {
            start.push_back(msg("a/" + std::to_string(i), folders[i % 4], i, i % 2 == 0));
        }
        s::Engine e = engine(start);
        auto pick = [&]() -> Id {
            const auto& map = e.state().messages.map();
            if (map.empty() || rng() % 10 == 0) {
                return Id("a/none");
            }
            auto it = map.begin();
            std::advance(it, rng() % map.size());
            return it->first;
        };
        for (int step = 0; step < 200; ++step) {
            const Id id = pick();
            switch (rng() % 14) {
            case 0:
                (void)e.queue_set_unread(id, rng() % 2 == 0);
                break;
            case 1:
                (void)e.queue_set_flagged(id, rng() % 2 == 0);
                break;
            case 2:
                (void)e.queue_move(id, Id(folders[rng() % folders.size()]));
                break;
            case 3:
                (void)e.queue_delete(id);
                break;
            case 4: {
                m::Draft d = draft();
                if (rng() % 2 == 0) {
                    d.draft = id;
                }
                (void)e.queue_save_draft(d, Instant{step, 0});
                break;
            }
            case 5: {
                m::Draft d = draft();
                if (rng() % 2 == 0) {
                    d.draft = id;
                }
                if (rng() % 2 == 0) {
                    d.send_at = Instant{step + 50, 0};
                }
                (void)e.queue_send(d, Instant{step, 0});
                break;
            }
            case 6:
                (void)e.queue_cancel_scheduled(id);
                break;
            case 7:
                (void)(rng() % 2 == 0 ? e.retry_failed_send(id).has_value()
                                      : e.failed_send_to_draft(id).has_value());
                break;
            case 8:
                (void)e.complete_due_sends(Instant{step, 0});
                break;
            case 9:
                (void)e.queue_mark_folder_read(Id(folders[rng() % folders.size()]));
                break;
            case 10:
                (void)e.queue_empty_folder(Id(folders[rng() % folders.size()]));
                break;
            default:
                e.apply_replay_result(rng() % 3 == 0 ? refused()
                                                     : ok("a/S" + std::to_string(step)));
                break;
            }
            for (const m::FolderEntry& f : e.state().folders) {
                std::uint32_t in = 0;
                std::uint32_t unread_in = 0;
                for (const auto& [key, x] : e.state().messages.map()) {
                    in += x->folder == f.folder.id;
                    unread_in += x->folder == f.folder.id && x->unread;
                }
                ASSERT_EQ(f.folder.total, in)
                    << "seed " << seed << " step " << step << " " << f.folder.id.view();
                ASSERT_EQ(f.folder.unread, unread_in) << "seed " << seed << " step " << step;
                const auto list = e.message_list(f.folder.id);
                ASSERT_EQ(list->size(), in) << "seed " << seed << " step " << step;
                ASSERT_TRUE(std::is_sorted(list->begin(), list->end(),
                                           ostrel_core::store::CanonicalOrder{}));
            }
        }
    }
}
