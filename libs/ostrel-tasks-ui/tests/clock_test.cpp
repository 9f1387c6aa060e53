// The clock over the real store and the test executor's virtual time: a tick at once and every
// 20 seconds, the reminders it announces, postponing and dismissing them, and midnight.
#include "dates.hpp"
#include "task_store.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_tasks_ui/clock.hpp>
#include <ostrel_tasks_ui/convert.hpp>
#include <ostrel_tasks_ui/details_form.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/executor.hpp>
#include <vector>

namespace {

using namespace task_store;
namespace tm = ostrel_tasks_ui::module;
using tm::TasksModule;
using namespace std::chrono_literals;

// The calendar day and the instant below must agree: open() passes the day as today, while the
// clock gets its moments from the instant.
constexpr Date kToday{2025, 3, 12};              // a Wednesday; Berlin is an hour ahead of UTC
constexpr std::int64_t k1000Berlin = 1741770000; // 2025-03-12 10:00:00 in Berlin

// A wall-clock time in March 2025, on the 12th unless a day is given. wall(0, 5, 0, 13) is five
// past midnight on the 13th.
CivilDateTime wall(int h, int m, int s = 0, int day = 12) {
    return {2025,
            3,
            static_cast<std::uint8_t>(day),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(s),
            0};
}

// The module with the clock running from `start` on the virtual time; every ReminderDue kept.
struct Fixture {
    // Declared first and so destroyed last: the subscriptions, the module and the store go before
    // the app they were used with.
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    Store store;
    std::int64_t start;
    std::optional<ui_kit::Handle<TasksModule>> module;
    std::vector<tm::ReminderDue> due;
    std::vector<ui_kit::Subscription> subscriptions;

    // The language is set because the tests compare German due texts. The lists are there from the
    // start, since tests add their tasks before open().
    explicit Fixture(std::int64_t start_at = k1000Berlin) : start(start_at) {
        dates::use_language("de");
        store.three_lists();
    }

    // Creates the module on the fixture's store and starts its clock. Tasks that the first tick
    // should see are added before this call, and no tick has run when it returns.
    void open(Date today = kToday) {
        ui_kit::App* a = app.get();
        const std::int64_t base = start;
        module = TasksModule::create(
            *app, std::make_shared<store::TaskStoreHandle>(*store),
            dates::context("de-DE", "Europe/Berlin"), today, [a, base] {
                // Virtual milliseconds become whole seconds and nanoseconds on top of the start:
                // 19'999 ms give base + 19 seconds and 999'000'000 ns.
                const std::int64_t ms = a->now().count();
                return Instant{base + ms / 1000, static_cast<std::uint32_t>(ms % 1000) * 1'000'000};
            });
        // Subscribed before the clock starts, so that the reminders of its first tick are kept as
        // well.
        subscriptions.push_back(ui_kit::subscribe<tm::ReminderDue>(
            *module, [this](const tm::ReminderDue& e) { due.push_back(e); }));
        ostrel_tasks_ui::clock::run(module->downgrade());
    }
    // A turn of the main loop: the clock's first tick.
    void turn() { app->manual().run_until_idle(); }

    // The item carries no reminder, so the stored record is read back, given one and written
    // again. The check is an EXPECT because ASSERT needs a function returning void.
    std::string add(Item item, std::optional<CivilDateTime> reminder) {
        const std::string href = store.add(item);
        Task t = *store->task(href);
        t.reminder = reminder;
        EXPECT_TRUE(store->update_task(t).has_value());
        return href;
    }

    void set_reminder(const std::string& href, std::optional<CivilDateTime> reminder) {
        Task t = *store->task(href);
        t.reminder = reminder;
        ASSERT_TRUE(store->update_task(t).has_value());
    }

