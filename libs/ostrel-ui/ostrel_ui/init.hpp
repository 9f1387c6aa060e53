// The widget library's start: binds the keys of its lists. Called once, before any window opens.
#pragma once

namespace ui_kit {
class App;
}

namespace ostrel_ui {

void init(ui_kit::App& app);

} // namespace ostrel_ui
