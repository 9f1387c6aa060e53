// Due reminders of the calendar and tasks modules as the desktop hub's own reminder record, and
// that record as the hub's reminder event. Only texts are copied and completed; when a reminder
// is due is the modules' business.
#pragma once

#include <optional>
#include <ostrel/platform/hub.hpp>
#include <ostrel/shell/module_kind.hpp>
#include <string>

namespace ostrel::sources {

// What the hub shows for one reminder. `kind` is Calendar for an event, Tasks for a task.
struct ReminderRecord {
    std::string key; // what snooze, dismiss and a click name
    std::string title;
    std::string body;
    std::optional<std::string> place;
    shell::ModuleKind kind = shell::ModuleKind::Calendar;
    bool operator==(const ReminderRecord&) const = default;
};

// The record as the hub takes it: the module that owns the reminder, the place as its detail.
platform::desktop_event::Reminder reminder_event(const ReminderRecord& record);

namespace tasks {

struct TaskReminder {
    std::string id;
    std::string title;
    std::string due; // may be empty
    bool operator==(const TaskReminder&) const = default;
};

// Without a due text the body is `shell-task-reminder` in the current language.
ReminderRecord reminder_notification(const TaskReminder& reminder);

} // namespace tasks

namespace calendar {

// One occurrence's alert.
struct DueReminder {
    std::string key;
    std::string title;
    std::string time;
    std::string location; // may be empty
    bool operator==(const DueReminder&) const = default;
};

// An empty location gives no place.
ReminderRecord reminder_notification(const DueReminder& reminder);

} // namespace calendar

} // namespace ostrel::sources
