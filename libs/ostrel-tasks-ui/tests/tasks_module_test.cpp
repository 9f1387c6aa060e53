/*
 * Drives the tasks module without any window: a Fixture seeds a real store, open() builds the
 * module over it, and each test sends commands through run() and then checks the module's state,
 * the store's contents and the events recorded. The module reads its time from the test executor's
 * manual clock and its current day from kToday, so results don't depend on the day the tests run.
 * Tests seed first and open afterwards, so the module starts with the data in place. Some tests
 * then change the store behind the module's back to check what it does with stale state. Expected
 * texts are German because the Fixture sets that language before anything else.
 */
#include "dates.hpp"
#include "task_store.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_tasks_ui/details_form.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/executor.hpp>
#include <vector>

namespace {

using namespace task_store;
namespace tm = ostrel_tasks_ui::module;
namespace edit = ostrel_tasks_ui::commands::edit;
namespace nav = tm::nav;
using tm::SmartView;
using tm::TasksModule;

constexpr Date kToday{2025, 3, 12};        // a Wednesday
// Noon UTC on 2025-03-12, so the clock starts on the same day as kToday, in UTC as well as in
// Berlin.
constexpr std::int64_t kBase = 1741780800; // the wall clock when the virtual clock reads 0

// Builds an item for seeding with normal priority and not important. The values are positional, so
// they must stay in the order of Item's fields. Tests address the stored task by its list's href
// followed by the id and ".ics", for example kListA + "a1.ics".
Item item(std::string id, std::string list, std::string title, std::optional<Date> due = {},
          std::optional<Instant> completed = {}) {
    return {std::move(id),        std::move(list), std::move(title), due,
            TaskPriority::Normal, false,           completed,        {}};
}

// The module over the real store, its clock the virtual clock of the test executor, and every
// event it sends recorded.
struct Fixture {
    // Declared first so that it is destroyed last: members go in reverse order, and both the
    // module and its clock function, which holds a bare pointer to the app, depend on it.
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    Store store;
    std::optional<ui_kit::Handle<TasksModule>> module;
    std::vector<std::string> notices;
    std::vector<tm::ConfirmDeleteTask> task_dialogs;
    std::vector<tm::ConfirmDeleteList> list_dialogs;
    std::vector<tm::FocusTarget> focus;
    std::size_t reveals = 0;
    // Declared after the vectors its callbacks write to, so the subscriptions end before those
    // vectors are destroyed. The callbacks capture this, so a Fixture has to stay where it was
    // constructed.
    std::vector<ui_kit::Subscription> subscriptions;

    // Passing false leaves the store without lists, for a test that puts in its own.
    explicit Fixture(bool lists = true) {
        dates::use_language("de");
        if (lists)
            store.three_lists();
    }

    // Kept apart from the constructor so that a test can fill the store, or alter the date
    // context, before the module exists. Call it before m(), run(), shown() or selected(), which
    // dereference the optional module without a check.
    void open(tm::DateContext context = dates::context("de-DE", "Europe/Berlin")) {
        ui_kit::App* a = app.get();
        module = TasksModule::create(*app, std::make_shared<store::TaskStoreHandle>(*store),
                                     std::move(context), kToday, [a] {
                                         // The virtual clock counts milliseconds and Instant takes
                                         // seconds. After advancing by 90 s, now() is 90000, and
                                         // 90000 / 1000 gives kBase + 90.
                                         return Instant{kBase + a->now().count() / 1000, 0};
                                     });
        auto& h = *module;
        subscriptions.push_back(ui_kit::subscribe<tm::ErrorNotice>(
            h, [this](const tm::ErrorNotice& e) { notices.push_back(e.text); }));
        subscriptions.push_back(ui_kit::subscribe<tm::ConfirmDeleteTask>(
            h, [this](const tm::ConfirmDeleteTask& e) { task_dialogs.push_back(e); }));
        subscriptions.push_back(ui_kit::subscribe<tm::ConfirmDeleteList>(
            h, [this](const tm::ConfirmDeleteList& e) { list_dialogs.push_back(e); }));
        subscriptions.push_back(ui_kit::subscribe<tm::FocusRequest>(
            h, [this](const tm::FocusRequest& e) { focus.push_back(e.target); }));
        subscriptions.push_back(ui_kit::subscribe<tm::RevealSelected>(
            h, [this](const tm::RevealSelected&) { ++reveals; }));
    }

