// The mail module's folder commands in a real window on the offscreen platform: F2 renames the
// selected folder in its row (Enter, Escape, an unchanged name), and the folder menu opens the
// dialogs, marks a folder read and follows the folder's rights.

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
using module_fixture::Mail;
using module_fixture::make_module;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleView;

// Runs the program's queued work until `done` holds; bounded.
template <class P> bool until(P done) {
    // Queued work runs before each check, so a state that only queued work brings about is seen in
    // the same round. On a timeout the result is false, which is why callers wrap the call in
    // ASSERT_TRUE.
    return test_support::eventually(
        [&] {
            kit::testing::run_pending();
            return done();
        },
        std::chrono::seconds(5));
}

// Holds one module and one window at a time. A test calls show() with its source, drives the
// window with keys and clicks, and reads results from the module or its own store pointer. A test
// that calls show() again closes the earlier window first, since module, window and view are
// overwritten.
class ModuleFolders : public testing::Test {
protected:
    // The language is fixed because labels are compared as text, once even against the literal
    // "Create". A fatal failure in here keeps the test body from running.
    void SetUp() override { module_fixture::use_language("en"); }
    void TearDown() override {
        // A test may have closed its window already, as the rename test does at the end of each
        // round.
        if (window.is_open())
            window.window()->close();
        // Work queued by the closing runs here, while module and window still exist; the fixture's
        // members are destroyed only after TearDown.
        kit::testing::run_pending();
    }

    // The source comes in as const, so a test that wants to change folders behind the module's
    // back keeps its own pointer to the store.
    void show(std::shared_ptr<const cs::MailStore> source) {
        // The module has to exist before the window opens, because the callback below dereferences
        // it to build the view.
        module = make_module(std::move(source));
        window = kit::open_window({}, [&](kit::Root&) {
            // The new view is handed to the window through the return value; the member is a plain
            // pointer beside it, not to be used once that window is closed.
            view = new MailModuleView(*module);
            return view;
        });
        window.window()->resize(1200, 700);
        // Qt gives keyboard focus only within the active window, so without this the tests' waits
        // for hasFocus() could not succeed.
        window.window()->activateWindow();
        kit::testing::run_pending();
    }
    void select_item(const std::string& item) {
        // Rows are named by a prefix and an id: "ordner:" for a folder, "konto:" for an account,
        // "favorit:" for a favourite. The ASSERT leaves only the lambda, so an unknown item fails
        // the test but the caller's next lines still run.
        module->read().folder_tree().update([&](kit::TreeState& tree, auto& ctx) {
            auto row = tree.index_of(item);
            ASSERT_TRUE(row) << item;
            tree.select_index(*row, ctx);
        });
        kit::testing::run_pending();
    }
    // Reads the name from the source, not from the tree, so a rename or deletion counts only once
    // it has reached the store. "<gone>" stands for a missing folder and lets a wait compare plain
    // strings.
    std::string folder_name(const char* id) const {
        auto folder = module->read().source()->folder(cs::FolderId(id));
        return folder ? folder->name : "<gone>";
    }
    // Finds dialogs at any depth below this window. Menu popups are top-level widgets and are
    // looked up through QApplication instead.
    std::vector<kit::Dialog*> dialogs() const {
        const QList<kit::Dialog*> found = window.window()->findChildren<kit::Dialog*>();
        return {found.begin(), found.end()};
    }
    // The folder menu of `item`.
    kit::Menu menu_of(const std::string& item) const {
        // Built anew on every call, so the entries reflect the folder as it is at that moment; a
        // menu taken before a rename or a change of rights is not updated here.
        kit::Menu menu(window.window());
        module->read().folder_menu(item, menu, window);
        return menu;
    }
    // The result points into `menu` and lives no longer than it does. Calling on_choose() on an
    // entry of a temporary menu works because the temporary lasts to the end of the full
    // expression.
    static const kit::MenuItem* entry(const kit::Menu& menu, const std::string& label) {
        // Entries are variants; those that are not plain items are skipped, and a label that is
        // not found gives null.
        for (const kit::MenuEntry& e : menu.entries())
            if (const auto* item = std::get_if<kit::MenuItem>(&e); item && item->label == label)
                return item;
        return nullptr;
    }
    // Taking the texts also empties the list, so a second call returns only notices raised since
    // the first. The clearing comes after the loop because find() needs the notices still present.
    std::vector<std::string> notice_texts() {
        kit::Notifications& list = window.window()->root().notifications();
        std::vector<std::string> out;
        for (auto id : list.ids())
            out.push_back(list.find(id)->text);
        list.clear();
        return out;
    }

