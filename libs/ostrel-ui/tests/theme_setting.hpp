// Switching the theme the widget tests draw with, for one test at a time.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>

namespace ostrel_ui::theme_setting {

inline void set_choice(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([choice](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

// A light theme whose root font size is `px`, made the current one.
inline void set_rem(double px) {
    auto& app = ui_kit::App::current();
    std::string name = "rem " + std::to_string(int(px));
    std::string set = R"({"name": "test", "themes": [{"name": ")" + name +
                      R"(", "mode": "light", "font.size": )" + std::to_string(px) + "}]}";
    ASSERT_TRUE(app.themes().load_set(set));
    ASSERT_TRUE(app.themes().set_light(name));
    app.theme_mode().update([](ui_kit::ThemeMode&, auto& ctx) { ctx.notify(); });
}

} // namespace ostrel_ui::theme_setting