    const TasksModule& m() const { return module->read(); }

    // Runs f inside a single module update. Several calls in one f therefore share an update,
    // which matters where a test counts events or changes the module between two commands.
    template <class F> void run(F&& f) {
        module->update([&](TasksModule& mod, TasksModule::Ctx& ctx) { f(mod, ctx); });
    }

    // The rows in display order, with hrefs cut to short ids, so expectations can say "b1" instead
    // of a full href.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const std::string& id : m().visible_ids())
            out.push_back(short_id(id));
        return out;
    }
    // Gives "" when nothing is selected, so a test can compare with a plain string in both cases.
    std::string selected() const { return m().selected() ? short_id(*m().selected()) : ""; }
};

TEST(TasksModule, QuickAddFollowsTheChosenEntryAndKeepsARefusedText) {
    Fixture f;
    f.open();
    // This reference is kept across all the updates below. It shows the new state each time
    // because read() refers to the module itself, not to a snapshot.
    const auto& m = f.m();
    EXPECT_EQ(m.nav(), tm::NavSelection(nav::View{SmartView::MyDay}));
    EXPECT_TRUE(m.quick_add_enabled());

    // My Day: due today in the default list, selected, the line emptied; the creation instant
    // is the module clock's.
    f.app->manual().advance(std::chrono::seconds(90));
    f.run([](TasksModule& mod, auto& ctx) {
        mod.set_quick_add_text("Milch", ctx);
        mod.submit_quick_add(ctx);
    });
    ASSERT_TRUE(m.selected().has_value());
    // Copied out of the store because the search at the end of the test still needs its href, long
    // after the selection has moved on.
    const Task made = *f.store->task(*m.selected());
    EXPECT_EQ(made.title, "Milch");
    EXPECT_EQ(made.list, kListA);
    EXPECT_EQ(made.due, kToday);
    EXPECT_FALSE(made.important);
    EXPECT_EQ(made.created, (Instant{kBase + 90, 0}));
    EXPECT_EQ(m.quick_add_text(), "");
    // The first view is My Day. Its count has already gone up without an explicit reload.
    EXPECT_EQ(m.nav_model().views[0].count, 1u);

    // Important: important, no date.
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::View{SmartView::Important}, ctx);
        mod.set_quick_add_text("Bank", ctx);
        mod.submit_quick_add(ctx);
    });
    const Task important = *f.store->task(*m.selected());
    EXPECT_TRUE(important.important);
    EXPECT_FALSE(important.due.has_value());

    // A blank title: the store's text, nothing made, the text kept.
    const std::size_t before = f.store->all_tasks().size();
    f.run([](TasksModule& mod, auto& ctx) {
        mod.set_quick_add_text("   ", ctx);
        mod.submit_quick_add(ctx);
    });
    EXPECT_EQ(f.notices, std::vector<std::string>{"Der Titel darf nicht leer sein."});
    EXPECT_EQ(f.store->all_tasks().size(), before);
    EXPECT_EQ(m.quick_add_text(), "   ");

    // A read-only list: the line is disabled and a submission does nothing.
    f.run([](TasksModule& mod, auto& ctx) {
        // The read-only refusal is silent here: the task count stays at the earlier value, and the
        // notices remain at the one from the blank title.
        mod.select_nav(nav::List{kShared}, ctx);
        mod.set_quick_add_text("Fremd", ctx);
        mod.submit_quick_add(ctx);
    });
    EXPECT_FALSE(m.quick_add_enabled());
    EXPECT_EQ(m.quick_add_placeholder_key(), "tasks-list-quick-add-read-only");
    EXPECT_EQ(f.store->all_tasks().size(), before);
    EXPECT_EQ(f.notices.size(), 1u);

    // A search of spaces is no search; a real one disables the line with the usual text.
    f.run([](TasksModule& mod, auto& ctx) {
        // List B holds no tasks, so the plain empty text is expected for a search of spaces, and
        // the no-match text is kept for a real search that finds nothing in the list.
        mod.select_nav(nav::List{kListB}, ctx);
        mod.set_search("   ", ctx);
    });
    EXPECT_TRUE(m.quick_add_enabled());
    EXPECT_EQ(m.empty_text_key(), "tasks-list-empty");
    // The chosen list is B, yet the match lies in list A, and the query is lower case while the
    // title is "Milch": a search covers all lists and ignores case. The line is disabled with its
    // normal placeholder, so the read-only placeholder marks a different reason.
    f.run([](TasksModule& mod, auto& ctx) { mod.set_search("milch", ctx); });
    EXPECT_FALSE(m.quick_add_enabled());
    EXPECT_EQ(m.quick_add_placeholder_key(), "tasks-list-quick-add");
    EXPECT_EQ(m.empty_text_key(), "tasks-list-no-match");
    EXPECT_EQ(f.shown(), std::vector<std::string>{short_id(made.href)});
}

