// The title bar in a real X window (run by xvfb-run-test under Xvfb with openbox): dragging its
// title moves the window through the window manager, dragging from its elements does not, and a
// double click on the title maximises and restores the window.
#include "../theme_setting.hpp"
#include "window_test.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_ui/app_title_bar/app_title_bar.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <ui_kit/widgets/window_context.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::app_title_bar::AppTitleBar;
using ostrel_ui::app_title_bar::AppTitleBarWidget;
using ostrel_ui::theme_setting::set_rem;
using window_test::eventually_in_loop;
using window_test::xdotool;

// The window's place and size on the screen as the X server has it.
std::optional<QRect> geometry_of(WId id) {
    auto out = xdotool({"getwindowgeometry", QString::number(id)});
    if (!out)
        return std::nullopt;
    static const QRegularExpression pattern(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))",
                                            QRegularExpression::DotMatchesEverythingOption);
    auto m = pattern.match(*out);
    if (!m.hasMatch())
        return std::nullopt;
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                 m.captured(4).toInt());
}

class AppTitleBarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = kit::open_window({"velkMail", 900, 400}, [&](kit::Root&) {
            AppTitleBar value("velkMail");
            value.leading = button("launcher", "Apps");
            value.start_items = {button("start-item", "Neu")};
            auto* search = new QLineEdit;
            search->setObjectName("search");
            value.center = search;
            // Like an avatar: it takes no input of its own.
            auto* avatar = new QWidget;
            avatar->setObjectName("avatar");
            avatar->setFixedSize(32, 32);
            value.end_item(avatar);
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            bar = value.render();
            layout->addWidget(bar);
            layout->addStretch();
            return content;
        });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        window.activate();
        ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));
        id = window.window()->winId();
        ASSERT_TRUE(settled());
    }
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        set_rem(16);
    }

    static QWidget* button(const char* id, const char* label) {
        auto* b = new kit::Button;
        b->setObjectName(id);
        b->set_label(label);
        return b;
    }

    // Waits until the window manager has handled everything sent so far (activating the window
    // is a request it answers in order) and Qt has seen every button go up.
    bool settled() {
        return xdotool({"windowactivate", "--sync", QString::number(id)}) &&
               eventually_in_loop([] { return QApplication::mouseButtons() == Qt::NoButton; });
    }

    // Puts the pointer on the centre of `widget` and checks that Qt sees it there.
    bool point_at(QWidget* widget) {
        QPoint at = widget->mapTo(window.window(), widget->rect().center());
        return xdotool({"mousemove", "--window", QString::number(id), "--sync",
                        QString::number(at.x()), QString::number(at.y())}) &&
               eventually_in_loop([&] { return QApplication::widgetAt(QCursor::pos()) == widget; });
    }

    // Presses the left button on `widget`; true once Qt has handled the press.
    bool press(QWidget* widget) {
        return point_at(widget) && xdotool({"mousedown", "1"}) &&
               eventually_in_loop([] { return QApplication::mouseButtons() & Qt::LeftButton; });
    }

    bool move_pointer_to(QPoint global) {
        return bool(
            xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())}));
    }

    bool release() { return xdotool({"mouseup", "1"}) && settled(); }

    QWidget* part(const char* name) {
        return kit::testing::find(window.window(), ui_kit::ElementId(name));
    }
    // `name`'s rectangle in the bar's coordinates.
    QRect in_bar(const char* name) {
        QWidget* w = part(name);
        return QRect(w->mapTo(bar, QPoint(0, 0)), w->size());
    }

    kit::WindowHandle window;
    AppTitleBarWidget* bar = nullptr;
    WId id = 0;
};

// The last pointer motion that reached a widget, as Qt delivered it.
class MotionSeen final : public QObject {
public:
    std::optional<QPoint> last;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        return false;
    }
};

// The window's own context, counting the moves asked of the window manager.
class CountingContext final : public kit::WindowContext {
public:
    explicit CountingContext(QWidget* window) : native_(window) {}
    bool start_system_move() override {
        ++moves;
        return native_.start_system_move();
    }
    void toggle_maximized() override { native_.toggle_maximized(); }
    bool is_maximized() const override { return native_.is_maximized(); }

    int moves = 0;

private:
    kit::NativeWindowContext native_;
};

TEST_F(AppTitleBarWindow, StaysFortyFourPxHighWithTheCentreMidwayAtEitherRem) {
    for (double rem : {16.0, 20.0}) {
        SCOPED_TRACE(rem);
        set_rem(rem);
        // The row has been laid out with the new rem's gaps.
        int gap = rem == 16.0 ? 12 : 15;
        ASSERT_TRUE(eventually_in_loop([&] {
            QRect title = in_bar("app-title-bar-title");
            return in_bar("app-title-bar-start").left() == title.right() + 1 + gap;
        }));
        EXPECT_EQ(bar->height(), 44);
        QRect start = in_bar("app-title-bar-start"), end = in_bar("app-title-bar-end");
        QRect center = in_bar("app-title-bar-center");
        EXPECT_EQ(center.width(), 480);
        int before = center.left() - start.right(), after = end.left() - center.right();
        EXPECT_LE(std::abs(before - after), 1) << before << " vs " << after;
    }
}

