// The message list's context menu (its entries for a selection, the operations they run, the
// menu opened from the keyboard at the focused row) and dragging messages onto a folder, over
// the core's store and the engine's source.

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/message_drag.hpp>
#include <ostrel_mail_ui/message_menu.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <test_support/eventually.hpp>
#include <two_sources.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
namespace list = ostrel_mail_ui::list;
namespace fd = ostrel_mail_ui::folder_dialogs;
using module_fixture::Mail;
using module_fixture::make_module;
using ostrel_mail_ui::module::MailModule;
using testing::ElementsAre;
using testing::ElementsAreArray;

using ModuleHandle = ui_kit::Handle<MailModule>;

// What each operation of the menu was asked to do.
struct Calls {
    // Entries are appended in the order the operations run, so a test can compare the whole log
    // with ElementsAre and so check the order and the absence of further calls.
    std::vector<std::string> log;

    // Starts from compose_less() and adds the two operations that belong to the compose starter.
    // The lambdas capture `this`, so the Calls object must outlive the actions and each menu built
    // from them.
    list::MessageMenuActions all() {
        list::MessageMenuActions a = compose_less();
        a.open_draft = [this] { log.push_back("open draft"); };
        // The kind is logged as a plain number: a response of kind 2 becomes "respond 2".
        a.start_response = [this](std::uint8_t kind) {
            log.push_back("respond " + std::to_string(kind));
        };
        return a;
    }
    // Everything but the compose starter's operations.
    list::MessageMenuActions compose_less() {
        list::MessageMenuActions a;
        a.open_message = [this] { log.push_back("open"); };
        a.save_message_as_file = [this] { log.push_back("save as"); };
        a.save_messages_to_folder = [this] { log.push_back("save many"); };
        a.toggle_read = [this] { log.push_back("read"); };
        a.toggle_flagged = [this] { log.push_back("flag"); };
        a.archive_selected = [this] { log.push_back("archive"); };
        a.delete_selected = [this] { log.push_back("delete"); };
        a.move_selection_to = [this](const cs::FolderId& f) { log.push_back("move " + f.str()); };
        // Answers with no target, so no category operation can show up in the log.
        a.categories.target = [] { return std::nullopt; };
        return a;
    }
};

// One entry as "text", "text (off)", "text [x]"; separators "-".
std::vector<std::string> shown(const std::vector<list::MessageMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const list::MessageMenuEntry& e : entries) {
        if (e.command == list::MessageMenuCommand::Separator) {
            out.emplace_back("-");
            continue;
        }
        // The check mark comes before the off mark, so an entry that is both would read "text [x]
        // (off)".
        out.push_back(e.text + (e.checked ? " [x]" : "") + (e.enabled ? "" : " (off)"));
    }
    return out;
}

// Works on its own copy of the message. The cases can thus set the two flags they need while the
// store keeps its message as it was.
cs::Message with(cs::Message m, bool unread, bool flagged) {
    m.unread = unread;
    m.flagged = flagged;
    return m;
}

// Shared by the menu tests: a store with one extra message in the trash, and two folders to move
// to. GoogleTest builds a new fixture for each test, so a folder that one test inserts is not seen
// by the next.
class MessageMenuTest : public testing::Test {
protected:
    void SetUp() override { module_fixture::use_language("en"); }

