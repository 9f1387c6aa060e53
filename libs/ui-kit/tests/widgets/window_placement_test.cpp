// Where windows go: the fit of a window and its desktop frame into the screen's free area, and
// `open_window` placing a centred window before it is shown (on the offscreen platform; the
// frame of a real window manager is the window test's).
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

TEST(WindowPlacement, TheDesktopsFrameFitsOnTheScreenCentred) {
    struct Case {
        const char* what;
        QRect area;
        QMargins frame;
        QSize wanted;
        QRect inside; // the window without its frame
    };
    const Case cases[] = {
        {"no frame", {0, 0, 1920, 1080}, {}, {1280, 860}, {320, 110, 1280, 860}},
        {"a title bar, room enough",
         {0, 0, 1600, 1000},
         {1, 25, 1, 1},
         {1280, 860},
         {160, 82, 1280, 860}},
        {"a screen smaller than the window",
         {0, 0, 1200, 760},
         {1, 25, 1, 1},
         {1280, 860},
         {1, 25, 1198, 734}},
        {"as high as the screen, the frame's height taken off",
         {0, 0, 1200, 760},
         {1, 25, 1, 1},
         {980, 760},
         {110, 25, 980, 734}},
        {"a panel above", {0, 40, 1600, 960}, {1, 25, 1, 1}, {1280, 860}, {160, 102, 1280, 860}},
        {"a second screen to the right",
         {1920, 0, 1600, 1000},
         {1, 25, 1, 1},
         {1280, 860},
         {2080, 82, 1280, 860}},
        {"a frame larger than the screen",
         {0, 0, 20, 20},
         {10, 30, 10, 10},
         {1280, 860},
         {10, 30, 1, 1}},
    };
    for (const Case& c : cases) {
        const QRect inside = w::fitted_window(c.area, c.frame, c.wanted);
        EXPECT_EQ(inside, c.inside) << c.what;
        // Wherever the frame fits, it lies inside the area.
        if (c.area.width() >= 1 + c.frame.left() + c.frame.right() &&
            c.area.height() >= 1 + c.frame.top() + c.frame.bottom()) {
            EXPECT_TRUE(c.area.contains(inside.marginsAdded(c.frame))) << c.what;
        }
    }
}

// Before the desktop names a frame, a centred window is as large as asked or as the screen
// allows, centred there; without the option the window keeps the size asked for.
TEST(WindowPlacement, ACentredWindowOpensWithinTheScreenAndCentred) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QSize wanted;
        bool centred;
        QSize size;
    };
    const Case cases[] = {
        {"smaller than the screen",
         {area.width() / 2, area.height() / 2},
         true,
         {area.width() / 2, area.height() / 2}},
        {"higher than the screen",
         {area.width() / 2, area.height() + 300},
         true,
         {area.width() / 2, area.height()}},
        {"larger than the screen", area.size() + QSize(500, 300), true, area.size()},
        {"not centred, larger than the screen", area.size() + QSize(500, 300), false,
         area.size() + QSize(500, 300)},
    };
    for (const Case& c : cases) {
        w::WindowOptions options;
        options.width = c.wanted.width();
        options.height = c.wanted.height();
        options.centred = c.centred;
        const w::WindowHandle opened = w::open_window(options);
        ASSERT_TRUE(opened.is_open()) << c.what;
        w::Window& window = *opened.window();
        EXPECT_TRUE(window.isVisible()) << c.what;
        EXPECT_EQ(window.size(), c.size) << c.what;
        // `pos()` is where the frame goes; before the desktop names one, the inside goes there.
        if (c.centred) {
            const QSize room = area.size() - c.size;
            EXPECT_EQ(window.pos(), area.topLeft() + QPoint(room.width() / 2, room.height() / 2))
                << c.what;
        }
        window.close();
    }
}

} // namespace
