/*
 * Checks the folder commands of the mail UI: the context menu, marking read, emptying, deleting,
 * creating and renaming, and the rename typed in place. Each command takes a source and a
 * completion, and a Recorder stands in for the UI by storing the notices and finishes it receives.
 * The tests then compare that record with the state read back from the source. In-place rename has
 * two stages: commit turns the typed text into a decision without touching the source, and
 * apply_inline_commit carries the decision out. TEST_P cases run once per bool parameter of their
 * suite, so what they expect has to hold for both sources.
 */
#include "folder_fixture.hpp"
#include "folder_operations_fixture.hpp"
#include "two_sources.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/folder_operations.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace fd = ostrel_mail_ui::folder_dialogs;
namespace kit = ui_kit::widgets;
using folder_operations_fixture::Unreliable;
using two_sources::BothSources;

// The expected strings below are English literals, so the texts must be registered and the
// language set first. The ASSERT ends only this function, but the fatal failure it records still
// counts against the calling test.
void english() {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
}

// What a command handed to its completion: the notices in order, and each finish.
struct Recorder {
    std::vector<kit::Notification> notices;
    std::vector<std::optional<cs::MailSourceError>> finished;

    // Both callbacks capture this, so the Recorder has to outlive the command and must not be
    // moved or copied while a completion is in use. The member order matters too: the notice
    // callback comes first, the finish callback second.
    fd::Completion completion() {
        return {[this](kit::Notification n) { notices.push_back(std::move(n)); },
                [this](const std::optional<cs::MailSourceError>& e) { finished.push_back(e); }};
    }
    // Keeps only the wording; tests that care about the kind of a notice read notices directly.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const kit::Notification& n : notices)
            out.push_back(n.text);
        return out;
    }
    // Asking for exactly one finish catches a command that never completes as well as one that
    // completes twice. The size is tested first because front() on an empty vector is undefined.
    bool finished_once_without_error() const {
        return finished.size() == 1 && !finished.front().has_value();
    }
};

// Entries without an id stay in the result as empty strings, so a comparison also fixes where they
// stand in the menu.
std::vector<std::string> ids_of(const fd::FolderMenu& menu) {
    std::vector<std::string> out;
    for (const fd::FolderMenuEntry& e : menu.entries)
        out.push_back(e.id);
    return out;
}

// The pointer refers into menu.entries, so it is valid only while that menu lives unchanged. A
// null result means the entry is absent, which the tests keep apart from an entry that is present
// but disabled.
const fd::FolderMenuEntry* find_entry(const fd::FolderMenu& menu, fd::FolderCommand command) {
    for (const fd::FolderMenuEntry& e : menu.entries)
        if (e.command == command)
            return &e;
    return nullptr;
}

// Counts the messages themselves instead of reading the folder's own unread number, so it checks
// the effect on the mail.
std::size_t unread_in(const cs::MailSource& source, const char* folder) {
    std::size_t n = 0;
    for (const cs::Message& m : source.folder_messages(cs::FolderId(folder)))
        n += m.unread ? 1 : 0;
    return n;
}

class FolderOperations : public BothSources {
protected:
    // A fatal failure in here makes googletest skip the test body, so no test compares texts in
    // the wrong language.
    void SetUp() override { english(); }
};

TEST_P(FolderOperations, TheMenuFollowsTheRightsAndCountsOfTheFolder) {
    const std::vector<cs::FolderId> favourites = {cs::FolderId("a/trash")};
    // The expectation is worked out from the rights and counts that the source reports for each
    // folder, so the same loop fits sources that grant different rights.
    for (const cs::Folder& f : source->folders(cs::AccountId("a"))) {
        SCOPED_TRACE(f.id.str());
        const cs::FolderActions rights = source->folder_actions(f.id);
        const fd::FolderMenu menu = fd::folder_menu(
            *source, ostrel_mail_ui::module::menu_target("ordner:" + f.id.str()), favourites);
        ASSERT_TRUE(menu.folder.has_value());
        EXPECT_EQ(menu.folder->id, f.id);
        EXPECT_EQ(menu.account, cs::AccountId("a"));
        // Both conditions are needed: a folder that may be emptied but holds nothing gets no such
        // entry at all, whereas a missing right to rename or delete only disables its entry.
        const bool emptiable = rights.empty && f.total != 0;
        std::vector<std::string> expected = {"mail-folder-new", "mail-folder-rename",
                                             "mail-folder-delete", "", "mail-folder-mark-all-read"};
        if (emptiable)
            expected.push_back("mail-folder-empty");
        expected.push_back("");
        // a/trash is the one favourite passed in, so it alone is offered the removal; the other
        // folders are offered the adding.
        expected.push_back(f.id == favourites[0] ? "mail-folder-favorite-remove"
                                                 : "mail-folder-favorite-add");
        EXPECT_EQ(ids_of(menu), expected);
        EXPECT_EQ(find_entry(menu, fd::FolderCommand::NewFolder)->enabled, rights.create_child);
        EXPECT_EQ(find_entry(menu, fd::FolderCommand::Rename)->enabled, rights.rename);
        EXPECT_EQ(find_entry(menu, fd::FolderCommand::Delete)->enabled, rights.delete_);
        EXPECT_EQ(find_entry(menu, fd::FolderCommand::MarkAllRead)->enabled, f.unread != 0);
        EXPECT_EQ(find_entry(menu, fd::FolderCommand::Rename)->text, "Rename…");
    }
}

