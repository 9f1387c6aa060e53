// The time grid under a real pointer (run by xvfb-run-test under Xvfb with openbox): the X
// server's pointer grab carries a drag across columns and out of the window, and the body
// repaints only when the owner's preview moves.
#include "window_test.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <scheduler/drag_model.hpp>
#include <scheduler/time_grid.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using namespace scheduler::views::time_grid;
using scheduler::drag_model::DropResult;
using scheduler::drag_model::TimeGridDrag;
using window_test::eventually_in_loop;
using window_test::xdotool;

constexpr float hour = 48;

// Counts the body's paints and remembers where the last pointer event reached it.
class Watch final : public QObject {
public:
    int paints = 0;
    int moves = 0;
    std::optional<QPoint> last_move;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        if (event->type() == QEvent::MouseMove) {
            ++moves;
            last_move = static_cast<QMouseEvent*>(event)->position().toPoint();
        }
        return false;
    }
};

// Keeps the drag record like the calendar: made at the press, fed every position, a new record
// shown only when the preview moved, dropped at the end.
struct Owner {
    TimeGridView view;
    ui_kit::widgets::ScrollHandle scroll;
    std::optional<TimeGridDrag> drag;
    std::vector<std::string> log;
    int renders = 0;
    std::optional<DropResult> result;

    TimedItem plan() const {
        TimedItem t;
        t.id = "plan";
        t.title = "Planning";
        t.color = QColor(40, 120, 200);
        t.start = 600;
        t.end = 660;
        return t;
    }

    TimeGrid make() {
        TimeGrid g = TimeGrid::create("tg");
        g.hour_height = hour;
        g.days.resize(3);
        g.days[0].timed = {plan()};
        g = std::move(g).track_scroll(scroll);
        g.on_event_press = share<TimeGrid::EventPressFn>(
            [this](std::size_t day, std::string_view id, bool resize) {
                log.push_back("press " + std::string(id) + (resize ? " resize" : ""));
                drag = TimeGridDrag::pressed(std::int64_t(day), plan().start, plan().end, resize);
                render();
            });
        g.on_drag_over = share<TimeGrid::DragOverFn>([this](std::size_t day, std::int32_t m) {
            log.push_back("over " + std::to_string(day) + " " + std::to_string(m));
            if (drag && drag->drag_to(std::int64_t(day), m))
                render();
        });
        g.on_drag_end = share<TimeGrid::DragEndFn>([this](bool commit) {
            log.push_back(commit ? "end true" : "end false");
            result = commit && drag ? drag->drop_result() : std::nullopt;
            drag.reset();
            render();
        });
        g.on_event_click =
            share<TimeGrid::EventClickFn>([this](std::string_view id, const ClickEvent&) {
                log.push_back("click " + std::string(id));
            });
        g.drag_zones = drag.has_value();
        if (drag && drag->origin) {
            const auto place = drag->preview_place();
            g = std::move(g).preview({"Planning",
                                      {},
                                      std::size_t(place.day),
                                      QColor(40, 120, 200),
                                      place.start,
                                      place.end});
        }
        return g;
    }
    void render() {
        ++renders;
        view.set_grid(make());
    }
    std::size_t count(const std::string& entry) const {
        return std::size_t(std::count(log.begin(), log.end(), entry));
    }
};

