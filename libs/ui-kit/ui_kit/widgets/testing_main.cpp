// The main of widget tests: the program's Application on the offscreen platform (unless the
// environment names another), the Fusion style and DejaVu Sans, then the tests.
#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ui_kit/widgets/application.hpp>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui_kit::widgets::ApplicationOptions options;
    options.follow_desktop_appearance = false; // the tests' theme does not depend on the desktop
    ui_kit::widgets::Application application(argc, argv, options);
    QApplication::setFont(QFont("DejaVu Sans"));
    return RUN_ALL_TESTS();
}
