// The lists with an assistive technology listening (run by atspi-run-test: Xvfb, openbox and an
// accessibility bus of its own, Qt's bridge switched on): the keys that move through the message
// list, the folder tree and a grouped list tell the new cursor row as the focus and the rows
// that were selected, opened or closed; rows offer their actions, headers that fold a toggle.
#include "window_test.hpp"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/grouped_list/grouped_list_state.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/accessibility_testing.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/tree_state.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
namespace nt = ostrel_ui::nav_tree;
namespace gl = ostrel_ui::grouped_list;
using window_test::eventually_in_loop;
using E = QAccessible::Event;

// Ids run from m0 to m(n-1), and the number in the subject tells otherwise equal rows apart.
std::vector<ml::MessageRow> messages(std::size_t n) {
    std::vector<ml::MessageRow> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i].id = "m" + std::to_string(i);
        out[i].sender = "Anna Berg";
        out[i].subject = "Quartalsbericht " + std::to_string(i);
        out[i].date = "09:40";
    }
    return out;
}

// Posteingang (Projekte (2026)), Entwürfe, Archiv (2025), Papierkorb
std::vector<kit::TreeNode> folders() {
    return {
        {"inbox", "Posteingang", {{"projects", "Projekte", {{"2026", "2026", {}}}}}},
        {"drafts", "Entwürfe", {}},
        {"archive", "Archiv", {{"2025", "2025", {}}}},
        {"trash", "Papierkorb", {}},
    };
}

// Three groups of four items. With their headers they make 15 rows while open: "A" is row 0, a0 to
// a3 are rows 1 to 4, and "B" is row 5.
gl::GroupedListState::Input groups() {
    gl::GroupedListState::Input input;
    for (char g : {'A', 'B', 'C'}) {
        std::vector<gl::GroupedItem> items;
        for (int i = 0; i < 4; ++i) {
            // Adding 32 turns an ASCII capital into its small letter: 'B' is 66, 98 is 'b', so the
            // group's items are b0 to b3.
            std::string id = std::string(1, char(g + 32)) + std::to_string(i);
            items.push_back({id, "Kontakt " + id});
        }
        input.emplace_back(gl::GroupHeader{std::string(1, g), "Gruppe " + std::string(1, g)},
                           std::move(items));
    }
    return input;
}

// One step for `check_keys`. With `cursor_moves` false a focus event is not asked for, but it
// isn't forbidden either.
struct Key {
    const char* keystroke;
    bool cursor_moves; // a focus event for the new cursor row
};

// Puts the three lists side by side in one window, each with its own state, so a test only has to
// focus the one it is about.
class ListsWindow : public testing::Test {
protected:
    // Has to stay the first member: the initialisers of the states below use it, and members are
    // initialised in the order they are declared.
    ui_kit::App& app = ui_kit::App::current();
    ui_kit::Handle<ml::MessageListState> messages_state = app.make<ml::MessageListState>();
    ui_kit::Handle<kit::TreeState> tree_state = app.make<kit::TreeState>();
    // The last two texts name what a header's toggle would do: a closed group offers "Aufklappen",
    // an open one "Zuklappen".
    ui_kit::Handle<gl::GroupedListState> grouped_state =
        app.make<gl::GroupedListState>(gl::GroupedListState().with_texts(
            {"Kontakte", "Keine Kontakte", "Aufklappen", "Zuklappen"}));
    kit::WindowHandle window;
    // Set while the window is being built and owned by its content, so they are valid only as long
    // as the window is.
    ml::MessageListView* message_list = nullptr;
    nt::NavTreeView* tree = nullptr;
    gl::GroupedList* grouped = nullptr;
    std::vector<std::string> selected_folders;
    std::vector<std::string> opened;
    // Declared after `opened` and so destroyed before it: the subscription's callback writes into
    // that vector.
    ui_kit::Subscription opened_subscription;