// One window for all the tests: the pointer stays in one X window's world.
class TimeGridWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new Owner;
        // 08:00 at the top: the morning and the afternoon are in view.
        shared->scroll.set_offset(QPointF(0, -8 * hour));
        shared->view.resize(700, 640);
        shared->render();
        shared->view.show();
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        owner.view.body()->installEventFilter(&watch);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner.view));
        ASSERT_TRUE(move_to(QPointF(owner.view.body()->gutter_rect().center().x(), 9 * hour)));
        owner.log.clear();
        owner.result.reset();
        ASSERT_EQ(owner.view.scroll_area()->verticalScrollBar()->value(), int(8 * hour));
    }
    void TearDown() override {
        xdotool({"mouseup", "1"});
        settle();
        owner.view.body()->removeEventFilter(&watch);
    }

    // A body point as a point of the window.
    QPoint in_window(QPointF body_point) const {
        return owner.view.body()->mapTo(&owner.view, body_point.toPoint());
    }
    QPointF at(std::size_t day, int minute) const {
        return {owner.view.body()->column_rect(day).center().x(), minute / 60.0 * hour};
    }
    // Moves the real pointer and waits until the body has seen the move.
    bool move_to(QPointF body_point) {
        const QPoint w = in_window(body_point);
        if (!xdotool({"mousemove", "--window", QString::number(owner.view.winId()), "--sync",
                      QString::number(w.x()), QString::number(w.y())}))
            return false;
        const bool ok = eventually_in_loop([&] { return watch.last_move == body_point.toPoint(); });
        return ok;
    }
    bool button(const char* what) { return bool(xdotool({what, "1"})); }
    bool logged(const std::string& entry, std::size_t times = 1) {
        return eventually_in_loop([&] { return owner.count(entry) >= times; });
    }
    // Everything the X server has sent so far has been handled.
    void settle() {
        ASSERT_TRUE(xdotool({"getmouselocation"}));
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            ui_kit::widgets::testing::run_pending();
        }
    }

    static inline Owner* shared = nullptr;
    Owner& owner = *shared;
    Watch watch;
};

TEST_F(TimeGridWindow, ARealDragAcrossColumnsRepaintsOnlyWhenThePreviewMoves) {
    const QRectF plan = owner.view.body()->element_rect("tg-0-plan");
    const QPointF start(plan.center().x(), 620 / 60.0 * hour);
    ASSERT_TRUE(move_to(start));
    ASSERT_TRUE(button("mousedown"));
    ASSERT_TRUE(logged("press plan"));
    ASSERT_TRUE(eventually_in_loop([&] { return owner.view.grid().zones_shown(); }));
    settle();

    // Small steps: four pointer moves per quarter hour, down the first column and into the
    // second.
    watch.paints = 0;
    const int renders_before = owner.renders;
    std::vector<QPointF> path;
    for (int i = 1; i <= 8; ++i)
        path.push_back(start + QPointF(0, 3 * i));
    for (int i = 0; i <= 8; ++i)
        path.push_back(QPointF(at(1, 0).x(), start.y() + 24 + 3 * i));
    for (const QPointF& p : path) {
        ASSERT_TRUE(move_to(p));
        settle();
    }
    const int renders = owner.renders - renders_before;
    // With TIME_GRID_SHOTS set to a directory, the window as the X server shows it mid-drag.
    if (const char* dir = std::getenv("TIME_GRID_SHOTS"))
        owner.view.screen()
            ->grabWindow(owner.view.winId())
            .save(QString::fromUtf8(dir) + "/window-drag.png");
    ASSERT_TRUE(owner.drag);
    EXPECT_EQ(owner.drag->preview_place().day, 1);
    // Moves within a quarter hour left the preview, and the body, alone.
    EXPECT_GE(renders, 3);
    EXPECT_LT(renders, int(path.size()) / 2);
    EXPECT_GE(watch.paints, 1);
    EXPECT_LE(watch.paints, renders);

    ASSERT_TRUE(button("mouseup"));
    ASSERT_TRUE(logged("end true"));
    settle();
    EXPECT_EQ(owner.count("end true"), 1u);
    ASSERT_TRUE(owner.result);
    EXPECT_EQ(owner.result->day_delta, 1);
    EXPECT_EQ(owner.result->end - owner.result->start, 60);
    EXPECT_EQ(owner.count("click plan"), 0u);
}

