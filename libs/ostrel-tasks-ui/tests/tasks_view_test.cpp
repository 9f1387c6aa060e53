// The tasks page on the offscreen platform over the real store: the keys and where they act, the
// delete confirmations and the read-only notice, the rename input, the quick-add line, the
// search field and the list commands button, each driven by real key presses and clicks.

#include "dates.hpp"
#include "task_store.hpp"
#include "widget_environment.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_tasks_ui/init.hpp>
#include <ostrel_tasks_ui/sidebar.hpp>
#include <ostrel_tasks_ui/tasks_view.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/quick_add/quick_add.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using namespace task_store;
namespace tm = ostrel_tasks_ui::module;
namespace kit = ui_kit::widgets;
using tm::TasksModule;
using tm::TasksView;

constexpr Date kToday{2025, 3, 12};
// The same href as list B, named after the title this page gives it.
const std::string kPrivat = kListB;

// Shows a TasksView in a real window over a seeded store. Tests act in two ways, with keys and
// clicks on the widgets or with run() on the module, and then look at the store, the module and
// the widgets. The helpers that act on the page process pending work before they return, so that a
// check made right after them sees the widgets up to date.
class TasksPage : public testing::Test {
protected:
    void SetUp() override {
        dates::use_language("de");
        {
            // Replaces the store's lists directly and in this order; the rename test later relies
            // on Privat being at index 1. The false marks Geteilt as read-only.
            store::Guard g = store->shared().lock();
            g->lists = {{kListA, "Aufgaben", "c1", true},
                        {kPrivat, "Privat", "c2", true},
                        {kShared, "Geteilt", "c3", false}};
            g->mark_key("small");
        }
        // add() returns the task's href, which the tests use as its id. All three are due today,
        // so they appear together in My Day, the one in the read-only list included.
        einkaufen = store.add({"einkaufen", kListA, "Einkaufen", kToday});
        post = store.add({"post", kListA, "Post", kToday});
        plan = store.add({"plan", kShared, "Plan", kToday});
        module = TasksModule::create(ui_kit::App::current(),
                                     std::make_shared<store::TaskStoreHandle>(*store),
                                     dates::context("de-DE", "Europe/Berlin"), kToday);
        root = std::make_unique<kit::Root>();
        // Handed to the root as its content and never deleted in this class, so the pointer must
        // not be used once the root is gone.
        view = new TasksView(*module);
        root->set_content(view);
        root->resize(1200, 700);
        root->show();
        QApplication::setActiveWindow(root.get());
        // Focus and key presses need an active window. A failure here is fatal, so the test body
        // doesn't run against a page that can't receive keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        kit::testing::run_pending();
    }
    void TearDown() override {
        // A test may end with a dialog still open; it is cancelled while its window still exists.
        if (kit::Dialog* dialog = kit::Dialog::open_in(root.get()))
            dialog->cancel();
        root.reset();
        // Lets work queued by the closing window run now, while the module and the store are still
        // alive.
        kit::testing::run_pending();
    }

