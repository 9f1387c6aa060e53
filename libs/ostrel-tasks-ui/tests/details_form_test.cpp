// The details form over the real store, without widgets: what each editor sends when the user
// types, enters or picks, that a refill sends nothing, and how the date fields follow the store
// and the selection. User input goes in as the widgets put it: the text into the input's entity
// with a change event, Enter as its event, picks and commits through the fields' own operations.

#include "dates.hpp"
#include "task_store.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_caldav_tasks/mapping.hpp>
#include <ostrel_tasks_ui/details_form.hpp>
#include <ostrel_tasks_ui/details_pane.hpp>
#include <ostrel_tasks_ui/menus.hpp>
#include <ostrel_tasks_ui/task_fields.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/executor.hpp>
#include <vector>

namespace {

using namespace task_store;
using namespace date::literals;
namespace tm = ostrel_tasks_ui::module;
namespace td = ostrel_tasks_ui::details;
namespace kit = ui_kit::widgets;
namespace df = scheduler::views::date_field;
namespace tf = scheduler::views::time_field;
using tm::TasksModule;

constexpr Date kToday{2025, 3, 12}; // a Wednesday

// Members are destroyed in reverse order: the subscription ends before the vector its callback
// writes to, then the module goes before the store and the app it was created from. The callback
// captures this, so a fixture has to stay where it was built.
struct Fixture {
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    Store store;
    std::optional<ui_kit::Handle<TasksModule>> module;
    std::vector<std::string> notices;
    ui_kit::Subscription notice_events;
    std::string one, two;

    // Fills the store but creates no module, so a test can still change tasks with server_change()
    // and have the module start from the result.
    Fixture() {
        dates::use_language("de");
        store.three_lists();
        one = store.add({"one", kListA, "Einkaufen", kToday});
        two = store.add({"two", kListA, "Post", kToday});
    }

    // Has to run before m(), form(), run() or select(), which dereference the module without a
    // check.
    void open() {
        module = TasksModule::create(*app, std::make_shared<store::TaskStoreHandle>(*store),
                                     dates::context("de-DE", "Europe/Berlin"), kToday);
        notice_events = ui_kit::subscribe<tm::ErrorNotice>(
            *module, [this](const tm::ErrorNotice& e) { notices.push_back(e.text); });
        // Every task stays visible whatever its dates become.
        run([](TasksModule& mod, auto& ctx) {
            mod.select_nav(tm::nav::View{tm::SmartView::All}, ctx);
        });
    }

    const TasksModule& m() const { return module->read(); }
    // Tests keep this reference across a change of selection, so they rely on the form being
    // refilled in place and not replaced.
    td::DetailsForm& form() const { return *m().details_form(); }
    template <class F> void run(F&& f) {
        module->update([&](TasksModule& mod, TasksModule::Ctx& ctx) { f(mod, ctx); });
    }
    void select(const std::string& id) {
        run([&](TasksModule& mod, auto& ctx) { mod.select_task(id, ctx); });
    }
    // Returns the task as stored at this moment; the id has to name a stored task, as the result
    // is dereferenced unchecked.
    Task task(const std::string& id) const { return *store->task(id); }
    // Whether a change of the task went to the server queue.
    bool sent(const std::string& id) const {
        // The queue is read under the store's lock; one queued operation with this id as its key
        // is enough.
        store::Guard g = store->shared().lock();
        return std::ranges::any_of(
            g->queue, [&](const store::QueuedOp& op) { return store::key_of(op) == id; });
    }
    // A change of the task as the sync thread leaves it: stored, nothing queued.
    void server_change(const std::string& id, auto change) const {
        Task t = *store->task(id);
        change(t);
        store::Guard g = store->shared().lock();
        // The matching entry keeps its href and gets a calendar built anew from the changed task;
        // only then is the task marked. Since the queue is left alone, sent() does not report this
        // change.
        for (auto& entry : g->tasks)
            if (entry.href == id)
                entry.calendar = mapping::new_calendar(t, short_id(id), g->time_zone);
        g->mark_task(id);
    }

