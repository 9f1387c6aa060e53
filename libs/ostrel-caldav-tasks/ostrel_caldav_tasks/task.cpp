/*
 * Turns drafts into tasks, checks them, and rolls a repeating task forward when it is completed.
 * from_draft copies the draft, runs normalize and then validate, and hands back either the task or
 * its problems. complete asks next_after for a due date later than today, measures how many days
 * the due date moved, and moves start and reminder by the same number. occurrence finds the n-th
 * date without looking at today. Both date searches use the same steps: whole days, a walk over
 * working days, and add_months counted from the base.
 */
#include "ostrel_caldav_tasks/task.hpp"

#include "ostrel_core/text.hpp"

#include <algorithm>
#include <date/date.h>

namespace ostrel_caldav_tasks {

namespace time = ostrel_calendar_model::time;

namespace {

// Bounds the occurrence number in next_after: a daily base 99,999 days behind today still gets
// occurrence 100,000, one day further behind gives none.
constexpr std::uint32_t kOccurrenceLimit = 100'000;

// Days since 1970-01-01 of a valid date.
std::int64_t day_number(const Date& d) {
    return date::sys_days(date::year(d.year) / date::month(d.month) / date::day(d.day))
        .time_since_epoch()
        .count();
}

bool is_working_day(const Date& d, const WorkingDays& working_days) {
    // A date without a weekday counts as not working; otherwise Sunday's 6 becomes 7, the
    // numbering WorkingDays uses.
    const auto wd = time::weekday(d); // Monday = 0
    return wd && working_days.contains(*wd + 1);
}

// The first date of the repetition after `base` that lies after `today`, counting at most the
// first 100,000 occurrences. Each repetition is walked once from the base, so a base far in the
// past costs time linear in its distance, never its square.
std::optional<Date> next_after(TaskRecurrence recurrence, Date base, Date today,
                               const WorkingDays& working_days) {
    switch (recurrence) {
    case TaskRecurrence::None:
        return std::nullopt;
    case TaskRecurrence::Daily:
    case TaskRecurrence::Weekly: {
        const std::int64_t step = recurrence == TaskRecurrence::Daily ? 1 : 7;
        const std::int64_t behind = day_number(today) - day_number(base);
        // The smallest n whose date is strictly after today. A weekly base 10 days back gives 10 /
        // 7 + 1 = 2, so 14 days after the base; one 7 days back also gives 2, because occurrence 1
        // is today itself. A base after today needs its own case: 7 days ahead, -7 / 7 + 1 would
        // be 0 and return the base.
        const std::int64_t n = behind < 0 ? 1 : behind / step + 1;
        if (n > kOccurrenceLimit)
            return std::nullopt;
        return time::add_days(base, n * step);
    }
    case TaskRecurrence::Weekdays: {
        if (working_days.empty())
            return std::nullopt;
        Date day = base;
        for (std::uint32_t counted = 0; counted < kOccurrenceLimit;) {
            const auto next = time::add_days(day, 1);
            if (!next)
                return std::nullopt;
            day = *next;
            // Days off are passed without being counted, so the limit applies to working days
            // only.
            if (!is_working_day(day, working_days))
                continue;
            ++counted;
            if (day > today)
                return day;
        }
        return std::nullopt;
    }
    case TaskRecurrence::Monthly:
        for (std::uint32_t n = 1; n <= kOccurrenceLimit; ++n) {
            // Counted from the base each time, not from the previous result: 31 January gives the
            // end of February and then 31 March, where chaining would stay on the shorter day.
            const auto d = add_months(base, n);
            if (!d)
                return std::nullopt;
            if (*d > today)
                return d;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string trimmed(std::string_view s) {
    return std::string(ostrel_core::text::trim(s));
}

} // namespace

std::optional<Date> add_months(Date d, std::int64_t months) {
    if (!time::is_valid(d))
        return std::nullopt;
    // Months counted from January of year 0, so that a carry over the year end is plain addition:
    // January 2024 minus one month is 24288 - 1 = 24287, which splits into year 2023 and month 12.
    const std::int64_t index = std::int64_t{d.year} * 12 + (d.month - 1) + months;
    // Division truncates toward zero, so a negative index is lowered by 11 first to round down: -1
    // gives year -1, month 12.
    const std::int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
    const int month = static_cast<int>(index - year * 12) + 1;
    // Must come before the cast below, which would not keep a year outside the 16-bit range.
    if (year < time::min_year || year > time::max_year)
        return std::nullopt;
    const auto y = static_cast<std::int16_t>(year);
    const auto day = std::min<int>(d.day, time::days_in_month(y, month));
    return Date{y, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

std::optional<Date> occurrence(TaskRecurrence recurrence, Date base, std::uint32_t n,
                               const WorkingDays& working_days) {
    if (n == 0 || !time::is_valid(base))
        return std::nullopt;
    switch (recurrence) {
    case TaskRecurrence::None:
        return std::nullopt;
    case TaskRecurrence::Daily:
        return time::add_days(base, n);
    case TaskRecurrence::Weekly:
        // The factor is 64 bits wide because a 32-bit product would wrap for n above 613,566,756.
        return time::add_days(base, std::int64_t{7} * n);
    case TaskRecurrence::Monthly:
        return add_months(base, n);
    case TaskRecurrence::Weekdays: {
        if (working_days.empty())
            return std::nullopt;
        Date day = base;
        // The base itself is not counted: from a Friday with Monday to Friday working, n = 1
        // passes the weekend and ends on Monday.
        for (std::uint32_t counted = 0; counted < n;) {
            const auto next = time::add_days(day, 1);
            if (!next)
                return std::nullopt;
            day = *next;
            if (is_working_day(day, working_days))
                ++counted;
        }
        return day;
    }
    }
    return std::nullopt;
}

std::variant<Task, std::vector<TaskProblem>> Task::from_draft(const TaskDraft& draft,
                                                              Instant created) {
    Task t;
    t.list = draft.list;
    t.title = draft.title;
    t.note = draft.note;
    t.categories = draft.categories;
    t.steps = draft.steps;
    t.source = draft.source;
    t.reminder = draft.reminder;
    t.due = draft.due;
    t.start = draft.start;
    t.important = draft.important;
    t.priority = draft.priority;
    t.recurrence = draft.recurrence;
    t.progress = draft.progress;
    t.status = NeedsAction{};
    t.created = created;
    // Cleaning comes before validation, so the task that is returned holds exactly the values that
    // were checked.
    t.normalize();
    if (auto problems = t.validate(); !problems.empty())
        return problems;
    return t;
}

void Task::normalize() {
    title = trimmed(title);
    // Steps whose title becomes empty are kept here, unlike empty categories; validate reports
    // them.
    for (TaskStep& step : steps)
        step.title = trimmed(step.title);
    std::vector<std::string> kept;
    for (const std::string& c : categories) {
        std::string t = trimmed(c);
        // Compared after trimming and with case respected: " a", "a" and "A" leave "a" and "A".
        if (!t.empty() && std::ranges::find(kept, t) == kept.end())
            kept.push_back(std::move(t));
    }
    categories = std::move(kept);
}

std::vector<TaskProblem> Task::validate() const {
    std::vector<TaskProblem> problems;
    // Trims again, so a task that never went through normalize gets the same verdict.
    if (ostrel_core::text::trim(title).empty())
        problems.push_back(TaskProblem::TitleMissing);
    // Needs both dates; starting on the due day is allowed.
    if (start && due && *start > *due)
        problems.push_back(TaskProblem::StartAfterDue);
    if (progress > 100)
        problems.push_back(TaskProblem::ProgressOutOfRange);
    if (std::ranges::any_of(
            steps, [](const TaskStep& s) { return ostrel_core::text::trim(s.title).empty(); }))
        problems.push_back(TaskProblem::StepTitleMissing);
    return problems;
}

std::optional<Task> Task::complete(Instant now, Date today, const WorkingDays& working_days) {
    if (is_completed())
        return std::nullopt;
    std::optional<Task> next;
    if (recurrence != TaskRecurrence::None) {
        // A task without a due date repeats from the day it is completed.
        const Date base = due.value_or(today);
        if (const auto next_due = next_after(recurrence, base, today, working_days)) {
            // Monthly, due 2024-01-31 and completed on 2024-02-10, moves to 2024-02-29, a shift of
            // 29 days; a start on 29 January then becomes 27 February. A found date is later than
            // the base, so 0 arises only without a due date.
            const std::int64_t shift = due ? day_number(*next_due) - day_number(*due) : 0;
            Task n;
            n.href = href;
            n.list = list;
            n.title = title;
            n.note = note;
            n.categories = categories;
            n.source = source;
            n.priority = priority;
            n.important = important;
            n.recurrence = recurrence;
            // The next occurrence takes over the steps with their done marks cleared.
            for (const TaskStep& s : steps)
                n.steps.push_back({s.title, false});
            n.status = NeedsAction{};
            n.progress = 0;
            n.created = now;
            n.due = next_due;
            if (start)
                n.start = time::add_days(*start, shift);
            if (reminder) {
                if (shift == 0) {
                    n.reminder = reminder;
                } else if (const auto d = time::add_days(reminder->date(), shift)) {
                    // Copying first keeps the time of day; only the date fields are replaced.
                    CivilDateTime moved = *reminder;
                    moved.year = d->year;
                    moved.month = d->month;
                    moved.day = d->day;
                    n.reminder = moved;
                }
            }
            next = std::move(n);
            // Happens after the copy took the recurrence, and only when a next occurrence exists;
            // otherwise the completed task keeps its recurrence.
            recurrence = TaskRecurrence::None;
        }
    }
    status = Completed{now};
    progress = 100;
    return next;
}

} // namespace ostrel_caldav_tasks
