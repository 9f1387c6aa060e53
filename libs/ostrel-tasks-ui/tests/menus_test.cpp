// The tasks module's ribbon and menus over the real store: one table of what each command and
// menu shows for each selection and chosen list, the quick due dates, and what a choice hands to
// the module.

#include "dates.hpp"
#include "task_store.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_tasks_ui/menus.hpp>
#include <ostrel_tasks_ui/ribbon.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <stdexcept>
#include <string>
#include <ui_kit/app.hpp>
#include <variant>
#include <vector>

namespace {

using namespace task_store;
namespace tm = ostrel_tasks_ui::module;
namespace kit = ui_kit::widgets;
using tm::SmartView;
using tm::TasksModule;

constexpr Date kToday{2025, 3, 12}; // a Wednesday

// Members are destroyed in reverse order: the subscriptions go before the notices they write to
// and before the module, and the module goes before the store and the app. Keep that order when
// adding a member. The notice handler captures `this`, so a fixture must stay where it was built
// and must not be copied or moved.
struct Fixture {
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    Store store;
    std::optional<ui_kit::Handle<TasksModule>> module;
    std::vector<std::string> notices;
    std::vector<ui_kit::Subscription> subscriptions;
    std::string open_a, done_a, shared_s;

    Fixture() {
        // The language is set before anything is built, because the tests find menu entries by
        // their German labels.
        dates::use_language("de");
        store.three_lists();
        // The ids kept here are what the store returns, not the short names passed in; selecting a
        // task and reading it back both need the returned form.
        open_a = store.add({"einkaufen", kListA, "Einkaufen", kToday, TaskPriority::High});
        done_a = store.add(
            {"bank", kListA, "Bank", {}, TaskPriority::Low, true, Instant{1741700000, 0}});
        shared_s = store.add({"plan", kShared, "Plan", {}, TaskPriority::High, true});
        // The module gets its own copy of the store handle. Both handles reach the same store, so
        // the tests can make a choice through the module and read the result through `store`.
        module = TasksModule::create(*app, std::make_shared<store::TaskStoreHandle>(*store),
                                     dates::context("de-DE", "Europe/Berlin"), kToday);
        // Refused changes arrive as notices. Tests that expect none check that this list is still
        // empty at the end.
        subscriptions.push_back(ui_kit::subscribe<tm::ErrorNotice>(
            *module, [this](const tm::ErrorNotice& e) { notices.push_back(e.text); }));
    }

    template <class F> void run(F&& f) {
        // Changes to the module go through its update call, which supplies the context that the
        // selecting and toggling methods need.
        module->update([&](TasksModule& mod, TasksModule::Ctx& ctx) { f(mod, ctx); });
    }
    const TasksModule& m() const { return module->read(); }
};

// One line per entry: "-" a separator, "> label" a submenu, "[x]"/"[ ]" a tick, "(off)" disabled.
std::vector<std::string> describe(const kit::Menu& menu) {
    // Submenus appear by label alone and are not built here; `submenu` opens them.
    std::vector<std::string> out;
    for (const kit::MenuEntry& e : menu.entries()) {
        if (std::holds_alternative<kit::MenuSeparator>(e)) {
            out.push_back("-");
        } else if (const auto* sub = std::get_if<kit::Submenu>(&e)) {
            out.push_back("> " + sub->label + (sub->disabled ? " (off)" : ""));
        } else {
            // An entry that is neither a separator nor a submenu has to be an item. Any further
            // kind would make this throw and fail the test instead of being described wrongly.
            const auto& item = std::get<kit::MenuItem>(e);
            // The tick has three states: no value means a plain entry without a box, while false
            // and true give "[ ]" and "[x]".
            std::string line = item.checked ? (*item.checked ? "[x] " : "[ ] ") : "";
            line += item.label;
            if (item.disabled)
                line += " (off)";
            out.push_back(line);
        }
    }
    return out;
}

template <class Build> std::vector<std::string> built(Build&& build) {
    // Each call starts with an empty menu, so the result holds just what this builder added.
    kit::Menu menu;
    build(menu);
    return describe(menu);
}

// "id label" with " (off)", " on" and " menu" as they apply.
std::vector<std::string> describe(const std::vector<ostrel_tasks_ui::ribbon::RibbonGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& group : groups) {
        for (const auto& c : group) {
            // The suffixes come in a fixed order, so a disabled command that is also ticked reads
            // "tasks-important Wichtig (off) on".
            std::string line = c.id.str() + " " + c.label;
            if (c.disabled)
                line += " (off)";
            if (c.selected)
                line += " on";
            if (c.menu)
                line += " menu";
            out.push_back(line);
        }
        // The bar follows every group including the last, so each expected list ends with one.
        out.push_back("|");
    }
    return out;
}