    // Updates the module, then lets the widgets catch up. Without the second step a check on the
    // view could still see the state from before the command.
    template <class F> void run(F&& f) {
        module->update([&](TasksModule& m, TasksModule::Ctx& ctx) { f(m, ctx); });
        kit::testing::run_pending();
    }
    const TasksModule& m() const { return module->read(); }
    // Finds a widget by its id, in the sidebar or anywhere in the window. The result can be null,
    // which shown() allows for; other callers use it for parts they expect to exist.
    QWidget* part(const std::string& id) const {
        // Sidebar entries are "smart:…" and "list:…", which no element id spells.
        if (id.starts_with("smart:") || id.starts_with("list:"))
            return view->sidebar()->entry(id);
        return kit::testing::find(root.get(), ui_kit::ElementId(id));
    }
    void select(const std::string& id) {
        run([&](TasksModule& mod, auto& ctx) { mod.select_task(id, ctx); });
    }
    void press(QWidget* focus, const char* keys) {
        focus->setFocus(Qt::OtherFocusReason);
        kit::testing::run_pending();
        // The keys go to whichever widget really has the focus, because the one asked for may pass
        // it on to a child. Should no widget have it, the requested one gets the keys.
        kit::testing::press(QApplication::focusWidget() ? QApplication::focusWidget() : focus,
                            keys);
        kit::testing::run_pending();
    }
    // Types one character at a time and handles pending work after each, so that every character
    // is seen as a change of its own, as the search test needs. Text already in the field is kept:
    // typing "p" and then "o" in two calls makes "po".
    void type(QWidget* input, const QString& text) {
        input->setFocus(Qt::OtherFocusReason);
        for (const QChar c : text) {
            QTest::keyClicks(input, QString(c));
            kit::testing::run_pending();
        }
    }
    // Also false for a task that no longer exists, so a test that cares about the difference has
    // to ask the store.
    bool completed(const std::string& href) const {
        const auto task = (*store).task(href);
        return task && task->is_completed();
    }
    // Returns the notification texts and clears them, so each call gives only what has arrived
    // since the one before. Calling it and ignoring the result discards older notices.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        auto& list = root->notifications();
        for (const auto id : list.ids())
            out.push_back(list.find(id)->text);
        list.clear();
        return out;
    }
    // The open dialog's message, or "" without one.
    std::string dialog_text() const {
        kit::Dialog* dialog = kit::Dialog::open_in(root.get());
        if (!dialog)
            return "";
        const auto* label = qobject_cast<QLabel*>(dialog->content());
        // A dialog whose content is not a label gives a marker instead of "", so that it can't be
        // mistaken for no dialog.
        return label ? label->text().toStdString() : "<no text>";
    }
    bool shown(const std::string& id) const {
        QWidget* w = part(id);
        // Asks whether the widget would be visible inside the root, hidden parents included. A
        // missing widget counts as not shown.
        return w && w->isVisibleTo(root.get());
    }

    // Destroyed in reverse order: the window goes first, then the module, and last the store that
    // the module works on.
    Store store;
    std::string einkaufen, post, plan;
    std::optional<ui_kit::Handle<TasksModule>> module;
    std::unique_ptr<kit::Root> root;
    TasksView* view = nullptr;
};

TEST_F(TasksPage, TheTreeCarriesItsIdsPaneWidthsAndTexts) {
    EXPECT_EQ(view->objectName(), "tasks-module");
    auto* panes = view->panes();
    EXPECT_EQ(panes->objectName(), "tasks-panes");
    // At a window width of 1200 the outer panes get their default widths, which leaves up to 592
    // for the list, well above its minimum of 300.
    EXPECT_EQ(panes->pane(0)->width(), 248);
    EXPECT_EQ(panes->pane(2)->width(), 360);
    EXPECT_GE(panes->pane(1)->width(), 300);
    for (const char* id : {"tasks-sidebar", "tasks-sort-menu", "tasks-list", "tasks-quick-add",
                           "tasks-search", "tasks-details-empty", "smart:my-day"})
        EXPECT_TRUE(shown(id)) << id;
    EXPECT_EQ(qobject_cast<QLabel*>(part("tasks-details-empty"))->text().toStdString(),
              "Wählen Sie eine Aufgabe aus, um ihre Details zu sehen.");
    EXPECT_EQ(view->list_state().read().items.size(), 3u);
}

