/*
 * Registers the resources of `texts`, then binds the module's keys on `app`.
 */
#include "ostrel_tasks_ui/init.hpp"

#include <ostrel_tasks_ui/tasks_view.hpp>
#include <ostrel_tasks_ui/texts.hpp>

namespace ostrel_tasks_ui {

void init(ui_kit::App& app) {
    texts::register_resources();
    module::bind_keys(app);
}

} // namespace ostrel_tasks_ui