// Uses the memory source alone because the rights are written out here as fixed values instead of
// being asked from the source.
TEST(FolderMenu, SystemFoldersWithoutRightsShowTheirEntriesDisabledAndOnlyTrashEmpties) {
    english();
    auto source = two_sources::memory_source();
    // Takes a whole tree item id, so both the folder rows and the favourite rows can be tried.
    auto menu_of = [&](const char* item) {
        return fd::folder_menu(*source, ostrel_mail_ui::module::menu_target(item), {});
    };
    const fd::FolderMenu inbox = menu_of("ordner:a/inbox");
    EXPECT_TRUE(find_entry(inbox, fd::FolderCommand::NewFolder)->enabled);
    EXPECT_FALSE(find_entry(inbox, fd::FolderCommand::Rename)->enabled);
    EXPECT_FALSE(find_entry(inbox, fd::FolderCommand::Delete)->enabled);
    EXPECT_TRUE(find_entry(inbox, fd::FolderCommand::MarkAllRead)->enabled);
    EXPECT_EQ(find_entry(inbox, fd::FolderCommand::Empty), nullptr); // holds mail, not emptiable
    // Reached through its favourite row, the trash still gets the menu of a folder.
    const fd::FolderMenu trash = menu_of("favorit:a/trash");
    ASSERT_NE(find_entry(trash, fd::FolderCommand::Empty), nullptr);
    EXPECT_EQ(find_entry(trash, fd::FolderCommand::Empty)->text, "Empty folder…");
    EXPECT_FALSE(find_entry(trash, fd::FolderCommand::MarkAllRead)->enabled); // nothing unread
    const fd::FolderMenu projekte = menu_of("ordner:a/projekte");
    EXPECT_TRUE(find_entry(projekte, fd::FolderCommand::Rename)->enabled);
    EXPECT_TRUE(find_entry(projekte, fd::FolderCommand::Delete)->enabled);
    EXPECT_EQ(find_entry(projekte, fd::FolderCommand::Empty), nullptr); // empty itself
}

TEST_P(FolderOperations, EveryOtherItemOffersOnlyNewFolderEnabledByTheAccount) {
    struct Case {
        const char* item;
        bool enabled;
        std::optional<cs::AccountId> account;
    };
    // konto:nobody still yields its account, since the target is read from the item id; only the
    // enabled flag shows that the source does not know it. A folder row that no longer resolves
    // gives neither folder nor account.
    const Case cases[] = {
        {"konto:a", true, cs::AccountId("a")},
        {"konto:nobody", false, cs::AccountId("nobody")},
        {"favoriten", false, std::nullopt},
        {"ordner:a/gone", false, std::nullopt}, // vanished since the tree was built
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const fd::FolderMenu menu =
            fd::folder_menu(*source, ostrel_mail_ui::module::menu_target(c.item), {});
        ASSERT_EQ(menu.entries.size(), 1u);
        // Compares the whole entry, so command, id, text and enabled flag are checked together.
        EXPECT_EQ(menu.entries[0],
                  (fd::FolderMenuEntry{fd::FolderCommand::NewFolder, "mail-folder-new",
                                       "New folder…", c.enabled}));
        EXPECT_EQ(menu.account, c.account);
        EXPECT_FALSE(menu.folder.has_value());
    }
    EXPECT_TRUE(fd::can_create_in_account(*source, cs::AccountId("b")));
}

