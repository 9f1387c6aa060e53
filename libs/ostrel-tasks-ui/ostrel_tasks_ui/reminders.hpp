#pragma once

// Which task reminders are due: each task's own reminder, or the moment it was postponed to,
// once it has come and as long as that very moment has not been announced yet. The two tables
// live in the module for its whole run and are never written anywhere, so a reminder still set
// after a restart is announced once more.

#include <cstdint>
#include <ostrel_caldav_tasks/task.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel_tasks_ui::reminders {

using ostrel_caldav_tasks::CivilDateTime;
using ostrel_caldav_tasks::Task;

// Task id to the reminder moment last announced (or dismissed) for it.
using FiredReminders = std::unordered_map<std::string, CivilDateTime>;
// Task id to the moment its reminder was postponed to.
using PostponedReminders = std::unordered_map<std::string, CivilDateTime>;

struct DueReminder {
    Task task;
    CivilDateTime reminder; // the effective moment
    friend bool operator==(const DueReminder&, const DueReminder&) = default;
};

// The open tasks whose effective reminder is at or before `now` and differs from what was last
// announced for them, in the order of `tasks`; each is recorded in `fired`.
std::vector<DueReminder> collect_due_reminders(FiredReminders& fired,
                                               const PostponedReminders& postponed,
                                               const std::vector<Task>& tasks,
                                               const CivilDateTime& now);

// `now` plus `minutes` on the wall clock, across midnight into the next days; `now` itself when
// the sum leaves the dates the program can hold.
CivilDateTime postponed_until(const CivilDateTime& now, std::uint32_t minutes);

} // namespace ostrel_tasks_ui::reminders