// Which keys toggle the selected task's completion from where the focus is.
TEST_F(TasksPage, SpaceTogglesOnlyInTheListCtrlDAnywhere) {
    // One row for each place and key. Space belongs to a text field while that has the focus,
    // whereas Ctrl+D acts on the selected task from everywhere on the page.
    struct Case {
        const char* where;
        const char* keys;
        bool toggles;
    };
    for (const Case& c : {Case{"list", "space", true}, Case{"search", "space", false},
                          Case{"quick", "space", false}, Case{"search", "ctrl-d", true},
                          Case{"list", "ctrl-d", true}, Case{"quick", "ctrl-d", true}}) {
        select(post);
        // Read anew each time because the cases build on each other: the task stays completed
        // after one toggle and is reopened by the next. What is compared is the change, not a
        // fixed state.
        const bool before = completed(post);
        // The three widgets have different types, so the first branch is cast to give the whole
        // expression the common type QWidget*.
        QWidget* focus = std::string(c.where) == "list"     ? static_cast<QWidget*>(view->list())
                         : std::string(c.where) == "search" ? view->search_input()
                                                            : view->quick_add()->input();
        press(focus, c.keys);
        EXPECT_EQ(completed(post) != before, c.toggles) << c.where << " " << c.keys;
        // The typed space is the field's; nothing else changed.
        if (std::string(c.where) == "search" && !c.toggles) {
            // Takes the typed space out again, so that the next case starts with an empty search
            // field.
            run([](TasksModule& mod, auto& ctx) { mod.set_search("", ctx); });
        }
        if (std::string(c.where) == "quick")
            run([](TasksModule& mod, auto& ctx) { mod.set_quick_add_text("", ctx); });
    }
    // A read-only task's toggle reaches the store, which refuses.
    notices();
    select(plan);
    press(view->list(), "space");
    EXPECT_EQ(notices(), std::vector<std::string>{
                             "Die Liste ist schreibgeschützt und kann nicht geändert werden."});
}

TEST_F(TasksPage, DeleteAsksFirstAndTheDialogsNameWhatGoes) {
    // A read-only task: the notice, no dialog.
    select(plan);
    // The refusal comes before the question: with a read-only task the user is never asked to
    // confirm something that can't be done.
    press(view->list(), "delete");
    EXPECT_EQ(dialog_text(), "");
    EXPECT_EQ(notices(), std::vector<std::string>{
                             "Die Liste ist schreibgeschützt und kann nicht geändert werden."});

    // Cancel deletes nothing.
    select(einkaufen);
    press(view->list(), "delete");
    EXPECT_EQ(dialog_text(), "„Einkaufen“ wird endgültig gelöscht.");
    kit::Dialog::open_in(root.get())->cancel_button()->click();
    kit::testing::run_pending();
    EXPECT_EQ(kit::Dialog::open_in(root.get()), nullptr);
    EXPECT_TRUE((*store).task(einkaufen).has_value());

    // Delete in a text field is the field's.
    press(view->search_input(), "delete");
    EXPECT_EQ(kit::Dialog::open_in(root.get()), nullptr);

    // OK deletes it.
    press(view->list(), "delete");
    kit::Dialog::open_in(root.get())->ok_button()->click();
    kit::testing::run_pending();
    EXPECT_FALSE((*store).task(einkaufen).has_value());
    EXPECT_TRUE(notices().empty());

    // A task deleted meanwhile: the store's answer.
    select(post);
    press(view->list(), "delete");
    ASSERT_EQ(dialog_text(), "„Post“ wird endgültig gelöscht.");
    // The task disappears while its dialog is open. Confirming still sends the deletion, and the
    // user is told that the task is gone.
    ASSERT_TRUE((*store).delete_task(post).has_value());
    kit::Dialog::open_in(root.get())->ok_button()->click();
    kit::testing::run_pending();
    EXPECT_EQ(notices(), std::vector<std::string>{"Die Aufgabe gibt es nicht mehr."});

    // The list's dialog from the list commands menu's handler.
    run([&](TasksModule& mod, auto& ctx) {
        mod.select_nav(tm::nav::List{kPrivat}, ctx);
        mod.confirm_delete_list(ctx);
    });
    EXPECT_EQ(dialog_text(),
              "Die Liste „Privat“ wird mit allen ihren Aufgaben endgültig gelöscht.");
    kit::Dialog::open_in(root.get())->cancel_button()->click();
    kit::testing::run_pending();
    // Cancelling leaves all three lists; only the second round, confirmed with OK, brings them
    // down to two.
    EXPECT_EQ((*store).lists().size(), 3u);
    run([](TasksModule& mod, auto& ctx) { mod.confirm_delete_list(ctx); });
    kit::Dialog::open_in(root.get())->ok_button()->click();
    kit::testing::run_pending();
    EXPECT_EQ((*store).lists().size(), 2u);
}

