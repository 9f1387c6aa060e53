/*
 * Runs the module's two start-up steps, texts first and key bindings second.
 */
#include "ostrel_people_ui/init.hpp"

#include <ostrel_people_ui/commands.hpp>
#include <ostrel_people_ui/texts.hpp>

namespace ostrel_people_ui {

void init(ui_kit::App& app) {
    texts::register_resources();
    commands::bind_keys(app);
}

} // namespace ostrel_people_ui
