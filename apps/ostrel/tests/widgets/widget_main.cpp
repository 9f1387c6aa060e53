// The main of the program's widget tests: a QApplication on the offscreen platform (unless the
// environment names another) with the Fusion style and DejaVu Sans, the program's icons and
// texts in English whatever the desktop's language, and the UI runtime on a virtual clock: posted
// work runs when a test asks for it, timers when it advances the clock.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <ostrel/main/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ui_kit/app.hpp>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("DejaVu Sans"));
    auto app = ui_kit::App::for_tests();
    ostrel_ui::init(*app);
    ostrel_ui::icons::install_icon_assets();
    ostrel::main::register_texts();
    if (!ostrel_i18n::set_language("en")) {
        std::cerr << "the English texts did not load\n";
        return 1;
    }
    return RUN_ALL_TESTS();
}
