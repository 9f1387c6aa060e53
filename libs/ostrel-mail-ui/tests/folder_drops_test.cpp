/*
 * Checks which drags a row of the folder tree accepts and what a drop then does to the store. A
 * DropScene holds the source, its accounts with their folders, the folder shown and whether all
 * folders are searched. From it can_drop_on_folder gives a yes or no, and drop_on_folder returns a
 * variant that tells a move, a copy, a folder move and a refusal apart. The table test covers the
 * first; the others perform drops and read the source again, some of them with a source that
 * refuses chosen copies or cannot copy.
 */
#include <folder_fixture.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/folder_drops.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <two_sources.hpp>
#include <variant>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace dr = ostrel_mail_ui::module::drop_result;
using namespace ostrel_mail_ui::module;
using ostrel_ui::drag::DragItems;
using ui_kit::widgets::Notification;
using ui_kit::widgets::NotificationKind;

void english() {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
}

// Message drags carry plain message ids such as a/m1. The kind string is what tells them from
// folder drags, as the ids are strings in both.
DragItems messages(std::vector<std::string> ids) {
    return {std::move(ids), std::string(message_drag_kind), ""};
}

// Takes the id of a tree row and not a folder id: "ordner:a/projekte" for the folder's own row,
// "favorit:a/projekte" for its favourite.
DragItems folder_drag(std::string item) {
    return {{std::move(item)}, std::string(folder_drag_kind), ""};
}

// Gives one entry per id in the order of `ids`, with "-" for a message the source does not find,
// so a test can compare the whole vector at once.
std::vector<std::string> folder_of_each(const cs::MailSource& source,
                                        const std::vector<cs::MessageId>& ids) {
    std::vector<std::string> out;
    for (const cs::MessageId& id : ids) {
        auto m = source.message(id);
        out.push_back(m ? m->folder.str() : "-");
    }
    return out;
}

// Keeps only the kind and the text, so the comparisons do not depend on anything else in a
// Notification.
std::vector<std::pair<NotificationKind, std::string>> shown(const std::vector<Notification>& list) {
    std::vector<std::pair<NotificationKind, std::string>> out;
    for (const Notification& n : list)
        out.emplace_back(n.kind, n.text);
    return out;
}

// The two accounts of the shared fixture, plus an outbox (no messages or child folders may be
// added to it) and two folders naming each other as parent.
std::shared_ptr<cs::MailStore> drop_source() {
    // The cast gives access to insert_folder. It is not checked at run time, so it holds only as
    // long as memory_source really makes a cs::Store.
    auto store = std::static_pointer_cast<cs::Store>(two_sources::memory_source());
    store->insert_folder(two_sources::folder("a/outbox", cs::FolderRole::Outbox));
    // Going up from a/c1 leads to a/c2 and back to a/c1 without meeting a top folder, so a plain
    // walk up the parents would not end.
    store->insert_folder(two_sources::folder("a/c1", cs::FolderRole::Other, "a/c2"));
    store->insert_folder(two_sources::folder("a/c2", cs::FolderRole::Other, "a/c1"));
    return store;
}

