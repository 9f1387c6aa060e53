#include "ostrel_tasks_ui/init.hpp"

#include <ostrel_tasks_ui/texts.hpp>

namespace ostrel_tasks_ui {

void init(ui_kit::App&) {
    texts::register_resources();
}

} // namespace ostrel_tasks_ui
