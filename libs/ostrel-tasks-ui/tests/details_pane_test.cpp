// The details pane on the offscreen platform over the real store, inside the tasks page: the
// empty state, a read-only task and one whose list vanished, the footer lines, the recurrence
// and priority labels, the step rows and the quick due buttons, driven by real clicks and keys.
// With OSTREL_TASKS_UI_SCREENSHOTS set to a directory, the pane is saved there in both languages
// and themes, normal and read-only, and the whole page at 1280 × 800.

#include "dates.hpp"
#include "task_store.hpp"
#include "widget_environment.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_caldav_tasks/mapping.hpp>
#include <ostrel_tasks_ui/convert.hpp>
#include <ostrel_tasks_ui/details_form.hpp>
#include <ostrel_tasks_ui/details_pane.hpp>
#include <ostrel_tasks_ui/tasks_view.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <scheduler/date_field.hpp>
#include <string>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using namespace task_store;
namespace tm = ostrel_tasks_ui::module;
namespace kit = ui_kit::widgets;
using ostrel_ui::text_line::TextLine;
using tm::TasksModule;

constexpr Date kToday{2025, 3, 12};          // a Wednesday
// The three instants lie at 10:00 or 12:00 UTC, so each falls on the same calendar day in Berlin.
constexpr Instant kThisYear{1736942400, 0};  // 15 January 2025
constexpr Instant kLastYear{1718452800, 0};  // 15 June 2024
constexpr Instant kCompleted{1741687200, 0}; // 11 March 2025

// The theme belongs to the app and outlives a test, so a test that darkens it has to set it back.
// Pending work runs here so the widgets have taken the theme before the caller goes on.
void set_dark(bool dark) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    kit::testing::run_pending();
}

// Each test gets a fresh store, module and window. Helpers take the href that put() returns as a
// task's id and element names as a widget's; those that drive the module or a widget run the
// pending work before they return, so a check can read the widgets at once.
class DetailsPane : public testing::Test {
protected:
    void SetUp() override {
        dates::use_language("de");
        store.three_lists();
        // The four tasks cover the pane's cases: one with steps, reminder and source, a completed
        // one without them, one in the shared list, and one in a list that a test later removes.
        Task open = task_of({"open", kListA, "Einkaufen", kToday});
        open.created = kThisYear;
        open.steps = {{"Milch", false}, {"Brot", true}};
        open.reminder = CivilDateTime::at({2025, 3, 13}, 9, 0);
        open.source = "mid:1@example.com";
        open_id = put(open, "open");
        Task done = task_of({"done", kListA, "Post", kToday});
        done.created = kLastYear;
        done.status = Completed{kCompleted};
        done.recurrence = TaskRecurrence::None;
        done_id = put(done, "done");
        Task shared = task_of({"shared", kShared, "Plan", kToday});
        shared.created = kThisYear;
        shared.steps = {{"Lesen", false}};
        shared.reminder = CivilDateTime::at({2025, 3, 13}, 18, 30);
        shared_id = put(shared, "shared");
        Task other = task_of({"other", kListB, "Miete", Date{2025, 3, 20}});
        other.created = kThisYear;
        other_id = put(other, "other");
        module = TasksModule::create(ui_kit::App::current(),
                                     std::make_shared<store::TaskStoreHandle>(*store),
                                     dates::context("de-DE", "Europe/Berlin"), kToday);
        run([](TasksModule& m, auto& ctx) {
            m.select_nav(tm::nav::View{tm::SmartView::All}, ctx);
        });
        root = std::make_unique<kit::Root>();
        view = new tm::TasksView(*module);
        root->set_content(view);
        root->resize(1200, 900);
        root->show();
        QApplication::setActiveWindow(root.get());
        // Keyboard focus needs an active window, and some tests type with real keys. A failed
        // ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        kit::testing::run_pending();
    }
    void TearDown() override {
        // The window goes first, while the module and store its view works on still exist; the
        // pending run then finishes deferred work left by closing it.
        root.reset();
        kit::testing::run_pending();
    }

