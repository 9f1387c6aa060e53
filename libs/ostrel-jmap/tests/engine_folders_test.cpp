/*
 * Runs folder operations against a purely local engine and checks both halves of each one: the
 * folders, messages and counters that change at once, and the outbox entry with its snapshot of
 * the earlier state. The newest entry is read right after the call that queued it, because a later
 * operation would hide it. Placeholder ids such as a/~o1 come from a running counter, so adding or
 * reordering creations and copies in a test changes the ids it must expect.
 */
#include "engine_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engine_fixture;
using test_support::FailsWith;
using test_support::HasValue;
namespace err = ostrel_core::store::mail_error;

namespace {

// Unwraps the message operation and then the folder operation inside it. Either std::get throws
// std::bad_variant_access if the newest entry is not a folder deletion, so call this directly
// after queue_delete_folder.
const m::folder_op::Delete& delete_op(const s::Engine& e) {
    return std::get<m::folder_op::Delete>(std::get<m::message_op::Folder>(back(e).write).write);
}

} // namespace

TEST(EngineFolders, IdsShareOneCounterAndNewFoldersShowAtOnce) {
    s::Engine e = engine({msg("a/1", "a/inbox")});
    const std::vector<m::FolderEntry> before = e.folders();
    // The blanks around the name are there on purpose: the folder must be stored as "Projects".
    const auto folder = e.queue_create_folder(Id("a"), std::nullopt, "  Projects ");
    ASSERT_THAT(folder, HasValue());
    EXPECT_EQ(*folder, Id("a/~o1"));
    // The namespace is spelled out because the local variable folder hides the helper of the same
    // name.
    const m::FolderEntry* made = engine_fixture::folder(e, "a/~o1");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->folder.name, "Projects");
    EXPECT_EQ(made->folder.total, 0u);
    // Not on the server yet: nothing can be created inside it.
    EXPECT_FALSE(e.folder_capabilities(Id("a/~o1")).create_child);
    EXPECT_TRUE(e.folder_capabilities(Id("a/~o1")).rename);

    const auto copy = e.queue_copy(Id("a/1"), Id("a/work"));
    ASSERT_THAT(copy, HasValue());
    // The copied message takes number 2 from the counter that gave the folder number 1, and the
    // next folder gets 3. Only folder ids carry the "o".
    EXPECT_EQ(*copy, Id("a/~2"));
    EXPECT_EQ(total(e, "a/work"), 1u);
    EXPECT_EQ(*e.queue_create_folder(Id("a"), std::nullopt, "Later"), Id("a/~o3"));
    EXPECT_EQ(e.state().outbox.size(), 3u);
    // The snapshot of a creation is the list before it.
    EXPECT_EQ(e.state().outbox.entries.front().second.snapshot->folders, before);
}

