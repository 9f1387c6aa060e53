#pragma once

// One offscreen application for a test program: Fusion, DejaVu Sans, the program's icons,
// themes and the people module's texts.

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/init.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <ui_kit/widgets/application.hpp>

namespace qt_app {

class Environment final : public testing::Environment {
public:
    explicit Environment(const char* name) : name_(name) {}
    // Qt keeps argv for the life of the application.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char* argv[] = {name_.data(), nullptr};
        ui_kit::widgets::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        application_ = std::make_unique<ui_kit::widgets::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
        ostrel_ui::icons::install_icon_assets();
        ostrel_ui::theme::install_themes(ui_kit::App::current());
        ostrel_ui::init(ui_kit::App::current());
        ostrel_people_ui::init(ui_kit::App::current());
    }
    void TearDown() override { application_.reset(); }

private:
    std::string name_;
    std::unique_ptr<ui_kit::widgets::Application> application_;
};

inline void use_language(const char* language) {
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

} // namespace qt_app