    // Adds "t1" to the messages a default Mail brings, because the trash case needs one in that
    // folder. This member must stay above `store`: members are initialised in declaration order,
    // and `store` is built from it.
    Mail mail = [] {
        Mail m;
        m.messages.push_back(module_fixture::message("t1", "a/trash", 1'800'000'000));
        return m;
    }();
    std::shared_ptr<cs::Store> store = mail.store();
    std::vector<fd::MoveMenuEntry> targets = {{cs::FolderId("a/projekte"), "Projekte"},
                                              {cs::FolderId("a/sent"), "Sent"}};

    // Dereferences the lookup without a check, so the id must exist in the store. The result is a
    // copy, which a case may alter freely.
    cs::Message stored(const char* id) const { return *store->message(cs::MessageId(id)); }
};

// Table test of the entry list alone, with no widget. Each case pairs a selection and a set of
// operations with the full list of rows expected, so a missing, extra or reordered row fails.
TEST_F(MessageMenuTest, EntriesFollowTheSelectionTheFolderAndTheOperationsOffered) {
    Calls calls;
    struct Case {
        const char* name;
        std::vector<cs::Message> selected;
        bool open_response;
        list::MessageMenuActions actions;
        std::vector<std::string> want;
    };
    // The rows that never change between the cases with a selection.
    auto tail = [](const char* read, const char* flag) {
        // Only the read and flag labels vary here; the five rows after them have the same text and
        // state in each case that uses this helper. The "nothing offered" case spells out its rows
        // because these are off there.
        return std::vector<std::string>{read, flag, "Categorize", "-", "Move", "Archive", "Delete"};
    };
    // Takes `head` by value, so it can append the rest to its own copy and return it.
    auto join = [](std::vector<std::string> head, const std::vector<std::string>& rest) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    // The mixed selection shows the two rules for several messages: one unread message is enough
    // for "Mark as read", while "Follow Up" is ticked only when all are flagged. With a2 read and
    // flagged and a1 unread and unflagged, the rows are "Mark as read" and an unticked "Follow
    // Up". An open response hides the selection completely, so a1 gives the same single row as no
    // selection. A draft without a compose starter loses "Open" too, since opening it runs
    // open_draft.
    const Case cases[] = {
        {"nothing selected", {}, false, calls.all(), {"No message selected (off)"}},
        {"a reply open", {stored("a1")}, true, calls.all(), {"No message selected (off)"}},
        {"one unread in the inbox",
         {stored("a1")},
         false,
         calls.all(),
         join({"Open", "-", "Reply", "Reply All", "Forward", "-", "Save as …", "-"},
              tail("Mark as read", "Follow Up"))},
        {"two read, both flagged",
         {with(stored("a2"), false, true), with(stored("a3"), false, true)},
         false,
         calls.all(),
         join({"Open (off)", "-", "Reply (off)", "Reply All (off)", "Forward (off)", "-",
               "Save to a folder …", "-"},
              tail("Mark as unread", "Follow Up [x]"))},
        {"one read and one unread, one flagged",
         {with(stored("a2"), false, true), with(stored("a1"), true, false)},
         false,
         calls.all(),
         join({"Open (off)", "-", "Reply (off)", "Reply All (off)", "Forward (off)", "-",
               "Save to a folder …", "-"},
              tail("Mark as read", "Follow Up"))},
        {"one in the trash",
         {stored("t1")},
         false,
         calls.all(),
         join({"Open", "-", "Reply", "Reply All", "Forward", "-", "Save as …", "-"},
              tail("Mark as unread", "Follow Up"))},
        {"a draft",
         {stored("d1")},
         false,
         calls.all(),
         join({"Open", "-", "Reply", "Reply All", "Forward", "-", "Save as …", "-"},
              tail("Mark as unread", "Follow Up"))},
        {"a draft, no compose starter",
         {stored("d1")},
         false,
         calls.compose_less(),
         join({"Open (off)", "-", "Reply (off)", "Reply All (off)", "Forward (off)", "-",
               "Save as …", "-"},
              tail("Mark as unread", "Follow Up"))},
        {"inbox, no compose starter",
         {stored("a2")},
         false,
         calls.compose_less(),
         join({"Open", "-", "Reply (off)", "Reply All (off)", "Forward (off)", "-", "Save as …",
               "-"},
              tail("Mark as unread", "Follow Up"))},
        {"nothing offered",
         {stored("a2"), stored("a3")},
         false,
         {},
         {"Open (off)", "-", "Reply (off)", "Reply All (off)", "Forward (off)", "-",
          "Save to a folder … (off)", "-", "Mark as unread (off)", "Follow Up (off)",
          "Categorize (off)", "-", "Move (off)", "Archive (off)", "Delete (off)"}},
    };
    // The case name is added to the failure text, as all cases share one expectation.
    for (const Case& c : cases) {
        const list::MessageMenuScene scene{*store, c.selected, c.open_response, {}, targets};
        EXPECT_THAT(shown(list::message_menu_entries(scene, c.actions)), ElementsAreArray(c.want))
            << c.name;
    }

    // The save entry's key for several messages is the one for saving into a folder.
    const std::vector<cs::Message> two = {stored("a2"), stored("a3")};
    // Index 6 is the save row: Open, separator, Reply, Reply All, Forward, separator, then Save.
    // The command stays Save for two messages; the id is what tells the two forms apart.
    const auto entries = list::message_menu_entries({*store, two, false, {}, targets}, calls.all());
    EXPECT_EQ(entries.at(6).id, "mail-message-save-many");
    EXPECT_EQ(entries.at(6).command, list::MessageMenuCommand::Save);
}

TEST_F(MessageMenuTest, TheKitMenuRunsEachEntrysOperationAndOffersTheMoveTargets) {
    // Collects only the plain items, so separators and submenus don't count towards the indexes
    // used below. The pointers refer to the menu's own entries, so the menu must stay alive and
    // unchanged while they are used.
    auto items = [](const kit::Menu& menu) {
        std::vector<const kit::MenuItem*> out;
        for (const kit::MenuEntry& e : menu.entries())
            if (const auto* item = std::get_if<kit::MenuItem>(&e))
                out.push_back(item);
        return out;
    };
    // Builds the menu for a selection and runs each enabled item from top to bottom. The log then
    // shows both which entries are enabled and their order. The menu is returned so that the
    // caller can inspect the items afterwards.
    auto choose_all = [&](const std::vector<cs::Message>& selected, list::MessageMenuActions a) {
        kit::Menu menu;
        list::message_context_menu({*store, selected, false, {}, targets}, a, menu);
        for (const kit::MenuItem* item : items(menu))
            if (item->on_choose && !item->disabled)
                item->on_choose();
        return menu;
    };

    Calls one;
    const kit::Menu single = choose_all({stored("a1")}, one.all());
    // The three responses carry kinds 0, 1 and 2 in menu order: Reply, Reply All, Forward. Moving
    // is absent because it sits in a submenu, which choose_all doesn't enter.
    EXPECT_THAT(one.log, ElementsAre("open", "respond 0", "respond 1", "respond 2", "save as",
                                     "read", "flag", "archive", "delete"));
    // Among the plain items the flag is at index 6: open, three responses, save, read, flag. The
    // value must be a present `false`, not an empty optional, so the entry counts as checkable
    // though it is unchecked.
    EXPECT_EQ(items(single).at(6)->checked, std::optional<bool>(false)) << "the flag's check";

    Calls draft;
    choose_all({stored("d1")}, draft.all());
    // Only the first call matters here: "Open" on a draft runs open_draft and not open_message.
    EXPECT_EQ(draft.log.front(), "open draft");

    Calls two;
    const kit::Menu many = choose_all({stored("a2"), stored("a3")}, two.all());
    EXPECT_THAT(two.log, ElementsAre("save many", "read", "flag", "archive", "delete"))
        << "open and the responses are disabled for two";

    // The move submenu: one entry per target, a folder that takes no messages disabled (the
    // store's outbox), a choice moves to that folder.
    std::vector<fd::MoveMenuEntry> with_outbox = targets;
    // The target entry holds just an id and a name, so the folder's role has to come from the
    // store. Without this insert the menu could not tell that "a/outbox" is an outbox.
    store->insert_folder(module_fixture::folder("a/outbox", cs::FolderRole::Outbox, "Outbox"));
    with_outbox.push_back({cs::FolderId("a/outbox"), "Outbox"});
    Calls moving;
    kit::Menu menu;
    const std::vector<cs::Message> selected = {stored("a1")};
    list::message_context_menu({*store, selected, false, {}, with_outbox}, moving.all(), menu);
    // Points into `menu`, which therefore has to live until the submenu has been built and used.
    const kit::Submenu* move = nullptr;
    for (const kit::MenuEntry& e : menu.entries())
        if (const auto* s = std::get_if<kit::Submenu>(&e); s && s->label == "Move")
            move = s;
    ASSERT_NE(move, nullptr);
    EXPECT_FALSE(move->disabled);
    kit::Menu sub;
    // The submenu's content is made by this callback and not when the outer menu is filled, so the
    // test has to call it before it can look at the targets.
    move->build(sub);
    const auto sub_items = items(sub);
    // The items follow the order of `with_outbox`: Projekte at 0, Sent at 1, Outbox at 2.
    ASSERT_EQ(sub_items.size(), 3u);
    EXPECT_EQ(sub_items[0]->label, "Projekte");
    EXPECT_FALSE(sub_items[0]->disabled);
    EXPECT_TRUE(sub_items[2]->disabled) << "the outbox takes no messages";
    sub_items[0]->on_choose();
    // Exactly one entry, because building the menus must not run an operation by itself.
    EXPECT_THAT(moving.log, ElementsAre("move a/projekte"));

    // No target at all: the submenu is disabled.
    kit::Menu bare;
    list::message_context_menu({*store, selected, false, {}, {}}, moving.all(), bare);
    for (const kit::MenuEntry& e : bare.entries()) {
        if (const auto* s = std::get_if<kit::Submenu>(&e); s && s->label == "Move") {
            EXPECT_TRUE(s->disabled);
        }
    }
}

// Opens the menu by key in a real window and checks three things: it appears at the position the
// list reports, that position lies in the focused row, and its entries belong to the selected
// message.
TEST_F(MessageMenuTest, ShiftF10OpensTheMenuAtTheFocusedRowForItsMessage) {
    ModuleHandle module = make_module(store);
    // Lets queued work finish first, so that the list has its rows when a2 is looked up.
    kit::testing::run_pending();
    module.read().message_list().update([](ml::MessageListState& list, auto& ctx) {
        // find_rows answers with one optional per id asked for. The check on the next line keeps a
        // missing a2 from being dereferenced.
        auto rows = list.source->find_rows({"a2"});
        ASSERT_TRUE(rows.front().has_value());
        list.click_row(*rows.front(), ml::Click{}, ctx);
    });
    kit::testing::run_pending();

    // These locals are captured by reference in the press handler below, so they are declared
    // before the window and the window is closed before the test ends.
    Calls calls;
    std::optional<QPoint> at;
    ml::MessageListView* view = nullptr;
    kit::WindowHandle window = kit::open_window({"velkMail", 700, 500}, [&](kit::Root&) {
        view = ml::MessageList{module.read().message_list()}.render();
        // As the module installs it: the scene is read when the press comes.
        view->on_secondary_press([&](ml::RowIndex, QPointF global) {
            // Rounds to whole pixels once and keeps the result. The popup is opened at this same
            // value, which lets its corner be compared exactly later on.
            at = global.toPoint();
            std::vector<cs::Message> selected;
            for (const cs::MessageId& id : module.read().selected_message_ids())
                selected.push_back(*store->message(id));
            kit::Menu menu(view->window());
            list::message_context_menu({*store, selected, false, {}, targets}, calls.all(), menu);
            kit::popup_menu(menu, *at, view->window());
        });
        return view;
    });
    // Qt gives keyboard focus only to widgets of the active window, so the window has to become
    // active before setFocus() and the key press.
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    kit::testing::run_pending();
    view->setFocus();
    kit::testing::press(view, "shift-f10");

    kit::MenuPopup* popup = nullptr;
    // The popup need not be up when the key press returns. Each attempt runs the pending work and
    // looks again; the cast gives null while no popup is active or while it is of another type.
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        popup = qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
        return popup && popup->isVisible();
    }));
    ASSERT_TRUE(at.has_value());
    // The press lies in the focused row: a2 is the second row, below a1.
    const QPoint in_list = view->mapFromGlobal(*at);
    const auto& state = module.read().message_list().read();
    ASSERT_TRUE(state.cursor.has_value());
    // Rows and entries are numbered separately, so the cursor's row has to be mapped to its entry
    // before asking for a top or a height.
    const std::size_t entry = state.entry_of_row[*state.cursor];
    // The range includes the top edge and leaves out the bottom one, since a point at top + height
    // already belongs to the next entry.
    EXPECT_GE(in_list.y(), state.entry_top(entry));
    EXPECT_LT(in_list.y(), state.entry_top(entry) + state.entry_height(entry));
    EXPECT_EQ(popup->geometry().topLeft(), *at);
    ASSERT_FALSE(popup->entry_actions().empty());
    EXPECT_EQ(popup->entry_actions().front()->text(), "Open");
    EXPECT_TRUE(popup->entry_actions().front()->isEnabled()) << "one message selected";
    // The popup goes first, then its window. The last run_pending() lets their closing work finish
    // while the captured locals still exist.
    popup->close();
    window.window()->close();
    kit::testing::run_pending();
}