TEST_F(TasksPage, TheRenameInputKeepsABlankNameAndTakesAGoodOne) {
    QTest::mouseClick(part("list:" + kPrivat), Qt::LeftButton);
    kit::testing::run_pending();
    ASSERT_TRUE(shown("tasks-list-commands"));
    run([](TasksModule& mod, auto& ctx) { mod.start_rename_list(ctx); });
    kit::TextInput* rename = view->rename_input();
    ASSERT_TRUE(rename->isVisibleTo(root.get()));
    EXPECT_EQ(rename->text(), "Privat");
    // The input takes the keyboard as soon as renaming starts, without a click.
    EXPECT_EQ(QApplication::focusWidget(), rename);

    rename->selectAll();
    QTest::keyClick(rename, Qt::Key_Backspace);
    QTest::keyClicks(rename, "  ");
    QTest::keyClick(rename, Qt::Key_Return);
    kit::testing::run_pending();
    EXPECT_EQ(notices(), std::vector<std::string>{"Die Liste braucht einen Namen."});
    EXPECT_TRUE(rename->isVisibleTo(root.get()));
    // The refused text stays as typed; the input does not go back to the old name, so the user can
    // carry on from there.
    EXPECT_EQ(rename->text(), "  ");

    rename->selectAll();
    // Typing over the selection replaces the blanks, so no separate deletion is needed.
    QTest::keyClicks(rename, "Zuhause");
    QTest::keyClick(rename, Qt::Key_Return);
    kit::testing::run_pending();
    EXPECT_FALSE(rename->isVisibleTo(root.get()));
    EXPECT_EQ((*store).lists()[1].name, "Zuhause");
    EXPECT_TRUE(notices().empty());
}

TEST_F(TasksPage, QuickAddEmptiesAfterACreatedTaskAndKeepsARefusedOne) {
    QWidget* input = view->quick_add()->input();
    type(input, "Milch");
    QTest::keyClick(input, Qt::Key_Return);
    kit::testing::run_pending();
    // The text is read through the view because the local pointer is a plain QWidget, which has no
    // text().
    EXPECT_EQ(view->quick_add()->input()->text(), "");
    ASSERT_TRUE(m().selected());
    EXPECT_EQ((*store).task(*m().selected())->title, "Milch");

    const std::size_t before = (*store).all_tasks().size();
    // Three spaces are refused by the store: one notice, no new task, and the input keeps them.
    type(input, "   ");
    QTest::keyClick(input, Qt::Key_Return);
    kit::testing::run_pending();
    EXPECT_EQ(view->quick_add()->input()->text(), "   ");
    EXPECT_EQ((*store).all_tasks().size(), before);
    EXPECT_EQ(notices().size(), 1u);
}

