// The tasks module in the shell's tasks slot: the module over the task store the task source
// opens (through the source's proxy, which answers empty until a store is attached), with the
// date rules of the program's formats and settings, its page inside the source host's view, its
// ribbon groups for the Home tab, and the focus call the shell makes.
#pragma once

#include <memory>
#include <optional>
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

ui_kit::Handle<TasksModule>
create(ui_kit::App& app, std::shared_ptr<const ostrel_caldav_tasks::store::TaskStore> store,
       ostrel_tasks_ui::module::DateContext dates);

// The tasks slot's view (inside `host`'s view when there is one), the Home tab's groups while
// the page is shown (none while the host has no ready source), and focus into the task list.
void install(ModuleViews& views, ModuleActionMap& actions, const ui_kit::Handle<TasksModule>& tasks,
             const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host);

} // namespace ostrel::shell::tasks_slot