TEST(EngineFolders, RefusalsChangeNothing) {
    s::Engine e = engine({msg("a/1", "a/inbox"), msg("b/1", "b/inbox")});
    // Becomes a/~o1, which the case "parent not on the server yet" uses as its parent.
    ASSERT_THAT(e.queue_create_folder(Id("a"), std::nullopt, "Work2"), HasValue());
    const s::EngineState before = e.state();
    const std::string long_name(256, 'x');
    struct Case {
        const char* what;
        // Compares the whole problem, including the id it carries, so a refusal for the wrong
        // folder or message also fails the case.
        std::function<bool(s::Engine&)> refused_with_expected_problem;
    };
    const std::vector<Case> cases = {
        {"unknown account",
         [](s::Engine& x) {
             return x.queue_create_folder(Id("z"), std::nullopt, "n").error() ==
                    m::Problem(err::UnknownAccount{Id("z")});
         }},
        {"unknown parent",
         [](s::Engine& x) {
             return x.queue_create_folder(Id("a"), Id("a/none"), "n").error() ==
                    m::Problem(err::UnknownFolder{Id("a/none")});
         }},
        {"parent not on the server yet",
         [](s::Engine& x) {
             return x.queue_create_folder(Id("a"), Id("a/~o1"), "n").error() ==
                    m::Problem(err::InvalidMove{});
         }},
        {"name of 256 characters",
         [&](s::Engine& x) {
             return x.queue_create_folder(Id("a"), std::nullopt, long_name).error() ==
                    m::Problem(err::InvalidFolderName{});
         }},
        {"slash",
         [](s::Engine& x) {
             return x.queue_rename_folder(Id("a/work"), "a/b").error() ==
                    m::Problem(err::InvalidFolderName{});
         }},
        {"sibling in other letter case",
         [](s::Engine& x) {
             // The fixture names a/work "work" after its id, so "WORK" differs from an existing
             // sibling only in letter case.
             return x.queue_create_folder(Id("a"), std::nullopt, "WORK").error() ==
                    m::Problem(err::FolderExists{});
         }},
        {"rename the Inbox",
         [](s::Engine& x) {
             return x.queue_rename_folder(Id("a/inbox"), "In").error() ==
                    m::Problem(err::ProtectedFolder{Id("a/inbox")});
         }},
        {"move into itself",
         [](s::Engine& x) {
             return x.queue_move_folder(Id("a/work"), Id("a/work")).error() ==
                    m::Problem(err::InvalidMove{});
         }},
        {"empty the Inbox",
         [](s::Engine& x) {
             return x.queue_empty_folder(Id("a/inbox")).error() ==
                    m::Problem(err::ProtectedFolder{Id("a/inbox")});
         }},
        {"copy across accounts",
         [](s::Engine& x) {
             return x.queue_copy(Id("a/1"), Id("b/inbox")).error() ==
                    m::Problem(err::Unsupported{});
         }},
        {"copy of an unknown message",
         [](s::Engine& x) {
             return x.queue_copy(Id("a/404"), Id("a/work")).error() ==
                    m::Problem(err::UnknownMessage{Id("a/404")});
         }},
    };
    for (const Case& c : cases) {
        // Each case works on its own copy, so a call that wrongly succeeds cannot disturb the
        // cases after it.
        s::Engine x = e;
        EXPECT_TRUE(c.refused_with_expected_problem(x)) << c.what;
        EXPECT_EQ(x.state().outbox.size(), before.outbox.size()) << c.what;
        EXPECT_EQ(x.state().folders, before.folders) << c.what;
        // A refused call must not use up a local number either, or later placeholder ids would
        // shift.
        EXPECT_EQ(x.state().next_local, before.next_local) << c.what;
    }
    // An account without Trash cannot delete a folder outside one.
    ASSERT_THAT(e.queue_create_folder(Id("b"), std::nullopt, "B-work"), HasValue());
    // Taken after B-work was added, so only the refused deletion is measured. B-work is b/~o2
    // because the counter runs across accounts and Work2 already took 1.
    const s::EngineState with_b = e.state();
    EXPECT_THAT(e.queue_delete_folder(Id("b/~o2")),
                FailsWith(m::Problem(err::MissingFolder{Id("b"), m::FolderRole::Trash})));
    EXPECT_EQ(e.state().folders, with_b.folders);
    EXPECT_EQ(e.state().outbox.size(), with_b.outbox.size());
}

