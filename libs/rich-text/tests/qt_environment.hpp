// The widget tests' application: offscreen (unless the environment names another platform), the
// built-in theme whatever the desktop's, DejaVu Sans. Included once per test program.
#pragma once

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ui_kit/widgets/application.hpp>

namespace rich_text_test {

class QtEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "rich_text_test";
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

} // namespace rich_text_test