    // Stores a task straight in the guarded state, past the queue and the module. Its address is
    // the list's followed by id and ".ics", and this href is what select() and task() expect. A
    // test that adds a task after SetUp reloads the list before selecting it.
    std::string put(const Task& task, const std::string& id) {
        store::Guard g = store->shared().lock();
        const std::string href = task.list + id + ".ics";
        g->tasks.push_back(
            {href, task.list, mapping::new_calendar(task, id, g->time_zone), std::string("\"1\"")});
        g->mark_task(href);
        return href;
    }
    template <class F> void run(F&& f) {
        module->update([&](TasksModule& m, TasksModule::Ctx& ctx) { f(m, ctx); });
        kit::testing::run_pending();
    }
    void select(const std::string& id) {
        run([&](TasksModule& m, auto& ctx) { m.select_task(id, ctx); });
    }
    QWidget* part(const std::string& id) const {
        return kit::testing::find(root.get(), ui_kit::ElementId(id));
    }
    // isVisibleTo() asks whether the widget or a parent below the root is hidden, not whether it
    // is scrolled into view. A missing widget counts as not shown, so a false result covers both.
    bool shown(const std::string& id) const {
        QWidget* w = part(id);
        return w && w->isVisibleTo(root.get());
    }
    // A disabled parent disables the widget too, and a missing one counts as disabled.
    bool enabled(const std::string& id) const {
        QWidget* w = part(id);
        return w && w->isEnabled();
    }
    std::string text(const std::string& id) const {
        QWidget* w = part(id);
        if (auto* line = qobject_cast<TextLine*>(w))
            return line->text().toStdString();
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            return button->text().toStdString();
        return "<none>";
    }
    std::string label_of(const std::string& id) const {
        auto* b = qobject_cast<kit::Button*>(part(id));
        return b ? b->accessibleName().toStdString() : "<none>";
    }
    // The click is a real mouse event in the widget's middle, so a disabled control would not
    // react to it. The ASSERT ends this helper only; the test goes on.
    void click(const std::string& id) {
        QWidget* w = part(id);
        ASSERT_NE(w, nullptr) << id;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        kit::testing::run_pending();
    }
    Task task(const std::string& id) const { return *store->task(id); }

    Store store;
    std::string open_id, done_id, shared_id, other_id;
    std::optional<ui_kit::Handle<TasksModule>> module;
    std::unique_ptr<kit::Root> root;
    tm::TasksView* view = nullptr;
};

TEST_F(DetailsPane, NothingSelectedShowsTheEmptyState) {
    EXPECT_TRUE(shown("tasks-details-empty"));
    EXPECT_EQ(text("tasks-details-empty"),
              "Wählen Sie eine Aufgabe aus, um ihre Details zu sehen.");
    EXPECT_FALSE(shown("tasks-details-scroll"));
    select(open_id);
    EXPECT_FALSE(shown("tasks-details-empty"));
    EXPECT_TRUE(shown("tasks-details-scroll"));
    EXPECT_EQ(part("tasks-details")->accessibleName().toStdString(), "Aufgabendetails");
    // The scroll area is the pane's Tab stop: it carries the pane's name.
    EXPECT_EQ(part("tasks-details-scroll")->accessibleName().toStdString(), "Aufgabendetails");
}

TEST_F(DetailsPane, AWritableTaskShowsItsEditorsAndFooter) {
    select(open_id);
    for (const char* id :
         {"tasks-due", "tasks-reminder-date", "tasks-reminder-time", "tasks-details-step-input",
          "details-step-remove-0", "tasks-details-source"})
        EXPECT_TRUE(shown(id)) << id;
    // The text twins of the editors belong to read-only tasks, and the completed line to a
    // completed one.
    for (const char* id :
         {"tasks-details-read-only", "tasks-details-due-text", "tasks-details-reminder-text",
          "tasks-details-title-error", "tasks-details-completed"})
        EXPECT_FALSE(shown(id)) << id;
    for (const char* id : {"details-done", "details-star", "details-step-0", "details-due-today",
                           "details-recurrence", "details-priority", "details-list",
                           "details-delete", "tasks-details-title"})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_EQ(qobject_cast<kit::TextInput*>(part("tasks-details-title"))->text().toStdString(),
              "Einkaufen");
    EXPECT_EQ(text("details-recurrence"), "Keine");
    EXPECT_EQ(text("details-priority"), "Normal");
    EXPECT_EQ(text("details-list"), "Aufgaben");
    // Created this year: day and month only.
    const std::string created = text("tasks-details-created");
    EXPECT_TRUE(created.starts_with("Erstellt am ")) << created;
    EXPECT_EQ(created.find("2025"), std::string::npos) << created;
    // The accessible name carries the step's title, so remove buttons of several steps can be told
    // apart without seeing their rows.
    EXPECT_EQ(label_of("details-step-remove-0"), "Teilschritt „Milch“ entfernen");
    EXPECT_EQ(part("details-step-1")->toolTip().toStdString(), "Teilschritt erledigt");

    // A step removed by its button, the other's check toggled.
    click("details-step-remove-0");
    EXPECT_EQ(task(open_id).steps, (std::vector<TaskStep>{{"Brot", true}}));
    click("details-step-0");
    EXPECT_EQ(task(open_id).steps, (std::vector<TaskStep>{{"Brot", false}}));
    EXPECT_FALSE(shown("details-step-remove-1"));

    // A step typed and entered in the real input.
    auto* input = qobject_cast<kit::TextInput*>(part("tasks-details-step-input"));
    input->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(input, " Milch ");
    // The typed text is processed before Return, which submits what the input holds; the step
    // arrives trimmed at the end of the list.
    kit::testing::run_pending();
    QTest::keyClick(input, Qt::Key_Return);
    kit::testing::run_pending();
    EXPECT_EQ(task(open_id).steps, (std::vector<TaskStep>{{"Brot", false}, {"Milch", false}}));
    EXPECT_EQ(input->text(), "");
}

