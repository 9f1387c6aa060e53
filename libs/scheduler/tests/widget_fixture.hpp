// The widget tests' application (offscreen unless the environment names another platform, the
// built-in theme whatever the desktop's, DejaVu Sans), switching the theme, and theme colours.
// Included once per test program.
#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace scheduler_test {

class QtEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "scheduler_test";
        static char* argv[] = {name, nullptr};
        ui_kit::widgets::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        application_ = std::make_unique<ui_kit::widgets::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<ui_kit::widgets::Application> application_;
};

inline testing::Environment* const qt_environment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

inline void set_appearance(ui_kit::Appearance appearance) {
    // Notified, so that Qt's palette and the views follow as they do in the program.
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = appearance == ui_kit::Appearance::Dark ? ui_kit::ThemeMode::Choice::Dark
                                                          : ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    ui_kit::widgets::testing::run_pending();
}

inline QColor role(const char* name) {
    return ui_kit::widgets::qcolor(ui_kit::App::current().theme().color(name));
}

} // namespace scheduler_test