TEST_F(TasksPage, SearchRefreshesPerCharacterAndHidesTheCommandsButton) {
    QTest::mouseClick(part("list:" + kListA), Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_TRUE(shown("tasks-list-commands"));
    const auto items = [&] { return view->list_state().read().items.size(); };
    // Einkaufen and Post; the read-only Plan belongs to another list.
    EXPECT_EQ(items(), 2u);

    // "p" finds Post and Plan of every list, "po" only Post.
    QWidget* search = view->search_input();
    type(search, "p");
    EXPECT_EQ(m().search(), "p");
    // The number is the same as before the search, but the rows are different ones: Plan has come
    // in from the shared list and Einkaufen has gone. That is why the search text is checked as
    // well.
    EXPECT_EQ(items(), 2u);
    EXPECT_FALSE(shown("tasks-list-commands"));
    type(search, "o");
    EXPECT_EQ(items(), 1u);
    EXPECT_EQ(view->list_state().read().items[0].id.view(), post);

    // Emptying the field brings back the chosen list together with its commands button, so the
    // choice was kept during the search.
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClick(search, Qt::Key_Backspace);
    kit::testing::run_pending();
    EXPECT_EQ(m().search(), "");
    EXPECT_EQ(items(), 2u);
    EXPECT_TRUE(shown("tasks-list-commands"));

    // A view is not a list, so it has no commands button even without a search.
    QTest::mouseClick(part("smart:all"), Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_FALSE(shown("tasks-list-commands"));
    EXPECT_EQ(items(), 3u);
}

TEST_F(TasksPage, KeysMoveTheFocusAndTheContextMenuActsOnTheSelection) {
    press(view->list(), "ctrl-e");
    EXPECT_EQ(QApplication::focusWidget(), view->search_input());
    // Pressed from the list again, so this shows that Ctrl+F moves the focus by itself and doesn't
    // just find it left in the search field by Ctrl+E.
    press(view->list(), "ctrl-f");
    EXPECT_EQ(QApplication::focusWidget(), view->search_input());
    press(view->search_input(), "ctrl-n");
    EXPECT_EQ(QApplication::focusWidget(), view->quick_add()->input());

    // A click on the first row selects its task in the module.
    auto* rows = view->list()->rows();
    // Row 0 is the group's header, row 1 its first task.
    const QRectF first = rows->item_rect(1);
    QTest::mouseClick(rows, Qt::LeftButton, {}, first.center().toPoint());
    kit::testing::run_pending();
    EXPECT_EQ(m().selected(),
              std::optional<std::string>(view->list_state().read().items[0].id.view()));

    // Shift+F10 in the list opens the task's context menu; its first entry completes the task.
    const std::string first_id(view->list_state().read().items[0].id.view());
    press(view->list(), "shift-f10");
    kit::MenuPopup* popup = nullptr;
    // The popup may need more than one round of pending work to appear, so this polls. The pointer
    // is looked up afresh on every try.
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        popup = qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
        return popup && popup->isVisible();
    }));
    ASSERT_FALSE(popup->entry_actions().empty());
    QAction* complete = popup->entry_actions().front();
    EXPECT_EQ(complete->text().toStdString(), "Erledigen");
    complete->trigger();
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return completed(first_id);
    }));
}

// A group of the list folds and opens from the keyboard: Up from its first task stands on its
// header, Left folds it, Right opens it, and Space on the header opens and folds it instead of
// completing a task; Down from the header selects the task again.
TEST_F(TasksPage, AGroupFoldsAndOpensFromTheKeyboard) {
    const auto& list = view->list_state();
    ASSERT_FALSE(list.read().groups.empty());
    const std::string first(list.read().items[0].id.view());
    // Both ids are copied before anything folds, since the checks below compare them with a list
    // whose rows have changed.
    const std::string group = list.read().groups[0].key.str();
    select(first);
    // Rows are counted as displayed, so folding must lower the number and opening must restore
    // exactly this one.
    const std::size_t open_rows = list.read().rows.size();
    const auto folded = [&] { return list.read().is_collapsed(0); };
    const auto on_header = [&] {
        return list.read().current_header && list.read().current_header->str() == group;
    };
    press(view->list(), "up");
    EXPECT_TRUE(on_header());
    // Standing on the header does not clear the module's selection: the header is a position of
    // the list's own, and the details keep showing the task.
    EXPECT_EQ(m().selected(), std::optional<std::string>(first));
    press(view->list(), "left");
    EXPECT_TRUE(folded());
    EXPECT_LT(list.read().rows.size(), open_rows);
    press(view->list(), "right");
    EXPECT_FALSE(folded());
    EXPECT_EQ(list.read().rows.size(), open_rows);
    press(view->list(), "space");
    EXPECT_TRUE(folded());
    press(view->list(), "space");
    EXPECT_FALSE(folded());
    EXPECT_FALSE(completed(first));
    press(view->list(), "down");
    EXPECT_FALSE(list.read().current_header);
    EXPECT_EQ(m().selected(), std::optional<std::string>(first));
}

