/*
 * Runs the task commands straight against a store, with no module or window between them. A test
 * fills the store, calls a command and then compares either the record read back or the error with
 * its text. Refusals are checked on both sides: the result carries the error, and the store is
 * left without the change. The moment, today and the working days are passed in as arguments, so
 * no result hangs on the real clock. Texts depend on the language chosen through
 * dates::use_language, which tests that compare them set first.
 */
#include "dates.hpp"
#include "task_store.hpp"

#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_tasks_ui/commands.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <string>
#include <vector>

namespace {

using namespace task_store;
namespace cmd = ostrel_tasks_ui::commands;
namespace edit = cmd::edit;
namespace nav = ostrel_tasks_ui::module::nav;
using ostrel_tasks_ui::module::error_text;
using ostrel_tasks_ui::module::SmartView;
using Kind = store::StoreError::Kind;

constexpr Date kToday{2025, 3, 12};    // a Wednesday
constexpr Instant kNow{1741780800, 0}; // whole seconds, as iCalendar keeps them

// An open task of normal priority, not important. Tests that need more set the field on the
// returned item before adding it.
Item item(std::string id, std::string list, std::string title, std::optional<Date> due = {}) {
    return {
        std::move(id), std::move(list), std::move(title), due, TaskPriority::Normal, false, {}, {}};
}

// One task with two steps (one done), a start date and a reminder, in the default list.
std::string rich_task(const Store& s, std::string id, std::optional<Instant> completed = {}) {
    Item item{id, kListA, "Einkaufen", Date{2025, 3, 20}, TaskPriority::Normal, false, completed};
    item.steps = {{"Milch", true}, {"Brot", false}};
    const std::string href = s.add(item);
    auto t = s->task(href);
    EXPECT_TRUE(t.has_value());
    // The start lies five days before the due date, which leaves room for the cases that move the
    // due date to either side of it.
    t->start = Date{2025, 3, 15};
    // One of two steps done is 50. A completed task stands at 100 whatever its steps say, and the
    // edit tests rely on that difference.
    t->progress = completed ? 100 : 50;
    // Written through the store's own update, so the record has passed its checks before a test
    // begins.
    EXPECT_TRUE(s->update_task(*t).has_value());
    return href;
}

// Each case applies one edit to a stored task and describes the whole record it should leave.
// Progress follows the steps on an open task and stays put on a completed one.
TEST(EditTask, EachEditChangesItsPropertyAndStepsRecountAnOpenTasksProgress) {
    const Store s;
    s.three_lists();
    const std::string open = rich_task(s, "o");
    const std::string done = rich_task(s, "c", Instant{100, 0});
    const CivilDateTime reminder{2025, 3, 14, 9, 30, 0, 0};
    struct Case {
        const char* name;
        bool completed;
        cmd::TaskEdit edit;
        // It changes a copy of that record, so a case names just the fields that should differ.
        std::function<void(Task&)> expect; // on the stored record before the edit
    };
    const std::vector<Case> cases = {
        {"title", false, edit::Title{"Markt"}, [](Task& t) { t.title = "Markt"; }},
        {"note", false, edit::Note{"Liste"}, [](Task& t) { t.note = "Liste"; }},
        {"due after start keeps start", false, edit::DueDate{Date{2025, 3, 16}},
         [](Task& t) {
             // The 16th is still after the start on the 15th, so the start stays.
             t.due = Date{2025, 3, 16};
         }},
        {"due before start moves start", false, edit::DueDate{Date{2025, 3, 13}},
         [](Task& t) {
             // The 13th lies before the start on the 15th. The start is pulled back to the same
             // day, because the store refuses a start after the due date.
             t.due = t.start = Date{2025, 3, 13};
         }},
        {"cleared due keeps start", false, edit::DueDate{std::nullopt},
         [](Task& t) { t.due.reset(); }},
        {"reminder", false, edit::Reminder{reminder}, [&](Task& t) { t.reminder = reminder; }},
        {"priority", false, edit::SetPriority{TaskPriority::High},
         [](Task& t) { t.priority = TaskPriority::High; }},
        {"important", false, edit::SetImportant{true}, [](Task& t) { t.important = true; }},
        {"recurrence", false, edit::SetRecurrence{TaskRecurrence::Weekly},
         [](Task& t) { t.recurrence = TaskRecurrence::Weekly; }},
        {"categories", false, edit::Categories{{"Haus", "Markt"}},
         [](Task& t) {
             t.categories = {"Haus", "Markt"};
         }},
        {"add step: 1 of 3", false, edit::AddStep{"Eier"},
         [](Task& t) {
             t.steps.push_back({"Eier", false});
             // One done step of three is 33.3 percent, kept as the whole number 33.
             t.progress = 33;
         }},
        {"toggle step: 2 of 2", false, edit::ToggleStep{1},
         [](Task& t) {
             t.steps[1].done = true;
             // Indexes count from 0, so index 1 is the open second step. With it both steps are
             // done: 2 of 2 is 100.
             t.progress = 100;
         }},
        {"toggle past the end", false, edit::ToggleStep{2}, [](Task&) {}},
        {"remove the done step", false, edit::RemoveStep{0},
         [](Task& t) {
             t.steps.erase(t.steps.begin());
             // Index 0 was the done step. What remains is one open step, 0 of 1, so the progress
             // falls from 50 to 0.
             t.progress = 0;
         }},
        {"remove past the end", false, edit::RemoveStep{5}, [](Task&) {}},
        {"completed keeps its progress", true, edit::RemoveStep{1},
         [](Task& t) { t.steps.pop_back(); }},
        {"completed, toggled step", true, edit::ToggleStep{1},
         [](Task& t) { t.steps[1].done = true; }},
    };
    // The two tasks are shared by the cases, which is why the record is saved first and put back
    // last. A case that did not restore it would shift the starting point of the next one.
    for (const Case& c : cases) {
        const std::string& href = c.completed ? done : open;
        const Task before = *s->task(href);
        Task expected = before;
        c.expect(expected);
        ASSERT_TRUE(cmd::edit_task(*s, href, c.edit).has_value()) << c.name;
        // Compares whole records, so an edit that touches a field besides its own fails here. For
        // an index past the end the record must be unchanged, although the edit reports success.
        EXPECT_EQ(*s->task(href), expected) << c.name;
        ASSERT_TRUE(s->update_task(before).has_value()) << c.name; // back for the next case
    }
}

// Calls apply directly, which needs no store and accepts a task without a title. With no steps
// left there is no share to work out, and the progress is 0.
TEST(EditTask, RemovingTheLastStepOfAnOpenTaskLeavesNoProgress) {
    Task t;
    t.steps = {{"Milch", true}};
    t.progress = 100;
    EXPECT_EQ(cmd::apply(t, edit::RemoveStep{0}).progress, 0);
    t.status = Completed{{5, 0}};
    // The first apply left t as it was, with its step and its 100. Once completed, the task keeps
    // the 100 even though its last step goes.
    EXPECT_EQ(cmd::apply(t, edit::RemoveStep{0}).progress, 100);
}

// The command hands on the store's error, and error_text turns it into a sentence. An Invalid
// error can hold several problems, whose sentences are joined with a space.
TEST(EditTask, FailuresAreTheStoresAndTheirTextsJoinTheProblems) {
    dates::use_language("de");
    const Store s;
    s.three_lists();
    const std::string open = rich_task(s, "o");
    // The list kShared is read-only for the commands, yet the fixture can place a task in it to
    // edit.
    const std::string shared = s.add(item("f", kShared, "Fremd"));

    // The store gets the record even when the edit changed nothing: a read-only list says so.
    auto unchanged = cmd::edit_task(*s, shared, edit::ToggleStep{7});
    ASSERT_FALSE(unchanged.has_value());
    EXPECT_EQ(unchanged.error().kind, Kind::ReadOnlyList);
    EXPECT_EQ(error_text(unchanged.error()),
              "Die Liste ist schreibgeschützt und kann nicht geändert werden.");

    auto gone = cmd::edit_task(*s, kListA + "nichts.ics", edit::Title{"x"});
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(error_text(gone.error()), "Die Aufgabe gibt es nicht mehr.");

    // A title of nothing but spaces counts as missing, just like an empty one.
    auto blank = cmd::edit_task(*s, open, edit::Title{"   "});
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(error_text(blank.error()), "Der Titel darf nicht leer sein.");

    // Two problems, in the store's order.
    ASSERT_TRUE(cmd::edit_task(*s, open, edit::AddStep{"Eier"}).has_value());
    Task broken = *s->task(open);
    // The 30th is after the due date of the 20th, the first problem. The blank title of the step
    // just added is the second. Going through update_task matters here, because the due date edit
    // would have moved the start itself.
    broken.start = Date{2025, 3, 30};
    broken.steps.back().title = " ";
    auto two = s->update_task(broken);
    ASSERT_FALSE(two.has_value());
    EXPECT_EQ(error_text(two.error()),
              "Der Beginn darf nicht nach der Fälligkeit liegen. Ein Teilschritt braucht einen "
              "Titel.");
    // A refused update is refused as a whole: the step still has the title it had before.
    EXPECT_EQ(s->task(open)->steps.back().title, "Eier");
}

// Each error is paired with its German and English sentence. A new kind or problem needs a row
// here and a text in both resources.
TEST(ErrorText, EveryErrorHasItsTextInBothLanguages) {
    using P = ostrel_caldav_tasks::TaskProblem;
    struct Case {
        store::StoreError error;
        const char* de;
        const char* en;
    };
    const std::vector<Case> cases = {
        {{Kind::UnknownTask, {}}, "Die Aufgabe gibt es nicht mehr.", "This task no longer exists."},
        {{Kind::UnknownList, {}}, "Die Liste gibt es nicht mehr.", "This list no longer exists."},
        {{Kind::ReadOnlyList, {}},
         "Die Liste ist schreibgeschützt und kann nicht geändert werden.",
         "This list is read-only and cannot be changed."},
        {{Kind::DefaultListRequired, {}},
         "Die Standardliste kann nicht gelöscht werden.",
         "The default list cannot be deleted."},
        {{Kind::ListNameMissing, {}}, "Die Liste braucht einen Namen.", "The list needs a name."},
        {{Kind::UnreadableOnServer, {}},
         "Die Fassung dieser Aufgabe auf dem Server lässt sich nicht lesen.",
         "The server's copy of this task cannot be read."},
        {{Kind::Invalid, {P::TitleMissing}},
         "Der Titel darf nicht leer sein.",
         "The title cannot be empty."},
        {{Kind::Invalid, {P::ProgressOutOfRange, P::StepTitleMissing}},
         "Der Fortschritt muss zwischen 0 und 100 % liegen. Ein Teilschritt braucht einen Titel.",
         "Progress must be between 0 and 100%. A step needs a title."},
        {{Kind::Invalid, {P::StartAfterDue}},
         "Der Beginn darf nicht nach der Fälligkeit liegen.",
         "The start date cannot be after the due date."},
    };
    // The language is switched between two passes over the same errors, so the text must be looked
    // up when error_text is called and not be stored in the error.
    for (const char* language : {"de", "en"}) {
        dates::use_language(language);
        for (const Case& c : cases)
            EXPECT_EQ(error_text(c.error), language[0] == 'd' ? c.de : c.en) << c.de;
    }
}

// The result has two layers: the outer one tells success from failure, the inner one holds the
// href of the next occurrence and is empty when the toggle created none.
TEST(ToggleCompleted, CompletesReopensAndRepeatsWithTheGivenWorkingDays) {
    const Store s;
    s.three_lists();
    const std::string plain = s.add(item("p", kListA, "Einkaufen", kToday));
    Item weekdays = item("w", kListA, "Stand-up", Date{2025, 3, 14}); // a Friday
    weekdays.recurrence = TaskRecurrence::Weekdays;
    const std::string repeating = s.add(weekdays);

    auto completed = cmd::toggle_completed(*s, plain, kNow, kToday, {1, 2, 3, 4, 5});
    ASSERT_TRUE(completed.has_value());
    EXPECT_FALSE(completed->has_value());
    // The completion carries the moment passed in, which makes it comparable here. The second
    // toggle below finds the task completed and reopens it.
    EXPECT_EQ(s->task(plain)->status, ostrel_caldav_tasks::TaskStatus{Completed{kNow}});
    ASSERT_TRUE(cmd::toggle_completed(*s, plain, kNow, kToday, {}).has_value());
    EXPECT_FALSE(s->task(plain)->is_completed());

    // Saturday is a working day here, so the next occurrence is the next day.
    auto next = cmd::toggle_completed(*s, repeating, kNow, kToday, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(next.has_value());
    // Both layers are checked before **next is read, since dereferencing an empty one would be
    // undefined.
    ASSERT_TRUE(next->has_value());
    const auto occurrence = s->task(**next);
    ASSERT_TRUE(occurrence.has_value());
    EXPECT_FALSE(occurrence->is_completed());
    // The next date is counted from the due date, Friday the 14th, and not from today, Wednesday
    // the 12th. Day 6 is the Saturday.
    EXPECT_EQ(occurrence->due, (Date{2025, 3, 15}));
    // Repeating adds a new task beside the old one. The original stays in the store as completed.
    EXPECT_TRUE(s->task(repeating)->is_completed());

    auto gone = cmd::toggle_completed(*s, kListA + "nichts.ics", kNow, kToday, {});
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind, Kind::UnknownTask);
}

// The selection decides two things: which list receives the task and which fields it starts with.
// My Day and Planned set today as the due date, Important sets the flag, and the other selections
// set neither.
TEST(AddTask, TargetsAndViewDefaults) {
    dates::use_language("de");
    struct Case {
        const char* name;
        ostrel_tasks_ui::module::NavSelection nav;
        const char* title;
        std::string list; // expected; "" for a refusal
        std::optional<Date> due;
        bool important;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"my day", nav::View{SmartView::MyDay}, "Milch", kListA, kToday, false, ""},
        {"important", nav::View{SmartView::Important}, "Milch", kListA, {}, true, ""},
        {"planned", nav::View{SmartView::Planned}, "Milch", kListA, kToday, false, ""},
        {"all", nav::View{SmartView::All}, "Milch", kListA, {}, false, ""},
        {"completed", nav::View{SmartView::Completed}, "Milch", kListA, {}, false, ""},
        {"a list, no view defaults", nav::List{kListB}, "Milch", kListB, {}, false, ""},
        {"a read-only list",
         nav::List{kShared},
         "Milch",
         "",
         {},
         false,
         "Die Liste ist schreibgeschützt und kann nicht geändert werden."},
        {"a list gone",
         nav::List{kHome + "weg/"},
         "Milch",
         "",
         {},
         false,
         "Die Liste gibt es nicht mehr."},
        {"a blank title",
         nav::View{SmartView::MyDay},
         "  ",
         "",
         {},
         false,
         "Der Titel darf nicht leer sein."},
    };
    for (const Case& c : cases) {
        // A fresh store for each case, so that an empty store after a refusal proves that this
        // case added nothing.
        const Store s;
        s.three_lists();
        auto made = cmd::add_task(*s, c.nav, c.title, kNow, kToday);
        // An empty list name marks a refusal: the error text is compared and the checks on a made
        // task are skipped, as there is no href to read.
        if (c.list.empty()) {
            ASSERT_FALSE(made.has_value()) << c.name;
            EXPECT_EQ(error_text(made.error()), c.refusal) << c.name;
            EXPECT_TRUE(s->all_tasks().empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(made.has_value()) << c.name;
        const auto t = s->task(*made);
        ASSERT_TRUE(t.has_value()) << c.name;
        EXPECT_EQ(t->list, c.list) << c.name;
        EXPECT_EQ(t->title, c.title) << c.name;
        EXPECT_EQ(t->due, c.due) << c.name;
        EXPECT_EQ(t->important, c.important) << c.name;
        EXPECT_EQ(t->created, kNow) << c.name;
    }
}

// Replaces the usual lists with ones lacking the default list, to reach the fallbacks: first the
// first writable list, then the refusal.
TEST(AddTask, FromAViewTheDefaultListElseTheFirstWritableElseRefused) {
    dates::use_language("de");
    const Store s;
    const auto set_lists = [&](std::vector<store::ListEntry> lists) {
        // The guard holds the store's lock until the lambda returns. It must be released before
        // the commands below use the store again.
        store::Guard g = s->shared().lock();
        g->lists = std::move(lists);
    };
    set_lists({{kShared, "Geteilt", {}, false}, {kListB, "Einkauf", {}, true}});
    // The read-only list stands first and is passed over, so the position alone does not decide.
    EXPECT_EQ(cmd::default_target(s->lists()), kListB);
    auto made = cmd::add_task(*s, nav::View{SmartView::All}, "Milch", kNow, kToday);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(s->task(*made)->list, kListB);

    set_lists({{kShared, "Geteilt", {}, false}, {kListB, "Fremd", {}, false}});
    auto refused = cmd::add_task(*s, nav::View{SmartView::MyDay}, "Milch", kNow, kToday);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(error_text(refused.error()),
              "Die Liste ist schreibgeschützt und kann nicht geändert werden.");
    // The one task is the "Milch" added above; replacing the lists did not remove it, and the
    // refused call added none.
    EXPECT_EQ(s->all_tasks().size(), 1u);
}

// A task can go to any writable list but its own, in the order of the store's lists. If its own
// list is read-only or unknown there are no targets at all, since the task could not leave it.
TEST(MoveTargets, TheOtherWritableListsOfAWritableTasksList) {
    const Store s;
    s.three_lists();
    {
        // The inner block ends the lock before the tasks are added, as those calls go to the store
        // too.
        store::Guard g = s->shared().lock();
        g->lists.push_back({kHome + "c/", "Privat", {}, true});
    }
    const auto in_a = *s->task(s.add(item("a", kListA, "Einkaufen")));
    const auto in_shared = *s->task(s.add(item("s", kShared, "Fremd")));
    // A copy that is never stored: its list is one the store does not have.
    Task orphan = in_a;
    orphan.list = kHome + "weg/";
    // Neither the task's own list nor the read-only one appears, and the list appended last comes
    // last.
    const std::vector<cmd::MoveTarget> from_a = {{kListB, "Einkauf"}, {kHome + "c/", "Privat"}};
    EXPECT_EQ(cmd::move_targets(*s, in_a), from_a);
    EXPECT_TRUE(cmd::move_targets(*s, in_shared).empty());
    EXPECT_TRUE(cmd::move_targets(*s, orphan).empty());
}

} // namespace