// Parameterised fixture: the suite below is instantiated with testing::Bool(), so each test runs
// once per kind of source and must hold for both.
class MessageDrag : public two_sources::BothSources {
protected:
    void SetUp() override { module_fixture::use_language("en"); }
};

// Drops the same three ids twice, first as a copy and then as a move. The second half relies on
// the first having left the originals in the inbox.
TEST_P(MessageDrag, ThreeDraggedMessagesShowThePluralAndTheDropMovesOrCopiesThem) {
    const ostrel_ui::drag::DragSource drag = ostrel_mail_ui::module::message_drag_source();
    EXPECT_EQ(drag.kind, "mail-message");
    EXPECT_EQ(drag.label_for(1), "1 message");
    EXPECT_EQ(drag.label_for(3), "3 messages");
    // What the list's drag of three rows carries.
    const ostrel_ui::drag::DragItems items{{"a/m1", "a/m2", "a/m3"}, drag.kind, drag.label_for(3)};

    ModuleHandle module = make_module(source);
    // An empty widget is enough, because the drop needs a window only to show its notices; the
    // module itself is not rendered.
    kit::WindowHandle window = kit::open_window({}, [](kit::Root&) { return new QWidget; });
    kit::testing::run_pending();
    kit::Notifications& notices = window.window()->root().notifications();
    auto texts = [&] { return module_fixture::take_notice_texts(notices); };
    // Sorts the ids, so the comparisons don't depend on the order in which a source returns its
    // messages.
    auto in = [&](const char* folder) {
        std::vector<std::string> out;
        for (const cs::Message& m : source->folder_messages(cs::FolderId(folder)))
            out.push_back(m.id.str());
        std::ranges::sort(out);
        return out;
    };
    // Drop targets are named by the folder id with "ordner:" in front, while in() takes the bare
    // id.
    ASSERT_TRUE(module.read().can_drop_on_folder("ordner:a/projekte", items));

    // With the copy modifier: copies, the originals stay.
    module.update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.drop_on_folder("ordner:a/projekte", items, true, window, ctx);
    });
    kit::testing::run_pending();
    // Checks the number of copies only; the next line proves by id that the originals stayed.
    EXPECT_EQ(in("a/projekte").size(), 3u);
    EXPECT_THAT(in("a/inbox"), ElementsAre("a/m1", "a/m2", "a/m3"));
    // Taking the texts also removes them, which is why the check after the move sees a single
    // notice again.
    EXPECT_THAT(texts(), ElementsAre("3 messages copied to “projekte”"));

    // Without it: moved into Q1, gone from the inbox.
    module.update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.drop_on_folder("ordner:a/projekte/q1", items, false, window, ctx);
    });
    kit::testing::run_pending();
    EXPECT_TRUE(in("a/inbox").empty());
    // Four and not three: the folder held one message before the three arrived. The copies made
    // earlier went to its parent and don't count here.
    EXPECT_EQ(in("a/projekte/q1").size(), 4u);
    EXPECT_THAT(texts(), ElementsAre("3 messages moved to \"q1\""));
    window.window()->close();
    kit::testing::run_pending();
}

// Gives one run for false and one for true, with source_name supplying the readable suffix of each
// test name.
INSTANTIATE_TEST_SUITE_P(Sources, MessageDrag, testing::Bool(), two_sources::source_name);

} // namespace
