#pragma once

// The details pane "tasks-details": the selected task with all its fields, changed in place.
// It keeps no task of its own: each sync reads the selected task from the store afresh and
// shows the details form's editors; buttons and menus send their change at once through the
// module. A task whose list is read-only (or gone) is shown with disabled controls, its dates
// as texts and without the step input and remove buttons.

#include "ostrel_tasks_ui/tasks_module.hpp"

#include <QWidget>
#include <memory>
#include <ostrel_caldav_tasks/task.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>

namespace ostrel_tasks_ui::details {

// The clock's new day: the due and reminder date fields mark it and their today button picks
// it. Called from inside an update of the module.
void set_today(module::TasksModule& module, ostrel_caldav_tasks::Date today);

class DetailsPane final : public ui_kit::widgets::View<module::TasksModule> {
public:
    explicit DetailsPane(const ui_kit::Handle<module::TasksModule>& module,
                         QWidget* parent = nullptr);
    ~DetailsPane() override;

protected:
    void sync() override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace ostrel_tasks_ui::details
