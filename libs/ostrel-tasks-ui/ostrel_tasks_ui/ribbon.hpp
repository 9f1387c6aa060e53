#pragma once

// The tasks module's ribbon groups, built afresh from the module's state each time the shell
// draws the ribbon: new task; complete, delete, important; due, priority, move; sort and the
// completed toggle. A command that changes a task is enabled only while the selected task is
// editable (see `module::selected_task`); its handler reaches the module through a weak
// reference. Main thread only.

#include "ostrel_tasks_ui/tasks_module.hpp"

#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel_tasks_ui::ribbon {

using ostrel_ui::ribbon::RibbonGroup;

std::vector<RibbonGroup> ribbon_groups(const ui_kit::Handle<module::TasksModule>& module);

} // namespace ostrel_tasks_ui::ribbon