    // Empty until show() fills it. It is declared before the window so that, with members
    // destroyed in reverse order, the window handle goes first.
    std::optional<ui_kit::Handle<MailModule>> module;
    kit::WindowHandle window;
    MailModuleView* view = nullptr;
};

// A source that counts how often it is asked what may be done with a folder.
class CountingCapabilities final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;
    // Mutable because the counting happens in a const override.
    mutable int asked = 0;
    cs::FolderActions folder_actions(const cs::FolderId& folder) const override {
        ++asked;
        // The answer is still the real source's, so counting does not alter any folder's rights.
        return RelayStore::folder_actions(folder);
    }
};

// Renders of the folder pane (every selected message draws the module again) ask the source
// nothing about the folders; a change of the source asks once per folder, and a new folder
// can be dragged at once.
TEST_F(ModuleFolders, TheFolderPaneAsksWhatFoldersAllowOncePerChangeNotAtEveryRender) {
    auto store = Mail{}.store();
    auto counting = std::make_shared<CountingCapabilities>(store);
    show(counting);
    // Opening the window may itself ask about the folders; taking the count here leaves only later
    // questions to be compared.
    const int at_start = counting->asked;
    // Each id differs from the one before it, so every round really moves the selection, and the
    // last returns to a message already shown.
    for (const char* id : {"a1", "a2", "a3", "a1"}) {
        module->read().message_list().update(
            [&](ostrel_ui::message_list::MessageListState& list, auto& ctx) {
                list.select_id(id, ctx);
            });
        kit::testing::run_pending();
        // Without this check an unchanged count could simply mean that nothing was selected.
        ASSERT_EQ(module->read().selected_message(), cs::MessageId(id));
    }
    EXPECT_EQ(counting->asked, at_start) << "the renders asked the source again";

    // The folder goes into the store directly, past the module, which is then told of the change
    // by hand.
    store->insert_folder(module_fixture::folder("a/neu", cs::FolderRole::Other, "Neu"));
    module->update([](MailModule& m, MailModule::Ctx& ctx) { m.on_source_changed({}, ctx); });
    kit::testing::run_pending();
    // With the fixture's data this is Anna's five folders plus the new one, and Bert's one: 6 + 1
    // = 7 questions expected for the single change.
    const int folders = int(store->folders(cs::AccountId("a")).size() +
                            store->folders(cs::AccountId("b")).size());
    EXPECT_EQ(counting->asked - at_start, folders);
    const auto& capabilities = *module->read().folder_capabilities();
    ASSERT_TRUE(capabilities.contains(cs::FolderId("a/neu")));
    EXPECT_TRUE(capabilities.at(cs::FolderId("a/neu")).move);
    EXPECT_FALSE(capabilities.at(cs::FolderId("a/inbox")).move);
}

// The favourite of a folder deleted goes from the tree and from what the program remembers.
TEST_F(ModuleFolders, AFavouriteWhoseFolderIsDeletedIsForgotten) {
    auto store = Mail{}.store();
    show(store);
    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        // Favourites are given as bare folder ids; only their rows in the tree carry the
        // "favorit:" prefix.
        m.set_favourites({"a/projekte", "b/inbox"}, ctx);
    });
    kit::testing::run_pending();
    int notified = 0;
    // Observing starts after the favourites are set and the queue is run, so their own
    // notifications are not counted. `notified` is declared first and therefore outlives the
    // observer that writes to it.
    const auto counting = ui_kit::observe(*module, [&] { ++notified; });
    ASSERT_TRUE(store->delete_folder(cs::FolderId("a/projekte")));
    module->update([](MailModule& m, MailModule::Ctx& ctx) { m.on_source_changed({}, ctx); });
    kit::testing::run_pending();
    EXPECT_EQ(module->read().favourite_ids(), (std::vector<std::string>{"b/inbox"}));
    EXPECT_GT(notified, 0);
    const kit::TreeState& tree = module->read().folder_tree().read();
    EXPECT_FALSE(tree.index_of("favorit:a/projekte"));
    EXPECT_TRUE(tree.index_of("favorit:b/inbox"));
}