TEST(TasksModule, OnlyReadOnlyListsRefuseAQuickAddFromAView) {
    Fixture f(false);
    {
        // The guard lives only for this block, so the store is unlocked again before open() builds
        // a module over it. The last field is the writable flag; list B is read-only here, unlike
        // in the usual three lists.
        store::Guard g = f.store->shared().lock();
        g->lists = {{kShared, "Geteilt", {}, false}, {kListB, "Fremd", {}, false}};
    }
    f.open();
    EXPECT_FALSE(f.m().quick_add_enabled());
    EXPECT_EQ(f.m().quick_add_placeholder_key(), "tasks-list-quick-add-read-only");
    // Starts as true so that the false below can only come from add_task. Called directly,
    // add_task goes past the disabled line and reports the refusal with a notice, where
    // submit_quick_add stays silent.
    bool made = true;
    f.run([&](TasksModule& mod, auto& ctx) { made = mod.add_task("Milch", ctx); });
    EXPECT_FALSE(made);
    EXPECT_EQ(f.notices, std::vector<std::string>{
                             "Die Liste ist schreibgeschützt und kann nicht geändert werden."});
    EXPECT_TRUE(f.store->all_tasks().empty());
}

// Three open tasks in list B, due on three days, so the list shows them as b1, b2, b3.
void three_in_b(const Store& s) {
    s.add(item("b1", kListB, "Eins", Date{2025, 3, 12}));
    s.add(item("b2", kListB, "Zwei", Date{2025, 3, 13}));
    s.add(item("b3", kListB, "Drei", Date{2025, 3, 14}));
}

// The edit reaches the store at once; only the visible list holds on to the old row. So the store
// already has 20 March while My Day of 12 March still shows a1. That lasts until the selection
// changes, so that editing a date doesn't take the details away from the user.
TEST(TasksModule, ATaskMovedOutOfMyDayStaysSelectedUntilTheUserLeavesIt) {
    Fixture f;
    f.store.add(item("a1", kListA, "Eins", kToday));
    f.store.add(item("a2", kListA, "Zwei", kToday));
    f.open();
    ASSERT_EQ(f.shown(), (std::vector<std::string>{"a1", "a2"}));
    const std::string one = kListA + "a1.ics";
    f.run([&](TasksModule& mod, auto& ctx) {
        mod.select_task(one, ctx);
        mod.apply_edit(one, edit::DueDate{Date{2025, 3, 20}}, ctx);
    });
    // Due next week now, it is still shown where it was, selected, with its details.
    EXPECT_EQ(f.shown(), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(f.selected(), "a1");
    EXPECT_EQ(f.m().details_form()->task, std::optional<std::string>(one));
    EXPECT_EQ(f.store->task(one)->due, (Date{2025, 3, 20}));
    // A second change of it keeps it too; another task selected lets it go.
    f.run([&](TasksModule& mod, auto& ctx) {
        mod.apply_edit(one, edit::DueDate{Date{2025, 3, 21}}, ctx);
    });
    EXPECT_EQ(f.shown(), (std::vector<std::string>{"a1", "a2"}));
    // Only the selection changes here, with no reload, and that is enough to drop a1 from the
    // rows.
    f.run([&](TasksModule& mod, auto& ctx) { mod.select_task(kListA + "a2.ics", ctx); });
    EXPECT_EQ(f.shown(), std::vector<std::string>{"a2"});
    EXPECT_EQ(f.selected(), "a2");
    EXPECT_TRUE(f.notices.empty());
}

// The selection after a deletion is worked out from the row order before it. From b1, b2, b3,
// deleting b2 selects b3; b3 is then last, so deleting it falls back to b1; deleting b1 leaves
// nothing to select.
TEST(TasksModule, DeletingSelectsTheNextTaskAndForTheLastTheOneBefore) {
    Fixture f;
    three_in_b(f.store);
    f.open();
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::List{kListB}, ctx);
        mod.select_task(kListB + "b2.ics", ctx);
    });
    ASSERT_EQ(f.shown(), (std::vector<std::string>{"b1", "b2", "b3"}));
    struct Step {
        const char* deleted;
        const char* selected_after;
    };
    for (const Step& step : {Step{"b2", "b3"}, Step{"b3", "b1"}, Step{"b1", ""}}) {
        f.run([&](TasksModule& mod, auto& ctx) {
            mod.select_task(kListB + step.deleted + ".ics", ctx);
            mod.delete_task(kListB + step.deleted + ".ics", ctx);
        });
        EXPECT_EQ(f.selected(), step.selected_after) << step.deleted;
        EXPECT_FALSE(f.store->task(kListB + step.deleted + ".ics").has_value());
    }
    EXPECT_TRUE(f.shown().empty());
    // Three deletions, three focus requests: the last one asks for focus too, even though the list
    // is then empty, and the selections made in between add none.
    EXPECT_EQ(f.focus.size(), 3u);
    EXPECT_TRUE(f.notices.empty());
}

