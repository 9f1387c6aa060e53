/*
 * Registers a global GoogleTest environment from a header, so a test program that includes it has
 * its Qt application before the first test. The environment creates the application first, then
 * sets the font, resources and key bindings on what exists from then on. Tests pick a language
 * through the helper, and it stays until the next call.
 */
#pragma once

// One offscreen application for the compose tests, with the program's icons and the mail texts,
// and the switch between the two interface languages.

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <rich_text/editor_actions.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/text_input.hpp>

namespace compose_fixture {

class QtEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "ostrel_mail_ui_compose_test";
        static char* argv[] = {name, nullptr};
        ui_kit::widgets::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        application_ = std::make_unique<ui_kit::widgets::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
        ostrel_ui::icons::install_icon_assets();
        ostrel_mail_ui::texts::register_resources();
        ui_kit::widgets::input::bind_keys(ui_kit::App::current());
        rich_text::editor::bind_keys(ui_kit::App::current());
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<ui_kit::widgets::Application> application_;
};

// Being inline, this is one variable for all source files of a program, so the environment is
// registered once.
inline testing::Environment* const qt_environment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// A failed assertion leaves only this function; the calling test runs on.
inline void use_language(const char* language) {
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

} // namespace compose_fixture