// A right press on the account row, with the inbox selected: its menu holds "New folder…" alone,
// and the folder is made at the account's top, not under the inbox the selection returns to.
TEST_F(ModuleFolders, NewFolderFromTheAccountRowIsMadeAtTheTopOfTheAccount) {
    auto store = Mail{}.store();
    show(store);
    select_item("ordner:a/inbox");
    const auto open_menu = []() -> kit::MenuPopup* {
        // Visibility is tested because a closed popup may still be among the top-level widgets
        // until it is destroyed.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* popup = qobject_cast<kit::MenuPopup*>(top); popup && popup->isVisible())
                return popup;
        return nullptr;
    };
    const auto row = *module->read().folder_tree().read().index_of("konto:a");
    // The rectangle is in the coordinates of the rows widget, so the click has to go to that same
    // widget and not to the tree around it.
    const QPoint at = view->tree()->rows()->item_rect(row).center().toPoint();
    QTest::mouseClick(view->tree()->rows(), Qt::RightButton, Qt::NoModifier, at);
    kit::MenuPopup* menu = nullptr;
    ASSERT_TRUE(until([&] { return (menu = open_menu()) != nullptr; }));
    ASSERT_EQ(menu->entry_actions().size(), 1u);
    EXPECT_EQ(menu->entry_actions().front()->text().toStdString(),
              ostrel_i18n::tr("mail-folder-new"));
    // The selection is on the inbox again while the menu is open, so the new folder's place can
    // only come from the row that was pressed.
    EXPECT_EQ(module->read().folder_tree().read().selected_id(),
              std::optional<std::string>("ordner:a/inbox"));
    menu->entry_actions().front()->trigger();
    menu->close();
    ASSERT_TRUE(until([&] { return dialogs().size() == 1u; }));
    auto* field = dialogs().front()->findChild<kit::TextInput*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "Belege");
    QTest::mouseClick(dialogs().front()->ok_button(), Qt::LeftButton);
    // Found by name, since the test does not know the new folder's id, and kept as a copy that
    // outlasts the loop.
    std::optional<cs::Folder> made;
    ASSERT_TRUE(until([&] {
        for (const cs::Folder& f : store->folders(cs::AccountId("a")))
            if (f.name == "Belege")
                made = f;
        return made.has_value();
    }));
    EXPECT_FALSE(made->parent) << "made under " << made->parent->str();
}