    void advance(std::chrono::milliseconds by) { app->manual().advance(by); }
    template <class F> void run(F&& f) {
        module->update([&](TasksModule& m, TasksModule::Ctx& ctx) { f(m, ctx); });
    }
    // The announcements as short ids in the order they came. A task announced twice stands here
    // twice, which is what the repeat tests count.
    std::vector<std::string> announced() const {
        std::vector<std::string> out;
        for (const tm::ReminderDue& e : due)
            out.push_back(short_id(e.task_id));
        return out;
    }
};

using Ids = std::vector<std::string>;

// Ticks fall at 10:00:00, 10:00:20 and so on, so a reminder for 10:00:01 has to wait for the
// second tick.
TEST(TasksClock, AReminderASecondAheadIsAnnouncedAtTheNextTickOnly) {
    Fixture f;
    f.add({"r", kListA, "Steuer abgeben", Date{2025, 3, 12}}, wall(10, 0, 1));
    f.add({"later", kListB, "Später", Date{2025, 3, 14}}, wall(10, 1, 0));
    f.open();
    f.turn();
    EXPECT_TRUE(f.due.empty()); // the tick at start came a second early

    // One millisecond short of 10:00:20, which shows that the tick and not the reminder's own
    // moment sets the time of the announcement.
    f.advance(19'999ms);
    EXPECT_TRUE(f.due.empty());
    f.advance(1ms);
    ASSERT_EQ(f.announced(), Ids{"r"});
    EXPECT_EQ(f.due[0].title, "Steuer abgeben");
    EXPECT_EQ(f.due[0].due_text, "Heute");
    EXPECT_EQ(f.due[0].reminder, wall(10, 0, 1));

    // The 10:01 one at the tick of 10:01:00, and nothing more afterwards.
    f.advance(40s);
    // The tick at 10:01:00 meets a reminder for exactly that second, so a moment equal to now
    // already counts as due.
    EXPECT_EQ(f.announced(), (Ids{"r", "later"}));
    EXPECT_EQ(f.due[1].due_text, "Fr., 14. März");
    f.advance(10min);
    EXPECT_EQ(f.announced(), (Ids{"r", "later"}));
}

// Of four tasks, the completed one and the one without a reminder stay silent. A missing due date
// does not stop a reminder, it only leaves the due text empty.
TEST(TasksClock, PastDueTextsAndTasksThatNeverFire) {
    Fixture f;
    f.add({"late", kListA, "Überfällig", Date{2025, 3, 10}}, wall(9, 0));
    f.add({"nodate", kListA, "Ohne Datum"}, wall(9, 0));
    f.add({"done", kListA, "Erledigt", Date{2025, 3, 10}, TaskPriority::Normal, false,
           Instant{1741700000, 0}},
          wall(9, 0));
    f.add({"none", kListA, "Ohne Erinnerung", Date{2025, 3, 12}}, std::nullopt);
    f.open();
    // A reminder that had passed before the start comes with the first tick, at the first turn
    // of the loop.
    EXPECT_TRUE(f.due.empty());
    f.turn();
    ASSERT_EQ(f.announced(), (Ids{"late", "nodate"}));
    EXPECT_EQ(f.due[0].due_text, "Überfällig: Mo., 10. März");
    EXPECT_EQ(f.due[1].due_text, "");
    // An hour is 180 more ticks, and none of them repeats a reminder that is still in the past.
    f.advance(1h);
    EXPECT_EQ(f.announced(), (Ids{"late", "nodate"}));
}

// What counts as announced is the task together with its moment. Moving the reminder from 9:59 to
// 10:01 therefore makes the same task due once more.
TEST(TasksClock, AChangedReminderIsAnnouncedAgainWhenItsMomentComes) {
    Fixture f;
    const std::string r = f.add({"r", kListA, "Anrufen"}, wall(9, 59));
    f.open();
    f.turn();
    ASSERT_EQ(f.announced(), Ids{"r"});
    f.set_reminder(r, wall(10, 1));
    // The time is now 10:00:40. The old moment is gone and the new one lies ahead, so the list has
    // not grown.
    f.advance(40s);
    EXPECT_EQ(f.announced(), Ids{"r"});
    f.advance(20s);
    ASSERT_EQ(f.announced(), (Ids{"r", "r"}));
    EXPECT_EQ(f.due[1].reminder, wall(10, 1));
    f.advance(5min);
    EXPECT_EQ(f.due.size(), 2u);
}

// The postponed moment is counted from now and not from the reminder: 23:50 plus 15 minutes is
// 00:05 on the 13th, whereas 23:49 would give 00:04.
TEST(TasksClock, ASnoozeAtTenToMidnightComesBackAtFivePastOnTheNextDay) {
    Fixture f(1741819800); // 23:50:00 in Berlin
    const std::string r = f.add({"r", kListA, "Blumen gießen"}, wall(23, 49));
    const std::string other = f.add({"o", kListA, "Anderes"}, wall(23, 49));
    f.open();
    f.turn();
    ASSERT_EQ(f.announced(), (Ids{"r", "o"}));
    f.run([&](TasksModule& m, auto& ctx) { m.snooze_reminder(r, 15, ctx); });
    // The task itself is left as it was.
    EXPECT_EQ(f.store->task(r)->reminder, wall(23, 49));

    // It is 00:04:59, one second before the postponed moment, so the two announcements of the
    // start are still the only ones.
    f.advance(14min + 59s);
    EXPECT_EQ(f.due.size(), 2u);
    f.advance(20s); // the tick at 00:05:19
    ASSERT_EQ(f.announced(), (Ids{"r", "o", "r"}));
    // The event carries the postponed moment, although the stored task still says 23:49. The other
    // task was not postponed and does not come back.
    EXPECT_EQ(f.due[2].reminder, wall(0, 5, 0, 13));
    f.advance(30min);
    EXPECT_EQ(f.due.size(), 3u);
}

// Zero minutes make the present moment, 10:00:05, the new reminder. It has passed by the tick at
// 10:00:20, which announces it.
TEST(TasksClock, SnoozingByNothingAnnouncesAgainAtTheNextTick) {
    Fixture f;
    const std::string r = f.add({"r", kListA, "Jetzt"}, wall(9, 0));
    f.open();
    // No turn() is needed here: advancing the time also runs the first tick, which announces the
    // 9:00 reminder before the snooze.
    f.advance(5s);
    f.run([&](TasksModule& m, auto& ctx) { m.snooze_reminder(r, 0, ctx); });
    f.advance(15s);
    ASSERT_EQ(f.announced(), (Ids{"r", "r"}));
    EXPECT_EQ(f.due[1].reminder, wall(10, 0, 5));
}

TEST(TasksClock, DismissingRemovesAnOpenTasksReminderAndLeavesACompletedOne) {
    Fixture f;
    const std::string open = f.add({"open", kListA, "Offen"}, wall(9, 0));
    const std::string done = f.add({"done", kListA, "Erledigt", std::nullopt, TaskPriority::Normal,
                                    false, Instant{1741700000, 0}},
                                   wall(11, 0));
    f.open();
    f.turn();
    ASSERT_EQ(f.announced(), Ids{"open"});
    const Task done_before = *f.store->task(done);

    // A postponement is dropped with the dismissal.
    f.run([&](TasksModule& m, auto& ctx) {
        // The order matters: the postponement to 10:05 has to exist before the dismissal for the
        // test to show that it is dropped. The last href belongs to no task, and dismissing it
        // must pass without effect.
        m.snooze_reminder(open, 5, ctx);
        m.dismiss_reminder(open, ctx);
        m.dismiss_reminder(done, ctx);
        m.dismiss_reminder(kListA + "gone.ics", ctx);
    });
    EXPECT_FALSE(f.store->task(open)->reminder.has_value());
    // The whole record is compared, so a dismissal that wrote anything to the completed task would
    // show.
    EXPECT_EQ(*f.store->task(done), done_before);

    // Reopened after its dismissal, the completed task's moment counts as announced.
    ASSERT_TRUE(f.store->reopen_task(done).has_value());
    // Two hours pass both the dropped 10:05 and the reopened task's 11:00, so either of them would
    // show up as a second announcement.
    f.advance(2h);
    EXPECT_EQ(f.announced(), Ids{"open"});
}

// The ticks fall at 23:59:55 and 00:00:15. The second is the first one on the new day, and it has
// to move the module's today.
TEST(TasksClock, WithinTwentySecondsAfterMidnightTodayMovesOn) {
    Fixture f(1741820395); // 23:59:55 in Berlin
    f.store.add({"t", kListA, "Heute fällig", Date{2025, 3, 12}});
    f.store.add({"n", kListA, "Morgen fällig", Date{2025, 3, 13}});
    f.open();
    f.run(
        [](TasksModule& m, auto& ctx) { m.select_nav(tm::nav::View{tm::SmartView::MyDay}, ctx); });
    // Reduces the groups to their kind and short ids, read anew at each call, so the same lambda
    // serves before and after midnight.
    const auto kinds = [&] {
        std::vector<std::pair<ostrel_tasks_ui::list_pane::GroupKind, Ids>> out;
        for (const auto& g : f.module->read().groups()) {
            Ids ids;
            for (const Task& t : g.tasks)
                ids.push_back(short_id(t.href));
            out.emplace_back(g.kind, ids);
        }
        return out;
    };
    using K = ostrel_tasks_ui::list_pane::GroupKind;
    using Groups = std::vector<std::pair<K, Ids>>;
    EXPECT_EQ(f.module->read().today(), kToday);
    EXPECT_EQ(kinds(), (Groups{{K::Today, {"t"}}}));

    f.advance(20s);
    EXPECT_EQ(f.module->read().today(), (Date{2025, 3, 13}));
    // Nothing in the store has changed: the task due on the 12th is now overdue, and the one due
    // on the 13th enters the view as today's.
    EXPECT_EQ(kinds(), (Groups{{K::Overdue, {"t"}}, {K::Today, {"n"}}}));
    // The details pane's date fields pick the new day as today.
    const auto* form = f.module->read().details_form();
    // The form is there without a task having been opened by the test. The assertion guards the
    // two reads below.
    ASSERT_NE(form, nullptr);
    const auto new_day = ostrel_tasks_ui::convert::to_widget_date(Date{2025, 3, 13});
    EXPECT_EQ(form->due.read().today, new_day);
    EXPECT_EQ(form->reminder_date.read().today, new_day);
}

} // namespace
