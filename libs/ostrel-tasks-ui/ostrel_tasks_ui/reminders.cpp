/*
 * Picks the reminders to announce on each pass, with `fired` as the memory between passes.
 */
#include "ostrel_tasks_ui/reminders.hpp"

#include <ostrel_calendar_model/time.hpp>

namespace ostrel_tasks_ui::reminders {

std::vector<DueReminder> collect_due_reminders(FiredReminders& fired,
                                               const PostponedReminders& postponed,
                                               const std::vector<Task>& tasks,
                                               const CivilDateTime& now) {
    std::vector<DueReminder> due;
    for (const Task& task : tasks) {
        if (!task.reminder || task.is_completed())
            continue;
        const auto snoozed = postponed.find(task.href);
        const CivilDateTime moment = snoozed != postponed.end() ? snoozed->second : *task.reminder;
        if (moment > now)
            continue;
        // What is remembered is the moment, not just the task, so a changed moment announces
        // again. Announced for 09:00 and postponed to 09:10, a task is skipped at 09:05; at 09:10
        // the stored 09:00 differs, is overwritten and the task is returned, and the next pass
        // finds them equal.
        const auto [entry, added] = fired.try_emplace(task.href, moment);
        if (!added) {
            if (entry->second == moment)
                continue;
            entry->second = moment;
        }
        due.push_back({task, moment});
    }
    return due;
}

CivilDateTime postponed_until(const CivilDateTime& now, std::uint32_t minutes) {
    // add_minutes hands back its input when the result would leave the supported range.
    return ostrel_calendar_model::time::add_minutes(now, minutes);
}

} // namespace ostrel_tasks_ui::reminders
