// A drop-down in a real X window (run by xvfb-run-test under Xvfb with openbox): a click on the
// trigger of an open menu only closes it; the press is not handed on to the trigger, which would
// open the menu again at once.
#include "window_test.hpp"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_ui/app_launcher/app_launcher.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using window_test::eventually_in_loop;
using window_test::xdotool;

TEST(DropDownWindow, AClickOnTheTriggerOfAnOpenMenuOnlyClosesIt) {
    ostrel_ui::icons::install_icon_assets();
    int opened = 0;
    ostrel_ui::app_launcher::AppLauncherWidget* launcher = nullptr;
    auto window = kit::open_window({"velkMail", 400, 300}, [&](kit::Root&) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        launcher = ostrel_ui::app_launcher::AppLauncher{
            "Applications", [&](kit::Menu& menu) {
                ++opened;
                menu.item(kit::MenuItem("Portal"));
            }}.render();
        layout->addWidget(launcher);
        layout->addStretch();
        return content;
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    window.activate();
    ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));

    const QPoint centre =
        launcher->button()->mapTo(window.window(), launcher->button()->rect().center());
    auto click_trigger = [&] {
        return xdotool({"mousemove", "--window", QString::number(window.window()->winId()),
                        "--sync", QString::number(centre.x()), QString::number(centre.y()), "click",
                        "1"}) &&
               eventually_in_loop([] { return QApplication::mouseButtons() == Qt::NoButton; });
    };
    ASSERT_TRUE(click_trigger());
    ASSERT_TRUE(eventually_in_loop([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(opened, 1);

    ASSERT_TRUE(click_trigger());
    ASSERT_TRUE(eventually_in_loop([] { return QApplication::activePopupWidget() == nullptr; }));
    // The release has been seen, so a handed-on press would have opened the menu by now.
    ASSERT_TRUE(xdotool({"getmouselocation"}));
    QApplication::processEvents();
    kit::testing::run_pending();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(opened, 1);

    // The next click opens it again.
    ASSERT_TRUE(click_trigger());
    EXPECT_TRUE(eventually_in_loop([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(opened, 2);
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    window.window()->close();
}

} // namespace

int main(int argc, char** argv) {
    return window_test::run_tests(argc, argv);
}
