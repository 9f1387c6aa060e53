// The tasks module in the shell's tasks slot: the module over the task store the task source
// opens (through the source's proxy, which answers empty until a store is attached), with the
// date rules of the program's formats and settings, its page inside the source host's view, its
// ribbon groups for the Home tab, and the focus call the shell makes; its clock, and its side of
// the desktop hub's task reminders.
#pragma once

#include <memory>
#include <optional>
#include <ostrel/main/hub_wiring.hpp>
#include <ostrel/shell/module_views.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <ui_kit/entity.hpp>

namespace ostrel::shell::tasks_slot {

using ostrel_tasks_ui::module::TasksModule;

// The week rules and working days of the program's formats and settings; without a settings
// store, those of the interface language. Dates are placed in the system's zone, the one the task
// store is opened in.
ostrel_tasks_ui::module::DateContext
date_context(const std::optional<ui_kit::Handle<options::SettingsStore>>& settings);

// Today in the system's zone.
ostrel_caldav_tasks::Date local_today();

// The module with its clock running.
ui_kit::Handle<TasksModule>
create(ui_kit::App& app, std::shared_ptr<const ostrel_caldav_tasks::store::TaskStore> store,
       ostrel_tasks_ui::module::DateContext dates);

// The tasks slot's view (inside `host`'s view when there is one), the Home tab's groups while
// the page is shown (none while the host has no ready source), and focus into the task list.
void install(ModuleViews& views, ModuleActionMap& actions, const ui_kit::Handle<TasksModule>& tasks,
             const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host);

// The due reminders as the hub's task reminders, and its snooze and dismiss buttons back to the
// module; nothing once the module is gone.
main::ReminderModules::Tasks reminder_hooks(const ui_kit::Handle<TasksModule>& tasks);

// A task reminder's notification opened: the task selected in All (Completed when done).
std::function<void(const std::string& id)> open_task(const ui_kit::Handle<TasksModule>& tasks);

} // namespace ostrel::shell::tasks_slot
