#pragma once

// The two confirmation dialogs of the tasks module on the kit's `Dialog`, in the window of the
// widget they are opened from. Each holds the id it was opened for; confirming hands that id to
// the module, which answers with a notice when the task or list went meanwhile. Cancel and
// Escape close the dialog without a call. A dialog goes once it is closed. Main thread only.

#include "ostrel_tasks_ui/tasks_module.hpp"

#include <string>
#include <ui_kit/entity.hpp>

class QWidget;

namespace ui_kit::widgets {
class Dialog;
}

namespace ostrel_tasks_ui::module {

// "Delete task?" with `text`; confirming calls `TasksModule::delete_task` with `task_id`.
// nullptr when `anchor` lies in no window.
ui_kit::widgets::Dialog* delete_task_dialog(QWidget* anchor,
                                            const ui_kit::Weak<TasksModule>& module,
                                            std::string task_id, const std::string& text);
// "Delete list?" with `text`; confirming calls `TasksModule::delete_list` with `list_id`.
ui_kit::widgets::Dialog* delete_list_dialog(QWidget* anchor,
                                            const ui_kit::Weak<TasksModule>& module,
                                            std::string list_id, const std::string& text);

} // namespace ostrel_tasks_ui::module