// Builds the first submenu with this label into a menu owned by the caller and returns a pointer
// to that same menu, or null if there is none. Callers assert on the result before using `into`,
// which would otherwise still be empty.
const kit::Menu* submenu(const kit::Menu& menu, const std::string& label, kit::Menu& into) {
    for (const kit::MenuEntry& e : menu.entries()) {
        if (const auto* sub = std::get_if<kit::Submenu>(&e); sub && sub->label == label) {
            sub->build(into);
            return &into;
        }
    }
    return nullptr;
}

// Runs the action of the first item with this label. Submenus with the same label are passed over,
// and the disabled flag is not consulted, so a test that cares about it has to compare the
// description.
void choose(const kit::Menu& menu, const std::string& label) {
    for (const kit::MenuEntry& e : menu.entries()) {
        if (const auto* item = std::get_if<kit::MenuItem>(&e); item && item->label == label) {
            // A failed assertion leaves this helper but not the calling test, which carries on
            // with its next line.
            ASSERT_TRUE(item->on_choose) << label;
            item->on_choose();
            return;
        }
    }
    ADD_FAILURE() << "no entry " << label;
}

TEST(TasksMenus, CommandsFollowTheSelectionAndTheChosenList) {
    // The state of a new module: sorted by due date, grouped, completed tasks shown. The loop
    // below changes a single entry of it for the flat case.
    const std::vector<std::string> sort_grouped = {"[x] Nach Fälligkeit",
                                                   "[ ] Nach Priorität",
                                                   "[ ] Nach Titel",
                                                   "[ ] Nach Erstelldatum",
                                                   "-",
                                                   "[x] Nach Fälligkeit gruppieren",
                                                   "[x] Erledigte anzeigen"};
    // `open_groups` leaves the completed group out, so it tells how the open tasks are divided.
    struct Case {
        const char* name;
        tm::NavSelection nav;
        const char* select; // "a" open in A, "d" completed in A, "s" in the shared list, "" none
        bool flat;
        std::vector<std::string> ribbon;
        std::vector<std::string> context;
        std::vector<std::string> priority;
        std::vector<std::string> list_menu;
        std::size_t open_groups;
    };
    // Every selection meets a different rule. With a view chosen there is no list to rename or
    // delete, so the list menu is empty. The default list can be renamed but not deleted. A task
    // in the shared list keeps its commands visible but disabled, and its context menu drops the
    // due and move submenus. In the view of all tasks, "Einkaufen" is due today and "Plan" has no
    // date, hence two open groups.
    const std::vector<Case> cases = {
        {"nothing selected",
         tm::nav::View{SmartView::All},
         "",
         false,
         {"tasks-new Neue Aufgabe", "|", "tasks-complete Erledigen (off)",
          "tasks-delete Löschen (off)", "tasks-important Wichtig (off)", "|",
          "tasks-due Fällig (off)", "tasks-priority Priorität (off)",
          "tasks-move Verschieben (off)", "|", "tasks-sort Sortieren menu",
          "tasks-show-completed Erledigte on", "|"},
         {"Keine Aufgabe ausgewählt (off)"},
         {"[ ] Hoch", "[ ] Normal", "[ ] Niedrig"},
         {},
         2},
        {"an open task in the default list",
         tm::nav::List{kListA},
         "a",
         false,
         {"tasks-new Neue Aufgabe", "|", "tasks-complete Erledigen", "tasks-delete Löschen",
          "tasks-important Wichtig", "|", "tasks-due Fällig menu", "tasks-priority Priorität menu",
          "tasks-move Verschieben menu", "|", "tasks-sort Sortieren menu",
          "tasks-show-completed Erledigte on", "|"},
         {"Erledigen", "[ ] Wichtig", "> Fällig", "> Verschieben", "-", "Löschen"},
         {"[x] Hoch", "[ ] Normal", "[ ] Niedrig"},
         {"Liste umbenennen", "Liste löschen (off)"},
         1},
        {"a completed task, grouping off",
         tm::nav::List{kListA},
         "d",
         true,
         {"tasks-new Neue Aufgabe", "|", "tasks-complete Wieder öffnen", "tasks-delete Löschen",
          "tasks-important Wichtig on", "|", "tasks-due Fällig menu",
          "tasks-priority Priorität menu", "tasks-move Verschieben menu", "|",
          "tasks-sort Sortieren menu", "tasks-show-completed Erledigte on", "|"},
         {"Wieder öffnen", "[x] Wichtig", "> Fällig", "> Verschieben", "-", "Löschen"},
         {"[ ] Hoch", "[ ] Normal", "[x] Niedrig"},
         {"Liste umbenennen", "Liste löschen (off)"},
         1},
        {"a task in a shared list",
         tm::nav::List{kShared},
         "s",
         false,
         {"tasks-new Neue Aufgabe", "|", "tasks-complete Erledigen (off)",
          "tasks-delete Löschen (off)", "tasks-important Wichtig (off) on", "|",
          "tasks-due Fällig (off)", "tasks-priority Priorität (off)",
          "tasks-move Verschieben (off)", "|", "tasks-sort Sortieren menu",
          "tasks-show-completed Erledigte on", "|"},
         {"Erledigen (off)", "[x] Wichtig (off)", "-", "Löschen (off)"},
         {"[x] Hoch", "[ ] Normal", "[ ] Niedrig"},
         {"Liste umbenennen (off)", "Liste löschen (off)"},
         1},
        {"an own list, nothing in it",
         tm::nav::List{kListB},
         "",
         false,
         {"tasks-new Neue Aufgabe", "|", "tasks-complete Erledigen (off)",
          "tasks-delete Löschen (off)", "tasks-important Wichtig (off)", "|",
          "tasks-due Fällig (off)", "tasks-priority Priorität (off)",
          "tasks-move Verschieben (off)", "|", "tasks-sort Sortieren menu",
          "tasks-show-completed Erledigte on", "|"},
         {"Keine Aufgabe ausgewählt (off)"},
         {"[ ] Hoch", "[ ] Normal", "[ ] Niedrig"},
         {"Liste umbenennen", "Liste löschen"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new fixture, because the chosen list, the selection and the grouping
        // would otherwise carry over from the case before.
        Fixture f;
        // The first character picks the task. For "" that is the terminating zero, which matches
        // none of the letters and leaves the id empty.
        const std::string id = *c.select == 'a'   ? f.open_a
                               : *c.select == 'd' ? f.done_a
                               : *c.select == 's' ? f.shared_s
                                                  : "";
        // The list is chosen first, so that the task is selected within it. Grouping starts
        // switched on, so a single toggle gives the flat list.
        f.run([&](TasksModule& mod, auto& ctx) {
            mod.select_nav(c.nav, ctx);
            if (c.flat)
                mod.toggle_group_by_due(ctx);
            if (!id.empty())
                mod.select_task(id, ctx);
        });
        // Everything below describes the selected task, so the case stops here if the selection
        // did not take. No selection reads as an empty string.
        ASSERT_EQ(f.m().selected().value_or(""), id);

        EXPECT_EQ(describe(ostrel_tasks_ui::ribbon::ribbon_groups(*f.module)), c.ribbon);
        EXPECT_EQ(built([&](kit::Menu& m) {
                      ostrel_tasks_ui::list_pane::list_context_menu(*f.module, m);
                  }),
                  c.context);
        const tm::SelectedTask sel = tm::selected_task(f.m());
        // The snapshot starts without a priority and gets one only from a selected task, so with
        // nothing selected none of the three entries is ticked.
        ostrel_tasks_ui::task_row::PrioritySnapshot prio{f.module->downgrade(), {}};
        if (sel.task)
            prio.priority = sel.task->priority;
        EXPECT_EQ(built([&](kit::Menu& m) { ostrel_tasks_ui::task_row::priority_menu(prio, m); }),
                  c.priority);
        EXPECT_EQ(built([&](kit::Menu& m) { ostrel_tasks_ui::sidebar::list_menu(*f.module, m); }),
                  c.list_menu);
        auto sort = ostrel_tasks_ui::task_row::sort_snapshot(f.module->downgrade(), f.m());
        std::vector<std::string> expected_sort = sort_grouped;
        // Index 5 is the grouping entry, counting from zero with the separator included.
        expected_sort[5] = c.flat ? "[ ] Nach Fälligkeit gruppieren" : sort_grouped[5];
        EXPECT_EQ(built([&](kit::Menu& m) { ostrel_tasks_ui::task_row::sort_menu(sort, m); }),
                  expected_sort);
        std::size_t open_groups = 0;
        for (const auto& g : f.m().groups())
            open_groups += g.kind != ostrel_tasks_ui::list_pane::GroupKind::Completed;
        EXPECT_EQ(open_groups, c.open_groups);
        // Selecting tasks and building menus must not provoke a notice, even for the shared list.
        EXPECT_TRUE(f.notices.empty());
    }
}

TEST(TasksMenus, MenusOfTheOpenTaskListTheirChoices) {
    Fixture f;
    f.run([&](TasksModule& mod, auto& ctx) {
        mod.select_nav(tm::nav::List{kListA}, ctx);
        mod.select_task(f.open_a, ctx);
    });
    // This menu is built once, before any change, and its entries are used until the end of the
    // test. They have to act on the module's current state, not on the state at the time of
    // building.
    kit::Menu context;
    ostrel_tasks_ui::list_pane::list_context_menu(*f.module, context);

    // The due submenu: never a tick, the separator before "Kein Datum"; "Nächste Woche" is the
    // Monday after.
    kit::Menu due;
    ASSERT_NE(submenu(context, "Fällig", due), nullptr);
    EXPECT_EQ(describe(due),
              (std::vector<std::string>{"Heute", "Morgen", "Nächste Woche", "-", "Kein Datum"}));
    choose(due, "Nächste Woche");
    // The 12th is a Wednesday, so the Monday of the following week is the 17th.
    EXPECT_EQ(f.store->task(f.open_a)->due, (Date{2025, 3, 17}));
    choose(due, "Kein Datum");
    EXPECT_EQ(f.store->task(f.open_a)->due, std::nullopt);

    // The move submenu: the other writable list only.
    kit::Menu move;
    ASSERT_NE(submenu(context, "Verschieben", move), nullptr);
    EXPECT_EQ(describe(move), (std::vector<std::string>{"Einkauf"}));

    // The same priority again is still saved: the module refreshes after the store's answer.
    std::size_t refreshes = 0;
    // The observer is attached just before the priority choices, so the refreshes caused by the
    // due dates above are not counted. The subscription has to be held in a variable for as long
    // as counting is needed.
    auto observed = ui_kit::observe(*f.module, [&] { ++refreshes; });
    kit::Menu prio;
    ostrel_tasks_ui::task_row::priority_menu({f.module->downgrade(), TaskPriority::High}, prio);
    choose(prio, "Hoch");
    // The task already has high priority, so the stored value cannot show that anything happened;
    // the single refresh does.
    EXPECT_EQ(refreshes, 1u);
    EXPECT_EQ(f.store->task(f.open_a)->priority, TaskPriority::High);
    choose(prio, "Niedrig");
    EXPECT_EQ(f.store->task(f.open_a)->priority, TaskPriority::Low);

    // Important from the context menu, then completing it.
    choose(context, "Wichtig");
    EXPECT_TRUE(f.store->task(f.open_a)->important);
    choose(context, "Erledigen");
    EXPECT_TRUE(f.store->task(f.open_a)->is_completed());

    // Moving last: the task lands in the other list.
    choose(move, "Einkauf");
    // The task is found by title through its new list instead of by `open_a`. That list was empty
    // before, so exactly one title shows that the move arrived and was made once.
    std::vector<std::string> in_b;
    for (const Task& t : f.store->tasks(kListB))
        in_b.push_back(t.title);
    EXPECT_EQ(in_b, std::vector<std::string>{"Einkaufen"});
    EXPECT_TRUE(f.notices.empty());
}

TEST(TasksMenus, SortChoicesRefreshTheList) {
    Fixture f;
    f.run([](TasksModule& mod, auto& ctx) { mod.select_nav(tm::nav::View{SmartView::All}, ctx); });
    ASSERT_EQ(f.m().groups().size(), 3u); // today, no date, completed
    // Each call reads the module again, so a menu built from it carries the ticks of that moment.
    auto snapshot = [&] {
        return ostrel_tasks_ui::task_row::sort_snapshot(f.module->downgrade(), f.m());
    };
    // One menu serves all three choices below. Its ticks date from before the first choice, but
    // its actions still change the module.
    kit::Menu grouped;
    ostrel_tasks_ui::task_row::sort_menu(snapshot(), grouped);
    choose(grouped, "Nach Fälligkeit gruppieren");
    EXPECT_TRUE(f.m().group_flat());
    EXPECT_EQ(f.m().groups().size(), 2u); // the open tasks as one group, completed
    choose(grouped, "Erledigte anzeigen");
    EXPECT_FALSE(f.m().show_completed());
    // With grouping off and completed tasks hidden, the single group of open tasks is left.
    EXPECT_EQ(f.m().groups().size(), 1u);
    choose(grouped, "Nach Titel");
    EXPECT_EQ(f.m().sort(), tm::SortOrder::Title);

    // The new ticks show only in a menu built from a new snapshot. The four orders exclude one
    // another, while grouping and completed tasks are switched independently.
    kit::Menu after;
    ostrel_tasks_ui::task_row::sort_menu(snapshot(), after);
    EXPECT_EQ(describe(after), (std::vector<std::string>{
                                   "[ ] Nach Fälligkeit", "[ ] Nach Priorität", "[x] Nach Titel",
                                   "[ ] Nach Erstelldatum", "-", "[ ] Nach Fälligkeit gruppieren",
                                   "[ ] Erledigte anzeigen"}));
}

// The command of the ribbon with that id.
const ostrel_ui::ribbon::RibbonCommand&
command(const std::vector<ostrel_tasks_ui::ribbon::RibbonGroup>& groups, const std::string& id) {
    // The result is a reference into the vector passed in. Callers pass a temporary, so it is
    // valid only within the same statement, as in command(ribbon(), id).on_click(nullptr). To keep
    // a command longer, copy it or store the vector first.
    for (const auto& group : groups)
        for (const auto& c : group)
            if (c.id.str() == id)
                return c;
    // There is no command to refer to here, so a wrong id throws, which ends the test and names
    // the id.
    throw std::runtime_error("no ribbon command " + id);
}

TEST(TasksMenus, RibbonCommandsActOnTheSelectedTask) {
    Fixture f;
    // Deleting is only requested by the ribbon: the event collected here asks for a dialog.
    std::vector<tm::ConfirmDeleteTask> dialogs;
    auto sub = ui_kit::subscribe<tm::ConfirmDeleteTask>(
        *f.module, [&](const tm::ConfirmDeleteTask& e) { dialogs.push_back(e); });
    f.run([&](TasksModule& mod, auto& ctx) {
        mod.select_nav(tm::nav::List{kListA}, ctx);
        mod.select_task(f.open_a, ctx);
    });
    // Each lookup builds the ribbon anew, as the shell does after every change.
    auto ribbon = [&] { return ostrel_tasks_ui::ribbon::ribbon_groups(*f.module); };

    kit::Menu move;
    // The move command fills its menu with the same single target as the context menu does.
    command(ribbon(), "tasks-move").menu(move);
    EXPECT_EQ(describe(move), (std::vector<std::string>{"Einkauf"}));
    kit::Menu priority;
    command(ribbon(), "tasks-priority").menu(priority);
    EXPECT_EQ(describe(priority),
              (std::vector<std::string>{"[x] Hoch", "[ ] Normal", "[ ] Niedrig"}));

    // The click handler is called without an event, so the ribbon commands must not read from it.
    command(ribbon(), "tasks-important").on_click(nullptr);
    EXPECT_TRUE(f.store->task(f.open_a)->important);
    // The flag comes from a rebuilt ribbon, since the one clicked above described the task before
    // the change.
    EXPECT_TRUE(command(ribbon(), "tasks-important").selected);

    command(ribbon(), "tasks-complete").on_click(nullptr);
    EXPECT_TRUE(f.store->task(f.open_a)->is_completed());
    // Completing the task must leave it selected, because the next click on the same command has
    // to reopen it. Completed tasks are shown at this point, so the task is still in the list.
    ASSERT_EQ(f.m().selected().value_or(""), f.open_a);
    EXPECT_EQ(command(ribbon(), "tasks-complete").label, "Wieder öffnen");
    command(ribbon(), "tasks-complete").on_click(nullptr);
    EXPECT_FALSE(f.store->task(f.open_a)->is_completed());

    command(ribbon(), "tasks-delete").on_click(nullptr);
    // Exactly one request is expected, and it carries the task's id as well as the finished
    // sentence with its title.
    EXPECT_EQ(dialogs, (std::vector<tm::ConfirmDeleteTask>{
                           {f.open_a, "„Einkaufen“ wird endgültig gelöscht."}}));
    EXPECT_TRUE(f.store->task(f.open_a).has_value()); // deleted only once the dialog confirms

    std::vector<tm::FocusTarget> focus;
    // The new-task command creates nothing itself; it asks for the focus to move to the quick-add
    // field.
    auto focused = ui_kit::subscribe<tm::FocusRequest>(
        *f.module, [&](const tm::FocusRequest& e) { focus.push_back(e.target); });
    command(ribbon(), "tasks-new").on_click(nullptr);
    EXPECT_EQ(focus, std::vector<tm::FocusTarget>{tm::FocusTarget::QuickAdd});
    // Completed tasks are shown at first, so one click hides them and the rebuilt command loses
    // its mark.
    command(ribbon(), "tasks-show-completed").on_click(nullptr);
    EXPECT_FALSE(f.m().show_completed());
    EXPECT_FALSE(command(ribbon(), "tasks-show-completed").selected);
    EXPECT_TRUE(f.notices.empty());
}

TEST(TasksMenus, RecurrenceMenuTicksTheCurrentAndSetsTheChosen) {
    Fixture f;
    f.run([&](TasksModule& mod, auto& ctx) {
        mod.select_nav(tm::nav::View{SmartView::All}, ctx);
        mod.select_task(f.open_a, ctx);
    });
    kit::Menu menu;
    // The tick follows the value passed in here, while the choice changes the task selected in the
    // module. A caller has to pass the recurrence of that same task for the two to agree.
    tm::recurrence_menu(f.module->downgrade(), TaskRecurrence::None, menu);
    EXPECT_EQ(describe(menu),
              (std::vector<std::string>{"[x] Keine", "[ ] Täglich", "[ ] An Werktagen",
                                        "[ ] Wöchentlich", "[ ] Monatlich"}));
    choose(menu, "An Werktagen");
    EXPECT_EQ(f.store->task(f.open_a)->recurrence, TaskRecurrence::Weekdays);
}

TEST(TasksMenus, AChoiceOnAReadOnlyTaskEndsInTheModulesNotice) {
    Fixture f;
    f.run([&](TasksModule& mod, auto& ctx) {
        mod.select_nav(tm::nav::List{kShared}, ctx);
        mod.select_task(f.shared_s, ctx);
    });
    kit::Menu due;
    // The due menu is built directly, because the context menu of a task in a shared list does not
    // offer it.
    ostrel_tasks_ui::task_row::due_menu(f.module->downgrade(), due);
    choose(due, "Heute");
    // The refusal has two halves: the stored task keeps its missing date, and exactly one notice
    // explains why.
    EXPECT_EQ(f.store->task(f.shared_s)->due, std::nullopt);
    EXPECT_EQ(f.notices, std::vector<std::string>{
                             "Die Liste ist schreibgeschützt und kann nicht geändert werden."});
}

TEST(TasksMenus, AChoiceAfterTheModuleIsGoneDoesNothing) {
    Fixture f;
    f.run([&](TasksModule& mod, auto& ctx) {
        mod.select_nav(tm::nav::View{SmartView::All}, ctx);
        mod.select_task(f.open_a, ctx);
    });
    kit::Menu menu;
    // The menu is built from this weak reference, so it does not keep the module alive.
    const tm::ModuleRef ref = f.module->downgrade();
    ostrel_tasks_ui::task_row::due_menu(ref, menu);
    // The subscription goes before the module it listens to. After the reset the optional is
    // empty, so `run` and `m` must not be called any more.
    f.subscriptions.clear();
    f.module.reset();
    // If something still held the module, the choice below would reach it and the test would check
    // nothing.
    ASSERT_TRUE(ref.expired());
    choose(menu, "Kein Datum");
    // The store is a separate member and outlives the module. The date set by the fixture is still
    // there, so the choice neither crashed nor cleared it.
    EXPECT_EQ(f.store->task(f.open_a)->due, kToday);
}

TEST(TasksMenus, QuickDueDates) {
    using ostrel_tasks_ui::details::quick_due_date;
    using ostrel_tasks_ui::details::QuickDue;
    struct Case {
        QuickDue which;
        Date today;
        std::uint8_t first_weekday;
        WorkingDays working;
        std::optional<Date> due;
    };
    // Next week means the first working day on or after the start of the following week. With
    // Monday first that week starts on the 17th; if work begins on Tuesday the answer is the 18th.
    // With no working days at all the start itself is taken, the 16th for a Sunday week. The last
    // date has no tomorrow and gives no date, the same result as asking for none.
    const Case cases[] = {
        {QuickDue::Today, kToday, 1, {1, 2, 3, 4, 5}, kToday},
        {QuickDue::Tomorrow, kToday, 1, {1, 2, 3, 4, 5}, Date{2025, 3, 13}},
        {QuickDue::Tomorrow, Date{9999, 12, 31}, 1, {1, 2, 3, 4, 5}, std::nullopt},
        {QuickDue::None, kToday, 1, {1, 2, 3, 4, 5}, std::nullopt},
        {QuickDue::NextWeek, kToday, 1, {1, 2, 3, 4, 5}, Date{2025, 3, 17}},
        // A Sunday week: next week starts on the 16th, its first working day is the Monday.
        {QuickDue::NextWeek, kToday, 7, {1, 2, 3, 4, 5}, Date{2025, 3, 17}},
        {QuickDue::NextWeek, kToday, 7, {}, Date{2025, 3, 16}},
        {QuickDue::NextWeek, kToday, 1, {2, 3, 4, 5, 6}, Date{2025, 3, 18}},
        // On the week's first day, next week is seven days on.
        {QuickDue::NextWeek, Date{2025, 3, 17}, 1, {1, 2, 3, 4, 5}, Date{2025, 3, 24}},
    };
    for (const Case& c : cases) {
        // The function needs no module or store, just the two calendar settings filled in here;
        // the other fields keep their defaults.
        tm::DateContext dates;
        dates.first_weekday = c.first_weekday;
        dates.working_days = c.working;
        EXPECT_EQ(quick_due_date(c.which, c.today, dates), c.due)
            << static_cast<int>(c.which) << " first weekday " << int{c.first_weekday};
    }
}

} // namespace
