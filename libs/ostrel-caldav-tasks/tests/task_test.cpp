/*
 * Pins down how a draft becomes a task, how a task is validated, and how completing a repeating
 * one yields its successor. The instant, today's date and the working days are arguments of
 * complete(), so the results do not depend on when the suite runs. Completion is checked at two
 * levels: complete() for the finished task and the copy that follows it, occurrence() and
 * add_months() for the dates beneath.
 */
#include "ostrel_caldav_tasks/task.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_caldav_tasks;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr Instant kNow{1'741'939'200, 0}; // 2025-03-14T08:00:00Z
// Weekdays count from 1 for Monday to 7 for Sunday. kNow falls on a Friday, so the next working
// day in this set is Monday the 17th.
const WorkingDays kMonToFri = {1, 2, 3, 4, 5};

// Leaves all other fields at their defaults. The expected next task below is built here too, so
// complete() must carry href and list over unchanged.
Task titled(std::string title) {
    Task t;
    t.href = "/l/t.ics";
    t.list = "/l/";
    t.title = std::move(title);
    return t;
}

TEST(TaskDraft, BuildsACleanedTaskOrReportsItsProblems) {
    TaskDraft d;
    d.list = "/l/";
    d.title = "  ";
    d.categories = {" Arbeit", "Arbeit", ""};
    auto built = Task::from_draft(d, kNow);
    ASSERT_TRUE(std::holds_alternative<std::vector<TaskProblem>>(built));
    EXPECT_THAT(std::get<std::vector<TaskProblem>>(built), ElementsAre(TaskProblem::TitleMissing));

    d.title = "Einkauf ";
    d.steps = {{" Brot ", true}};
    // The same draft, now with a title, gives the other alternative of the variant. Categories are
    // compared after trimming, so " Arbeit" and "Arbeit" end as one, and the empty one is dropped.
    built = Task::from_draft(d, kNow);
    ASSERT_TRUE(std::holds_alternative<Task>(built));
    const Task& t = std::get<Task>(built);
    EXPECT_EQ(t.title, "Einkauf");
    EXPECT_THAT(t.categories, ElementsAre("Arbeit"));
    EXPECT_THAT(t.steps, ElementsAre(TaskStep{"Brot", true}));
    EXPECT_EQ(t.href, "");
    EXPECT_EQ(t.status, TaskStatus(NeedsAction{}));
    EXPECT_EQ(t.created, kNow);
}

TEST(TaskValidate, ReportsProblemsInTheirOrder) {
    struct Case {
        const char* name;
        void (*change)(Task&);
        std::vector<TaskProblem> expected;
    };
    // The expected problems are compared in order: title, dates, progress, steps. A kind is
    // reported once, so two blank steps give a single StepTitleMissing. Start and due may share a
    // day.
    const Case cases[] = {
        {"fine", [](Task&) {}, {}},
        {"start after due",
         [](Task& t) {
             t.start = Date{2025, 3, 15};
             t.due = Date{2025, 3, 14};
         },
         {TaskProblem::StartAfterDue}},
        {"start on the due day",
         [](Task& t) {
             t.start = Date{2025, 3, 14};
             t.due = Date{2025, 3, 14};
         },
         {}},
        {"progress 101", [](Task& t) { t.progress = 101; }, {TaskProblem::ProgressOutOfRange}},
        {"two empty steps",
         [](Task& t) {
             t.steps = {{"", false}, {" ", true}};
         },
         {TaskProblem::StepTitleMissing}},
        {"empty title and progress 150",
         [](Task& t) {
             t.title = "";
             t.progress = 150;
         },
         {TaskProblem::TitleMissing, TaskProblem::ProgressOutOfRange}},
        {"all four",
         [](Task& t) {
             // U+3000 is the ideographic space: a title made of non-ASCII white space is missing
             // too.
             t.title = "\u3000";
             t.start = Date{2025, 3, 15};
             t.due = Date{2025, 3, 1};
             t.progress = 200;
             t.steps = {{"", false}};
         },
         {TaskProblem::TitleMissing, TaskProblem::StartAfterDue, TaskProblem::ProgressOutOfRange,
          TaskProblem::StepTitleMissing}},
    };
    for (const Case& c : cases) {
        Task t = titled("Einkauf");
        c.change(t);
        EXPECT_EQ(t.validate(), c.expected) << c.name;
    }
}

TEST(TaskComplete, ANonRepeatingTaskIsCompletedNow) {
    Task t = titled("x");
    EXPECT_EQ(t.complete(kNow, {2025, 3, 14}, kMonToFri), std::nullopt);
    EXPECT_EQ(t.status, TaskStatus(Completed{kNow}));
    EXPECT_EQ(t.progress, 100);
    // Completing again changes nothing.
    const Task done = t;
    // The clock is a minute later here, so a second call that wrote its own completion time would
    // make the comparison with the copy fail.
    EXPECT_EQ(t.complete(Instant{kNow.seconds + 60, 0}, {2025, 3, 15}, kMonToFri), std::nullopt);
    EXPECT_EQ(t, done);
}

