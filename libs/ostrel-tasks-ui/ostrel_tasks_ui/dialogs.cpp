/*
 * Builds the two delete confirmations from one shared path. Both functions hand `confirm` a title
 * key, the caller's text, a message id and an action made by `on_module`, which carries the task
 * or list id by value. Nothing is deleted while the dialog opens; the id reaches `TasksModule`
 * only when that action runs, inside an update of the module.
 */
#include "ostrel_tasks_ui/dialogs.hpp"

#include <functional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <utility>

namespace ostrel_tasks_ui::module {

namespace {

namespace kit = ui_kit::widgets;

kit::Dialog* confirm(QWidget* anchor, std::string_view title_key, const std::string& text,
                     const char* message_id, std::function<void()> action) {
    return ostrel_ui::confirm_dialog::open_confirm(anchor,
                                                   {ostrel_i18n::tr(title_key), text,
                                                    ostrel_i18n::tr("tasks-details-delete"),
                                                    ostrel_i18n::tr("tasks-details-cancel")},
                                                   message_id, std::move(action));
}

// The action holds the module weakly, so an open dialog doesn't keep it alive; if the upgrade
// fails, confirming does nothing. `fn` is a const member of the closure, so it must be callable as
// const and copyable, which `std::function` demands.
template <class F> std::function<void()> on_module(const ui_kit::Weak<TasksModule>& weak, F fn) {
    return [weak, fn = std::move(fn)] {
        if (const auto module = weak.upgrade())
            module->update([&](TasksModule& m, TasksModule::Ctx& ctx) { fn(m, ctx); });
    };
}

} // namespace

kit::Dialog* delete_task_dialog(QWidget* anchor, const ui_kit::Weak<TasksModule>& module,
                                std::string task_id, const std::string& text) {
    return confirm(anchor, "tasks-details-delete-title", text, "tasks-delete-task-text",
                   on_module(module, [id = std::move(task_id)](TasksModule& m, auto& ctx) {
                       m.delete_task(id, ctx);
                   }));
}

kit::Dialog* delete_list_dialog(QWidget* anchor, const ui_kit::Weak<TasksModule>& module,
                                std::string list_id, const std::string& text) {
    return confirm(anchor, "tasks-list-delete-title", text, "tasks-delete-list-text",
                   on_module(module, [id = std::move(list_id)](TasksModule& m, auto& ctx) {
                       m.delete_list(id, ctx);
                   }));
}

} // namespace ostrel_tasks_ui::module