TEST_P(FolderOperations, MarkAllReadCountsTheUnreadMessagesItHeld) {
    const auto more = two_sources::ids({"a/m2", "a/m3"});
    source->set_unread(more, true);
    // One inbox message is unread from the start; a/m2 and a/m3 raise that to 3. The check guards
    // the number expected in the notice below.
    ASSERT_EQ(unread_in(*source, "a/inbox"), 3u);
    Recorder r;
    fd::mark_folder_read(*source, cs::FolderId("a/inbox"), r.completion());
    EXPECT_EQ(r.texts(), std::vector<std::string>{"3 messages marked as read"});
    EXPECT_EQ(r.notices.at(0).kind, kit::NotificationKind::Info);
    EXPECT_TRUE(r.finished_once_without_error());
    EXPECT_EQ(unread_in(*source, "a/inbox"), 0u);

    Recorder again; // nothing unread any more: no notice, still a completion
    fd::mark_folder_read(*source, cs::FolderId("a/inbox"), again.completion());
    EXPECT_TRUE(again.notices.empty());
    EXPECT_TRUE(again.finished_once_without_error());
}

TEST_P(FolderOperations, WithoutTheOneStepCommandsEachMessageIsMarkedOrDeleted) {
    // The wrapper works on the same source, so the results can be read from source directly
    // afterwards. The notices must read as they do when the one-step commands exist.
    Unreliable wrapped(source, Unreliable::Mode::NoBulkCommands);
    source->set_unread(two_sources::ids({"a/m2"}), true);
    Recorder read;
    fd::mark_folder_read(wrapped, cs::FolderId("a/inbox"), read.completion());
    // The message that was unread from the start plus a/m2 makes 2.
    EXPECT_EQ(read.texts(), std::vector<std::string>{"2 messages marked as read"});
    EXPECT_TRUE(read.finished_once_without_error());
    EXPECT_EQ(unread_in(*source, "a/inbox"), 0u);

    Recorder emptied;
    fd::empty_folder(wrapped, cs::FolderId("a/trash"), emptied.completion());
    // The trash holds a single message, which also exercises the singular wording.
    EXPECT_EQ(emptied.texts(), std::vector<std::string>{"1 message permanently deleted"});
    EXPECT_TRUE(emptied.finished_once_without_error());
    EXPECT_TRUE(source->folder_messages(cs::FolderId("a/trash")).empty());
}

TEST_P(FolderOperations, EmptyingTellsTheCountAndAnEmptyFolderStaysSilent) {
    Recorder first;
    fd::empty_folder(*source, cs::FolderId("a/trash"), first.completion());
    EXPECT_EQ(first.texts(), std::vector<std::string>{"1 message permanently deleted"});
    EXPECT_TRUE(first.finished_once_without_error());
    EXPECT_TRUE(source->folder_messages(cs::FolderId("a/trash")).empty());

    // The second run finds nothing to delete: it gives no notice, yet the caller still gets its
    // finish and is not left waiting.
    Recorder second;
    fd::empty_folder(*source, cs::FolderId("a/trash"), second.completion());
    EXPECT_TRUE(second.notices.empty());
    EXPECT_TRUE(second.finished_once_without_error());
}

TEST_P(FolderOperations, OfflineDeleteReportsTheOfflineTextAndKeepsTheFolder) {
    Unreliable offline(source, Unreliable::Mode::Offline);
    Recorder r;
    fd::delete_folder(offline, cs::FolderId("a/projekte"), r.completion());
    ASSERT_EQ(r.finished.size(), 1u);
    // Has to be an ASSERT because the error is dereferenced right after it.
    ASSERT_TRUE(r.finished[0].has_value());
    EXPECT_EQ(ostrel_mail_ui::source::error_text(*r.finished[0]),
              ostrel_i18n::tr("mail-error-offline"));
    // The comparison above ties the error to its text key; this one fixes the English wording, so
    // a changed translation shows up too.
    EXPECT_EQ(ostrel_mail_ui::source::error_text(*r.finished[0]),
              "The server cannot be reached. The change was undone.");
    // Read past the wrapper, from the real source: neither the folder nor its child may have gone.
    EXPECT_TRUE(source->folder(cs::FolderId("a/projekte")).has_value());
    EXPECT_TRUE(source->folder(cs::FolderId("a/projekte/q1")).has_value());

    // The same delete without the wrapper succeeds, which shows that the failure came from being
    // offline and not from the folder.
    Recorder online;
    fd::delete_folder(*source, cs::FolderId("a/projekte"), online.completion());
    EXPECT_TRUE(online.finished_once_without_error());
    EXPECT_FALSE(source->folder(cs::FolderId("a/projekte")).has_value());
}

