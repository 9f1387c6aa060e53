// Centred windows in a real X window system (run by xvfb-run-test under Xvfb with openbox, on a
// small and on a large screen): once the window manager has framed a window, frame and inside
// lie on the screen, the frame centred, the inside as large as asked or as the frame leaves room
// for. A window opened without the option keeps the size asked for.
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

// Polls with the event loop running, so that X events (the frame, the exposes) arrive.
template <class F> bool eventually_in_loop(F done) {
    return test_support::eventually([&] {
        QApplication::processEvents();
        w::testing::run_pending();
        return done();
    });
}

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

TEST(WindowPlacementOnTheDesktop, AFramedCentredWindowLiesOnTheScreenCentred) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QSize wanted;
    };
    const Case cases[] = {
        {"small", {400, 300}},
        {"compose-sized", {980, 760}},
        {"appointment-sized", {1280, 860}},
        {"larger than any screen here", {2400, 1400}},
    };
    for (const Case& c : cases) {
        w::WindowOptions options;
        options.title = c.what;
        options.width = c.wanted.width();
        options.height = c.wanted.height();
        options.centred = true;
        const w::WindowHandle opened = w::open_window(options);
        ASSERT_TRUE(opened.is_open()) << c.what;
        QWidget* window = opened.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << c.what;
        const auto fitted = [&] {
            const QRect frame = window->frameGeometry();
            const QPoint off = frame.center() - area.center();
            const QSize inside = c.wanted.boundedTo(area.size() - (frame.size() - window->size()));
            return frame != window->geometry() && area.contains(frame) && std::abs(off.x()) <= 1 &&
                   std::abs(off.y()) <= 1 && window->size() == inside;
        };
        EXPECT_TRUE(eventually_in_loop(fitted))
            << c.what << ": frame " << text(window->frameGeometry()) << ", inside "
            << text(window->geometry()) << ", screen " << text(area);
        window->close();
        ASSERT_TRUE(eventually_in_loop([&] { return !opened.is_open(); })) << c.what;
    }
}

TEST(WindowPlacementOnTheDesktop, AWindowNotCentredKeepsItsSizeOnceFramed) {
    const w::WindowHandle opened = w::open_window({"not centred", 420, 260});
    QWidget* window = opened.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(eventually_in_loop([&] { return window->frameGeometry() != window->geometry(); }))
        << "no frame from the window manager";
    // A few more turns of the event loop, in which a fit would have happened.
    bool painted = false;
    (void)opened.on_next_frame([&] { painted = true; });
    ASSERT_TRUE(eventually_in_loop([&] { return painted; }));
    EXPECT_EQ(window->size(), QSize(420, 260));
    window->close();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    w::ApplicationOptions options;
    options.follow_desktop_appearance = false;
    w::Application application(argc, argv, options);
    QApplication::setFont(QFont("DejaVu Sans"));
    return RUN_ALL_TESTS();
}