struct NextCase {
    const char* name;
    TaskRecurrence recurrence;
    // Without a due date the count starts from today.
    std::optional<Date> due;
    Date today;
    WorkingDays working_days;
    std::optional<Date> next_due;
};

// The next due date is the first occurrence, counted from the old one, that lies strictly after
// today. Weekly from 1 March gives the 8th, then the 15th, which is taken when today is the 14th.
// Monthly from 31 January 2024, completed on 1 March, passes over 29 February and lands on 31
// March.
TEST(TaskComplete, ARepeatingTaskGetsItsNextOccurrenceAfterToday) {
    // From year 1 to March 2025 is roughly 739,000 daily steps but 24,290 monthly ones: the daily
    // and weekday cases expect no next task there, the monthly one a date. An empty set of working
    // days also ends the series.
    const NextCase cases[] = {
        {"daily, overdue",
         TaskRecurrence::Daily,
         Date{2025, 3, 10},
         {2025, 3, 14},
         kMonToFri,
         Date{2025, 3, 15}},
        {"daily, due in the future",
         TaskRecurrence::Daily,
         Date{2025, 3, 20},
         {2025, 3, 14},
         kMonToFri,
         Date{2025, 3, 21}},
        {"weekdays from a Friday",
         TaskRecurrence::Weekdays,
         Date{2025, 3, 14},
         {2025, 3, 14},
         kMonToFri,
         Date{2025, 3, 17}},
        {"weekdays on Tuesdays and Sundays",
         TaskRecurrence::Weekdays,
         Date{2025, 3, 14},
         {2025, 3, 14},
         {2, 7},
         Date{2025, 3, 16}},
        {"weekdays without working days",
         TaskRecurrence::Weekdays,
         Date{2025, 3, 14},
         {2025, 3, 14},
         {},
         std::nullopt},
        {"weekly",
         TaskRecurrence::Weekly,
         Date{2025, 3, 1},
         {2025, 3, 14},
         kMonToFri,
         Date{2025, 3, 15}},
        {"monthly from the 31st",
         TaskRecurrence::Monthly,
         Date{2024, 1, 31},
         {2024, 1, 31},
         kMonToFri,
         Date{2024, 2, 29}},
        {"monthly, completed in March",
         TaskRecurrence::Monthly,
         Date{2024, 1, 31},
         {2024, 3, 1},
         kMonToFri,
         Date{2024, 3, 31}},
        {"daily without due date",
         TaskRecurrence::Daily,
         std::nullopt,
         {2025, 3, 14},
         kMonToFri,
         Date{2025, 3, 15}},
        {"daily, due in year 1",
         TaskRecurrence::Daily,
         Date{1, 1, 1},
         {2025, 3, 14},
         kMonToFri,
         std::nullopt},
        {"weekdays, due in year 1",
         TaskRecurrence::Weekdays,
         Date{1, 1, 1},
         {2025, 3, 14},
         kMonToFri,
         std::nullopt},
        {"monthly, due in year 1",
         TaskRecurrence::Monthly,
         Date{1, 1, 31},
         {2025, 3, 14},
         kMonToFri,
         Date{2025, 3, 31}},
        {"daily at the end of the range",
         TaskRecurrence::Daily,
         Date{9999, 12, 31},
         {9999, 12, 31},
         kMonToFri,
         std::nullopt},
    };
    for (const NextCase& c : cases) {
        Task t = titled("x");
        t.recurrence = c.recurrence;
        t.due = c.due;
        const auto next = t.complete(kNow, c.today, c.working_days);
        EXPECT_EQ(t.status, TaskStatus(Completed{kNow})) << c.name;
        ASSERT_EQ(next.has_value(), c.next_due.has_value()) << c.name;
        if (!next) {
            // With no next task the completed one keeps its recurrence. Otherwise the recurrence
            // moves to the next task and the completed one is left with None, so that just one of
            // the two repeats.
            EXPECT_EQ(t.recurrence, c.recurrence) << c.name;
            continue;
        }
        EXPECT_EQ(next->due, c.next_due) << c.name;
        EXPECT_EQ(next->recurrence, c.recurrence) << c.name;
        EXPECT_EQ(t.recurrence, TaskRecurrence::None) << c.name;
    }
}