// The keys walk onto the account rows and the cursor stays there, while the folder shown stays
// the current one; Left and Right fold the account, a folder row shows its folder, and Shift+F10
// or the menu key open the account row's own menu.
TEST_F(ModuleFolders, TheKeysReachAnAccountRowWhichKeepsTheCurrentFolderAndOpensItsMenu) {
    auto store = Mail{}.store();
    show(store);
    select_item("ordner:a/inbox");
    view->tree()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->tree()->hasFocus(); }, 2000));
    // Two separate states are followed: the cursor is the tree's selected row, the current folder
    // is what the module shows. On an account row they differ.
    const auto cursor = [&] { return module->read().folder_tree().read().selected_id(); };
    const auto current = [&] {
        const auto& folder = module->read().current_folder();
        return folder ? folder->id.str() : std::string("<none>");
    };
    struct Step {
        const char* key;
        const char* cursor;
        const char* current;
        bool account_open; // "konto:a"
    };
    // Each step starts where the last one ended, so the order matters. "end" lands on b/inbox and
    // makes it current; "up" and "home" then visit account rows with b/inbox still current, until
    // "down" reaches a/inbox. The last "up" leaves the cursor on konto:a with a/inbox current,
    // which the menu checks below rely on.
    const Step steps[] = {
        {"up", "konto:a", "a/inbox", true},          {"left", "konto:a", "a/inbox", false},
        {"right", "konto:a", "a/inbox", true},       {"end", "ordner:b/inbox", "b/inbox", true},
        {"up", "konto:b", "b/inbox", true},          {"home", "konto:a", "b/inbox", true},
        {"down", "ordner:a/inbox", "a/inbox", true}, {"up", "konto:a", "a/inbox", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        kit::testing::press(view->tree(), s.key);
        kit::testing::run_pending();
        EXPECT_EQ(cursor(), std::optional<std::string>(s.cursor));
        EXPECT_EQ(current(), s.current);
        EXPECT_EQ(module->read().folder_tree().read().is_expanded("konto:a"), s.account_open);
    }
    const auto open_menu = []() -> kit::MenuPopup* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* popup = qobject_cast<kit::MenuPopup*>(top); popup && popup->isVisible())
                return popup;
        return nullptr;
    };
    for (const char* key : {"shift-f10", "menu"}) {
        SCOPED_TRACE(key);
        kit::testing::press(view->tree(), key);
        kit::MenuPopup* menu = nullptr;
        ASSERT_TRUE(until([&] { return (menu = open_menu()) != nullptr; }));
        ASSERT_EQ(menu->entry_actions().size(), 1u);
        EXPECT_EQ(menu->entry_actions().front()->text().toStdString(),
                  ostrel_i18n::tr("mail-folder-new"));
        // Unlike a right press, opening the menu by key leaves the cursor on the account row, both
        // while it is open and after it closes.
        EXPECT_EQ(cursor(), std::optional<std::string>("konto:a"));
        EXPECT_EQ(current(), "a/inbox");
        menu->close();
        // The first popup must be gone before the next key, or the search would find it again and
        // pass without a new menu.
        ASSERT_TRUE(until([&] { return open_menu() == nullptr; }));
        kit::testing::run_pending();
        EXPECT_EQ(cursor(), std::optional<std::string>("konto:a"));
    }
    // A click on an account row gives the selection back to the current folder.
    const auto row = *module->read().folder_tree().read().index_of("konto:b");
    // Bert's row is clicked while the cursor is on konto:a, so ending on ordner:a/inbox can be
    // neither the clicked row nor the old cursor.
    QTest::mouseClick(view->tree()->rows(), Qt::LeftButton, Qt::NoModifier,
                      view->tree()->rows()->item_rect(row).center().toPoint());
    kit::testing::run_pending();
    EXPECT_EQ(cursor(), std::optional<std::string>("ordner:a/inbox"));
    EXPECT_EQ(current(), "a/inbox");
}

TEST_F(ModuleFolders, F2RenamesInTheRowEnterCommitsEscapeCancelsAnUnchangedNameCloses) {
    struct Case {
        const char* name;
        const char* typed; // replaces the name; nullptr: left as it is
        Qt::Key end;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"enter", "Akten", Qt::Key_Return, "Akten"},
        {"escape", "Akten", Qt::Key_Escape, "Projekte"},
        {"unchanged", nullptr, Qt::Key_Return, "Projekte"},
    };
    for (const Case& c : cases) {
        // Every case gets a fresh store, because the first one really renames the folder and the
        // others expect to start from "Projekte".
        auto store = Mail{}.store();
        show(store);
        select_item("ordner:a/projekte");
        view->tree()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->tree()->hasFocus(); }, 2000)) << c.name;
        QTest::keyClick(view->tree(), Qt::Key_F2);
        kit::testing::run_pending();
        ASSERT_TRUE(module->read().inline_rename().active()) << c.name;
        // The module's rename state is already active here; the input widget belongs to the view
        // and may appear later, so it is waited for.
        ASSERT_TRUE(until([&] { return view->tree()->rename_input() != nullptr; })) << c.name;
        kit::TextInput* input = view->tree()->rename_input();
        ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 2000)) << c.name;
        EXPECT_EQ(input->text(), "Projekte") << c.name;
        if (c.typed) {
            // Selecting everything makes the typed text replace "Projekte" rather than add to it.
            input->selectAll();
            QTest::keyClicks(input, c.typed);
        }
        QTest::keyClick(input, c.end);
        // Both the module's state and the view's widget must be gone; `input` is not used past
        // this point.
        ASSERT_TRUE(until([&] {
            return !module->read().inline_rename().active() && !view->tree()->rename_input();
        })) << c.name;
        EXPECT_EQ(folder_name("a/projekte"), c.stored) << c.name;
        EXPECT_TRUE(notice_texts().empty()) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->tree()->hasFocus(); }, 2000))
            << c.name << ": the focus is back in the folder pane";
        // The next round's show() overwrites the window and view, so this window is closed here;
        // TearDown then finds none open after the last case.
        window.window()->close();
        kit::testing::run_pending();
    }
}