TEST_P(FolderOperations, ConfirmedNamesCreateAndRenameAndTheSourcesRefusalEndsInTheCompletion) {
    Recorder created;
    fd::run_name_action(*source,
                        fd::name_action::Create{cs::AccountId("a"), cs::FolderId("a/projekte")},
                        "Berichte", created.completion());
    EXPECT_TRUE(created.finished_once_without_error());
    const auto children = fd::sibling_names(source->folders(cs::AccountId("a")), cs::AccountId("a"),
                                            cs::FolderId("a/projekte"));
    // Counting to exactly 1 catches a folder created twice as well as one not created.
    EXPECT_EQ(std::count(children.begin(), children.end(), "Berichte"), 1);

    Recorder renamed;
    // The new name differs from the old one only in case, so the folder must not be taken for a
    // clash with itself.
    fd::run_name_action(*source, fd::name_action::Rename{cs::FolderId("a/projekte")}, "PROJEKTE",
                        renamed.completion());
    EXPECT_TRUE(renamed.finished_once_without_error());
    EXPECT_EQ(source->folder(cs::FolderId("a/projekte"))->name, "PROJEKTE");

    // The source keeps its own rule; its refusal reaches the completion as the error.
    Recorder refused;
    // Depends on the rename above: the top-level folder is now called PROJEKTE, and projekte is
    // refused beside it although the case differs.
    fd::run_name_action(*source, fd::name_action::Create{cs::AccountId("a"), std::nullopt},
                        "projekte", refused.completion());
    ASSERT_EQ(refused.finished.size(), 1u);
    EXPECT_TRUE(refused.finished[0].has_value());
    // A refusal by the source travels only in the finish; turning it into something visible is
    // left to whoever supplied the completion.
    EXPECT_TRUE(refused.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, FolderOperations, testing::Bool(), two_sources::source_name);

// ---- in-place rename ----

TEST(InlineRename, InputEventsCommitOnEnterAndOnLeavingOnlyAfterTheFocusArrived) {
    auto source = two_sources::memory_source();
    using Step = fd::InlineRename::Step;
    const kit::TextInputEvent typed = kit::TextChanged{"x"};
    const kit::TextInputEvent enter = kit::EnterPressed{};
    const kit::TextInputEvent gained = kit::FocusGained{};
    const kit::TextInputEvent lost = kit::FocusLost{};
    struct Case {
        const char* name;
        std::vector<kit::TextInputEvent> events;
        std::vector<Step> steps;
    };
    // The third case is the subtle one: a loss of focus that arrives before the field ever had it
    // must not end the rename, so the first lost gives None and only the one after gained gives
    // Commit.
    const Case cases[] = {
        {"typing", {typed, typed}, {Step::None, Step::None}},
        {"enter", {typed, enter}, {Step::None, Step::Commit}},
        {"lost before gained", {lost, gained, lost}, {Step::None, Step::None, Step::Commit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case keeps the focus seen in one from counting in the next.
        fd::InlineRename rename;
        ASSERT_TRUE(rename.start(*source, "ordner:a/projekte"));
        EXPECT_EQ(rename.initial_text(), "projekte");
        std::vector<Step> steps;
        for (const kit::TextInputEvent& e : c.events)
            steps.push_back(rename.on_input(e));
        EXPECT_EQ(steps, c.steps);
    }
    // Without a started rename even Enter asks for nothing.
    fd::InlineRename idle;
    EXPECT_EQ(idle.on_input(enter), Step::None);
}

class InlineRenameCommit : public BothSources {
protected:
    void SetUp() override { english(); }
};

TEST_P(InlineRenameCommit, StartsOnlyOnRenamableFoldersAndEndsAsTheTextSays) {
    fd::InlineRename rename;
    for (const char* item : {"konto:a", "favoriten", "ordner:a/gone"})
        EXPECT_FALSE(rename.start(*source, item)) << item;
    // Compared with the right the source reports, not with a fixed value, so the two sources may
    // differ here.
    EXPECT_EQ(rename.start(*source, "ordner:a/inbox"),
              source->folder_actions(cs::FolderId("a/inbox")).rename);

    struct Case {
        const char* text;
        fd::InlineCommit expected;
    };
    // The text is trimmed before it is judged, so "  projekte " counts as unchanged and closes,
    // and " Akten " renames to "Akten". PROJEKTE is a real rename because only the folder itself
    // has that name in another case, while TRASH meets a different folder and is refused. Blanks
    // alone trim to nothing and give Empty.
    const Case cases[] = {
        {"projekte", fd::inline_commit::Closed{}},
        {"  projekte ", fd::inline_commit::Closed{}},
        {"PROJEKTE", fd::inline_commit::Rename{cs::FolderId("a/projekte"), "PROJEKTE"}},
        {" Akten ", fd::inline_commit::Rename{cs::FolderId("a/projekte"), "Akten"}},
        {"TRASH", fd::inline_commit::Refused{fd::FolderNameError::Exists}},
        {"a/b", fd::inline_commit::Refused{fd::FolderNameError::Forbidden}},
        {"   ", fd::inline_commit::Refused{fd::FolderNameError::Empty}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Started from the favourite row: item_id keeps the row being edited, while folder names
        // the folder behind it.
        ASSERT_TRUE(rename.start(*source, "favorit:a/projekte"));
        EXPECT_EQ(rename.item_id(), "favorit:a/projekte");
        EXPECT_EQ(rename.folder(), cs::FolderId("a/projekte"));
        EXPECT_EQ(rename.commit(*source, c.text), c.expected);
        // A commit ends the rename whatever it decides, even when the name is refused.
        EXPECT_FALSE(rename.active());
    }
    // Nothing reached the source: commit only decides.
    EXPECT_EQ(source->folder(cs::FolderId("a/projekte"))->name, "projekte");
    // With no rename under way a commit is harmless and answers Closed.
    EXPECT_EQ(rename.commit(*source, "neu"), fd::InlineCommit(fd::inline_commit::Closed{}));
}

TEST_P(InlineRenameCommit, EscapeRenamesNothingAndAVanishedFolderIsDroppedSilently) {
    fd::InlineRename rename;
    ASSERT_TRUE(rename.start(*source, "ordner:a/projekte"));
    // The first cancel ends the rename and says so; the second finds none to end.
    EXPECT_TRUE(rename.cancel());
    EXPECT_FALSE(rename.cancel());
    EXPECT_EQ(rename.commit(*source, "anders"), fd::InlineCommit(fd::inline_commit::Closed{}));

    ASSERT_TRUE(rename.start(*source, "ordner:a/projekte/q1"));
    // Deleting the parent takes q1 with it while q1 is still being renamed, so the commit has to
    // notice that its folder is gone.
    ASSERT_TRUE(source->delete_folder(cs::FolderId("a/projekte")));
    const fd::InlineCommit dropped = rename.commit(*source, "anders");
    EXPECT_EQ(dropped, fd::InlineCommit(fd::inline_commit::Dropped{}));
    Recorder r;
    // Dropped produces neither a notice nor a finish, so callers must not wait for a completion
    // here.
    fd::apply_inline_commit(*source, dropped, r.completion());
    EXPECT_TRUE(r.notices.empty());
    EXPECT_TRUE(r.finished.empty());
}

TEST_P(InlineRenameCommit, ARenameGoesToTheSourceAndARefusalIsAnErrorNotice) {
    Recorder renamed;
    fd::apply_inline_commit(*source, fd::inline_commit::Rename{cs::FolderId("a/projekte"), "Akten"},
                            renamed.completion());
    EXPECT_TRUE(renamed.finished_once_without_error());
    EXPECT_EQ(source->folder(cs::FolderId("a/projekte"))->name, "Akten");

    Recorder refused;
    // A name refused before reaching the source ends as an error notice without a finish, the
    // reverse of a refusal by the source in run_name_action.
    fd::apply_inline_commit(*source, fd::inline_commit::Refused{fd::FolderNameError::Exists},
                            refused.completion());
    ASSERT_EQ(refused.notices.size(), 1u);
    EXPECT_EQ(refused.notices[0].kind, kit::NotificationKind::Error);
    EXPECT_EQ(refused.notices[0].text, "A folder with this name already exists here.");
    EXPECT_TRUE(refused.finished.empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, InlineRenameCommit, testing::Bool(), two_sources::source_name);

} // namespace
