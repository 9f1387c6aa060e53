#include "ostrel_tasks_ui/dialogs.hpp"

#include <QEvent>
#include <QLabel>
#include <functional>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel_tasks_ui::module {

namespace {

namespace kit = ui_kit::widgets;

// Deletes the dialog once it closed, after the handler that closed it has returned.
class DeleteWhenClosed final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            if (auto* dialog = qobject_cast<kit::Dialog*>(watched); dialog && !dialog->is_open())
                dialog->deleteLater();
        return false;
    }
};

kit::Dialog* confirm(QWidget* anchor, std::string_view title_key, const std::string& text,
                     const char* message_id, std::function<void()> action) {
    kit::Root* root = anchor ? kit::Root::of(anchor) : nullptr;
    if (!root)
        return nullptr;
    auto* dialog = new kit::Dialog(*root);
    dialog->set_title(ostrel_i18n::tr(title_key));
    dialog->set_texts(
        {ostrel_i18n::tr("tasks-details-delete"), ostrel_i18n::tr("tasks-details-cancel")});
    dialog->installEventFilter(new DeleteWhenClosed(dialog));
    auto* message = new QLabel(QString::fromStdString(text));
    message->setObjectName(message_id);
    message->setWordWrap(true);
    dialog->set_content(message);
    dialog->open(std::move(action));
    return dialog;
}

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