// Keyboard only: Ctrl+N, a title, Enter, Down to the new row, Enter, and the details' title has
// the keyboard; Tab goes on inside the details.
TEST_F(TasksPage, EnterOnARowTakesTheKeyboardToTheDetailsTitle) {
    // True when the focus is on the named widget or on a descendant of it, because an id can
    // belong to a frame around the input that really takes the keys.
    const auto inside = [&](const char* id) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* area = part(id);
        return focus && area && (focus == area || area->isAncestorOf(focus));
    };
    press(view->list(), "ctrl-n");
    ASSERT_EQ(QApplication::focusWidget(), view->quick_add()->input());
    type(view->quick_add()->input(), "Anrufen");
    press(view->quick_add()->input(), "enter");
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        // The three seeded tasks and the new one.
        return view->list_state().read().items.size() == 4u;
    }));
    view->list()->setFocus(Qt::OtherFocusReason);
    kit::testing::run_pending();
    // The new task may already be selected, and then no key is pressed. Otherwise Down goes on to
    // it, with at most four presses, so a missing row ends in the failed check below instead of an
    // endless loop.
    for (int i = 0; i < 4 && !(m().selected() && (*store).task(*m().selected()) &&
                               (*store).task(*m().selected())->title == "Anrufen");
         ++i)
        press(view->list(), "down");
    ASSERT_TRUE(m().selected());
    ASSERT_EQ((*store).task(*m().selected())->title, "Anrufen");
    press(view->list(), "enter");
    EXPECT_TRUE(inside("tasks-details-title"));
    // Sent to the current focus widget directly; the press() helper would set the focus first and
    // so undo the move being tested.
    kit::testing::press(QApplication::focusWidget(), "tab");
    kit::testing::run_pending();
    EXPECT_FALSE(inside("tasks-details-title"));
    EXPECT_TRUE(inside("tasks-details"));

    // Without a selected task Enter leaves the keyboard in the list.
    select(std::string());
    press(view->list(), "enter");
    EXPECT_TRUE(inside("tasks-list"));
}

// Switches the theme of the whole app, not of one window, so a test that turns it dark has to turn
// it back. notify() tells the observers of the mode about the change, and the pending work after
// it lets them react.
void set_dark(bool dark) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    kit::testing::run_pending();
}

// Looks the colour up in the theme in force at the moment, so call it after set_dark().
QColor theme_color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// Allows each channel a difference of up to 6, so slight rounding in a rendered picture doesn't
// count: 250 and 244 are near, 250 and 243 are not.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
           std::abs(a.blue() - b.blue()) <= 6;
}

// Pixels of `image` inside `rect` (logical) that differ from `background`.
int ink(const QImage& image, QRect rect, QColor background) {
    int count = 0;
    // QRect's right and bottom are the last coordinates inside it, hence <=: a 32 by 32 rectangle
    // gives 1024 samples. Adding 0.5 takes each sample from the middle of its logical pixel. An
    // empty rectangle gives 0.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!near(kit::testing::pixel(image, QPointF(x + 0.5, y + 0.5)), background))
                ++count;
    return count;
}