TEST_F(TimeGridWindow, TheBottomStripResizes) {
    const QRectF plan = owner.view.body()->element_rect("tg-0-plan");
    const QPointF strip(plan.center().x(), plan.bottom() - 1 - 3);
    ASSERT_TRUE(move_to(strip));
    ASSERT_TRUE(button("mousedown"));
    ASSERT_TRUE(logged("press plan resize"));
    ASSERT_TRUE(move_to(strip + QPointF(0, 2)));
    ASSERT_TRUE(move_to(strip + QPointF(0, hour)));
    ASSERT_TRUE(button("mouseup"));
    ASSERT_TRUE(logged("end true"));
    ASSERT_TRUE(owner.result);
    EXPECT_EQ(owner.result->day_delta, 0);
    EXPECT_EQ(owner.result->start, 600);
    EXPECT_EQ(owner.result->end, 720);
}

TEST_F(TimeGridWindow, AQuickClickEndsOnceThroughTheDragPath) {
    const QRectF plan = owner.view.body()->element_rect("tg-0-plan");
    ASSERT_TRUE(move_to(plan.center()));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(logged("end true"));
    settle();
    EXPECT_EQ(owner.log, (std::vector<std::string>{"press plan", "over 0 630", "end true"}));
    EXPECT_EQ(owner.result, std::nullopt);
}

TEST_F(TimeGridWindow, AReleaseOutsideTheWindowEndsTheDrag) {
    const QRectF plan = owner.view.body()->element_rect("tg-0-plan");
    ASSERT_TRUE(move_to(plan.center()));
    ASSERT_TRUE(button("mousedown"));
    ASSERT_TRUE(logged("press plan"));
    ASSERT_TRUE(move_to(plan.center() + QPointF(0, 2)));
    ASSERT_TRUE(move_to(at(1, 700)));
    // Above the window's client area: the window manager's title bar, or off the screen.
    const QPoint outside = in_window(at(1, 700));
    ASSERT_TRUE(xdotool({"mousemove", "--window", QString::number(owner.view.winId()), "--sync",
                         QString::number(outside.x()), "-40"}));
    ASSERT_TRUE(button("mouseup"));
    ASSERT_TRUE(logged("end false"));
    settle();
    EXPECT_EQ(owner.count("end false"), 1u);
    EXPECT_EQ(owner.count("end true"), 0u);
    EXPECT_FALSE(owner.view.grid().zones_shown());
}

TEST_F(TimeGridWindow, HourLabelsScrolledToTheTopEdgeAreNotCutOnScreen) {
    // Pixel by pixel across the 07:00 line, as a slowly dragged scroll bar moves the body: the
    // X server's picture of the gutter's top rows holds no part of a label, also where the
    // scroll moved the pixels of the label kept below the edge.
    QScrollBar* bar = owner.view.scroll_area()->verticalScrollBar();
    const int line = int(7 * hour);
    const QColor bg = ui_kit::widgets::qcolor(ui_kit::App::current().theme().color("background"));
    for (int value = line - 6; value <= line + 3; ++value) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        settle();
        ASSERT_TRUE(eventually_in_loop([&] { return watch.paints > 0; }));
        settle();
        const QImage shot = owner.view.screen()
                                ->grabWindow(owner.view.winId())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        const QPoint top_left =
            owner.view.scroll_area()->viewport()->mapTo(&owner.view, QPoint(0, 0));
        const QRectF gutter = owner.view.body()->gutter_rect();
        auto ink = [&](int from, int to) {
            int count = 0;
            for (int y = top_left.y() + from; y < top_left.y() + to; ++y)
                for (int x = int(gutter.left()) + 2; x < int(gutter.right()) - 2; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    count += std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                                 std::abs(c.blue() - bg.blue()) >
                             60;
                }
            return count;
        };
        EXPECT_EQ(ink(0, 2), 0);
        // 07:00 whole below the edge while its line is in view, else 08:00 where it belongs.
        const int first = value <= line ? 0 : line + int(hour) - 7 - value;
        EXPECT_GT(ink(first, first + 14), 10);
        watch.paints = 0;
    }
    bar->setValue(int(8 * hour));
    settle();
}

} // namespace

int main(int argc, char** argv) {
    return window_test::run_tests(argc, argv);
}
