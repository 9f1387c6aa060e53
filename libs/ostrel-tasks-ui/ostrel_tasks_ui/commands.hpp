#pragma once

// The few calls through which the tasks module changes tasks: one property of a task, its
// completion, a task from the quick-add line, and the lists a task may move to. They hold no
// state: the store validates and writes, they only decide which store call gets which values,
// and they hand the store's error back unchanged.

#include "ostrel_tasks_ui/module.hpp"

#include <cstddef>
#include <optional>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_caldav_tasks/task.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_tasks_ui::commands {

using ostrel_caldav_tasks::CivilDateTime;
using ostrel_caldav_tasks::Date;
using ostrel_caldav_tasks::Instant;
using ostrel_caldav_tasks::Task;
using ostrel_caldav_tasks::TaskList;
using ostrel_caldav_tasks::TaskPriority;
using ostrel_caldav_tasks::TaskRecurrence;
using ostrel_caldav_tasks::WorkingDays;
using ostrel_caldav_tasks::store::StoreError;
using ostrel_caldav_tasks::store::StoreResult;
using ostrel_caldav_tasks::store::TaskStore;

namespace edit {
struct Title {
    std::string text;
    friend bool operator==(const Title&, const Title&) = default;
};
struct Note {
    std::string text;
    friend bool operator==(const Note&, const Note&) = default;
};
// A later start moves with a due date that is set; clearing the due date leaves the start.
struct DueDate {
    std::optional<Date> date;
    friend bool operator==(const DueDate&, const DueDate&) = default;
};
struct Reminder {
    std::optional<CivilDateTime> at; // in the display zone
    friend bool operator==(const Reminder&, const Reminder&) = default;
};
struct SetPriority {
    TaskPriority priority = TaskPriority::Normal;
    friend bool operator==(const SetPriority&, const SetPriority&) = default;
};
struct SetImportant {
    bool important = false;
    friend bool operator==(const SetImportant&, const SetImportant&) = default;
};
struct SetRecurrence {
    TaskRecurrence recurrence = TaskRecurrence::None;
    friend bool operator==(const SetRecurrence&, const SetRecurrence&) = default;
};
struct Categories {
    std::vector<std::string> names;
    friend bool operator==(const Categories&, const Categories&) = default;
};
struct AddStep {
    std::string title;
    friend bool operator==(const AddStep&, const AddStep&) = default;
};
// An index past the end changes nothing (the task is still saved).
struct ToggleStep {
    std::size_t index = 0;
    friend bool operator==(const ToggleStep&, const ToggleStep&) = default;
};
struct RemoveStep {
    std::size_t index = 0;
    friend bool operator==(const RemoveStep&, const RemoveStep&) = default;
};
} // namespace edit

// One property change; the index is the edit's code (Title 0 … RemoveStep 10).
using TaskEdit = std::variant<edit::Title, edit::Note, edit::DueDate, edit::Reminder,
                              edit::SetPriority, edit::SetImportant, edit::SetRecurrence,
                              edit::Categories, edit::AddStep, edit::ToggleStep, edit::RemoveStep>;

// The task with the edit applied; after a change of its steps an open task's progress is the
// share of done steps (0 without steps), a completed one keeps its progress.
Task apply(Task task, const TaskEdit& edit);

// Fetches the task, applies the edit and saves the whole record. UnknownTask when it is gone,
// else what the store's update answers.
StoreResult<void> edit_task(const TaskStore& store, std::string_view task_id, const TaskEdit& edit);

// Reopens a completed task, completes an open one (a repeating one gets its next occurrence
// from the store, whose href is returned).
StoreResult<std::optional<std::string>> toggle_completed(const TaskStore& store,
                                                         std::string_view task_id, Instant now,
                                                         Date today,
                                                         const WorkingDays& working_days);

// Where a quick add from a smart view goes: the writable default list, else the first writable
// list; none when no list is writable.
std::optional<std::string> default_target(const std::vector<TaskList>& lists);

// A new task titled as submitted: in the chosen list, or from a smart view in the default target
// with the view's defaults (My Day and Planned: due today; Important: important). ReadOnlyList
// when a view has no writable list to go to.
StoreResult<std::string> add_task(const TaskStore& store, const module::NavSelection& nav,
                                  std::string_view title, Instant now, Date today);

struct MoveTarget {
    std::string id;
    std::string name;
    friend bool operator==(const MoveTarget&, const MoveTarget&) = default;
};

// Every other writable list, in the store's order, when the task's own list is known and
// writable; nothing otherwise.
std::vector<MoveTarget> move_targets(const TaskStore& store, const Task& task);

} // namespace ostrel_tasks_ui::commands