    void SetUp() override {
        // Qt sends its accessibility events only while a client is active, so without this wait
        // the recorder would have nothing to see. A failure here skips the test body.
        ASSERT_TRUE(eventually_in_loop([] { return QAccessible::isActive(); }))
            << "no accessibility bus";
        // SetUp runs for each test, but a static local is initialised only once per process, so
        // `init` and the icons are set up by the first test alone.
        static const bool keys = [this] {
            ostrel_ui::init(app);
            ostrel_ui::icons::install_icon_assets();
            return true;
        }();
        (void)keys;
        // One day heading over 60 messages. The heading takes row 0 of the list, so message i
        // stands in row i + 1.
        messages_state.update([](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
            s.replace_rows(std::make_shared<ml::RowList>(messages(60)), {"Heute"}, {60}, ctx);
        });
        tree_state.update(
            [](kit::TreeState& s, kit::TreeState::Context& ctx) { s.set_nodes(folders(), ctx); });
        grouped_state.update([](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
            s.set_groups(groups(), ctx);
            // `collapsible` is set as a plain field, so the rows have to be rebuilt and the views
            // notified by hand afterwards.
            s.collapsible = true;
            s.rebuild_rows();
            ctx.notify();
        });
        // Keeps only the Open events; other kinds from the grouped list pass without a trace.
        opened_subscription = ui_kit::subscribe<gl::GroupedListEvent>(
            grouped_state, [this](const gl::GroupedListEvent& e) {
                if (auto* open = std::get_if<gl::GroupedListEvent::Open>(&e.value))
                    opened.push_back(open->id.str());
            });
        nt::NavTree value = nt::NavTree::make(tree_state);
        // Records each folder the tree reports as picked, so a test can also see a report too
        // many.
        value.on_select = std::make_shared<const nt::NavTree::SelectFn>(
            [this](std::string_view id, QWidget*) { selected_folders.emplace_back(id); });
        window = kit::open_window({"velkMail", 900, 400}, [&](kit::Root&) {
            auto* content = new QWidget;
            auto* layout = new QHBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            tree = value.render(nullptr);
            // The two fixed widths leave the rest of the 900 px to the grouped list.
            tree->setFixedWidth(250);
            layout->addWidget(tree);
            message_list = ml::MessageList{messages_state}.render();
            message_list->setFixedWidth(350);
            layout->addWidget(message_list);
            grouped = new gl::GroupedList(grouped_state, content);
            layout->addWidget(grouped);
            return content;
        });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        // Exposed is not yet active, and the lists can only take the keyboard focus in the active
        // window. The window manager decides when that happens, hence the wait.
        window.window()->activateWindow();
        ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));
        settle();
    }
    // gtest calls this even when SetUp failed before the window was opened, hence the check.
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
    }
    // Qt's events and the kit's pending work can each queue more of the other, so they are run in
    // turn. The number of rounds is fixed; this does not wait until both are idle.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            kit::testing::run_pending();
        }
    }
    // Sends the key to whatever widget has the focus, so a test has to focus its list first.
    void press(const char* keystroke) {
        kit::testing::press(QApplication::focusWidget(), keystroke);
        settle();
    }

    // Each key: a focus event for the cursor row when it moves, a state or selection event, and
    // every event of its proper class.
    void check_keys(kit::VirtualList* rows, const std::vector<Key>& keys) {
        // Created only now, so the events of focusing the list and of the key pressed before the
        // call are not counted.
        kit::testing::AccessibleEventRecorder at;
        for (const Key& key : keys) {
            SCOPED_TRACE(key.keystroke);
            // Emptied per key, so an event of the key before can't satisfy this one's checks.
            at.clear();
            press(key.keystroke);
            // Read after the key was handled: this is the row the cursor arrived at, which the
            // focus event must name.
            const auto cursor = rows->delegate().accessible_cursor();
            ASSERT_TRUE(cursor);
            const QString cursor_name = rows->delegate().accessible_item(*cursor).name;
            if (key.cursor_moves) {
                bool told = false;
                // Row index and name both have to match. Other focus events may be there as well;
                // one right one is enough.
                for (const auto& event : at.of(E::Focus))
                    told = told || (event.child == int(*cursor) && event.name == cursor_name);
                EXPECT_TRUE(told) << "no focus event for " << cursor_name.toStdString();
            }
            // Which event a key causes depends on what it does, a row opening or a selection
            // growing, so any of these five types will do.
            bool changed = !at.of(E::StateChanged).empty();
            for (E type : {E::Selection, E::SelectionAdd, E::SelectionRemove, E::SelectionWithin})
                changed = changed || !at.of(type).empty();
            EXPECT_TRUE(changed) << "no state or selection event";
            EXPECT_TRUE(at.all_proper());
        }
    }
};

TEST_F(ListsWindow, MessageListKeysTellTheCursorRowAndTheSelection) {
    messages_state.read().focus.focus();
    ASSERT_TRUE(eventually_in_loop([&] { return messages_state.read().focus.is_focused(); }));
    // Puts the cursor on a row before recording starts; `check_keys` needs one to compare with.
    press("down");
    // The keys build on each other: "home" follows "end" because on the first row it would have
    // nothing to move. Ctrl-A selects the rows and leaves the cursor where it is, so only the
    // selection is checked.
    check_keys(message_list->rows(), {{"down", true},
                                      {"up", true},
                                      {"end", true},
                                      {"home", true},
                                      {"pagedown", true},
                                      {"shift-down", true},
                                      {"ctrl-a", false}});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(message_list->rows())->role(),
              QAccessible::List);
}

