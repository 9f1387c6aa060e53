// The offscreen application the widget tests of the calendar run in: the kit's application with
// the shared widgets' icons, themes and texts and the calendar's texts. Included once per test
// program, it registers itself as the program's global environment.
#pragma once

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <ui_kit/widgets/application.hpp>

namespace calendar_widget_test {

class QtEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "ostrel_calendar_ui_widget_test";
        static char* argv[] = {name, nullptr};
        ui_kit::widgets::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        application_ = std::make_unique<ui_kit::widgets::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
        ostrel_ui::icons::install_icon_assets();
        ostrel_ui::theme::install_themes(ui_kit::App::current());
        ostrel_ui::init(ui_kit::App::current());
        ostrel_calendar_ui::texts::register_resources();
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<ui_kit::widgets::Application> application_;
};

inline testing::Environment* const qt_environment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace calendar_widget_test