TEST_F(ModuleFolders, TheFolderMenuFollowsRightsOpensTheDialogsAndMarksRead) {
    auto store = Mail{}.store();
    show(store);
    const std::string rename = ostrel_i18n::tr("mail-folder-rename");
    const std::string remove = ostrel_i18n::tr("mail-folder-delete");

    // The inbox may be neither renamed nor deleted; a folder of the user's may.
    const kit::Menu inbox = menu_of("ordner:a/inbox");
    // Forbidden commands stay in the menu and are only disabled, so both entries must be found for
    // the inbox too. The check also guards the dereferences below.
    ASSERT_TRUE(entry(inbox, rename) && entry(inbox, remove));
    EXPECT_TRUE(entry(inbox, rename)->disabled);
    EXPECT_TRUE(entry(inbox, remove)->disabled);
    const kit::Menu own = menu_of("ordner:a/projekte");
    ASSERT_TRUE(entry(own, rename) && entry(own, remove));
    EXPECT_FALSE(entry(own, rename)->disabled);
    EXPECT_FALSE(entry(own, remove)->disabled);

    // Rename opens its dialog holding the name; OK with a new name renames.
    entry(own, rename)->on_choose();
    kit::testing::run_pending();
    ASSERT_EQ(dialogs().size(), 1u);
    auto* field = dialogs().front()->findChild<kit::TextInput*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Projekte");
    field->selectAll();
    QTest::keyClicks(field, "Kunden");
    QTest::mouseClick(dialogs().front()->ok_button(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return folder_name("a/projekte") == "Kunden"; }));

    // Delete asks first; yes deletes and the tree is read again.
    entry(menu_of("ordner:a/projekte"), remove)->on_choose();
    kit::testing::run_pending();
    // Waiting for exactly one dialog also waits out the rename dialog, should it still be a child
    // of the window beside the new one.
    ASSERT_TRUE(until([&] { return dialogs().size() == 1u; }));
    QTest::mouseClick(dialogs().front()->ok_button(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return folder_name("a/projekte") == "<gone>"; }));
    const auto& nodes = module->read().folder_nodes();
    ASSERT_FALSE(nodes.empty());
    // The first node is taken as Anna's account, whose folder was deleted. The label to look for
    // is "Kunden", the name given by the rename above, not the original "Projekte".
    for (const auto& node : nodes.front().children)
        EXPECT_NE(node.label, "Kunden");

    // New folder under the inbox account; mark all read clears the inbox's unread message.
    entry(menu_of("ordner:a/inbox"), ostrel_i18n::tr("mail-folder-new"))->on_choose();
    kit::testing::run_pending();
    ASSERT_TRUE(until([&] { return dialogs().size() == 1u; }));
    EXPECT_EQ(dialogs().front()->ok_button()->text(), "Create");
    // Cancelled, so no folder is made and no dialog is left open for the steps that follow.
    dialogs().front()->cancel();
    kit::testing::run_pending();

    // Drops whatever the rename and deletion may have reported, so the single notice expected at
    // the end belongs to marking the folder read.
    notice_texts();
    entry(menu_of("ordner:a/inbox"), ostrel_i18n::tr("mail-folder-mark-all-read"))->on_choose();
    kit::testing::run_pending();
    // a1 is the only unread message the fixture puts into this inbox, so clearing it is enough to
    // bring the unread rows to 0.
    EXPECT_FALSE(store->message(cs::MessageId("a1"))->unread);
    EXPECT_EQ(module->read().unread_rows(), 0u);
    EXPECT_EQ(notice_texts().size(), 1u);
}

} // namespace
