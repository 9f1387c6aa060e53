// The main window's remembered place in a real X window (run by xvfb-run-test under Xvfb with
// openbox): moves, maximising through the window manager or the program, and full screen reach
// the UI memory file as they should, each burst in one write; a start that restores a maximised
// window leaves the file as it was. The UI runtime runs on the virtual clock, so the save delay is
// advanced while the X server is real.
#include "../../../libs/ostrel-ui/tests/window/window_test.hpp"
#include "log_env.hpp"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/ui_memory/bindings.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::ui_memory {
void PrintTo(const WindowPlace& p, std::ostream* out) {
    *out << p.x << "," << p.y << " " << p.width << "x" << p.height
         << (p.maximized ? " maximized" : "");
}
} // namespace ostrel::ui_memory

namespace {

namespace kit = ui_kit::widgets;
using namespace std::chrono_literals;
using ostrel::ui_memory::UiMemory;
using ostrel::ui_memory::UiState;
using ostrel::ui_memory::WindowPlace;
using window_test::eventually_in_loop;
using window_test::xdotool;

constexpr int kScreenWidth = 1280; // xvfb-run-test's screen

class WindowPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = kit::open_window({"velkMail", 800, 500});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        window.activate();
        ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));
        id = window.window()->winId();
        ostrel::ui_memory::follow_window(window, memory);
        // Wherever the window manager placed it: a known place, written once.
        ASSERT_TRUE(move_to(QPoint(60, 50)));
        ASSERT_TRUE(written_after_delay());
        placed = memory.read().state.window;
        ASSERT_TRUE(placed);
        ASSERT_FALSE(placed->maximized);
    }
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::filesystem::path path() const { return dir.path() / "ui-state.json"; }
    Qt::WindowStates state() const { return window.window()->windowState(); }

    // Moves the window through the window manager, which puts the content at `place`, and
    // waits until Qt has seen it there.
    bool move_to(QPoint place) {
        return xdotool({"windowmove", "--sync", QString::number(id), QString::number(place.x()),
                        QString::number(place.y())}) &&
               eventually_in_loop([&] { return window.window()->geometry().topLeft() == place; });
    }
    // The events of a move or state change come over a few turns; they are in once the window
    // manager has answered a request sent after them.
    bool settled() {
        return bool(xdotool({"windowactivate", "--sync", QString::number(id)})) &&
               eventually_in_loop([] { return true; });
    }

    // Takes the file away once it has been read, so that each write is seen once.
    std::optional<UiState> take_write() {
        if (!std::filesystem::exists(path()))
            return std::nullopt;
        const std::string text = ostrel_test::read_file(path());
        std::filesystem::remove(path());
        auto read = ostrel::ui_memory::parse_ui_state(text);
        if (!read)
            return UiState{};
        return read->state;
    }
    // Nothing before the save delay has passed, a write when it has.
    bool written_after_delay() {
        if (!settled())
            return false;
        app.advance(ostrel::ui_memory::kSaveDelayMs - 1);
        if (take_write())
            return false;
        app.advance(1);
        return take_write().has_value();
    }

    // A double click on openbox's title bar, above the window's content.
    bool double_click_title() {
        const QRect frame = window.window()->frameGeometry();
        const QRect inner = window.window()->geometry();
        if (inner.top() <= frame.top())
            return false;
        const QPoint at(frame.left() + frame.width() / 3, (frame.top() + inner.top()) / 2);
        return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}) &&
               xdotool({"click", "--repeat", "2", "--delay", "80", "1"}) && settled();
    }

    struct Clock {
        void advance(int ms) { ui_kit::App::current().manual().advance(ms); }
    } app;
    ostrel_test::TempDir dir;
    ui_kit::Handle<UiMemory> memory =
        ui_kit::App::current().make<UiMemory>(UiMemory::load_from(path()));
    kit::WindowHandle window;
    WId id = 0;
    std::optional<WindowPlace> placed;
};