TEST(EngineFolders, DeleteMovesTheSubtreeToTrashOrRemovesItInsideTrash) {
    s::Engine e = engine({msg("a/1", "a/work"), msg("a/2", "a/work", 1000, true)});
    const Id child = *e.queue_create_folder(Id("a"), Id("a/work"), "Child");
    // The third message sits in the subfolder, so the checks below can tell a whole subtree from
    // its top folder.
    e.replace_message(std::nullopt, msg("a/3", child.str()));
    e.queue_move_folder(child, Id("a/work")); // no change of place; still allowed
    const auto outside = e.queue_delete_folder(Id("a/work"));
    ASSERT_THAT(outside, HasValue());
    // The result tells whether the folder was removed for good: false here, where the messages go
    // to Trash, and true below for a folder already inside it.
    EXPECT_FALSE(*outside);
    // Two messages from a/work and one from its child: 2 + 1 = 3.
    EXPECT_EQ(total(e, "a/trash"), 3u);
    EXPECT_EQ(e.message(Id("a/3"))->folder, Id("a/trash"));
    EXPECT_FALSE(engine_fixture::folder(e, child.str()));
    // The parent comes before its child, and the comparison depends on that order.
    EXPECT_EQ(delete_op(e).folders, (std::vector<Id>{Id("a/work"), child}));
    EXPECT_EQ(delete_op(e).trash, Id("a/trash"));
    EXPECT_EQ(back(e).snapshot->messages.size(), 3u);

    // A folder inside Trash takes its messages and bodies with it.
    const Id bin = *e.queue_create_folder(Id("a"), Id("a/trash"), "Old");
    e.replace_message(std::nullopt, msg("a/4", bin.str()));
    // The message needs a stored body first, otherwise its absence after the deletion would prove
    // nothing.
    m::MessageBody b;
    b.text = "x";
    ostrel_jmap::mail::mapping::FetchedBody f;
    f.body = b;
    e.store_fetched_body(Id("a/4"), f);
    ASSERT_TRUE(e.body(Id("a/4")));
    const auto inside = e.queue_delete_folder(bin);
    ASSERT_THAT(inside, HasValue());
    EXPECT_TRUE(*inside);
    EXPECT_FALSE(e.message(Id("a/4")));
    EXPECT_FALSE(e.body(Id("a/4")));
    // Nothing is moved in this case, so the entry names no Trash folder.
    EXPECT_FALSE(delete_op(e).trash);
}

TEST(EngineFolders, EmptyAndMarkReadTouchOnlyTheFolderItself) {
    s::Engine e = engine({msg("a/t1", "a/trash"), msg("a/t2", "a/trash", 1000, true),
                          msg("a/u1", "a/work", 1000, true), msg("a/u2", "a/work")});
    const Id sub = *e.queue_create_folder(Id("a"), Id("a/trash"), "Sub");
    // Lies in a subfolder of Trash and must survive when Trash itself is emptied.
    e.replace_message(std::nullopt, msg("a/s1", sub.str()));
    ASSERT_THAT(e.queue_empty_folder(Id("a/trash")), HasValue());
    EXPECT_FALSE(e.message(Id("a/t1")));
    EXPECT_TRUE(e.message(Id("a/s1")));
    EXPECT_EQ(total(e, "a/trash"), 0u);
    // a/t2 was unread, so emptying has to lower the unread counter along with the total.
    EXPECT_EQ(unread(e, "a/trash"), 0u);

    ASSERT_THAT(e.queue_mark_folder_read(Id("a/work")), HasValue());
    EXPECT_FALSE(e.message(Id("a/u1"))->unread);
    EXPECT_EQ(unread(e, "a/work"), 0u);
    // Only a/u1 changes; a/u2 was already read and stays out of the snapshot.
    EXPECT_EQ(back(e).snapshot->messages.size(), 1u);
    // All read already: an entry whose snapshot holds no messages.
    ASSERT_THAT(e.queue_mark_folder_read(Id("a/work")), HasValue());
    EXPECT_TRUE(back(e).snapshot->messages.empty());
}

TEST(EngineFolders, CapabilitiesFollowRoleAndRights) {
    s::Engine e = engine();
    using C = s::FolderCapabilities;
    // With the same rights on every fixture folder, these three results differ by role alone.
    EXPECT_EQ(e.folder_capabilities(Id("a/work")), (C{true, true, true, true, true, false}));
    EXPECT_EQ(e.folder_capabilities(Id("a/inbox")), (C{false, false, false, true, true, false}));
    EXPECT_EQ(e.folder_capabilities(Id("a/trash")), (C{false, false, false, true, true, true}));
    // An unknown folder gives the default value, not an error.
    EXPECT_EQ(e.folder_capabilities(Id("a/none")), C{});
}
