// The start of every mail window test program: the kit's application with the light theme
// fixed, the test font, the icons, and the mail texts and keys bound as the program binds them.
#pragma once

#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <rich_text/editor_actions.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/text_input.hpp>

inline int run_mail_window_tests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui_kit::widgets::ApplicationOptions options;
    options.follow_desktop_appearance = false;
    ui_kit::widgets::Application application(argc, argv, options);
    QApplication::setFont(QFont("DejaVu Sans"));
    ostrel_ui::icons::install_icon_assets();
    ostrel_mail_ui::register_texts_and_keys(ui_kit::App::current());
    ui_kit::widgets::input::bind_keys(ui_kit::App::current());
    rich_text::editor::bind_keys(ui_kit::App::current());
    return RUN_ALL_TESTS();
}