TEST_F(WindowPlaceTest, MovingTwiceWithinTheDelayWritesOnce) {
    ASSERT_TRUE(move_to(QPoint(200, 150)));
    app.advance(300);
    const QPoint first = window.window()->pos();
    ASSERT_TRUE(move_to(QPoint(260, 190)));
    ASSERT_TRUE(settled());
    app.advance(ostrel::ui_memory::kSaveDelayMs - 1);
    EXPECT_FALSE(take_write()) << "written within the delay after the second move";
    app.advance(1);
    auto written = take_write();
    ASSERT_TRUE(written);
    ASSERT_TRUE(written->window);
    const WindowPlace& now = *written->window;
    EXPECT_EQ(QPoint(int(now.x), int(now.y)) - first, QPoint(60, 40));
    EXPECT_EQ(QPoint(int(now.x), int(now.y)) - QPoint(int(placed->x), int(placed->y)),
              QPoint(200, 140));
    EXPECT_EQ(now.width, 800);
    EXPECT_EQ(now.height, 500);
    EXPECT_FALSE(now.maximized);
    app.advance(5000);
    EXPECT_FALSE(take_write());
}

TEST_F(WindowPlaceTest, MaximisingStoresTheBoundsItReturnsTo) {
    const std::vector<std::pair<const char*, std::function<bool()>>> ways = {
        {"the window manager's title bar", [&] { return double_click_title(); }},
        {"the program", [&] { return window.window()->showMaximized(), settled(); }},
    };
    for (const auto& [way, maximise] : ways) {
        SCOPED_TRACE(way);
        ASSERT_FALSE(window.window()->isMaximized());
        ASSERT_TRUE(maximise());
        ASSERT_TRUE(eventually_in_loop([&] {
            return window.window()->isMaximized() && window.window()->width() == kScreenWidth;
        }));
        ASSERT_TRUE(written_after_delay());
        EXPECT_EQ(memory.read().saved.window,
                  (WindowPlace{placed->x, placed->y, placed->width, placed->height, true}));

        window.window()->showNormal();
        ASSERT_TRUE(eventually_in_loop(
            [&] { return !window.window()->isMaximized() && window.window()->width() == 800; }));
        ASSERT_TRUE(written_after_delay());
        EXPECT_EQ(memory.read().saved.window, placed);
    }
}

TEST_F(WindowPlaceTest, FullScreenStoresNothingNew) {
    window.window()->showFullScreen();
    ASSERT_TRUE(eventually_in_loop([&] {
        return window.window()->isFullScreen() && window.window()->width() == kScreenWidth;
    }));
    ASSERT_TRUE(settled());
    app.advance(5000);
    EXPECT_FALSE(take_write());
    EXPECT_EQ(memory.read().state.window, placed);

    window.window()->showNormal();
    ASSERT_TRUE(eventually_in_loop(
        [&] { return !window.window()->isFullScreen() && window.window()->width() == 800; }));
    ASSERT_TRUE(settled());
    app.advance(5000);
    EXPECT_FALSE(take_write());
    EXPECT_EQ(memory.read().state.window, placed);
}

// Each start as the program makes one: the remembered place is set before the window is shown.
TEST(WindowPlaceStart, AWindowClosedMaximisedKeepsItsStoredPlaceOverStartAndClose) {
    ostrel_test::TempDir dir;
    const std::filesystem::path path = dir.path() / "ui-state.json";
    UiState remembered;
    remembered.window = WindowPlace{60, 50, 800, 500, true};
    ASSERT_TRUE(ostrel::ui_memory::write_ui_state(path, remembered));
    const std::string stored = ostrel_test::read_file(path);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        auto memory = ui_kit::App::current().make<UiMemory>(UiMemory::load_from(path));
        ASSERT_EQ(memory.read().state.window, remembered.window);
        auto window = kit::open_window({"velkMail", 1200, 800}, [&](kit::Root& root) {
            auto& frame = static_cast<kit::Window&>(*root.window());
            ostrel::ui_memory::restore_window_place(frame, memory.read().state);
            ostrel::ui_memory::follow_window(kit::WindowHandle(&frame), memory);
            return new QWidget;
        });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        ASSERT_TRUE(eventually_in_loop([&] {
            return window.window()->isMaximized() && window.window()->width() == kScreenWidth;
        }));
        const QString id = QString::number(window.window()->winId());
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", id}));
        ASSERT_TRUE(eventually_in_loop([] { return true; }));

        ui_kit::App::current().manual().advance(5000);
        EXPECT_EQ(memory.read().state.window, remembered.window);
        EXPECT_EQ(ostrel_test::read_file(path), stored) << "rewritten with no change";
        window.window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(ostrel_test::read_file(path), stored) << "rewritten on close";
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("DejaVu Sans"));
    auto app = ui_kit::App::for_tests();
    return RUN_ALL_TESTS();
}
