/*
 * Exercises collect_due_reminders and postponed_until with moments passed in as arguments, so no
 * result depends on a clock. What has been announced is kept in a FiredReminders owned by the test
 * and handed to successive calls, which makes the order of calls within a test significant.
 * Postponements are a separate argument, and what a call returns is compared with what it left in
 * the record.
 */
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_tasks_ui/reminders.hpp>
#include <string>
#include <vector>

namespace {

using namespace ostrel_tasks_ui::reminders;
using ostrel_caldav_tasks::Completed;
using ostrel_caldav_tasks::Instant;

// The day comes last, so at(23, 0, 0, 0, 11) is 23:00 on 11 March. The casts are required because
// braces reject narrowing an int that is not a constant.
constexpr CivilDateTime at(int h, int m, int s = 0, std::uint32_t ns = 0, int day = 12) {
    return {2025,
            3,
            static_cast<std::uint8_t>(day),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(s),
            ns};
}

// The title is built from t.href because id has already been moved from.
Task task(std::string id, std::optional<CivilDateTime> reminder, bool done = false) {
    Task t;
    t.href = std::move(id);
    t.title = "T " + t.href;
    t.reminder = reminder;
    if (done)
        t.status = Completed{Instant{1741780800, 0}};
    return t;
}

std::vector<std::string> ids(const std::vector<DueReminder>& due) {
    std::vector<std::string> out;
    for (const DueReminder& d : due)
        out.push_back(d.task.href);
    return out;
}

TEST(CollectDueReminders, DueWhenTheMomentHasComeOnceForEachMoment) {
    struct Case {
        const char* name;
        CivilDateTime reminder;
        CivilDateTime now;
        bool due;
    };
    // The nonzero nanoseconds leave room for a case that differs by just one. In the last two
    // cases day and hour pull in opposite directions, so comparing times of day alone would fail
    // them.
    const CivilDateTime now = at(10, 0, 30, 500);
    const std::vector<Case> cases = {
        {"equal to now", now, now, true},
        {"a nanosecond later", at(10, 0, 30, 501), now, false},
        {"a second later", at(10, 0, 31, 500), now, false},
        {"a second earlier", at(10, 0, 29, 500), now, true},
        {"an earlier day at a later hour", at(23, 0, 0, 0, 11), now, true},
        {"a later day at an earlier hour", at(1, 0, 0, 0, 13), now, false},
    };
    for (const Case& c : cases) {
        FiredReminders fired;
        const std::vector<Task> tasks = {task("a", c.reminder)};
        const auto due = collect_due_reminders(fired, {}, tasks, c.now);
        EXPECT_EQ(due.size(), c.due ? 1u : 0u) << c.name;
        // A reminder that is not yet due must leave no record.
        EXPECT_EQ(fired.contains("a"), c.due) << c.name;
        if (c.due) {
            EXPECT_EQ(due[0].reminder, c.reminder) << c.name;
            EXPECT_EQ(due[0].task, tasks[0]) << c.name;
            EXPECT_TRUE(collect_due_reminders(fired, {}, tasks, at(12, 0)).empty()) << c.name;
        }
    }
}

TEST(CollectDueReminders, SkipsTasksWithoutReminderOrCompletedAndKeepsStoreOrder) {
    FiredReminders fired;
    // "z" stands before "a" with the same moment, so the expected order can't come from sorting by
    // href. "done" is an hour overdue, which leaves its status as the reason for skipping it.
    const std::vector<Task> tasks = {task("z", at(9, 0)), task("none", std::nullopt),
                                     task("done", at(8, 0), true), task("a", at(9, 0))};
    EXPECT_EQ(ids(collect_due_reminders(fired, {}, tasks, at(9, 0))),
              (std::vector<std::string>{"z", "a"}));
    EXPECT_FALSE(fired.contains("done"));
    EXPECT_FALSE(fired.contains("none"));
}

TEST(CollectDueReminders, AChangedMomentAndASnoozeFireAgain) {
    FiredReminders fired;
    std::vector<Task> tasks = {task("a", at(9, 0))};
    ASSERT_EQ(collect_due_reminders(fired, {}, tasks, at(9, 0)).size(), 1u);

    // Moved to another moment that has come: announced again, and recorded.
    tasks[0].reminder = at(9, 5);
    ASSERT_EQ(collect_due_reminders(fired, {}, tasks, at(9, 10)).size(), 1u);
    // The record holds the moment last announced for an href: 9:05 has replaced 9:00, and that
    // difference let the task fire again.
    EXPECT_EQ(fired.at("a"), at(9, 5));
    EXPECT_TRUE(collect_due_reminders(fired, {}, tasks, at(9, 11)).empty());

    // Postponed: nothing before the new moment, then once with it, though the task's own
    // moment was announced already.
    const PostponedReminders postponed = {{"a", at(9, 25)}};
    EXPECT_TRUE(collect_due_reminders(fired, postponed, tasks, at(9, 24, 59)).empty());
    const auto due = collect_due_reminders(fired, postponed, tasks, at(9, 25));
    ASSERT_EQ(due.size(), 1u);
    // The result carries the postponed moment, not the task's own 9:05.
    EXPECT_EQ(due[0].reminder, at(9, 25));
    EXPECT_TRUE(collect_due_reminders(fired, postponed, tasks, at(9, 40)).empty());

    // A completed task is not announced from a postponement either.
    tasks[0].status = Completed{};
    // 9:50 has passed and was never announced, so only the completion can hold it back.
    EXPECT_TRUE(collect_due_reminders(fired, {{"a", at(9, 50)}}, tasks, at(10, 0)).empty());
}

TEST(PostponedUntil, RollsOverMidnightAndStaysInRange) {
    struct Case {
        CivilDateTime now;
        std::uint32_t minutes;
        CivilDateTime want;
    };
    // Seconds and nanoseconds are carried over unchanged: 23:50:07 plus 15 minutes is 00:05:07 on
    // the 13th. The 2024 case adds 1440 minutes and must land on the leap day.
    const std::vector<Case> cases = {
        {at(23, 50, 7, 9), 15, at(0, 5, 7, 9, 13)},
        {at(10, 0), 0, at(10, 0)},
        {{2025, 12, 31, 23, 59, 0, 0}, 60, {2026, 1, 1, 0, 59, 0, 0}},
        {{2024, 2, 28, 23, 0, 0, 0}, 24 * 60, {2024, 2, 29, 23, 0, 0, 0}},
        // Past the last day the program can hold: now.
        {{9999, 12, 31, 23, 59, 0, 0}, 5, {9999, 12, 31, 23, 59, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(postponed_until(c.now, c.minutes), c.want)
            << c.now.year << "-" << int(c.now.month) << "-" << int(c.now.day) << " +" << c.minutes;
}

} // namespace
