// The message commands over both sources: the read and flag toggles, the move targets, the
// reports of delete, archive and move with their notices, the filter menu and Send/Receive.

#include "ribbon_fixture.hpp"
#include "two_sources.hpp"

#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/message_commands.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace uc = ostrel_mail_ui::usecases;
namespace kit = ui_kit::widgets;
using two_sources::ids;

// Notices are compared as English wording, so the texts must be registered and the language set
// before a command builds its report.
void english() {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
}

// The test parameter picks the source: true is the engine, false the one in memory. Every TEST_P
// below therefore runs twice and must see the same behaviour from both.
class MessageCommands : public two_sources::BothSources {
protected:
    void SetUp() override { english(); }

    // These three helpers dereference the optional that message() returns, so they may only be
    // asked about ids the source holds. A message deleted for good is checked through message()
    // itself.
    bool unread(const char* id) const { return source->message(cs::MessageId(id))->unread; }
    bool flagged(const char* id) const { return source->message(cs::MessageId(id))->flagged; }
    std::string folder_of(const char* id) const {
        return source->message(cs::MessageId(id))->folder.str();
    }
};

INSTANTIATE_TEST_SUITE_P(Sources, MessageCommands, testing::Bool(), two_sources::source_name);

// a/m1 starts unread, a/m2 flagged; the others read and unflagged.
TEST_P(MessageCommands, ReadAndFlagToggleTheWholeSelection) {
    struct Case {
        const char* name;
        std::vector<cs::MessageId> ids;
        bool flag; // else read state
        // The state written to the whole selection, 1 for unread or flagged and 0 for read or
        // cleared, or kNoMessage if there was nothing to write.
        std::uint8_t result;
        std::vector<std::pair<const char*, bool>> after; // id, unread or flagged
    };
    // A mixed selection is brought to one state before it can flip. With a/m1 unread and a/m2
    // read, any unread message means all become read (0); with a/m1 unflagged and a/m2 flagged,
    // any unflagged one means all become flagged (1).
    const Case cases[] = {
        {"one unread among read: all read",
         ids({"a/m2", "a/m1"}),
         false,
         0,
         {{"a/m1", false}, {"a/m2", false}}},
        {"all read: all unread", ids({"a/m2", "a/m3"}), false, 1, {{"a/m2", true}, {"a/m3", true}}},
        {"unknown ids are dropped", ids({"zz", "a/m1"}), false, 0, {{"a/m1", false}}},
        {"nothing known: nothing written", ids({"zz"}), false, uc::kNoMessage, {{"a/m1", true}}},
        {"empty selection", {}, true, uc::kNoMessage, {{"a/m2", true}}},
        {"all flagged: cleared", ids({"a/m2"}), true, 0, {{"a/m2", false}}},
        {"some flagged: all flagged",
         ids({"a/m1", "a/m2"}),
         true,
         1,
         {{"a/m1", true}, {"a/m2", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The toggles write to the source, so each case starts from a new one; otherwise its
        // expected result would depend on the cases before it.
        source = GetParam() ? two_sources::engine_source() : two_sources::memory_source();
        const std::uint8_t result =
            c.flag ? uc::toggle_flagged(*source, c.ids) : uc::toggle_read(*source, c.ids);
        EXPECT_EQ(result, c.result);
        for (const auto& [id, value] : c.after)
            EXPECT_EQ(c.flag ? flagged(id) : unread(id), value) << id;
    }
}

TEST_P(MessageCommands, DeleteReportsTrashedForeverAndMixedCounts) {
    // Three from the Inbox: all trashed; nothing left to select.
    const std::vector<cs::MessageId> inbox = ids({"a/m1", "a/m2", "a/m3"});
    // The second argument is the list as shown, from which the next selection is chosen; the third
    // is the part of it to delete.
    uc::CommandReport r = uc::delete_command(*source, inbox, inbox);
    EXPECT_EQ(r.notice, "3 messages moved to \"Deleted Items\"");
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(folder_of("a/m2"), "a/trash");
    // A report without an error gives a single notification; the archive test below shows the
    // pair.
    ASSERT_EQ(r.notifications().size(), 1u);
    EXPECT_EQ(r.notifications()[0].kind, kit::NotificationKind::Info);

    // One in the Trash: deleted for good.
    r = uc::delete_command(*source, ids({"a/t1", "a/m1"}), ids({"a/t1"}));
    // The folder a message lies in decides its fate: a/t1 is already in the Trash, so deleting it
    // removes the record. The wording also changes to the singular for one message.
    EXPECT_EQ(r.notice, "1 message permanently deleted");
    EXPECT_EQ(source->message(cs::MessageId("a/t1")), std::nullopt);
    // The list was a/t1, a/m1, so the selection passes to the entry after the deleted one.
    EXPECT_EQ(r.outcome.next_selection, cs::MessageId("a/m1"));
}

TEST_P(MessageCommands, DeleteInASearchOverInboxAndTrashIsMixed) {
    const std::vector<cs::MessageId> hits = ids({"a/m1", "a/m2", "a/t1", "a/m3"});
    const uc::CommandReport r = uc::delete_command(*source, hits, ids({"a/m1", "a/m2", "a/t1"}));
    EXPECT_EQ(r.notice, "3 messages deleted, 1 of them permanently");
    // first_count holds the messages moved to the Trash and second_count those removed for good;
    // the notice adds them, 2 + 1 = 3, and names the second.
    EXPECT_EQ(r.outcome.first_count, 2u);
    EXPECT_EQ(r.outcome.second_count, 1u);
    EXPECT_EQ(r.outcome.next_selection, cs::MessageId("a/m3"));
}

TEST_P(MessageCommands, ArchiveWithoutArchiveFolderShowsTheErrorAndCountsTheRest) {
    const uc::CommandReport r =
        uc::archive_command(*source, ids({"a/m1", "b/m1"}), ids({"b/m1", "a/m1"}));
    // b/m1 comes first in the selection and fails, yet a/m1 is still archived: one account without
    // the folder does not stop the others, and only real moves are counted.
    EXPECT_EQ(r.notice, "1 message moved to \"Archive\"");
    EXPECT_EQ(r.error, "The account has no \"Archive\" folder.");
    EXPECT_EQ(folder_of("a/m1"), "a/archive");
    EXPECT_EQ(folder_of("b/m1"), "b/inbox");
    const std::vector<kit::Notification> shown = r.notifications();
    ASSERT_EQ(shown.size(), 2u);
    // The success comes before the error, and both are shown.
    EXPECT_EQ(shown[0].kind, kit::NotificationKind::Info);
    EXPECT_EQ(shown[1].kind, kit::NotificationKind::Error);
    EXPECT_EQ(shown[1].text, *r.error);
}

TEST_P(MessageCommands, MoveNamesTheTargetByItsDisplayName) {
    const std::vector<cs::MessageId> inbox = ids({"a/m1", "a/m2", "a/m3"});
    uc::CommandReport r =
        uc::move_command(*source, inbox, ids({"a/m1", "a/m2"}), cs::FolderId("a/projekte"));
    // The notice uses the folder's display name, not its id "a/projekte"; for the Trash below it
    // is the translated name.
    EXPECT_EQ(r.notice, "2 messages moved to \"projekte\"");
    EXPECT_EQ(folder_of("a/m2"), "a/projekte");
    EXPECT_EQ(r.outcome.next_selection, cs::MessageId("a/m3"));
    r = uc::move_command(*source, inbox, ids({"a/m3"}), cs::FolderId("a/trash"));
    EXPECT_EQ(r.notice, "1 message moved to \"Deleted Items\"");
}

TEST_P(MessageCommands, MoveEntriesLeaveOutTheCurrentFolderUnlessAllFoldersAreSearched) {
    const cs::Folder inbox = *source->folder(cs::FolderId("a/inbox"));
    // Flattens each entry to "id=label", so order, target and wording are compared in one go.
    auto labels = [](const std::vector<ostrel_mail_ui::folder_dialogs::MoveMenuEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.folder.str() + "=" + e.label);
        return out;
    };
    // The engine adds its local Outbox at the account's top; the rest is the store's order.
    std::vector<std::string> in_inbox = labels(uc::move_entries(*source, inbox, false));
    // Erasing does nothing where the entry is absent, so one expected list serves both sources.
    std::erase(in_inbox, "a/~postausgang=Outbox");
    // The label of a nested folder is indented by an em space: a/projekte/q1 lies one level down
    // and gets one.
    EXPECT_EQ(in_inbox,
              (std::vector<std::string>{"a/trash=Deleted Items", "a/archive=Archive",
                                        "a/projekte=projekte", "a/projekte/q1=\u2003q1"}));
    std::vector<std::string> everywhere = labels(uc::move_entries(*source, inbox, true));
    std::erase(everywhere, "a/~postausgang=Outbox");
    // The same four entries plus the Inbox, which now leads: hits of a search may lie in any
    // folder, so the current one is a valid target too.
    EXPECT_EQ(everywhere.size(), 5u);
    EXPECT_EQ(everywhere.front(), "a/inbox=Inbox");
    EXPECT_TRUE(uc::move_entries(*source, std::nullopt, false).empty());

    const std::vector<uc::MoveTarget> targets =
        uc::move_targets(*source, cs::AccountId("a"), cs::FolderId("a/trash"));
    // Only the excluded folder is missing. Counting against the source's own folders keeps this
    // true with or without the engine's Outbox.
    ASSERT_EQ(targets.size(), source->folders(cs::AccountId("a")).size() - 1);
    EXPECT_EQ(targets.back(),
              (uc::MoveTarget{cs::FolderId("a/projekte/q1"), "q1",
                              static_cast<std::uint8_t>(cs::FolderRole::Other), 1}));
}

TEST(MessageCommandsDepth, AMissingParentEndsTheWalkAndDeepChainsCountEveryLink) {
    // Uses a bare store instead of the two sources, because the folder tree has to be laid out by
    // hand, including a parent that does not exist.
    auto store = std::make_shared<cs::Store>();
    store->insert_account(two_sources::accounts()[0]);
    // Children before their parents, so depths found late are reused early.
    store->insert_folder(two_sources::folder("a/c", cs::FolderRole::Other, "a/b"));
    store->insert_folder(two_sources::folder("a/b", cs::FolderRole::Other, "a/a"));
    store->insert_folder(two_sources::folder("a/a", cs::FolderRole::Other));
    // "a/gone" is never inserted, so the walk upwards ends at once and a/lost counts as a top
    // folder with depth 0.
    store->insert_folder(two_sources::folder("a/lost", cs::FolderRole::Other, "a/gone"));
    std::vector<std::pair<std::string, std::uint32_t>> got;
    for (const uc::MoveTarget& t : uc::move_targets(*store, cs::AccountId("a"), std::nullopt))
        got.emplace_back(t.folder.str(), t.depth);
    // Sorted because only the depths matter here: a/c reaches a/a over two links and gets 2, a/b
    // gets 1.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint32_t>>{
                       {"a/a", 0}, {"a/b", 1}, {"a/c", 2}, {"a/lost", 0}}));
}