TEST(TaskComplete, TheNextTaskMovesStartAndReminderAndOpensItsSteps) {
    Task t = titled("Gießen");
    t.note = "n";
    t.categories = {"Haus"};
    t.source = "mail:1";
    t.priority = TaskPriority::High;
    t.important = true;
    t.recurrence = TaskRecurrence::Daily;
    t.due = Date{2025, 3, 10};
    t.start = Date{2025, 3, 8};
    t.reminder = CivilDateTime{2025, 3, 10, 8, 0, 0, 0};
    t.steps = {{"a", true}, {"b", false}};
    t.progress = 40;
    t.status = InProcess{};
    // Differs from the completion instant, so the comparison shows that the next task is stamped
    // with the time passed to complete() and does not inherit this one.
    t.created = Instant{5, 0};
    const Instant later{kNow.seconds + 3600, 0};
    const auto next = t.complete(later, {2025, 3, 14}, kMonToFri);
    ASSERT_TRUE(next.has_value());

    // Due moves from the 10th to the 15th, and start and reminder shift by the same five days: the
    // 8th becomes the 13th, and the reminder stays at 8:00. Progress and status are not set here,
    // so 40 and InProcess must have gone back to the defaults.
    Task expected = titled("Gießen");
    expected.note = "n";
    expected.categories = {"Haus"};
    expected.source = "mail:1";
    expected.priority = TaskPriority::High;
    expected.important = true;
    expected.recurrence = TaskRecurrence::Daily;
    expected.due = Date{2025, 3, 15};
    expected.start = Date{2025, 3, 13};
    expected.reminder = CivilDateTime{2025, 3, 15, 8, 0, 0, 0};
    expected.steps = {{"a", false}, {"b", false}};
    expected.created = later;
    EXPECT_EQ(*next, expected);

    // Without a due date, start and reminder stay where they were.
    Task undated = titled("x");
    undated.recurrence = TaskRecurrence::Weekly;
    undated.start = Date{2025, 3, 1};
    undated.reminder = CivilDateTime{2025, 3, 2, 9, 30, 0, 0};
    const auto after = undated.complete(kNow, {2025, 3, 14}, kMonToFri);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->due, (Date{2025, 3, 21}));
    EXPECT_EQ(after->start, (Date{2025, 3, 1}));
    EXPECT_EQ(after->reminder, (CivilDateTime{2025, 3, 2, 9, 30, 0, 0}));
}

TEST(TaskOccurrence, CountsFromTheBase) {
    const Date b{2024, 1, 31};
    EXPECT_EQ(occurrence(TaskRecurrence::None, b, 1, kMonToFri), std::nullopt);
    EXPECT_EQ(occurrence(TaskRecurrence::Daily, b, 3, kMonToFri), (Date{2024, 2, 3}));
    EXPECT_EQ(occurrence(TaskRecurrence::Weekly, b, 2, kMonToFri), (Date{2024, 2, 14}));
    // The day is shortened for the target month alone. Every count starts from the 31st again, so
    // February's 29 does not carry over; stepping on from that result would give 29 March instead
    // of the 31st.
    EXPECT_EQ(occurrence(TaskRecurrence::Monthly, b, 1, kMonToFri), (Date{2024, 2, 29}));
    EXPECT_EQ(occurrence(TaskRecurrence::Monthly, b, 2, kMonToFri), (Date{2024, 3, 31}));
    EXPECT_EQ(occurrence(TaskRecurrence::Monthly, b, 3, kMonToFri), (Date{2024, 4, 30}));
    EXPECT_EQ(occurrence(TaskRecurrence::Monthly, b, 13, kMonToFri), (Date{2025, 2, 28}));
    // 2024-01-31 is a Wednesday: the base never counts.
    EXPECT_EQ(occurrence(TaskRecurrence::Weekdays, b, 1, kMonToFri), (Date{2024, 2, 1}));
    // Thursday the 1st, Friday the 2nd, then over the weekend to Monday the 5th.
    EXPECT_EQ(occurrence(TaskRecurrence::Weekdays, b, 3, kMonToFri), (Date{2024, 2, 5}));
    EXPECT_EQ(occurrence(TaskRecurrence::Weekdays, b, 1, {}), std::nullopt);
    EXPECT_EQ(occurrence(TaskRecurrence::Monthly, {9999, 12, 1}, 1, kMonToFri), std::nullopt);
    EXPECT_EQ(add_months({-9999, 1, 31}, -1), std::nullopt);
    EXPECT_EQ(add_months({-1, 3, 31}, -1), (Date{-1, 2, 28}));
    // Year 0 exists, and the division into years must round down: March is index 2, and 2 - 13 =
    // -11 means year -1, index 1, February. Rounding toward zero would leave year 0 with a
    // negative month.
    EXPECT_EQ(add_months({0, 3, 31}, -13), (Date{-1, 2, 28}));
}

// A weekdays task due long ago is walked once, not once per occurrence.
TEST(TaskComplete, AnOldWeekdaysTaskCostsTimeLinearInItsAge) {
    const double ratio =
        test_support::fuzz::growth([](std::size_t n) { return std::string(n, 'd'); },
                                   [](std::string_view days_ago) {
                                       Task t = titled("x");
                                       t.recurrence = TaskRecurrence::Weekdays;
                                       const Date today{2025, 3, 14};
                                       // The size is unsigned, so it is cast before the minus
                                       // sign; negating it first would wrap around.
                                       t.due = ostrel_calendar_model::time::add_days(
                                           today, -static_cast<std::int64_t>(days_ago.size()));
                                       const auto next = t.complete(kNow, today, {1, 2, 3, 4, 5});
                                       EXPECT_TRUE(next.has_value());
                                   },
                                   4000);
    EXPECT_LT(ratio, 20.0);
}

} // namespace