    // The text replaces the whole content, so typing one more letter is a call with the longer
    // string: "Ein", then "Eink". The state is set before the event goes out, so a listener finds
    // the same text in the entity and in the event.
    static void type(const td::Input& input, std::string text) {
        input.update([&](kit::TextInputState& s, auto& ctx) {
            s.text = text;
            ctx.emit(kit::TextInputEvent{kit::TextChanged{text}});
        });
    }
    static void enter(const td::Input& input) {
        input.update([](kit::TextInputState&, auto& ctx) {
            ctx.emit(kit::TextInputEvent{kit::EnterPressed{}});
        });
    }
};

TEST(DetailsForm, SplitCategories) {
    // Full-width and Arabic commas and semicolons and the ideographic comma separate names like
    // the ASCII ones. Blank pieces are dropped and spaces trimmed, the no-break and ideographic
    // ones too, but order and repeated names stay: "b, a, b" gives three names.
    const struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"a; b\uFF0Cc\u3001", {"a", "b", "c"}},
        {",, ,", {}},
        {"", {}},
        {"a,,b", {"a", "b"}},
        {" Arbeit \u060C Haus\u061B x\uFF1By ", {"Arbeit", "Haus", "x", "y"}},
        {"b, a, b", {"b", "a", "b"}},
        {"\u00A0Büro\u3000", {"Büro"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(td::split_categories(c.text), c.names) << c.text;
}

TEST(DetailsForm, RefillShowsTheTaskAndSendsNothing) {
    Fixture f;
    f.server_change(f.one, [](Task& t) {
        // Two names that would not survive being split again: the joined text "a;b,  Rand " would
        // come back as a, b and Rand. A refill that sent its own text would show up as changed
        // categories.
        t.categories = {"a;b", " Rand "};
        t.note = "Liste";
        t.reminder = CivilDateTime::at({2025, 3, 14}, 18, 30);
    });
    f.open();
    f.select(f.one);
    const td::DetailsForm& form = f.form();
    EXPECT_EQ(form.task, f.one);
    EXPECT_EQ(form.title.read().text, "Einkaufen");
    EXPECT_EQ(form.note.read().text, "Liste");
    EXPECT_EQ(form.categories.read().text, "a;b,  Rand ");
    EXPECT_EQ(form.due.read().date, df::OptionalDate(2025_y / 3 / 12));
    EXPECT_EQ(form.reminder_date.read().date, df::OptionalDate(2025_y / 3 / 14));
    EXPECT_EQ(form.reminder_time.read().minutes, 18 * 60 + 30);
    // Deferred work runs first, so a change sent late by the refill would be seen as well.
    f.app->manual().run_until_idle();
    EXPECT_FALSE(f.sent(f.one));
    EXPECT_EQ(f.task(f.one).categories, (std::vector<std::string>{"a;b", " Rand "}));

    // Another task without a reminder: its time starts at 09:00 again.
    f.select(f.two);
    EXPECT_EQ(form.title.read().text, "Post");
    EXPECT_EQ(form.reminder_date.read().date, std::nullopt);
    EXPECT_EQ(form.reminder_time.read().minutes, 540);
    EXPECT_FALSE(f.sent(f.two));
}

TEST(DetailsForm, TitleEdits) {
    Fixture f;
    f.open();
    f.select(f.one);
    const td::DetailsForm& form = f.form();

    // Spaces around the stored title send nothing.
    Fixture::type(form.title, "  Einkaufen ");
    EXPECT_FALSE(f.sent(f.one));

    // Deleting the whole title: the line, no notice, the stored title kept.
    Fixture::type(form.title, "");
    EXPECT_TRUE(f.m().title_invalid());
    EXPECT_TRUE(f.notices.empty());
    EXPECT_EQ(f.task(f.one).title, "Einkaufen");
    // One letter saves it and removes the line.
    Fixture::type(form.title, "E");
    EXPECT_FALSE(f.m().title_invalid());
    EXPECT_EQ(f.task(f.one).title, "E");

    // The server renames the task while the user types: the typed text stays, and the next
    // keystroke sends it whole.
    Fixture::type(form.title, "Ein");
    f.server_change(f.one, [](Task& t) { t.title = "Vom Server"; });
    f.run([](TasksModule& mod, auto& ctx) { mod.reload_list(ctx); });
    EXPECT_EQ(form.title.read().text, "Ein");
    Fixture::type(form.title, "Eink");
    EXPECT_EQ(f.task(f.one).title, "Eink");
}

TEST(DetailsForm, NoteKeepsTypingWhileTheServersDueDateShows) {
    Fixture f;
    f.open();
    f.select(f.one);
    const td::DetailsForm& form = f.form();
    Fixture::type(form.note, "Milch, Brot");
    EXPECT_EQ(f.task(f.one).note, "Milch, Brot");
    f.server_change(f.one, [](Task& t) {
        t.due = Date{2025, 4, 1};
        t.note = "anders";
    });
    // One reload brings both server changes: the due field, which the user has not touched, moves
    // to 1 April, while the note field keeps the typed text over "anders".
    f.run([](TasksModule& mod, auto& ctx) { mod.reload_list(ctx); });
    EXPECT_EQ(form.note.read().text, "Milch, Brot");
    EXPECT_EQ(form.due.read().date, df::OptionalDate(2025_y / 4 / 1));
}

TEST(DetailsForm, CategoriesAndSteps) {
    Fixture f;
    f.server_change(f.one, [](Task& t) { t.categories = {"x"}; });
    f.open();
    f.select(f.one);
    const td::DetailsForm& form = f.form();
    Fixture::type(form.categories, "a; b\uFF0Cc\u3001");
    EXPECT_EQ(f.task(f.one).categories, (std::vector<std::string>{"a", "b", "c"}));
    // Separators alone name nothing, so this clears the categories and is not ignored as
    // unfinished input.
    Fixture::type(form.categories, ",, ,");
    EXPECT_TRUE(f.task(f.one).categories.empty());

    // Enter in a blank step input adds nothing and leaves the input as it was.
    Fixture::type(form.step, "   ");
    Fixture::enter(form.step);
    EXPECT_TRUE(f.task(f.one).steps.empty());
    EXPECT_EQ(form.step.read().text, "   ");
    // The step is stored trimmed and open, and the input is emptied for the next one.
    Fixture::type(form.step, " Milch ");
    Fixture::enter(form.step);
    EXPECT_EQ(f.task(f.one).steps, (std::vector<TaskStep>{{"Milch", false}}));
    EXPECT_EQ(form.step.read().text, "");
}

TEST(DetailsForm, ADueDateTypedButNotConfirmedStaysWithItsTask) {
    Fixture f;
    f.open();
    f.select(f.one);
    const td::DetailsForm& form = f.form();
    // Typing in a date field does not store yet, unlike the title and the note; the date waits in
    // the form.
    Fixture::type(form.due.read().input, "20.03.2025");
    EXPECT_EQ(f.task(f.one).due, kToday);
    // The change of selection commits the waiting date, and to the task being left: had the form
    // moved on first, 20 March would land on the second task.
    f.select(f.two);
    EXPECT_EQ(f.task(f.one).due, (Date{2025, 3, 20}));
    EXPECT_EQ(f.task(f.two).due, kToday);
    EXPECT_EQ(form.task, f.two);
    EXPECT_EQ(form.due.read().date, df::OptionalDate(2025_y / 3 / 12));
    // A commit that came late would hit the second task, so pending work runs before the last
    // checks.
    f.app->manual().run_until_idle();
    EXPECT_EQ(f.task(f.two).due, kToday);
    EXPECT_FALSE(f.sent(f.two));
}

TEST(DetailsForm, AnUnreadableDateIsMarkedAndStoresNothing) {
    Fixture f;
    f.open();
    f.select(f.one);
    const td::DetailsForm& form = f.form();
    // The mark appears while typing, before Enter; neither Enter nor leaving the task then changes
    // the stored due date.
    Fixture::type(form.due.read().input, "kein tag");
    EXPECT_TRUE(form.due.read().invalid);
    EXPECT_EQ(form.due.read().texts.invalid_message, "Das ist kein Datum.");
    Fixture::enter(form.due.read().input);
    f.select(f.two);
    EXPECT_EQ(f.task(f.one).due, kToday);
    EXPECT_FALSE(f.sent(f.one));
}

TEST(DetailsForm, ReminderPickedClearedAndTimed) {
    Fixture f;
    f.open();
    f.select(f.one);
    const td::DetailsForm& form = f.form();
    // With only a date picked, the reminder takes the time field's starting value, 09:00.
    form.reminder_date.update(
        [](df::DateFieldState& s, df::DateFieldState::Ctx& ctx) { s.pick(2025_y / 3 / 13, ctx); });
    EXPECT_EQ(f.task(f.one).reminder, CivilDateTime::at({2025, 3, 13}, 9, 0));

    // A typed time is confirmed with Enter, and 23:59 is the last minute the field can hold.
    Fixture::type(form.reminder_time.read().input, "23:59");
    Fixture::enter(form.reminder_time.read().input);
    EXPECT_EQ(f.task(f.one).reminder, CivilDateTime::at({2025, 3, 13}, 23, 59));

    // Clearing the date removes the reminder; picking a date again keeps the time.
    form.reminder_date.update(
        [](df::DateFieldState& s, df::DateFieldState::Ctx& ctx) { s.pick(std::nullopt, ctx); });
    EXPECT_EQ(f.task(f.one).reminder, std::nullopt);
    form.reminder_date.update(
        [](df::DateFieldState& s, df::DateFieldState::Ctx& ctx) { s.pick(2025_y / 3 / 15, ctx); });
    EXPECT_EQ(f.task(f.one).reminder, CivilDateTime::at({2025, 3, 15}, 23, 59));
    EXPECT_TRUE(f.notices.empty());
}

TEST(DetailsForm, TheDateFieldsFollowANewToday) {
    Fixture f;
    f.open();
    f.run([](TasksModule& mod, auto& ctx) { mod.set_today({2025, 3, 13}, ctx); });
    EXPECT_EQ(f.form().due.read().today, 2025_y / 3 / 13);
    EXPECT_EQ(f.form().reminder_date.read().today, 2025_y / 3 / 13);
    f.run([](TasksModule& mod, auto&) { td::set_today(mod, {2025, 3, 14}); });
    EXPECT_EQ(f.form().due.read().today, 2025_y / 3 / 14);
}

TEST(TaskFields, TimeFieldStartsClampedAndDateFieldsTakeTheContext) {
    Fixture f;
    dates::use_language("de");
    const auto de = dates::context("de-DE", "Europe/Berlin");
    // The start is clamped to the minutes of one day, 0 to 1439 (23 * 60 + 59): -5 becomes 0 and
    // 2000 becomes 1439, while 540 stays.
    for (const auto& [given, minutes] : {std::pair{-5, 0}, {2000, 1439}, {540, 540}}) {
        const auto field = ostrel_tasks_ui::convert::time_field(*f.app, "t", given, de);
        EXPECT_EQ(field.read().minutes, minutes) << given;
        EXPECT_EQ(field.read().step, 30);
    }
    auto sunday = de;
    sunday.first_weekday = 7;
    const auto field = ostrel_tasks_ui::convert::date_field(*f.app, "d", kToday, sunday);
    const df::DateFieldState& s = field.read();
    // The field counts weekdays one lower than the context: 7 arrives as 6.
    EXPECT_EQ(s.first_weekday, 6);
    // Today only chooses the month shown; the field itself starts without a date.
    EXPECT_EQ(s.displayed_month, 2025_y / 3 / 1);
    EXPECT_EQ(s.date, std::nullopt);
    EXPECT_EQ(s.texts.no_date, "Kein Datum");
    EXPECT_EQ(s.texts.placeholder, "Kein Datum");
    EXPECT_EQ(std::string(s.labels.week.view()), "KW");

    // Setting a date turns the calendar to its month too, and clearing it empties the input's
    // text, so no old date stays readable.
    ostrel_tasks_ui::convert::set_date_field_value(field, Date{2025, 7, 4});
    EXPECT_EQ(field.read().date, df::OptionalDate(2025_y / 7 / 4));
    EXPECT_EQ(field.read().displayed_month, 2025_y / 7 / 1);
    ostrel_tasks_ui::convert::set_date_field_value(field, std::nullopt);
    EXPECT_EQ(field.read().date, std::nullopt);
    EXPECT_EQ(field.read().input.read().text, "");
}

} // namespace
