#pragma once

// The task as the task store hands it to the tasks module and takes it back, the input of a new
// task, the problems validation finds and one task list; and the rules a task passes before the
// store accepts it: building from a draft, cleaning, validation, and completing with the next
// occurrence of a repeating task. Plain values that own everything they hold.

#include "ostrel_calendar_model/time.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace ostrel_caldav_tasks {

using Date = ostrel_calendar_model::time::Date;
using CivilDateTime = ostrel_calendar_model::time::CivilDateTime;
using Instant = ostrel_calendar_model::time::Instant;
using TimeZone = ostrel_calendar_model::time::TimeZone;

struct NeedsAction {
    friend bool operator==(const NeedsAction&, const NeedsAction&) = default;
};
struct InProcess {
    friend bool operator==(const InProcess&, const InProcess&) = default;
};
struct Completed {
    Instant at; // the Unix epoch when the VTODO names no readable completion time
    friend bool operator==(const Completed&, const Completed&) = default;
};
// The index is the stored order: NeedsAction 0, InProcess 1, Completed 2.
using TaskStatus = std::variant<NeedsAction, InProcess, Completed>;

enum class TaskPriority : std::uint8_t { Low, Normal, High };

enum class TaskRecurrence : std::uint8_t { None, Daily, Weekdays, Weekly, Monthly };

struct TaskStep {
    std::string title;
    bool done = false;
    friend bool operator==(const TaskStep&, const TaskStep&) = default;
};

enum class TaskProblem : std::uint8_t {
    TitleMissing,
    StartAfterDue,
    ProgressOutOfRange,
    StepTitleMissing
};

// ISO weekday numbers, 1 for Monday to 7 for Sunday.
using WorkingDays = std::set<int>;

struct TaskDraft {
    std::string list;
    std::string title;
    std::string note;
    std::vector<std::string> categories;
    std::vector<TaskStep> steps;
    std::optional<std::string> source;
    std::optional<CivilDateTime> reminder;
    std::optional<Date> due;
    std::optional<Date> start;
    bool important = false;
    TaskPriority priority = TaskPriority::Normal;
    TaskRecurrence recurrence = TaskRecurrence::None;
    std::uint8_t progress = 0;
    friend bool operator==(const TaskDraft&, const TaskDraft&) = default;
};

struct Task {
    std::string href; // empty until the store created the task
    std::string list;
    std::string title;
    std::string note;
    TaskStatus status = NeedsAction{};
    std::uint8_t progress = 0; // 0..100
    TaskPriority priority = TaskPriority::Normal;
    bool important = false;
    std::optional<Date> due;
    std::optional<Date> start;
    std::optional<CivilDateTime> reminder; // local time
    std::vector<std::string> categories;
    std::vector<TaskStep> steps;
    TaskRecurrence recurrence = TaskRecurrence::None;
    std::optional<std::string> source;
    Instant created; // the Unix epoch when unknown

    friend bool operator==(const Task&, const Task&) = default;

    bool is_completed() const { return std::holds_alternative<Completed>(status); }

    // The task of a draft, cleaned; its problems when validation finds any.
    static std::variant<Task, std::vector<TaskProblem>> from_draft(const TaskDraft& draft,
                                                                   Instant created);
    // Trims the title and the step titles, trims the categories and drops empty and repeated
    // ones (first seen kept).
    void normalize();
    // The problems in the order TitleMissing, StartAfterDue, ProgressOutOfRange,
    // StepTitleMissing; empty when the task is acceptable.
    std::vector<TaskProblem> validate() const;
    // Marks the task completed at `now`; for a repeating task also returns its next occurrence
    // (and the task itself stops repeating). A completed task is left alone and gives none.
    std::optional<Task> complete(Instant now, Date today, const WorkingDays& working_days);
};

// The n-th (n >= 1) occurrence date of `recurrence` after `base`; none for None, for Weekdays
// without working days, and beyond the year 9999.
std::optional<Date> occurrence(TaskRecurrence recurrence, Date base, std::uint32_t n,
                               const WorkingDays& working_days);

// `d` plus `months`, the day clamped to the target month's length; none outside the date range.
std::optional<Date> add_months(Date d, std::int64_t months);

struct TaskList {
    std::string href;
    std::string name;
    std::string owner; // the login user of the store, the same for every list
    bool writable = true;
    bool removable = true; // false for the first (default) list
    friend bool operator==(const TaskList&, const TaskList&) = default;
};

} // namespace ostrel_caldav_tasks
