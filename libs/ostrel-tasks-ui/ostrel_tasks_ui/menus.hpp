#pragma once

// The tasks module's menus as widget-kit menu entries: the quick menus for priority, due date,
// move target and sorting, the list commands, the recurrence choice and the task list's context
// menu. Each is built anew from the module's state when it opens; its handlers reach the module
// through a weak reference, so a click after the module is gone does nothing. The menus test
// nothing themselves: an edit the store refuses ends in the module's error notice.

#include "ostrel_tasks_ui/commands.hpp"
#include "ostrel_tasks_ui/module.hpp"
#include "ostrel_tasks_ui/tasks_module.hpp"

#include <cstdint>
#include <optional>
#include <ostrel_caldav_tasks/task.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

namespace ostrel_tasks_ui::module {

using ModuleRef = ui_kit::Weak<TasksModule>;

// The selected task as the commands see it. `editable`: the store still has it and its list is
// among the module's lists and writable.
struct SelectedTask {
    std::optional<Task> task;
    bool editable = false;
    std::vector<commands::MoveTarget> targets; // empty unless editable
};
SelectedTask selected_task(const TasksModule& module);

// Radio entries None, Daily, Weekdays, Weekly, Monthly, the current one ticked.
void recurrence_menu(const ModuleRef& module, ostrel_caldav_tasks::TaskRecurrence current,
                     ui_kit::widgets::Menu& menu);

} // namespace ostrel_tasks_ui::module

namespace ostrel_tasks_ui::details {

using ostrel_caldav_tasks::Date;

enum class QuickDue : std::uint8_t { Today, Tomorrow, NextWeek, None };

// Today; tomorrow; the first working day of next week (weeks start on the configured first
// weekday), else the first day of next week; none. None too past the last date.
std::optional<Date> quick_due_date(QuickDue which, Date today, const module::DateContext& dates);

} // namespace ostrel_tasks_ui::details

namespace ostrel_tasks_ui::task_row {

using module::ModuleRef;

struct PrioritySnapshot {
    ModuleRef module;
    std::optional<ostrel_caldav_tasks::TaskPriority> priority; // none: nothing ticked
};
struct MoveSnapshot {
    ModuleRef module;
    std::vector<commands::MoveTarget> targets;
};
struct SortSnapshot {
    ModuleRef module;
    module::SortOrder sort = module::SortOrder::Due;
    bool group_flat = false;
    bool show_completed = true;
};
// The snapshot of the module as it stands.
SortSnapshot sort_snapshot(const ModuleRef& ref, const module::TasksModule& module);

// High, Normal, Low, the current one ticked; a choice saves the priority even when unchanged.
void priority_menu(const PrioritySnapshot& snapshot, ui_kit::widgets::Menu& menu);
// Today, Tomorrow, Next week, a separator, No date; nothing ticked.
void due_menu(const ModuleRef& module, ui_kit::widgets::Menu& menu);
// One entry per target, labelled with the list name; empty without targets.
void move_menu(const MoveSnapshot& snapshot, ui_kit::widgets::Menu& menu);
// The four orders, a separator, then "group by due date" (ticked while not flat) and "show
// completed".
void sort_menu(const SortSnapshot& snapshot, ui_kit::widgets::Menu& menu);

} // namespace ostrel_tasks_ui::task_row

namespace ostrel_tasks_ui::sidebar {

// Rename (writable list) and delete (writable list of role Own); empty unless a list is chosen
// outside a search and the module has it.
void list_menu(const ui_kit::Handle<module::TasksModule>& module, ui_kit::widgets::Menu& menu);

} // namespace ostrel_tasks_ui::sidebar

namespace ostrel_tasks_ui::list_pane {

// For the selected task: complete or reopen, important (ticked when set), the due submenu while
// editable, the move submenu while there are targets, a separator and delete; the three commands
// disabled unless editable. Without a selected task that still exists, one disabled item.
void list_context_menu(const ui_kit::Handle<module::TasksModule>& module,
                       ui_kit::widgets::Menu& menu);

} // namespace ostrel_tasks_ui::list_pane
