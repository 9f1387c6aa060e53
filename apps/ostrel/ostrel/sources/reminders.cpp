/*
 * Converts task and calendar reminders to one record, and that record to the hub's event, by
 * filling the fields in order.
 */
#include "ostrel/sources/reminders.hpp"

#include <ostrel_i18n/translator.hpp>

namespace ostrel::sources {

platform::desktop_event::Reminder reminder_event(const ReminderRecord& record) {
    return {record.key, record.title, record.body, record.place, record.kind};
}

namespace tasks {

ReminderRecord reminder_notification(const TaskReminder& reminder) {
    // A due text of "10:00" becomes the body as it stands; an empty one is replaced by the
    // translation, looked up at this call.
    return {reminder.id, reminder.title,
            reminder.due.empty() ? ostrel_i18n::tr("shell-task-reminder") : reminder.due,
            std::nullopt, shell::ModuleKind::Tasks};
}

} // namespace tasks

namespace calendar {

ReminderRecord reminder_notification(const DueReminder& reminder) {
    std::optional<std::string> place;
    if (!reminder.location.empty()) {
        place = reminder.location;
    }
    return {reminder.key, reminder.title, reminder.time, std::move(place),
            shell::ModuleKind::Calendar};
}

} // namespace calendar

} // namespace ostrel::sources