TEST_F(DetailsPane, ATitleAndStepThatLookLikeMarkupShowAsWritten) {
    const std::string hostile = kit::testing::hostile_text();
    Task task = task_of({"markup", kListA, hostile, kToday});
    task.created = kThisYear;
    task.steps = {{hostile, false}};
    const std::string id = put(task, "markup");
    // The task was stored after the module had been set up, so the list is reloaded before it is
    // selected.
    run([](TasksModule& m, auto& ctx) { m.reload_list(ctx); });
    select(id);
    EXPECT_EQ(text("details-step-title-0"), hostile);
    // The whole window is searched, not the pane alone, so other places that show the task are
    // covered too.
    for (const char* marker : {"<b></b>", "<table>"})
        EXPECT_EQ(kit::testing::markup_guesses(root.get(), marker), std::vector<std::string>())
            << marker;
}

// The year is decided for each date by itself: June 2024 is written with it, 11 March 2025
// without, as today lies in 2025.
TEST_F(DetailsPane, CompletedTaskOfLastYear) {
    select(done_id);
    EXPECT_EQ(part("details-done")->toolTip().toStdString(), "Wieder öffnen");
    const std::string created = text("tasks-details-created");
    EXPECT_NE(created.find("2024"), std::string::npos) << created;
    EXPECT_TRUE(shown("tasks-details-completed"));
    const std::string completed = text("tasks-details-completed");
    EXPECT_TRUE(completed.starts_with("Erledigt am ")) << completed;
    EXPECT_EQ(completed.find("2025"), std::string::npos) << completed;
    // Without a reminder only the date field shows, and no source.
    EXPECT_TRUE(shown("tasks-reminder-date"));
    EXPECT_FALSE(shown("tasks-reminder-time"));
    EXPECT_FALSE(shown("tasks-details-source"));
}

TEST_F(DetailsPane, ReadOnlyAndVanishedListsShowTextsAndDisabledControls) {
    // The shared list comes first, because the second round removes a list from the store for the
    // rest of the test.
    for (const bool vanished : {false, true}) {
        SCOPED_TRACE(vanished ? "list gone" : "shared list");
        if (vanished) {
            {
                // The inner block releases the store's lock before the module reloads from the
                // same store.
                store::Guard g = store->shared().lock();
                g->lists.erase(g->lists.begin() + 1); // "Einkauf" goes; its task stays
                g->mark_key("small");
            }
            run([](TasksModule& m, auto& ctx) { m.reload_list(ctx); });
        }
        select(vanished ? other_id : shared_id);
        // The task has to stay selected though its list is gone; with nothing selected the checks
        // for hidden or disabled parts could pass on an empty pane.
        ASSERT_TRUE(module->read().selected().has_value());
        EXPECT_TRUE(shown("tasks-details-read-only"));
        // Position 0 means the text begins with this sentence; more may follow it.
        EXPECT_EQ(text("tasks-details-read-only-text")
                      .find("Diese Aufgabe liegt in einer "
                            "freigegebenen Liste und kann nicht "
                            "geändert werden."),
                  0u);
        // These controls are disabled, while the editors in the next loop are hidden and their
        // values shown as plain text instead.
        for (const char* id :
             {"details-done", "details-star", "details-due-today", "details-due-tomorrow",
              "details-due-next-week", "details-recurrence", "details-priority", "details-list",
              "details-delete", "tasks-details-title", "tasks-details-categories-input",
              "tasks-details-note-area"})
            EXPECT_FALSE(enabled(id)) << id;
        for (const char* id : {"tasks-due", "tasks-reminder-date", "tasks-reminder-time",
                               "tasks-details-step-input", "details-step-remove-0"})
            EXPECT_FALSE(shown(id)) << id;
        EXPECT_TRUE(shown("tasks-details-due-text"));
        EXPECT_TRUE(shown("tasks-details-reminder-text"));
        EXPECT_EQ(text("tasks-details-due-text"), vanished ? "20.03.2025" : "12.03.2025");
        EXPECT_EQ(text("tasks-details-list"), "<none>");
        if (vanished) {
            // The name went with the list, so the button is blank instead of showing another
            // list's name.
            EXPECT_EQ(text("details-list"), "");
            EXPECT_EQ(text("tasks-details-reminder-text"), "Keine Erinnerung");
        } else {
            EXPECT_EQ(text("details-list"), "Geteilt");
            EXPECT_NE(text("tasks-details-reminder-text").find("18:30"), std::string::npos);
            // A step's check mark still shows, but cannot be changed.
            EXPECT_TRUE(shown("details-step-0"));
            EXPECT_FALSE(enabled("details-step-0"));
        }
    }
}

