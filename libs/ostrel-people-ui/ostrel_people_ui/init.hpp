// The people module's start: adds its texts to the translator and registers its three actions and
// four key bindings. Called once, before the language is chosen and before any window opens.
#pragma once

namespace ui_kit {
class App;
}

namespace ostrel_people_ui {

void init(ui_kit::App& app);

} // namespace ostrel_people_ui