TEST(FolderDrops, TheRefusalMatrix) {
    const std::shared_ptr<cs::MailStore> source = drop_source();
    // Read after the extra folders are in, because accounts_of collects the folder lists at the
    // moment of the call.
    const std::vector<AccountFolders> accounts = folder_fixture::accounts_of(*source);
    struct Case {
        const char* name;
        const char* target;
        DragItems items;
        bool accepted;
        // While all folders are searched, the list may hold messages from elsewhere, so the shown
        // folder becomes a possible target again.
        bool all_folders = false;
    } cases[] = {
        {"messages onto another folder", "ordner:a/archive", messages({"a/m1"}), true},
        {"messages onto a folder of another account", "ordner:b/inbox", messages({"a/m1"}), true},
        {"messages onto a favourite", "favorit:a/archive", messages({"a/m1", "a/m2"}), true},
        {"messages onto the folder the list shows", "ordner:a/inbox", messages({"a/m1"}), false},
        {"the same while all folders are searched", "ordner:a/inbox", messages({"a/m1"}), true,
         true},
        {"messages onto its favourite", "favorit:a/inbox", messages({"a/m1"}), false},
        {"messages onto an account", "konto:a", messages({"a/m1"}), false},
        {"messages onto the favourites root", "favoriten", messages({"a/m1"}), false},
        {"messages onto a folder that takes none", "ordner:a/outbox", messages({"a/m1"}), false},
        {"messages onto a folder that is gone", "ordner:a/gone", messages({"a/m1"}), false},
        {"a folder onto another of its account", "ordner:a/archive",
         folder_drag("ordner:a/projekte"), true},
        {"a folder dragged from its favourite", "ordner:a/archive",
         folder_drag("favorit:a/projekte"), true},
        {"a child onto a top folder not its parent", "ordner:a/inbox",
         folder_drag("ordner:a/projekte/q1"), true},
        {"a folder onto its own child", "ordner:a/projekte/q1", folder_drag("ordner:a/projekte"),
         false},
        {"a folder onto itself", "ordner:a/projekte", folder_drag("ordner:a/projekte"), false},
        {"a folder onto its current parent", "ordner:a/projekte",
         folder_drag("ordner:a/projekte/q1"), false},
        {"a folder onto another account's folder", "ordner:b/inbox",
         folder_drag("ordner:a/projekte"), false},
        {"a folder onto an account", "konto:a", folder_drag("ordner:a/projekte"), false},
        {"a folder onto the favourites root", "favoriten", folder_drag("ordner:a/projekte"), false},
        {"a folder onto one that may have no children", "ordner:a/outbox",
         folder_drag("ordner:a/projekte"), false},
        {"a folder onto one inside a parent circle", "ordner:a/c1",
         folder_drag("ordner:a/projekte"), false},
        {"a folder that is gone", "ordner:a/archive", folder_drag("ordner:a/gone"), false},
        {"an account dragged as a folder", "ordner:a/archive", folder_drag("konto:a"), false},
        {"a folder drag without ids", "ordner:a/archive",
         DragItems{{}, std::string(folder_drag_kind), ""}, false},
        {"another kind", "ordner:a/archive", DragItems{{"a/m1"}, "contact", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // a/inbox is the shown folder in all rows. That is why messages are refused there and on
        // its favourite, while a folder may still be dropped on it.
        const DropScene scene{*source, accounts, cs::FolderId("a/inbox"), c.all_folders};
        EXPECT_EQ(can_drop_on_folder(scene, c.target, c.items), c.accepted);
    }
    // Without a current folder the shown folder is no exception.
    const DropScene unset{*source, accounts, std::nullopt, false};
    EXPECT_TRUE(can_drop_on_folder(unset, "ordner:a/inbox", messages({"b/m1"})));
}

class Drops : public two_sources::BothSources {
protected:
    Drops() { english(); }
    // Uses `source` in a member initialiser, so the base class must have set it in its
    // constructor; SetUp would be too late.
    std::vector<AccountFolders> accounts = folder_fixture::accounts_of(*source);
    // The message list as the user sees it, in order; a move picks the next selection from it.
    const std::vector<cs::MessageId> visible = two_sources::ids({"a/m1", "a/m2", "a/m3"});
};

TEST_P(Drops, MessagesDroppedWithoutTheModifierMoveAndSayWhere) {
    const DropScene scene{*source, accounts, cs::FolderId("a/inbox"), false};
    DropResult result =
        drop_on_folder(scene, "favorit:a/archive", messages({"a/m1", "a/m2"}), false, visible);
    ASSERT_TRUE(std::holds_alternative<dr::Moved>(result));
    const MoveResult& moved = std::get<dr::Moved>(result).result;
    // a/m1 and a/m2 leave the visible list, so the selection passes to a/m3, the one that stays.
    EXPECT_EQ(moved.next_selection, cs::MessageId("a/m3"));
    EXPECT_EQ(shown(moved.notices),
              (std::vector<std::pair<NotificationKind, std::string>>{
                  {NotificationKind::Info, "2 messages moved to \"Archive\""}}));
    EXPECT_EQ(folder_of_each(*source, two_sources::ids({"a/m1", "a/m2", "a/m3"})),
              (std::vector<std::string>{"a/archive", "a/archive", "a/inbox"}));
}

TEST_P(Drops, ARefusedDropChangesNothing) {
    const DropScene scene{*source, accounts, cs::FolderId("a/inbox"), false};
    // drop_on_folder is called here without asking can_drop_on_folder first and still answers
    // Refused. The modifier makes no difference on the shown folder: with true the drop is refused
    // as well.
    DropResult result = drop_on_folder(scene, "ordner:a/inbox", messages({"a/m1"}), true, visible);
    EXPECT_TRUE(std::holds_alternative<dr::Refused>(result));
    result = drop_on_folder(scene, "konto:b", messages({"a/m1"}), false, visible);
    EXPECT_TRUE(std::holds_alternative<dr::Refused>(result));
    EXPECT_EQ(folder_of_each(*source, two_sources::ids({"a/m1"})),
              (std::vector<std::string>{"a/inbox"}));
}

TEST_P(Drops, AFolderDropMovesTheFolderUnderTheTarget) {
    const DropScene scene{*source, accounts, cs::FolderId("a/inbox"), false};
    DropResult result = drop_on_folder(scene, "ordner:a/archive",
                                       folder_drag("ordner:a/projekte/q1"), false, visible);
    ASSERT_TRUE(std::holds_alternative<dr::FolderMoved>(result));
    // FolderMoved carries the outcome of the source's command, so holding this alternative does
    // not yet mean success; the result inside has to be checked too.
    EXPECT_TRUE(std::get<dr::FolderMoved>(result).result.has_value());
    // The folder is found under its old id after the move. Only its parent changes, so the id must
    // not be read as a path.
    std::optional<cs::Folder> moved = source->folder(cs::FolderId("a/projekte/q1"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->parent, cs::FolderId("a/archive"));
}

// Runs each Drops test twice, with false and with true as the parameter; source_name makes the
// suffix of the test's name from it.
INSTANTIATE_TEST_SUITE_P(Sources, Drops, testing::Values(false, true), two_sources::source_name);

TEST(FolderDropCopies, ThreeCopiesWhoseSecondFailsReportTwoCopiedAndOneError) {
    english();
    auto store = two_sources::memory_source();
    // The set numbers copy calls from 1, so {2} refuses the second call and lets the first and
    // third through.
    folder_fixture::CopyRefusing source(store, {2});
    const std::vector<AccountFolders> accounts = folder_fixture::accounts_of(source);
    const DropScene scene{source, accounts, cs::FolderId("a/inbox"), false};
    const std::vector<cs::MessageId> visible = two_sources::ids({"a/m1", "a/m2", "a/m3"});

    DropResult result = drop_on_folder(scene, "ordner:a/archive",
                                       messages({"a/m1", "a/m2", "a/m3"}), true, visible);
    ASSERT_TRUE(std::holds_alternative<dr::Copied>(result));
    const auto& copied = std::get<dr::Copied>(result);
    // Three calls for three messages: each is copied by a call of its own, and the refusal of the
    // second does not keep the third from being tried.
    EXPECT_EQ(source.copy_calls, 3u);
    EXPECT_EQ(copied.outcome.copied, 2u);
    EXPECT_EQ(copied.outcome.last_failure, cs::MailSourceError(cs::mail_error::Rejected{}));
    // A partial success gives two notices, first the count of what was copied, then the text of
    // the error.
    EXPECT_EQ(shown(copied.notices),
              (std::vector<std::pair<NotificationKind, std::string>>{
                  {NotificationKind::Info, "2 messages copied to \u201cArchive\u201d"},
                  {NotificationKind::Error,
                   ostrel_mail_ui::source::error_text(cs::mail_error::Rejected{})}}));
    // The originals stay; the archive holds its own message and the two copies.
    EXPECT_EQ(folder_of_each(source, visible),
              (std::vector<std::string>{"a/inbox", "a/inbox", "a/inbox"}));
    EXPECT_EQ(source.folder_messages(cs::FolderId("a/archive")).size(), 3u);
}

TEST(FolderDropCopies, WithoutCopiesTheModifierMovesAndAllFailuresCopyNothing) {
    english();
    {
        // The empty set refuses no copy and false makes can_copy say no, so a move in spite of the
        // modifier can only come from can_copy. The zero calls below show that no copy was tried
        // first.
        folder_fixture::CopyRefusing source(two_sources::memory_source(), {}, false);
        const std::vector<AccountFolders> accounts = folder_fixture::accounts_of(source);
        const DropScene scene{source, accounts, cs::FolderId("a/inbox"), false};
        DropResult result = drop_on_folder(scene, "ordner:a/trash", messages({"a/m3"}), true, {});
        ASSERT_TRUE(std::holds_alternative<dr::Moved>(result));
        EXPECT_EQ(source.copy_calls, 0u);
        EXPECT_EQ(folder_of_each(source, two_sources::ids({"a/m3"})),
                  (std::vector<std::string>{"a/trash"}));
    }
    // Both calls are refused here, and the copy function is called directly, without a drop around
    // it.
    folder_fixture::CopyRefusing source(two_sources::memory_source(), {1, 2});
    const CopyOutcome outcome = copy_messages_one_by_one(source, two_sources::ids({"a/m1", "a/m2"}),
                                                         cs::FolderId("a/archive"));
    EXPECT_EQ(outcome.copied, 0u);
    ASSERT_TRUE(outcome.last_failure);
    // With nothing copied there is only the error notice, and none that reports 0 messages as
    // copied.
    EXPECT_EQ(shown(copy_notices(outcome, "Archive")).size(), 1u);
    EXPECT_EQ(copy_notices(outcome, "Archive")[0].kind, NotificationKind::Error);
}

} // namespace