TEST(TasksModule, CompletingWithCompletedHiddenSelectsTheNextOtherwiseKeepsTheTask) {
    Fixture f;
    three_in_b(f.store);
    f.open();
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::List{kListB}, ctx);
        mod.select_task(kListB + "b1.ics", ctx);
        mod.toggle_completed(kListB + "b1.ics", ctx);
    });
    // Shown: it moves into the completed group and stays selected.
    EXPECT_EQ(f.selected(), "b1");
    EXPECT_EQ(f.shown(), (std::vector<std::string>{"b2", "b3", "b1"}));
    EXPECT_EQ(f.m().groups().back().kind, ostrel_tasks_ui::list_pane::GroupKind::Completed);
    // A position is the group's index and the row within that group. b1 is the only completed
    // task, so it is row 0 of the last group.
    EXPECT_EQ(f.m().position_of(kListB + "b1.ics"),
              (tm::RowPosition{f.m().groups().size() - 1, 0}));

    f.run([](TasksModule& mod, auto& ctx) {
        // Completed tasks are shown at the start, so this one toggle hides them. b1 disappears as
        // well, which leaves b2 and b3 as the rows from which the next selection is taken.
        mod.toggle_show_completed(ctx);
        mod.select_task(kListB + "b2.ics", ctx);
        mod.toggle_completed(kListB + "b2.ics", ctx);
    });
    EXPECT_EQ(f.selected(), "b3");
    EXPECT_EQ(f.shown(), std::vector<std::string>{"b3"});
    EXPECT_TRUE(f.store->task(kListB + "b2.ics")->is_completed());
    // Reopened while not shown: nothing to select instead, so nothing is.
    f.run([](TasksModule& mod, auto& ctx) {
        // b3 is the last open task, so completing it leaves no visible row for the selection to go
        // to.
        mod.select_task(kListB + "b3.ics", ctx);
        mod.toggle_completed(kListB + "b3.ics", ctx);
    });
    EXPECT_EQ(f.selected(), "");
    // Each of the three rounds selects a task and toggles it in one update. The total is three,
    // one a round, not one for each call.
    EXPECT_EQ(f.reveals, 3u);
}

TEST(TasksModule, CompletingARepeatingTaskUsesTheContextsWorkingDays) {
    Fixture f;
    Item weekdays = item("w", kListA, "Stand-up", Date{2025, 3, 14}); // a Friday
    weekdays.recurrence = TaskRecurrence::Weekdays;
    f.store.add(weekdays);
    auto context = dates::context("de-DE", "Europe/Berlin");
    // Days count from Monday as 1, so this adds Saturday to the working week. The task was due on
    // Friday 14 March; its next date is therefore Saturday the 15th, where a Monday to Friday week
    // would give Monday the 17th.
    context.working_days = {1, 2, 3, 4, 5, 6};
    f.open(context);
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::View{SmartView::All}, ctx);
        mod.toggle_completed(kListA + "w.ics", ctx);
    });
    std::vector<Date> open_dues;
    // The store now holds the completed task and its successor. Filtering out the completed one
    // leaves the new date, and a single entry proves that exactly one successor was made.
    for (const Task& t : f.store->all_tasks())
        if (!t.is_completed())
            open_dues.push_back(*t.due);
    EXPECT_EQ(open_dues, std::vector<Date>{(Date{2025, 3, 15})});
    EXPECT_EQ(f.m().nav_model().views[3].count, 1u); // All
}