// The page in both languages and themes: the page and its panes on the theme's background, the
// heading and the rows drawn in ink, nothing of the list drawn into the details pane. With
// OSTREL_TASKS_SHOTS set, each picture is written there for a person to look at.
TEST_F(TasksPage, ThePagePaintsInBothThemesAndLanguages) {
    // Adds an overdue important task, one from another list and a completed one, so that the
    // pictures show more than rows due today.
    store.add({"bank", kListA, "Bank anrufen", Date{2025, 3, 10}, TaskPriority::High, true});
    store.add({"miete", kPrivat, "Miete überweisen", Date{2025, 3, 14}});
    store.add(
        {"brot", kListA, "Brot kaufen", {}, TaskPriority::Normal, false, Instant{1741700000, 0}});
    const char* shots = std::getenv("OSTREL_TASKS_SHOTS");
    for (const char* language : {"de", "en"}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(language) + (dark ? " dark" : " light"));
            dates::use_language(language);
            set_dark(dark);
            // A new module and window for every combination, made after the language and the theme
            // are set, so nothing is carried over from an earlier picture. The fixture's own page
            // is not photographed.
            auto page = TasksModule::create(
                ui_kit::App::current(), std::make_shared<store::TaskStoreHandle>(*store),
                dates::context(language[0] == 'd' ? "de-DE" : "en-US", "Europe/Berlin"), kToday);
            page.update([&](TasksModule& mod, TasksModule::Ctx& ctx) {
                mod.select_nav(tm::nav::View{tm::SmartView::All}, ctx);
                mod.select_task(post, ctx);
            });
            kit::Root shot_root;
            // This name hides the fixture's shown() inside the loop; that helper looks in the
            // fixture's window, so visibility is checked through rect_of here.
            auto* shown = new TasksView(page);
            shot_root.set_content(shown);
            shot_root.resize(1200, 700);
            shot_root.show();
            kit::testing::run_pending();
            const QImage image = kit::testing::grab(&shot_root);
            if (shots)
                image.save(
                    QString("%1/tasks-%2-%3.png").arg(shots, language, dark ? "dark" : "light"));

            const QColor background = theme_color("background");
            const QWidget* details = shown->panes()->pane(2);
            const QRect details_rect(details->mapTo(&shot_root, QPoint(0, 0)), details->size());
            // A spot near the pane's top left corner that should be empty; a list row painted too
            // wide would colour it.
            EXPECT_TRUE(near(kit::testing::pixel(image, details_rect.topLeft() + QPoint(40, 8)),
                             background));
            // The heading ("Alle" / "All") and the rows carry ink, and so does the details pane,
            // which shows the selected task.
            const QWidget* title = shown->findChild<QWidget*>("tasks-list-title");
            EXPECT_GT(ink(image, QRect(title->mapTo(&shot_root, QPoint(0, 0)), title->size()),
                          background),
                      20);
            const QWidget* rows = shown->list();
            const QRect rows_rect(rows->mapTo(&shot_root, QPoint(0, 0)), rows->size());
            // Only the upper half is counted, where the rows begin. The thresholds are low on
            // purpose of the check: they tell drawn text from an empty area and don't depend on
            // exact glyphs.
            EXPECT_GT(ink(image, rows_rect.adjusted(0, 0, 0, -rows_rect.height() / 2), background),
                      200);
            // Takes the upper part without the pane's edges: a pane 600 high is sampled from 8
            // down to 260, as 300 + 40 are cut off at the bottom.
            EXPECT_GT(ink(image, details_rect.adjusted(8, 8, -8, -details_rect.height() / 2 - 40),
                          background),
                      200);

            // A list chosen: the commands button at the header's end, above the toolbar, which
            // stays where it was.
            const QRect search_before = [&] {
                const QWidget* w = shown->search_input();
                return QRect(w->mapTo(&shot_root, QPoint(0, 0)), w->size());
            }();
            page.update([&](TasksModule& mod, TasksModule::Ctx& ctx) {
                mod.select_nav(tm::nav::List{kListA}, ctx);
            });
            // Handling pending work can queue more of it, such as a new layout once the button is
            // shown, so several rounds run before positions are measured.
            for (int i = 0; i < 3; ++i)
                kit::testing::run_pending();
            const QImage list_image = kit::testing::grab(&shot_root);
            if (shots)
                list_image.save(QString("%1/tasks-%2-%3-list.png")
                                    .arg(shots, language, dark ? "dark" : "light"));
            // Gives a null rectangle for a widget that is missing or hidden, so the check on the
            // commands button catches both cases.
            const auto rect_of = [&](const char* id) {
                const QWidget* w = kit::testing::find(&shot_root, ui_kit::ElementId(id));
                return w && w->isVisible() ? QRect(w->mapTo(&shot_root, QPoint(0, 0)), w->size())
                                           : QRect();
            };
            const QRect commands = rect_of("tasks-list-commands");
            ASSERT_FALSE(commands.isNull());
            EXPECT_EQ(commands.size(), QSize(32, 32));
            EXPECT_LT(commands.bottom(), rect_of("tasks-search").top());
            EXPECT_GT(commands.left(), rect_of("tasks-list-title").right());
            EXPECT_GT(ink(list_image, commands, background), 10); // its icon
            // The button must fit into the header without pushing the toolbar down, so the search
            // field has to be at exactly the same place and size.
            EXPECT_EQ(rect_of("tasks-search"), search_before);
        }
    }
    // Theme and language outlive this fixture, so both are set back for the tests that run
    // afterwards.
    set_dark(false);
    dates::use_language("de");
}

} // namespace