TEST(MessageCommandsFilter, FiveEntriesWithTheCurrentCheckedAndAChoiceHandedOn) {
    english();
    std::vector<uc::ListFilter> chosen;
    kit::Menu menu;
    uc::filter_menu(
        uc::ListFilter::Flagged, [&](uc::ListFilter f) { chosen.push_back(f); }, menu);
    std::vector<std::string> rows;
    for (const kit::MenuEntry& entry : menu.entries()) {
        // std::get throws on any other kind of entry, so the menu must consist of plain items
        // alone.
        const auto& item = std::get<kit::MenuItem>(entry);
        // An item without a checked state counts as unchecked; the star marks the current filter.
        rows.push_back(item.label + (item.checked.value_or(false) ? "*" : ""));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"All", "Unread", "Flagged*", "Has attachments",
                                              "High importance"}));
    // Index 4 is "High importance"; choosing it must hand on that filter, not the one currently
    // checked.
    std::get<kit::MenuItem>(menu.entries()[4]).on_choose();
    EXPECT_EQ(chosen, std::vector<uc::ListFilter>{uc::ListFilter::HighImportance});
}

TEST_P(MessageCommands, SendReceiveSyncsOnceAndSaysUpToDateOnlyWhileConnected) {
    struct Case {
        const char* name;
        std::optional<cs::LinkState> state;
        kit::NotificationKind kind;
        std::string text;
    };
    // Syncing counts as connected, so it gives the same message as ready; the states without a
    // working link give a warning that names the reason.
    const Case cases[] = {
        {"ready", cs::link_state::Ready{}, kit::NotificationKind::Info,
         "All folders are up to date"},
        {"syncing", cs::link_state::Syncing{}, kit::NotificationKind::Info,
         "All folders are up to date"},
        {"connecting", cs::link_state::Connecting{}, kit::NotificationKind::Warning,
         "Connecting …"},
        {"signed out", cs::link_state::SignedOut{}, kit::NotificationKind::Warning,
         "Sign-in required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new wrapper per case starts the count of syncs afresh. One sync is expected in every
        // state, signed out included, so the state affects the message but not the attempt.
        ribbon_fixture::Linked linked(source);
        linked.state = c.state;
        const kit::Notification n = uc::send_receive(linked, {});
        EXPECT_EQ(linked.syncs, 1);
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(n.text, c.text);
    }
    ribbon_fixture::Linked offline(source);
    offline.state = cs::link_state::Offline{cs::Instant{1'700'000'000, 0}};
    const kit::Notification n = uc::send_receive(offline, {});
    EXPECT_EQ(offline.syncs, 1);
    EXPECT_EQ(n.kind, kit::NotificationKind::Warning);
    // Only the beginning is compared, as the rest depends on how the moment is written out.
    EXPECT_TRUE(n.text.starts_with("Offline since ")) << n.text;
    EXPECT_EQ(n.text.find("up to date"), std::string::npos);
}

} // namespace