TEST(TasksModule, AListDeletedElsewhereFallsBackToMyDayOnTheNextReload) {
    Fixture f;
    three_in_b(f.store);
    f.open();
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::List{kListB}, ctx);
        mod.select_task(kListB + "b2.ics", ctx);
    });
    {
        // What a sync pass does when the server no longer has the list.
        store::Guard g = f.store->shared().lock();
        // Lists and tasks are kept separately in the store, so both have to be erased by hand.
        // Nothing here tells the module, which is why it still has list B chosen until
        // reload_list().
        std::erase_if(g->lists, [](const store::ListEntry& l) { return l.href == kListB; });
        std::erase_if(g->tasks, [](const store::TaskEntry& t) { return t.list == kListB; });
    }
    EXPECT_EQ(f.m().nav(), tm::NavSelection(nav::List{kListB}));
    f.run([](TasksModule& mod, auto& ctx) { mod.reload_list(ctx); });
    EXPECT_EQ(f.m().nav(), tm::NavSelection(nav::View{SmartView::MyDay}));
    EXPECT_EQ(f.selected(), "");
    EXPECT_EQ(f.m().lists().size(), 2u);
    // Two lists remain, A and the shared one, but only A counts among the user's own in the
    // sidebar model.
    EXPECT_EQ(f.m().nav_model().own.size(), 1u);
}

TEST(TasksModule, DialogTextsAndFailuresOfTheListAndTaskCommands) {
    Fixture f;
    f.store.add(item("e", kListB, "Einkaufen"));
    // Seeding goes straight to the store and so can put a task into a read-only list; the refusals
    // tested here come from commands given through the module.
    f.store.add(item("f", kShared, "Fremd"));
    f.open();
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::List{kListB}, ctx);
        mod.select_task(kListB + "e.ics", ctx);
        // This only asks: the module sends an event with the task's id and the finished text.
        // Whoever shows the dialog has to call delete_task afterwards.
        mod.confirm_delete_task(ctx);
    });
    ASSERT_EQ(f.task_dialogs.size(), 1u);
    EXPECT_EQ(f.task_dialogs[0].task_id, kListB + "e.ics");
    EXPECT_EQ(f.task_dialogs[0].text, "„Einkaufen“ wird endgültig gelöscht.");

    // A task in a read-only list gets no dialog, only the notice.
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::List{kShared}, ctx);
        mod.select_task(kShared + "f.ics", ctx);
        mod.confirm_delete_task(ctx);
    });
    EXPECT_EQ(f.task_dialogs.size(), 1u);
    EXPECT_EQ(f.notices, std::vector<std::string>{
                             "Die Liste ist schreibgeschützt und kann nicht geändert werden."});
    f.notices.clear();

    // A blank list name is refused and the new-list input stays; a good one is chosen.
    f.run([](TasksModule& mod, auto& ctx) {
        mod.start_adding_list(ctx);
        mod.create_list("  ", ctx);
    });
    EXPECT_EQ(f.notices, std::vector<std::string>{"Die Liste braucht einen Namen."});
    EXPECT_TRUE(f.m().adding_list());
    f.run([](TasksModule& mod, auto& ctx) { mod.create_list("Privat", ctx); });
    EXPECT_FALSE(f.m().adding_list());
    ASSERT_NE(f.m().chosen_list(), nullptr);
    EXPECT_EQ(f.m().chosen_list()->name, "Privat");
    EXPECT_EQ(f.focus.back(), tm::FocusTarget::QuickAdd);

    f.run([](TasksModule& mod, auto& ctx) { mod.confirm_delete_list(ctx); });
    ASSERT_EQ(f.list_dialogs.size(), 1u);
    EXPECT_EQ(f.list_dialogs[0].text,
              "Die Liste „Privat“ wird mit allen ihren Aufgaben endgültig gelöscht.");
    // The href of a newly created list is not known to the test beforehand, so it is taken from
    // the dialog event, which carries the list as well as the text.
    const std::string privat = f.list_dialogs[0].list.href;

    // Rename: the input starts with the name; a refusal keeps it open.
    f.run([](TasksModule& mod, auto& ctx) {
        mod.start_rename_list(ctx);
        mod.rename_list(" ", ctx);
    });
    EXPECT_EQ(f.m().rename_text(), "Privat");
    EXPECT_TRUE(f.m().renaming_list());
    EXPECT_EQ(f.notices.back(), "Die Liste braucht einen Namen.");
    f.run([](TasksModule& mod, auto& ctx) { mod.rename_list("Zuhause", ctx); });
    EXPECT_FALSE(f.m().renaming_list());
    EXPECT_EQ(f.m().chosen_list()->name, "Zuhause");

    f.run([&](TasksModule& mod, auto& ctx) { mod.delete_list(privat, ctx); });
    EXPECT_EQ(f.m().nav(), tm::NavSelection(nav::View{SmartView::MyDay}));
    f.notices.clear();
    // List A is the default list, the one a quick add from My Day goes to, so deleting it is
    // refused with a notice.
    f.run([&](TasksModule& mod, auto& ctx) { mod.delete_list(kListA, ctx); });
    EXPECT_EQ(f.notices, std::vector<std::string>{"Die Standardliste kann nicht gelöscht werden."});

    // Gone meanwhile: the task vanished between the click and the call.
    f.notices.clear();
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::List{kListB}, ctx);
        mod.select_task(kListB + "e.ics", ctx);
    });
    // Deleted directly in the store, so the module still has the task selected. Each of the two
    // commands that follow then fails on its own and sends its own notice.
    ASSERT_TRUE(f.store->delete_task(kListB + "e.ics").has_value());
    f.run([](TasksModule& mod, auto& ctx) {
        mod.toggle_completed(kListB + "e.ics", ctx);
        mod.apply_edit(kListB + "e.ics", edit::Note{"x"}, ctx);
    });
    EXPECT_EQ(f.notices, (std::vector<std::string>{"Die Aufgabe gibt es nicht mehr.",
                                                   "Die Aufgabe gibt es nicht mehr."}));
    // The refresh after the failed edit let go of the vanished task.
    EXPECT_EQ(f.selected(), "");
}