TEST_F(AppTitleBarWindow, TheWindowManagerCanMakeTheWindowNarrowerThanTheBarsContent) {
    ASSERT_GT(bar->sizeHint().width(), 500);
    ASSERT_TRUE(xdotool({"windowsize", QString::number(id), "500", "400"}));
    std::optional<QRect> now;
    EXPECT_TRUE(eventually_in_loop([&] {
        now = geometry_of(id);
        return now && now->width() == 500;
    })) << (now ? now->width() : -1);
    EXPECT_TRUE(eventually_in_loop([&] { return bar->width() == 500; }));
    EXPECT_EQ(in_bar("app-title-bar-spacer-0").width(), 0);
    EXPECT_EQ(in_bar("app-title-bar-spacer-1").width(), 0);
    EXPECT_EQ(bar->height(), 44);
}

TEST_F(AppTitleBarWindow, DraggingFromAnElementLeavesTheWindowWhereItIs) {
    auto before = geometry_of(id);
    ASSERT_TRUE(before);
    auto context = std::make_shared<CountingContext>(window.window());
    kit::WindowContext::set_for(window.window(), context);
    for (const char* name : {"launcher", "start-item", "search", "avatar"}) {
        SCOPED_TRACE(name);
        QWidget* element = part(name);
        ASSERT_NE(element, nullptr);
        MotionSeen seen;
        element->installEventFilter(&seen);
        ASSERT_TRUE(press(element));
        QPoint start = QCursor::pos();
        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE(move_pointer_to(start + QPoint(30, 20) * step));
        ASSERT_TRUE(eventually_in_loop([&] { return seen.last == start + QPoint(120, 80); }));
        ASSERT_TRUE(release());
        EXPECT_EQ(context->moves, 0);
        EXPECT_EQ(geometry_of(id), before);
    }
}

TEST_F(AppTitleBarWindow, DraggingTheTitleMovesTheWindow) {
    auto before = geometry_of(id);
    ASSERT_TRUE(before);
    MotionSeen seen;
    bar->installEventFilter(&seen);
    ASSERT_TRUE(press(bar->title()));
    QPoint pressed = QCursor::pos();
    // The move begins where the pointer has gone past the drag distance.
    QPoint begun = pressed + QPoint(QApplication::startDragDistance() + 2, 0);
    ASSERT_TRUE(move_pointer_to(begun));
    ASSERT_TRUE(eventually_in_loop([&] { return seen.last == begun; }));
    // The window manager takes over the pointer a little later; motions before that pass by,
    // so the pointer keeps moving until the window follows.
    QPoint target = pressed + QPoint(120, 80);
    int nudge = 0;
    EXPECT_TRUE(eventually_in_loop([&] {
        nudge = 1 - nudge;
        auto now = geometry_of(id);
        return move_pointer_to(target + QPoint(nudge, 0)) && now &&
               now->topLeft() != before->topLeft();
    }));
    ASSERT_TRUE(move_pointer_to(target));
    ASSERT_TRUE(release());
    std::optional<QRect> after;
    EXPECT_TRUE(eventually_in_loop([&] {
        after = geometry_of(id);
        return after && after->topLeft() - before->topLeft() == target - begun;
    }));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), before->size());
    EXPECT_EQ(bar->title()->mapToGlobal(bar->title()->rect().center()), target - (begun - pressed))
        << "the title keeps its offset from the pointer";
}

TEST_F(AppTitleBarWindow, ADoubleClickOnTheTitleMaximisesAndRestores) {
    auto before = geometry_of(id);
    ASSERT_TRUE(before);
    auto double_click = [&] {
        return point_at(bar->title()) &&
               xdotool({"click", "--repeat", "2", "--delay", "80", "1"}) && settled();
    };
    ASSERT_TRUE(double_click());
    EXPECT_TRUE(eventually_in_loop([&] { return window.window()->isMaximized(); }));
    EXPECT_TRUE(eventually_in_loop([&] {
        auto now = geometry_of(id);
        return now && now->width() == 1280;
    }));
    ASSERT_TRUE(double_click());
    EXPECT_TRUE(eventually_in_loop([&] { return !window.window()->isMaximized(); }));
    EXPECT_TRUE(eventually_in_loop([&] { return geometry_of(id) == before; }));
}

} // namespace

int main(int argc, char** argv) {
    return window_test::run_tests(argc, argv);
}