TEST_F(DetailsPane, QuickDueButtonsAndAnEmptiedTitle) {
    select(open_id);
    // The task is due today at the start, so today comes last: tried first, its click would change
    // nothing and prove nothing.
    const struct {
        const char* id;
        Date due;
    } cases[] = {{"details-due-tomorrow", {2025, 3, 13}},
                 {"details-due-next-week", {2025, 3, 17}}, // the Monday after
                 {"details-due-today", kToday}};
    for (const auto& c : cases) {
        click(c.id);
        EXPECT_EQ(task(open_id).due, c.due) << c.id;
        EXPECT_EQ(module->read().details_form()->due.read().date,
                  scheduler::views::date_field::OptionalDate(
                      ostrel_tasks_ui::convert::to_widget_date(c.due)))
            << c.id;
    }
    EXPECT_EQ(text("details-due-next-week"), "Nächste Woche");

    // The whole title deleted with real keys: the line under it, the title kept.
    auto* title = qobject_cast<kit::TextInput*>(part("tasks-details-title"));
    title->setFocus(Qt::OtherFocusReason);
    // Selecting all makes one Backspace the whole edit. Deleting letter by letter would store each
    // shorter title on the way, and "Einkaufen" would not be what is kept.
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Backspace);
    kit::testing::run_pending();
    EXPECT_TRUE(shown("tasks-details-title-error"));
    EXPECT_EQ(task(open_id).title, "Einkaufen");
    QTest::keyClicks(title, "E");
    kit::testing::run_pending();
    EXPECT_FALSE(shown("tasks-details-title-error"));
    EXPECT_EQ(task(open_id).title, "E");
}

// The pane in both languages and themes, a writable and a read-only task, saved for a person to
// look at; the checks are that the pane is drawn on the theme's background and nothing of it
// reaches past the pane's width.
TEST_F(DetailsPane, Screenshots) {
    const char* dir = std::getenv("OSTREL_TASKS_UI_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "OSTREL_TASKS_UI_SCREENSHOTS not set";
    for (const char* language : {"de", "en"}) {
        for (const bool dark : {false, true}) {
            // Language and theme are set before the module and view are built, so their texts and
            // colors start out right.
            dates::use_language(language);
            set_dark(dark);
            // Each combination gets its own module over the same store, with formats matching the
            // language. The window below is declared after it and so goes first at the end of the
            // round.
            auto page = TasksModule::create(
                ui_kit::App::current(), std::make_shared<store::TaskStoreHandle>(*store),
                dates::context(language[0] == 'd' ? "de-DE" : "en-US", "Europe/Berlin"), kToday);
            page.update([&](TasksModule& m, TasksModule::Ctx& ctx) {
                m.select_nav(tm::nav::View{tm::SmartView::All}, ctx);
            });
            kit::Root shot_root;
            auto* shown_view = new tm::TasksView(page);
            shot_root.set_content(shown_view);
            shot_root.resize(1200, 1000);
            shot_root.show();
            for (const auto& [id, name] :
                 {std::pair{open_id, "normal"}, std::pair{shared_id, "read-only"}}) {
                page.update([&](TasksModule& m, TasksModule::Ctx& ctx) { m.select_task(id, ctx); });
                // One round of work can post more, so several run before the pane is drawn into an
                // image.
                for (int i = 0; i < 3; ++i)
                    kit::testing::run_pending();
                QWidget* pane = shown_view->panes()->pane(2);
                const QImage image = kit::testing::grab(pane);
                image.save(QString("%1/taskpane-%2-%3-%4.png")
                               .arg(dir, language, dark ? "dark" : "light", name));
                EXPECT_FALSE(image.isNull());
            }
            // The whole page at a usual window size, the writable task selected.
            shot_root.resize(1280, 800);
            page.update(
                [&](TasksModule& m, TasksModule::Ctx& ctx) { m.select_task(open_id, ctx); });
            for (int i = 0; i < 3; ++i)
                kit::testing::run_pending();
            const QImage whole = kit::testing::grab(&shot_root);
            // The image is in device pixels: at a ratio of 2 it measures 2560 × 1600 and comes
            // back to 1280 × 800.
            EXPECT_EQ(whole.size() / whole.devicePixelRatio(), QSize(1280, 800));
            whole.save(
                QString("%1/taskpage-%2-%3.png").arg(dir, language, dark ? "dark" : "light"));
        }
    }
    // Later tests share the app, so the light theme and German are restored.
    set_dark(false);
    dates::use_language("de");
}

} // namespace