// A refused title is the one edit failure here that is shown at the field instead of in a notice.
// The mark lasts until an accepted title or a change of selection, and the stored title is left
// alone meanwhile.
TEST(TasksModule, AnEmptyTitleMarksTheTitleInsteadOfANotice) {
    Fixture f;
    f.store.add(item("e", kListA, "Einkaufen"));
    f.store.add(item("g", kListA, "Garten"));
    f.open();
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::View{SmartView::All}, ctx);
        mod.select_task(kListA + "e.ics", ctx);
        mod.edit_selected(edit::Title{"  "}, ctx);
    });
    EXPECT_TRUE(f.m().title_invalid());
    EXPECT_TRUE(f.notices.empty());
    EXPECT_EQ(f.store->task(kListA + "e.ics")->title, "Einkaufen");
    f.run([](TasksModule& mod, auto& ctx) { mod.edit_selected(edit::Title{"Markt"}, ctx); });
    EXPECT_FALSE(f.m().title_invalid());
    EXPECT_EQ(f.store->task(kListA + "e.ics")->title, "Markt");

    // A change of the selected task clears the mark too.
    f.run([](TasksModule& mod, auto& ctx) {
        mod.edit_selected(edit::Title{""}, ctx);
        mod.select_task(kListA + "g.ics", ctx);
    });
    EXPECT_FALSE(f.m().title_invalid());

    // Importance toggles on the stored flag; an edit that can move the row reveals it.
    const std::size_t reveals = f.reveals;
    f.run([](TasksModule& mod, auto& ctx) {
        mod.toggle_important(ctx);
        mod.edit_selected(edit::SetPriority{TaskPriority::High}, ctx);
    });
    EXPECT_TRUE(f.store->task(kListA + "g.ics")->important);
    EXPECT_EQ(f.reveals, reveals + 1);
}