TEST_F(ListsWindow, FolderTreeKeysTellTheCursorRowAndWhatOpensAndCloses) {
    tree_state.read().focus.focus();
    ASSERT_TRUE(eventually_in_loop([&] { return tree_state.read().focus.is_focused(); }));
    press("down");
    // From "home" on: Right opens Posteingang with the cursor staying, Down goes to Projekte, Left
    // returns to the parent, the second Left closes it, and Down then reaches Entwürfe, as
    // Projekte is hidden again. The two keys that only open or close are marked false.
    check_keys(tree->rows(), {{"down", true},
                              {"end", true},
                              {"home", true},
                              {"right", false},
                              {"down", true},
                              {"left", true},
                              {"left", false},
                              {"down", true}});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tree->rows());
    EXPECT_EQ(list->role(), QAccessible::Tree);
    // Children of the list are its rows, so child 0 is Posteingang. It has subfolders and must
    // report itself as expandable even while closed.
    QAccessibleInterface* inbox = list->child(0);
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->role(), QAccessible::TreeItem);
    EXPECT_TRUE(inbox->state().expandable);
}

TEST_F(ListsWindow, GroupedListKeysTellTheCursorRowAndFoldingHeadersAreToggles) {
    grouped_state.read().focus.focus();
    ASSERT_TRUE(eventually_in_loop([&] { return grouped_state.read().focus.is_focused(); }));
    press("down");
    check_keys(grouped->rows(),
               {{"down", true}, {"end", true}, {"home", true}, {"pagedown", true}, {"up", true}});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grouped->rows());
    QAccessibleInterface* header = list->child(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::Heading);
    // The name joins the group's label with what the toggle would do now, so it changes with each
    // fold.
    EXPECT_EQ(header->text(QAccessible::Name), "Gruppe A, Zuklappen");
    EXPECT_TRUE(header->state().expandable);
    EXPECT_TRUE(header->state().expanded);
    ASSERT_NE(header->actionInterface(), nullptr);
    EXPECT_TRUE(header->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));
    // Closed, it offers to open.
    header->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    // Asked for again, since folding changes the rows and the interface from before need not stand
    // for the same one.
    header = QAccessible::queryAccessibleInterface(grouped->rows())->child(0);
    EXPECT_EQ(header->text(QAccessible::Name), "Gruppe A, Aufklappen");
    EXPECT_TRUE(header->state().collapsed);
}

TEST_F(ListsWindow, RowsOfferTheirActions) {
    // Returns null when the row is missing or offers no actions, so callers assert on the result
    // before using it. A lambda that returns a value can't use ASSERT itself.
    auto action_of = [](kit::VirtualList* rows, std::size_t index) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(rows)->child(int(index));
        EXPECT_NE(item, nullptr);
        return item ? item->actionInterface() : nullptr;
    };
    // Hides the fixture's `press` within this test. "Select" goes by Qt's set-focus action, which
    // the lists answer by selecting the row.
    const QString press = QAccessibleActionInterface::pressAction();
    const QString select = QAccessibleActionInterface::setFocusAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();

    // The folder tree: a folder with children opens, another is picked.
    QAccessibleActionInterface* inbox = action_of(tree->rows(), 0);
    ASSERT_NE(inbox, nullptr);
    // The comparison includes the order in which the actions are offered.
    EXPECT_EQ(inbox->actionNames(), (QStringList{press, select, toggle}));
    inbox->doAction(toggle);
    settle();
    EXPECT_TRUE(tree_state.read().entries()[0].expanded);
    // Row 1 is Projekte only because Posteingang was opened just before; while closed, the row
    // would be Entwürfe.
    QAccessibleActionInterface* projects = action_of(tree->rows(), 1);
    ASSERT_NE(projects, nullptr);
    projects->doAction(press);
    settle();
    EXPECT_EQ(tree_state.read().selected_id(), "projects");
    // Exactly one entry: opening Posteingang must not have been reported as picking it.
    EXPECT_EQ(selected_folders, (std::vector<std::string>{"projects"}));

    // The message list: select, then open.
    QAccessibleActionInterface* third = action_of(message_list->rows(), 3);
    ASSERT_NE(third, nullptr);
    third->doAction(select);
    settle();
    // Row 3 is message 2, since the "Heute" heading takes row 0.
    EXPECT_EQ(messages_state.read().selected, (std::set<ml::RowIndex>{2}));

    // A grouped list: a header folds its group, an item opens.
    QAccessibleActionInterface* header = action_of(grouped->rows(), 0);
    ASSERT_NE(header, nullptr);
    // Unlike a folder, a header has no select action.
    EXPECT_EQ(header->actionNames(), (QStringList{press, toggle}));
    header->doAction(toggle);
    settle();
    EXPECT_TRUE(grouped_state.read().is_collapsed(0));
    // With group A closed its four items are gone: row 0 is header A, row 1 header B, row 2 b0 and
    // row 3 b1. Were A still open, row 3 would be a2.
    QAccessibleActionInterface* b1 = action_of(grouped->rows(), 3);
    ASSERT_NE(b1, nullptr);
    b1->doAction(press);
    settle();
    EXPECT_EQ(opened, (std::vector<std::string>{"b1"}));
}

} // namespace

// Hands over to the shared runner instead of calling gtest directly.
int main(int argc, char** argv) {
    return window_test::run_tests(argc, argv);
}