// show_task picks the view by the task's state: a completed task opens Completed, even though c is
// due today, and an open one opens All, even though b2 belongs to a list. An unknown id leaves the
// selection alone and sends no notice, as the single notice at the end of the test confirms.
TEST(TasksModule, ShowTaskOpensItsViewAndMoveSelectsTheNext) {
    Fixture f;
    three_in_b(f.store);
    f.store.add(item("c", kListA, "Alt", kToday, Instant{100, 0}));
    f.open();
    f.run([](TasksModule& mod, auto& ctx) { mod.show_task(kListA + "c.ics", ctx); });
    EXPECT_EQ(f.m().nav(), tm::NavSelection(nav::View{SmartView::Completed}));
    EXPECT_EQ(f.selected(), "c");
    f.run([](TasksModule& mod, auto& ctx) { mod.show_task(kListB + "b2.ics", ctx); });
    EXPECT_EQ(f.m().nav(), tm::NavSelection(nav::View{SmartView::All}));
    EXPECT_EQ(f.selected(), "b2");
    f.run([](TasksModule& mod, auto& ctx) { mod.show_task(kListB + "weg.ics", ctx); });
    EXPECT_EQ(f.selected(), "b2");

    // Moved out of the chosen list: the next task is selected.
    f.run([](TasksModule& mod, auto& ctx) {
        mod.select_nav(nav::List{kListB}, ctx);
        mod.select_task(kListB + "b2.ics", ctx);
        // The target list is part of a task's href, so a moved task can no longer be found under
        // its old one. The selection goes to the next row, b3, instead of following b2 to list A.
        mod.move_selected(kListA, ctx);
    });
    EXPECT_EQ(f.selected(), "b3");
    EXPECT_EQ(f.store->task(kListB + "b2.ics"), std::nullopt);
    f.run([](TasksModule& mod, auto& ctx) { mod.move_selected(kShared, ctx); });
    EXPECT_EQ(f.notices, std::vector<std::string>{
                             "Die Liste ist schreibgeschützt und kann nicht geändert werden."});
    EXPECT_EQ(f.selected(), "b3");
}

TEST(TasksModule, TheClocksNewDayMovesMyDay) {
    Fixture f;
    f.store.add(item("t", kListA, "Morgen", Date{2025, 3, 13}));
    f.open();
    EXPECT_TRUE(f.shown().empty());
    // The day is handed in by the caller. The task due on the 13th enters My Day, and the count
    // beside the view changes with the rows.
    f.run([](TasksModule& mod, auto& ctx) { mod.set_today(Date{2025, 3, 13}, ctx); });
    EXPECT_EQ(f.shown(), std::vector<std::string>{"t"});
    EXPECT_EQ(f.m().nav_model().views[0].count, 1u);
}

TEST(TasksModule, TheDetailsDateFieldsFollowAChangedWeekStart) {
    Fixture f;
    f.open();
    // The form exists without a selected task, and this pointer is used again after each
    // set_dates(). The date fields must therefore be updated in place; replacing the form would
    // leave the pointer dangling.
    const auto* form = f.m().details_form();
    ASSERT_NE(form, nullptr);
    const auto first_days = [&] {
        return std::vector<int>{form->due.read().first_weekday,
                                form->reminder_date.read().first_weekday};
    };
    EXPECT_EQ(first_days(), (std::vector<int>{0, 0})); // Monday, as in Germany
    // The context counts Monday as 1 to Sunday as 7, the date field Monday as 0 to Sunday as 6, so
    // a column is the weekday minus one: 7 gives 6. Ending on Monday shows that a changed start
    // can also be changed back.
    for (const auto& [weekday, column] : {std::pair{7, 6}, std::pair{6, 5}, std::pair{1, 0}}) {
        auto sunday = dates::context("de-DE", "Europe/Berlin");
        sunday.first_weekday = static_cast<std::uint8_t>(weekday);
        f.run([&](TasksModule& m, auto& ctx) { m.set_dates(sunday, ctx); });
        EXPECT_EQ(first_days(), (std::vector<int>{column, column})) << weekday;
    }
}

TEST(TasksModule, ThePanesAreSidebarListAndDetails) {
    Fixture f;
    f.open();
    const auto& panes = f.m().main_split().read().panes();
    ASSERT_EQ(panes.size(), 3u);
    EXPECT_EQ(panes[0].spec.default_width, 248);
    EXPECT_EQ(panes[0].spec.min, 160);
    // The middle pane has no default width to check: it takes the space that the two outer panes
    // leave.
    EXPECT_TRUE(panes[1].spec.fill);
    EXPECT_EQ(panes[1].spec.min, 300);
    EXPECT_EQ(panes[2].spec.default_width, 360);
    EXPECT_EQ(panes[2].spec.min, 280);
}

} // namespace
