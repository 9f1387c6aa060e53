// The time grid: its record's rounding, texts and ids, and the widget rendered offscreen in both
// built-in themes at scales 1 and 2 (blocks, shading, lines, selection, now line, lock, labels,
// header and all-day chips), driven by mouse events carrying the held buttons the way a drag
// sends them, with an owner that keeps the drag record as the calendar does.
// With TIME_GRID_SHOTS set to a directory, renderings are also saved there as PNGs.
#include "widget_fixture.hpp"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <scheduler/drag_model.hpp>
#include <scheduler/time_grid.hpp>
#include <set>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using namespace scheduler::views::time_grid;
using scheduler::drag_model::DropResult;
using scheduler::drag_model::TimeGridDrag;
using ui_kit::Appearance;
using ui_kit::widgets::testing::grab;
using ui_kit::widgets::testing::pixel;

using scheduler_test::role;
using scheduler_test::set_appearance;

// `over` with `top` laid on it at `alpha`.
QColor blend(QColor over, QColor top, double alpha) {
    // The top colour's own alpha multiplies the given one, and the result is opaque. For example,
    // a channel of 100 laid on 255 at 0.30 gives 255 * 0.7 + 100 * 0.3 = 208.5.
    const double a = alpha * top.alphaF();
    return QColor::fromRgbF(float(over.redF() * (1 - a) + top.redF() * a),
                            float(over.greenF() * (1 - a) + top.greenF() * a),
                            float(over.blueF() * (1 - a) + top.blueF() * a));
}

// The tolerance applies to red, green and blue separately, and alpha is ignored. Text searches
// pass 40 to skip faint edges, while checks of pale tints pass 1 so that the tint is not taken for
// the background.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Gives "#rrggbb" for failure messages, so a mismatch can be read without opening a picture.
std::string describe(QColor c) {
    return c.name().toStdString();
}

void save(const QImage& image, const std::string& name) {
    if (const char* dir = std::getenv("TIME_GRID_SHOTS"))
        image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Hands the event straight to the widget with the button state written out. This gives tests
// combinations that QTest's own bookkeeping would not send, such as a move without a button during
// a drag.
void send_mouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                Qt::MouseButtons held) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
// Presses, held-button moves and releases through QTest, as the window system delivers them:
// QTest remembers the held button for the moves, and the pressed widget keeps the pointer
// until the release.
void press(QWidget* w, QPointF at) {
    QTest::mousePress(w, Qt::LeftButton, {}, at.toPoint());
}
void drag_move(QWidget* w, QPointF at) {
    QTest::mouseMove(w, at.toPoint());
}
// A move with no button held, even if QTest still has the left button down. That is how a test
// plays a release the grid did not see.
void hover(QWidget* w, QPointF at) {
    send_mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}
void release(QWidget* w, QPointF at) {
    QTest::mouseRelease(w, Qt::LeftButton, {}, at.toPoint());
}

// The hour height the tests give to the grid, in pixels. One minute is 0.8 px, a quarter of an
// hour 12 px, a half-hour slot 24 px and the day 24 * 48 = 1152 px.
constexpr float hour = 48;

// Divides by 60.0 so that minutes inside the hour count: 545 gives 436, not the 432 of the full
// hour.
double y_of(int minute) {
    return minute / 60.0 * hour;
}

// Leaves the optional parts, such as the detail and the spoken time, at their defaults; tests that
// need them set them on the record afterwards.
TimedItem item(const char* id, const char* title, QColor color, int start, int end) {
    TimedItem t;
    t.id = id;
    t.title = title;
    t.color = color;
    t.start = start;
    t.end = end;
    return t;
}

// Three days; the second is today, the third an off day. Day 0 holds a 5-minute stand-up and
// a review 10 minutes later, and the same "Doctor" appointment as day 1, where it is private.
TimeGrid week() {
    // The minute 615 is stored as 600, the start of its half hour, so the selected slot is number
    // 20 of day 1.
    TimeGrid g = TimeGrid::create("tg").selected(1, 615);
    g.hour_height = hour;
    g.gutter_width = 56;
    g.min_duration = 30;
    g.work_start = 480;
    g.work_end = 1020;
    // Day 9 does not exist in a three-day record, so each test built on this one also covers an
    // off day out of range.
    g.off_days = {2, 9};
    g.now_minute = 640;
    const QColor blue = QColor::fromHsl(210, 200, 110);
    const QColor red = QColor::fromHsl(0, 190, 120);
    TimeGridDay mon;
    mon.label = "Mon 28";
    mon.timed = {item("standup", "Stand-up", blue, 540, 545),
                 item("review", "Review", red, 550, 600), item("doctor", "Doctor", blue, 840, 900)};
    mon.all_day = {{"Holiday", red}, {"Trip", blue}};
    TimeGridDay tue;
    tue.label = "Tue 29";
    tue.is_today = true;
    tue.timed = {item("doctor", "Doctor", blue, 840, 900)};
    TimeGridDay wed;
    wed.label = "Wed 30";
    g.days = {mon, tue, wed};
    // Privacy goes by item id. Day 1's copy is given its own id below because with the shared id
    // "doctor" both days would show the lock. The rename has to come after the days are stored in
    // the record.
    g.private_ids = {"doctor-private"};
    g.days[1].timed[0].id = "doctor-private";
    return g;
}

// Rounding goes down, not towards zero, so -1 becomes -30 and -31 becomes -60. At the top
// 2147483647 gives 2147483640, which is 71582788 * 30. At the bottom the next lower multiple,
// -2147483670, does not fit in 32 bits, so the expected value is the lowest multiple that does,
// -2147483640.
TEST(TimeGridRecord, SelectionRoundsDownAndTextsAndIds) {
    struct {
        std::int32_t minute;
        std::int32_t slot;
    } const cases[] = {{615, 600},
                       {600, 600},
                       {29, 0},
                       {0, 0},
                       {-1, -30},
                       {-30, -30},
                       {-31, -60},
                       {std::numeric_limits<std::int32_t>::max(), 2147483640},
                       {std::numeric_limits<std::int32_t>::min(), -2147483640}};
    for (const auto& c : cases) {
        const TimeGrid g = TimeGrid::create("tg").selected(1, c.minute);
        ASSERT_TRUE(g.selection) << c.minute;
        EXPECT_EQ(g.selection->first, 1u);
        EXPECT_EQ(g.selection->second, c.slot) << c.minute;
    }

    TimeGrid g = TimeGrid::create("cal");
    EXPECT_EQ(g.hour_text(1), "01:00");
    EXPECT_EQ(g.hour_text(7), "07:00");
    EXPECT_EQ(g.hour_text(23), "23:00");
    // The owner's function replaces the default "HH:00" text completely; 13 % 12 gives "1 pm".
    g = std::move(g).hour_label([](int h) { return SharedString(std::to_string(h % 12) + " pm"); });
    EXPECT_EQ(g.hour_text(13), "1 pm");

    // Ids start with the name given to create(). Slots count half hours (20 is 10:00) and zones
    // count quarters (95 is 23:45, the last of the day), while a block's id holds the item's own
    // id unchanged, "#" included.
    EXPECT_EQ(g.head_id(2), "cal-head-2");
    EXPECT_EQ(g.all_day_id(1, 3), "cal-allday-1-3");
    EXPECT_EQ(g.slot_id(1, 20), "cal-slot-1-20");
    EXPECT_EQ(g.block_id(0, "ev#3"), "cal-0-ev#3");
    EXPECT_EQ(g.zone_id(4, 95), "cal-drag-4-95");
    EXPECT_EQ(g.scroll_id(), "cal-scroll");

    // Ids are compared whole: "b#2" being private does not make "b" private.
    g.private_ids = {"a", "b#2"};
    EXPECT_TRUE(g.is_private("b#2"));
    EXPECT_FALSE(g.is_private("b"));
    g.off_days = {3};
    EXPECT_TRUE(g.is_off_day(3));
    EXPECT_FALSE(g.is_off_day(0));
    // Zones need the record's flag and both drag callbacks.
    g.drag_zones = true;
    EXPECT_FALSE(g.zones_shown());
    g.on_drag_over = share<TimeGrid::DragOverFn>([](std::size_t, std::int32_t) {});
    EXPECT_FALSE(g.zones_shown());
    g.on_drag_end = share<TimeGrid::DragEndFn>([](bool) {});
    EXPECT_TRUE(g.zones_shown());
}

// gtest builds a new fixture, and with it a new view, for each run, so no record, scroll position
// or hover carries over. The theme is set before the view is shown and put back afterwards,
// because it is shared by the whole process.
class TimeGridWidget : public testing::TestWithParam<std::tuple<Appearance, double>> {
protected:
    void SetUp() override {
        set_appearance(std::get<0>(GetParam()));
        // Tall enough to show the whole day without scrolling.
        view.resize(800, 1300);
        view.show();
    }
    void TearDown() override { set_appearance(Appearance::Light); }

    double scale() const { return std::get<1>(GetParam()); }
    std::string shot_name(const std::string& what) const {
        return what + (std::get<0>(GetParam()) == Appearance::Dark ? "-dark" : "-light") +
               (scale() == 2.0 ? "-x2" : "");
    }
    // Returns a reference into the body's own list, so fetch it again after a new record or a
    // resize. An unknown id records a failure and yields the first block to let the test go on,
    // which needs a record with at least one block.
    const PlacedBlock& block(const std::string& id) const {
        for (const PlacedBlock& b : view.body()->blocks())
            if (b.id == id)
                return b;
        ADD_FAILURE() << "no block " << id;
        return view.body()->blocks().front();
    }
    // The whole body, whatever is scrolled into view.
    QImage body_image() { return grab(view.body(), scale()); }

    TimeGridView view;
};

// The stand-up runs 540 to 545 but is drawn to 570, past the review's start at 550. Overlap is
// judged on the drawn length, so the two share the column in halves although their real times do
// not touch.
TEST_P(TimeGridWidget, ShortItemsKeepTheMinimumAndPushTheNextAside) {
    view.set_grid(week());
    const QImage image = body_image();
    save(image, shot_name("body"));
    EXPECT_EQ(image.size(), view.body()->size() * scale());
    EXPECT_EQ(view.body()->height(), 24 * 48);

    const QRectF column = view.body()->column_rect(0);
    const PlacedBlock& standup = block("tg-0-standup");
    const PlacedBlock& review = block("tg-0-review");
    // 5 minutes drawn as 30, so the review at 09:10 overlaps it and takes the second half.
    EXPECT_DOUBLE_EQ(standup.frame.height(), y_of(30));
    EXPECT_DOUBLE_EQ(standup.frame.top(), y_of(540));
    EXPECT_EQ(standup.span.columns, 2u);
    EXPECT_EQ(review.span.column, 1u);
    EXPECT_DOUBLE_EQ(standup.frame.left(), column.left());
    EXPECT_DOUBLE_EQ(standup.frame.width(), column.width() / 2);
    EXPECT_DOUBLE_EQ(review.frame.left(), column.left() + column.width() / 2);
    // The review's own 50 minutes exceed the minimum of 30, so its height is its true length, 40
    // px.
    EXPECT_DOUBLE_EQ(review.frame.height(), y_of(50));
    // Back-to-back with nothing: the doctor's block is alone and spans the column.
    EXPECT_DOUBLE_EQ(block("tg-0-doctor").frame.width(), column.width());

    // The fill is sampled near a block's lower right corner, away from the title, and the colour
    // border 3 px from its left edge. The point at 09:05 lies in the review's half but above its
    // top, so it must show bare background.
    const QColor bg = role("background");
    const QColor blue = view.grid().days[0].timed[0].color;
    const QColor red = view.grid().days[0].timed[1].color;
    struct {
        const char* what;
        QPointF at;
        QColor expected;
    } const points[] = {
        {"stand-up fill",
         {standup.frame.right() - 8, standup.frame.bottom() - 4},
         blend(bg, blue, 0.30)},
        {"stand-up border", {standup.frame.left() + 3, standup.frame.center().y()}, blue},
        {"beside the stand-up before 09:10", {review.frame.center().x(), y_of(545)}, bg},
        {"review fill",
         {review.frame.right() - 8, review.frame.bottom() - 4},
         blend(bg, red, 0.30)},
    };
    for (const auto& p : points)
        EXPECT_TRUE(near(pixel(image, p.at), p.expected))
            << p.what << ": " << describe(pixel(image, p.at)) << " not " << describe(p.expected);

    // Clicking through a block's 1 px gap reaches nothing: the record has no slot callback.
    EXPECT_EQ(view.body()->element_at(standup.frame.center()), "tg-0-standup");
    EXPECT_EQ(view.body()->element_at(QPointF(column.center().x(), y_of(700))), std::nullopt);

    auto* accessible = QAccessible::queryAccessibleInterface(view.body());
    ASSERT_NE(accessible, nullptr);
    // The days and the hours come first.
    const int first_block = int(view.grid().days.size()) + 24;
    // Three blocks on Monday and one on Tuesday make 4.
    ASSERT_EQ(accessible->childCount(), first_block + 4);
    // A set, so the two blocks called "Doctor" count as one name and four buttons give three
    // names.
    std::set<QString> names;
    for (int i = first_block; i < accessible->childCount(); ++i) {
        EXPECT_EQ(accessible->child(i)->role(), QAccessible::Button);
        names.insert(accessible->child(i)->text(QAccessible::Name));
    }
    EXPECT_EQ(names, (std::set<QString>{"Stand-up", "Review", "Doctor"}));
}

TEST_P(TimeGridWidget, SubColumnsShareTheColumnAndFreeOnesAreWidenedInto) {
    TimeGrid g = week();
    const QColor c = QColor(40, 120, 200);
    // The expected layout follows from the times. At 540 the longest goes first: A, C, B take
    // sub-columns 0, 1, 2. D starts at 570, just when B ends, and takes 2. E starts at 600, when C
    // and D have both ended, so it takes 1 and widens over 2. Ending at the minute another block
    // starts is not an overlap.
    g.days[1].timed = {item("a", "A", c, 540, 660), item("b", "B", c, 540, 570),
                       item("c", "C", c, 540, 600), item("d", "D", c, 570, 600),
                       item("e", "E", c, 600, 630)};
    view.set_grid(g);
    const QRectF column = view.body()->column_rect(1);
    const double third = column.width() / 3;
    struct {
        const char* id;
        double left;  // in thirds of the column
        double width; // in thirds
    } const cases[] = {
        {"tg-1-a", 0, 1}, // longest first
        {"tg-1-c", 1, 1}, {"tg-1-b", 2, 1},
        {"tg-1-d", 2, 1}, // back into B's sub-column once B has ended
        {"tg-1-e", 1, 2}, // C's sub-column, and the last one, free for its whole time
    };
    for (const auto& k : cases) {
        // E reports 3 sub-columns like the others although it covers two of them: the count
        // belongs to the whole overlapping group, and only the frame's width shows the widening.
        const PlacedBlock& b = block(k.id);
        EXPECT_EQ(b.span.columns, 3u) << k.id;
        EXPECT_NEAR(b.frame.left(), column.left() + k.left * third, 0.01) << k.id;
        EXPECT_NEAR(b.frame.width(), k.width * third, 0.01) << k.id;
    }
    const QImage image = body_image();
    save(image, shot_name("sub-columns"));
    // Between E and its neighbour a 2 px gap: each block keeps 1 px of its cell free.
    const PlacedBlock& a = block("tg-1-a");
    // Read at E's height, where A's right neighbour is E itself, so the two empty pixels belong to
    // the pair: half a pixel either side of the shared edge is background, and 1.5 px further E
    // has begun.
    const double y = block("tg-1-e").frame.center().y();
    EXPECT_TRUE(near(pixel(image, {a.frame.right() - 0.5, y}), role("background")));
    EXPECT_TRUE(near(pixel(image, {a.frame.right() + 0.5, y}), role("background")));
    EXPECT_FALSE(near(pixel(image, {a.frame.right() + 1.5, y}), role("background")));
}

TEST_P(TimeGridWidget, ShadingLinesSelectionAndNowLine) {
    TimeGrid g = week();
    std::vector<std::pair<std::size_t, int>> clicked;
    // With a slot callback the slots become elements, so the selected one can be looked up by id
    // below.
    g.on_slot_click =
        share<TimeGrid::SlotClickFn>([&](std::size_t day, std::int32_t minute, const ClickEvent&) {
            clicked.emplace_back(day, minute);
        });
    view.set_grid(g);
    const QImage image = body_image();
    save(image, shot_name("shading"));
    const QColor bg = role("background");
    const QColor muted = role("muted.background");
    const QColor accent = role("primary.background");
    const QColor border = role("border");
    // A point 6 px inside the column's right edge. The minutes used with it keep clear of Monday's
    // blocks, which cover 540 to 600 and 840 to 900.
    auto at = [&](std::size_t day, int minute) {
        return QPointF(view.body()->column_rect(day).right() - 6, y_of(minute));
    };
    // Slot 20 is 10:00 to 10:30, the half hour holding the selected minute 615.
    const QRectF selected = view.body()->element_rect("tg-slot-1-20");
    ASSERT_FALSE(selected.isNull());
    const QRectF today = view.body()->column_rect(1);
    // With working hours from 480 to 1020, 455 and 1055 are shaded and 730 is not, except on the
    // off day, which is shaded throughout. A row with `equal` false proves absence: the now line
    // must not run across a day that is not today.
    struct {
        const char* what;
        QPointF at;
        QColor expected;
        bool equal;
    } const points[] = {
        {"07:35 before work", at(0, 455), muted, true},
        {"17:35 after work", at(0, 1055), muted, true},
        {"12:10 working time", at(0, 730), bg, true},
        {"12:10 of the off day", at(2, 730), muted, true},
        {"full-hour line 12:00", at(0, 720) + QPointF(0, 0.5), border, true},
        {"half-hour line 12:30", at(0, 750) + QPointF(0, 0.5), blend(bg, border, 0.45), true},
        {"selected slot 10:00", selected.center(), blend(bg, accent, 0.16), true},
        {"selected slot's border", {selected.left() + 0.5, selected.center().y()}, accent, true},
        {"next slot", selected.center() + QPointF(0, hour / 2), bg, true},
        {"now line", {today.center().x(), y_of(640) - 0.5}, role("danger.background"), true},
        {"now dot", {today.left() + 1.5, y_of(640) - 3.5}, role("danger.background"), true},
        {"no now line on another day", at(0, 640) - QPointF(0, 0.5), role("danger.background"),
         false},
    };
    for (const auto& p : points)
        EXPECT_EQ(near(pixel(image, p.at), p.expected), p.equal)
            << p.what << ": " << describe(pixel(image, p.at)) << " vs " << describe(p.expected);

    EXPECT_EQ(view.body()->element_at(selected.center()), "tg-slot-1-20");
    // A selection on a day beyond the record shows nothing and breaks nothing.
    g = std::move(g).selected(7, 600);
    view.set_grid(g);
    // The selection's tint is only 16 % of the accent, close to the background, so the tolerance
    // is narrowed to 1; a wider one could match bare background.
    EXPECT_FALSE(near(pixel(body_image(), selected.center()), blend(bg, accent, 0.16), 1));

    // A click reports the slot's start, whatever minute inside it.
    view.show();
    const QPointF inside = selected.center() + QPointF(0, hour / 4 - 1);
    // 11 px below the middle of a 24 px slot is about minute 628, still slot 20, so the callback
    // gets 600.
    press(view.body(), inside);
    release(view.body(), inside);
    EXPECT_EQ(clicked, (std::vector<std::pair<std::size_t, int>>{{1, 600}}));
}

// A block's lines are shaped once and kept: each new record and each width must still show
// its own text, elided to its own room.
TEST_P(TimeGridWidget, BlockTitlesFollowTheRecordAndTheWidth) {
    // How far right of the block's start its title row has ink.
    auto rightmost_ink = [&](const PlacedBlock& b) {
        // Renders anew on each call, so it measures the record and width set last.
        const QImage img = body_image();
        // The fill is read near the lower right corner, where the title does not reach, and serves
        // as the ground that ink is told apart from.
        const QColor fill = pixel(img, QPointF(b.frame.right() - 4, b.frame.bottom() - 4));
        double right = -1;
        // Covers the title row only, in half pixels so that no device pixel is missed at scale 2.
        // It starts 6 px in, past the colour border, and -1 means no ink was found.
        for (double y = b.frame.top() + 3; y < b.frame.top() + 16; y += 0.5)
            for (double x = b.frame.left() + 6; x < b.frame.right() - 3; x += 0.5)
                if (!near(pixel(img, {x, y}), fill, 40))
                    right = std::max(right, x - b.frame.left());
        return right;
    };
    TimeGrid g = week();
    view.set_grid(g);
    const double short_title = rightmost_ink(block("tg-0-doctor"));
    // Makes sure the title was found at all; with -1 here the comparisons below would prove
    // little.
    ASSERT_GT(short_title, 10);

    // Only the title changes; id, times and frame stay the same. A line kept from the earlier
    // record would leave the ink where it was and fail the check.
    g.days[0].timed[2].title = "Doctor, then the dentist and the pharmacy on the way home";
    view.set_grid(g);
    const double long_title = rightmost_ink(block("tg-0-doctor"));
    EXPECT_GT(long_title, short_title + 40);

    // Narrower columns: the long title ends in an ellipsis inside the text room, short of the
    // block's edge where an unelided line would be cut.
    view.resize(420, 1300);
    const PlacedBlock& narrow = block("tg-0-doctor");
    // Three columns share about 420 - 56 = 364 px, some 121 px each, which is too narrow for the
    // long title.
    ASSERT_LT(narrow.frame.width(), 160);
    const double elided = rightmost_ink(narrow);
    EXPECT_GT(elided, narrow.frame.width() / 2);
    EXPECT_LT(elided, narrow.frame.width() - 6);

    view.resize(800, 1300);
    g.days[0].timed[2].title = "Doctor";
    view.set_grid(g);
    // Going back to the first text and width must give the first measurement again, so nothing of
    // the long or the elided line may remain.
    EXPECT_NEAR(rightmost_ink(block("tg-0-doctor")), short_title, 1);
}

TEST_P(TimeGridWidget, LockBeforeAPrivateTitleAndHourLabels) {
    std::set<int> asked;
    TimeGrid g = week();
    view.set_grid(g);
    QImage image = body_image();
    // Ink of the title row: pixels away from the block's fill.
    auto rightmost_ink = [&](const QImage& img, const PlacedBlock& b) {
        // Ground colour for the title search, read in a corner of the block that the text leaves
        // free.
        const QColor fill = pixel(img, QPointF(b.frame.right() - 4, b.frame.bottom() - 4));
        double right = -1;
        for (double y = b.frame.top() + 3; y < b.frame.top() + 16; y += 0.5)
            for (double x = b.frame.left() + 6; x < b.frame.right() - 4; x += 0.5)
                if (!near(pixel(img, {x, y}), fill, 40))
                    right = std::max(right, x - b.frame.left());
        return right;
    };
    auto ink_in = [&](const QImage& img, const QRectF& box) {
        int count = 0;
        // The ground is read 8 px below the box's lower right corner, so the place 8 px under a
        // measured box has to be empty.
        const QColor fill = pixel(img, box.bottomRight() + QPointF(0, 8));
        for (double y = box.top(); y < box.bottom(); y += 0.5)
            for (double x = box.left(); x < box.right(); x += 0.5)
                count += !near(pixel(img, {x, y}), fill, 40);
        return count;
    };
    // Both blocks have the same title, colour and width, so the only difference between their
    // title rows is the lock. The ink moves by 12 px for the lock and 4 px for the gap, 16 in all.
    const PlacedBlock& plain = block("tg-0-doctor");
    const PlacedBlock& locked = block("tg-1-doctor-private");
    EXPECT_FALSE(plain.locked);
    EXPECT_TRUE(locked.locked);
    const double shift = rightmost_ink(image, locked) - rightmost_ink(image, plain);
    EXPECT_NEAR(shift, 16, 1.5) << "the title moves aside for the 12 px lock and its gap";
    // The lock sits where the plain block's title begins.
    const QRectF lock_box(locked.frame.left() + 11, locked.frame.top() + 4, 12, 12);
    EXPECT_GT(ink_in(image, lock_box), 10);

    // Hour labels 01:00 … 23:00 at their lines in the gutter; nothing at midnight.
    const QRectF gutter = view.body()->gutter_rect();
    // Checks the gutter's first 6 px, where a label for midnight would show; 00:00 is left out on
    // purpose.
    EXPECT_EQ(ink_in(image, QRectF(gutter.left(), 0, gutter.width() - 2, 6)), 0);
    for (int h : {1, 7, 12, 23})
        EXPECT_GT(ink_in(image, QRectF(gutter.left(), y_of(h * 60) - 5, gutter.width() - 2, 10)),
                  10)
            << h;
    g = std::move(g).hour_label([&](int h) {
        asked.insert(h);
        return SharedString(std::to_string(h));
    });
    view.set_grid(g);
    image = body_image();
    std::set<int> all;
    for (int h = 1; h <= 23; ++h)
        all.insert(h);
    // Read only after the rendering, so it does not matter whether the grid asks for the texts
    // when it gets the record or when it paints. Hour 0 must not be asked for.
    EXPECT_EQ(asked, all);
    // "7" is narrower than "07:00": the owner's text is what shows.
    auto leftmost = [&](int h) {
        // Scans column by column from the left and returns the first x with ink, or the gutter's
        // right edge if there is none.
        const QColor fill = pixel(image, QPointF(gutter.left() + 2, y_of(h * 60) + 10));
        for (double x = gutter.left(); x < gutter.right(); x += 0.5)
            for (double y = y_of(h * 60) - 5; y < y_of(h * 60) + 5; y += 0.5)
                if (!near(pixel(image, {x, y}), fill, 40))
                    return x;
        return gutter.right();
    };
    EXPECT_GT(leftmost(7), gutter.right() - 8 - 12);
    // Labels end at the gutter's right side, so the wider "17" begins further left than "7".
    EXPECT_LT(leftmost(17), leftmost(7));
}

// The slot callback is the switch: without it there are no slot elements, no hover and no slot
// menu, although `slot_menu` is set in both rounds. The menu on a block does not depend on it.
TEST_P(TimeGridWidget, SlotsAndHoverOnlyWithASlotCallback) {
    for (const bool with_slots : {false, true}) {
        SCOPED_TRACE(with_slots);
        TimeGrid g = week();
        int slot_menus = 0;
        int event_menus = 0;
        if (with_slots)
            g.on_slot_click =
                share<TimeGrid::SlotClickFn>([](std::size_t, std::int32_t, const ClickEvent&) {});
        g.slot_menu = share<TimeGrid::SlotMenuFn>(
            [&](std::size_t day, std::int32_t minute, ui_kit::widgets::Menu& menu) {
                EXPECT_EQ(day, 0u);
                EXPECT_EQ(minute, 720);
                menu.item(ui_kit::widgets::MenuItem("New appointment"));
                ++slot_menus;
            });
        g.event_menu =
            share<TimeGrid::EventMenuFn>([&](std::string_view id, ui_kit::widgets::Menu&) {
                EXPECT_EQ(id, "review");
                ++event_menus;
            });
        view.set_grid(g);
        view.show();
        // 12:15 is the middle of slot 24, 12:00 to 12:30, which is why the menu must be given
        // minute 720. The point is in working time and clear of the day's blocks, so only the
        // hover can change its colour.
        const QPointF point(view.body()->column_rect(0).center().x(), y_of(735));
        hover(view.body(), point);
        const QImage image = body_image();
        EXPECT_EQ(near(pixel(image, point), role("list.hover.background"), 1), with_slots)
            << describe(pixel(image, point));
        EXPECT_EQ(view.body()->element_at(point),
                  with_slots ? std::optional<std::string>("tg-slot-0-24") : std::nullopt);
        EXPECT_EQ(view.body()->element_rect("tg-slot-0-24").isNull(), !with_slots);
        QContextMenuEvent on_slot(QContextMenuEvent::Mouse, point.toPoint(),
                                  view.body()->mapToGlobal(point.toPoint()));
        QApplication::sendEvent(view.body(), &on_slot);
        if (with_slots) {
            // The slot's menu opens, named after the slot.
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->objectName(), "context-menu-tg-slot-0-24");
            popup->close();
        }
        // Holds in both rounds: with slots the popup has just been closed, without them none may
        // have opened.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        const QPoint on_review = block("tg-0-review").frame.center().toPoint();
        QContextMenuEvent on_block(QContextMenuEvent::Mouse, on_review,
                                   view.body()->mapToGlobal(on_review));
        QApplication::sendEvent(view.body(), &on_block);
        EXPECT_EQ(slot_menus, with_slots ? 1 : 0);
        EXPECT_EQ(event_menus, 1);
        // Moves the pointer into the gutter, off the slots and blocks.
        hover(view.body(), QPointF(2, 2));
    }
}

TEST_P(TimeGridWidget, HeaderAndAllDayRow) {
    TimeGrid g = week();
    std::vector<std::string> log;
    g.on_header_click =
        share<TimeGrid::HeaderClickFn>([&](std::size_t day, const ClickEvent& click) {
            log.push_back("head " + std::to_string(day) + " x" + std::to_string(click.click_count));
        });
    g.on_all_day_click =
        share<TimeGrid::AllDayClickFn>([&](std::size_t day, std::size_t i, const ClickEvent&) {
            log.push_back("chip " + std::to_string(day) + " " + std::to_string(i));
        });
    view.set_grid(g);
    view.show();
    // Rendered from the whole view, since the header is not part of the body. element_rect() and
    // element_at() of the view use the same coordinates as this picture.
    const QImage image = grab(&view, scale());
    save(image, shot_name("week"));
    EXPECT_EQ(image.size(), view.size() * scale());
    const QRectF head0 = view.element_rect("tg-head-0");
    const QRectF head1 = view.element_rect("tg-head-1");
    const QRectF chip = view.element_rect("tg-allday-0-1");
    ASSERT_FALSE(head0.isNull());
    ASSERT_FALSE(chip.isNull());
    // Header cells and body columns share their edges.
    const QRectF column1 = view.element_rect("tg-1-doctor-private");
    // The private block is alone on its day and spans the column, so its left edge stands for the
    // column's edge.
    EXPECT_NEAR(head1.left(), column1.left(), 0.01);
    EXPECT_DOUBLE_EQ(chip.height(), 24);
    // Chips are stacked 24 px high with 2 px between them.
    EXPECT_DOUBLE_EQ(view.element_rect("tg-allday-0-0").bottom() + 2, chip.top());
    EXPECT_TRUE(view.element_rect("tg-allday-1-0").isNull());
    EXPECT_EQ(view.element_at(chip.center()), "tg-allday-0-1");
    EXPECT_EQ(view.element_at(head1.center()), "tg-head-1");

    const QColor accent = role("primary.background");
    const QColor bg = role("background");
    EXPECT_TRUE(near(pixel(image, QPointF(head1.center().x(), 0.5)), accent));
    EXPECT_TRUE(near(pixel(image, QPointF(head0.center().x(), 0.5)), bg));
    // A window taller than the day shows the theme's background below its last hour.
    ASSERT_GT(view.height(), view.body()->mapTo(&view, QPoint(0, view.body()->height())).y() + 4);
    EXPECT_TRUE(near(pixel(image, QPointF(view.width() / 2.0, view.height() - 2.5)), bg));
    const QColor blue = g.days[0].all_day[1].color;
    EXPECT_TRUE(
        near(pixel(image, QPointF(chip.right() - 4, chip.center().y())), blend(bg, blue, 0.25)));
    EXPECT_TRUE(near(pixel(image, QPointF(chip.left() + 2, chip.center().y())), blue));
    // Today's label is drawn in the accent colour, the others are not.
    auto has = [&](const QRectF& r, const QColor& c) {
        // Searches for a single pixel near the colour. The tolerance of 24 lets smoothed text
        // count.
        for (double y = r.top(); y < r.bottom(); y += 0.5)
            for (double x = r.left(); x < r.right(); x += 0.5)
                if (near(pixel(image, {x, y}), c, 24))
                    return true;
        return false;
    };
    // Shrinking the cell by 4 px leaves out the accent line along the top of today's header, so
    // only the label can give the match.
    EXPECT_TRUE(has(head1.adjusted(4, 4, -4, -4), accent));
    EXPECT_FALSE(has(head0.adjusted(4, 4, -4, -4), accent));

    // The rectangles are in the view's coordinates and the click goes to the header widget, so the
    // header's position is taken off.
    QTest::mouseClick(view.head(), Qt::LeftButton, {},
                      (head0.center() - view.head()->pos()).toPoint());
    QTest::mouseClick(view.head(), Qt::LeftButton, {},
                      (chip.center() - view.head()->pos()).toPoint());
    // A double click on a header cell: two clicks, the second counting two.
    const QPoint head2 = (view.element_rect("tg-head-2").center() - view.head()->pos()).toPoint();
    // Qt sends the second press of a double click as a double-click event in place of a press. The
    // held buttons are empty on the releases, as they describe the state after the event.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        send_mouse(view.head(), type, head2, Qt::LeftButton,
                   type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"head 0 x1", "chip 0 1", "head 2 x1", "head 2 x2"}));
}

TEST_P(TimeGridWidget, LongLabelsAndTitlesAreCutAtTheirCells) {
    // The owner's texts in both languages; the widget looks nothing up.
    struct {
        const char* language;
        std::vector<const char*> labels;
        const char* title;
        const char* detail;
    } const cases[] = {
        {"en",
         {"Monday, December 28", "Tuesday, December 29", "Wednesday, December 30"},
         "Quarterly planning with the whole department",
         "Large conference room, second floor"},
        {"de",
         {"Montag, 28. Dezember", "Dienstag, 29. Dezember", "Mittwoch, 30. Dezember"},
         "Quartalsplanung mit der gesamten Abteilung",
         "Großer Besprechungsraum, zweiter Stock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        TimeGrid g = week();
        for (std::size_t d = 0; d < 3; ++d)
            g.days[d].label = c.labels[d];
        g.days[0].timed[2].title = c.title;
        g.days[0].timed[2].detail = SharedString(c.detail);
        // Replaces Tuesday's empty all-day list with one chip carrying the long title, so the
        // elision is tested in the chip row as well.
        g.days[1].all_day = {{c.title, QColor(40, 160, 90)}};
        // About (560 - 56) / 3 = 168 px for each day, too little for the long labels and titles.
        view.resize(560, 1300);
        view.set_grid(g);
        const QImage image = grab(&view, scale());
        save(image, shot_name(std::string("labels-") + c.language));
        const QColor bg = role("background");
        // The last 7 px of each header cell stay empty: every label ends in an ellipsis first.
        for (std::size_t d = 0; d < 3; ++d) {
            const QRectF cell = view.element_rect(g.head_id(d));
            // Fatal checks in the pixel loops, so a label running over its cell stops the test at
            // the first bad pixel instead of reporting hundreds.
            for (double y = cell.top() + 4; y < cell.bottom() - 4; y += 0.5)
                for (double x = cell.right() - 7; x < cell.right() - 0.5; x += 0.5)
                    ASSERT_TRUE(near(pixel(image, {x, y}), bg, 8))
                        << "label " << d << " at " << x << "," << y;
        }
        // So do a block's and a chip's right padding (row by row: lines show through a block's
        // fill; clear of the rounded corners).
        const QRectF doctor = view.element_rect("tg-0-doctor");
        // These rows cover both the title and the detail line. The reference is read anew in each
        // row, just right of the checked strip, so an hour line shining through does not count as
        // ink.
        for (double y = doctor.top() + 7; y < doctor.top() + 30; y += 0.5) {
            const QColor fill = pixel(image, {doctor.right() - 2.5, y});
            for (double x = doctor.right() - 5; x < doctor.right() - 2.5; x += 0.5)
                ASSERT_TRUE(near(pixel(image, {x, y}), fill, 8)) << x << "," << y;
        }
        const QRectF chip = view.element_rect("tg-allday-1-0");
        const QColor chip_fill = pixel(image, {chip.right() - 2, chip.top() + 4});
        for (double y = chip.top() + 4; y < chip.bottom() - 4; y += 0.5)
            for (double x = chip.right() - 5; x < chip.right() - 1; x += 0.5)
                ASSERT_TRUE(near(pixel(image, {x, y}), chip_fill, 8)) << x << "," << y;
    }
}

TEST_P(TimeGridWidget, ScrolledHourLabelsAreNotCutByTheTopEdge) {
    // Scroll offsets around the 07:00 line (the calendar's first scroll puts it at the edge)
    // and the first hour drawn whole below the edge, or nothing of the hour above it.
    struct {
        // The 07:00 line is at y = 336 and its label is 14 px tall, so centred it starts at 329.
        // Offsets 336 and 333 would cut it, and it moves down to the edge. At 338 the line itself
        // is out of view and the label goes with it. At 316 it fits where it is.
        int offset;
        int first; // first hour labelled in view
        bool kept; // its label moved down to the edge instead of centred on its line
    } const cases[] = {
        {int(y_of(420)), 7, true},       // the line at the edge
        {int(y_of(420)) - 3, 7, true},   // the line just below it
        {int(y_of(420)) + 2, 8, false},  // the line just above it: its label is gone
        {int(y_of(420)) - 20, 7, false}, // far enough down to be centred
        {0, 1, false},
    };
    TimeGrid g = week();
    // 600 px is less than the 1152 px day, so the body really scrolls.
    view.resize(800, 600);
    view.set_grid(g);
    const QScrollArea* area = view.scroll_area();
    const QColor bg = role("background");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        area->verticalScrollBar()->setValue(c.offset);
        // The bar limits what it is given; if an offset were out of reach, the expectations below
        // would be for another position.
        ASSERT_EQ(area->verticalScrollBar()->value(), c.offset);
        // The visible part in the body's coordinates, which is what hour_label_rect() uses.
        const QRectF seen(0, c.offset, view.body()->width(), area->viewport()->height());
        for (int h = 1; h < c.first; ++h)
            EXPECT_TRUE(view.body()->hour_label_rect(h).isNull()) << h;
        const QRectF first = view.body()->hour_label_rect(c.first);
        ASSERT_FALSE(first.isNull());
        EXPECT_TRUE(seen.contains(first)) << first.top() << " in view from " << seen.top();
        EXPECT_DOUBLE_EQ(first.top(), c.kept ? seen.top() : y_of(c.first * 60) - 7);
        // The labels below keep their place on their lines.
        for (int h = c.first + 1; h < 24; ++h)
            EXPECT_DOUBLE_EQ(view.body()->hour_label_rect(h).top(), y_of(h * 60) - 7) << h;

        // What the user sees: no ink of a label in the gutter's top rows, the first one whole
        // below them.
        const QImage image = grab(&view, scale());
        save(image, shot_name("scrolled-" + std::to_string(c.offset)));
        // The picture is of the whole view, header included, so the viewport's own top has to be
        // found before looking for ink.
        const double top = area->viewport()->mapTo(&view, QPoint(0, 0)).y();
        const QRectF gutter = view.body()->gutter_rect();
        auto ink = [&](double from, double to) {
            int count = 0;
            for (double y = from; y < to; y += 0.5)
                for (double x = gutter.left() + 2; x < gutter.right() - 2; x += 0.5)
                    count += !near(pixel(image, {x, y}), bg, 40);
            return count;
        };
        EXPECT_EQ(ink(top, top + 2), 0);
        // From the body's coordinates to the picture's: take off the scroll offset and add the
        // viewport's top. A label held at the edge comes out exactly at `top`.
        const double label_top = top + first.top() - c.offset;
        EXPECT_GT(ink(label_top, label_top + 14), 10);
    }
}

TEST_P(TimeGridWidget, NarrowHeaderRowsShowTheLongestFormThatFitsEveryCell) {
    // The owner's forms in both languages, longest first; the widget looks nothing up.
    struct Day {
        const char* label;
        std::vector<const char*> shorter;
    };
    struct {
        const char* language;
        std::vector<Day> days;
    } const cases[] = {
        {"de",
         {{"Montag 28", {"Mo. 28", "28"}},
          {"Dienstag 29", {"Di. 29", "29"}},
          {"Mittwoch 30", {"Mi. 30", "30"}},
          {"Donnerstag 31", {"Do. 31", "31"}}}},
        {"en",
         {{"Monday 28", {"Mon 28", "28"}},
          {"Tuesday 29", {"Tue 29", "29"}},
          {"Wednesday 30", {"Wed 30", "30"}},
          {"Thursday 31", {"Thu 31", "31"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        TimeGrid g = week();
        // Grows the record from three days to four; the added day is empty and gets its labels
        // below.
        g.days.resize(c.days.size());
        for (std::size_t d = 0; d < c.days.size(); ++d) {
            g.days[d].label = c.days[d].label;
            g.days[d].short_labels.clear();
            for (const char* form : c.days[d].shorter)
                g.days[d].short_labels.emplace_back(form);
        }
        std::set<std::size_t> levels_seen;
        // The four columns go from about (1000 - 56) / 4 = 236 px down to (200 - 56) / 4 = 36 px.
        for (const int width : {1000, 560, 420, 300, 200}) {
            SCOPED_TRACE(width);
            view.resize(width, 600);
            view.set_grid(g);
            const QImage image = grab(&view, scale());
            save(image, shot_name("head-" + std::string(c.language) + "-" + std::to_string(width)));
            // Level 0 is the full label, level n the n-th shorter form, stored at index n - 1.
            auto form = [&](std::size_t d, std::size_t level) {
                return QString::fromUtf8(level == 0 ? c.days[d].label
                                                    : c.days[d].shorter[level - 1]);
            };
            // Measured with the header's own font for that day and against its own label room, so
            // the test does not assume that the days share a font or width.
            auto fits = [&](std::size_t d, const QString& text) {
                return QFontMetricsF(view.head()->label_font(d)).horizontalAdvance(text) <=
                       view.head()->label_rect(d).width();
            };
            // One form for the whole row: the longest at which every heading fits whole.
            const std::size_t level = view.head()->label_level();
            ASSERT_LE(level, 2u);
            levels_seen.insert(level);
            // Proves the form is not shorter than needed: one level longer must be too wide for at
            // least one day. Level 0 has nothing longer to try.
            if (level > 0) {
                bool all_fit = true;
                for (std::size_t d = 0; d < c.days.size(); ++d)
                    all_fit = all_fit && fits(d, form(d, level - 1));
                EXPECT_FALSE(all_fit) << "a longer form fits everywhere";
            }
            for (std::size_t d = 0; d < c.days.size(); ++d) {
                // The chosen form appears unchanged where it fits. Cutting is allowed only at
                // level 2, and a cell too narrow even for the ellipsis may be empty.
                const QString shown = view.head()->label_text(d);
                EXPECT_TRUE(fits(d, shown)) << d << ": " << shown.toStdString();
                if (fits(d, form(d, level))) {
                    EXPECT_EQ(shown, form(d, level)) << d;
                } else {
                    // Only when not even the shortest form fits is it cut.
                    EXPECT_EQ(level, 2u);
                    EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || shown.isEmpty())
                        << shown.toStdString();
                }
            }
        }
        // The widths above reach every form.
        EXPECT_EQ(levels_seen, (std::set<std::size_t>{0, 1, 2}));
    }
}

TEST_P(TimeGridWidget, NoDaysLeavesTheCornersAndTheGutter) {
    TimeGrid g = TimeGrid::create("tg");
    g.hour_height = hour;
    // The selection, the off day and the preview name day 0, which does not exist here, so each
    // has to be skipped rather than looked up.
    g.selection = {{0, 600}};
    g.off_days = {0};
    g.now_minute = 600;
    g.preview_block = PreviewBlock{"Moved", {}, 0, QColor(40, 120, 200), 600, 660};
    g.on_slot_click =
        share<TimeGrid::SlotClickFn>([](std::size_t, std::int32_t, const ClickEvent&) {});
    view.set_grid(g);
    EXPECT_EQ(view.body()->height(), 24 * 48);
    EXPECT_TRUE(view.body()->blocks().empty());
    EXPECT_TRUE(view.body()->preview_rect().isNull());
    // The header keeps room for one 24 px chip row, plus 4 and 1 px, even with no all-day items to
    // show.
    EXPECT_EQ(view.head()->height(), view.head()->header_height() + 24 + 4 + 1);
    const QImage image = body_image();
    // Beside the gutter nothing is drawn: no column, no shading, no selection.
    const QColor bg = role("background");
    // The last point is 4 px right of the 56 px gutter, where a first column would begin.
    for (const QPointF p : {QPointF(300, y_of(630)), QPointF(300, y_of(100)), QPointF(60, 10)})
        EXPECT_TRUE(near(pixel(image, p), bg)) << p.x() << "," << p.y();
    EXPECT_EQ(view.body()->element_at(QPointF(300, y_of(630))), std::nullopt);
    EXPECT_EQ(view.element_at(QPointF(300, 10)), std::nullopt);
}

TEST_P(TimeGridWidget, RightToLeftMirrorsColumnsBlocksAndGutter) {
    view.set_grid(week());
    // Measured left to right first, on the same view and record, so that the mirrored values can
    // be worked out from them.
    const QRectF ltr_column = view.body()->column_rect(0);
    const QRectF ltr_standup = block("tg-0-standup").frame;
    view.setLayoutDirection(Qt::RightToLeft);
    const double w = view.body()->width();
    const QRectF rtl_column = view.body()->column_rect(0);
    const QRectF rtl_standup = block("tg-0-standup").frame;
    // Mirroring sends x to w - x, so the old right edge becomes the new left one.
    EXPECT_NEAR(rtl_column.left(), w - ltr_column.right(), 0.01);
    EXPECT_NEAR(rtl_standup.left(), w - ltr_standup.right(), 0.01);
    EXPECT_NEAR(view.body()->gutter_rect().right(), w, 0.01);
    const QImage image = body_image();
    save(image, shot_name("rtl"));
    const QColor blue = view.grid().days[0].timed[0].color;
    // The colour border is on the block's start side, now its right.
    EXPECT_TRUE(near(pixel(image, {rtl_standup.right() - 3, rtl_standup.center().y()}), blue));
    EXPECT_FALSE(near(pixel(image, {rtl_standup.left() + 3, rtl_standup.center().y()}), blue));
    // The doctor's block spans its column, so its right edge shows that header and body were
    // mirrored alike.
    EXPECT_NEAR(view.element_rect("tg-head-0").right(), view.element_rect("tg-0-doctor").right(),
                0.01);
}

// Two themes and two scales, so each of these tests runs 4 times.
INSTANTIATE_TEST_SUITE_P(Themes, TimeGridWidget,
                         testing::Combine(testing::Values(Appearance::Light, Appearance::Dark),
                                          testing::Values(1.0, 2.0)));

// Keeps the drag record like the calendar does: made at the press, fed every position, a new
// record shown only when the preview moved, dropped at the end.
struct Owner {
    // The callbacks made by make() hold `this`, so an Owner must stay where it was built while its
    // view is in use.
    TimeGridView view;
    // The record without callbacks, preview or zones. A drop does not change it, so after a drag
    // the block is back at its old time.
    TimeGrid base;
    // Chooses whether the press itself shows a new record with the zones on, or the drag runs on
    // the record that was there before.
    bool zones_on_press = true;
    std::optional<TimeGridDrag> drag;
    std::vector<std::string> log;
    // Counts the records shown through render(); the tests use it to prove that moves inside one
    // quarter hour cost no redraw.
    int renders = 0;
    // Empty after a cancelled drag and also after a committed one whose drop_result() gives
    // nothing, as for a click without movement.
    std::optional<DropResult> result;

    Owner() {
        base = week();
        base.days[0].timed.push_back(item("plan", "Planning", QColor(40, 120, 200), 600, 660));
        view.resize(800, 1300);
    }

    // Builds each record afresh from `base` and the current drag, so the grid shows just what the
    // drag says at that moment.
    TimeGrid make() {
        TimeGrid g = base;
        g.on_event_press = share<TimeGrid::EventPressFn>(
            [this](std::size_t day, std::string_view id, bool resize) {
                log.push_back(std::string("press ") + std::to_string(day) + " " + std::string(id) +
                              (resize ? " resize" : ""));
                // The callback delivers only day and id, so the times the drag starts from are
                // looked up in the base record.
                for (const TimedItem& t : base.days[day].timed)
                    if (t.id.view() == id)
                        drag = TimeGridDrag::pressed(std::int64_t(day), t.start, t.end, resize);
                if (zones_on_press)
                    render();
            });
        g.on_drag_over = share<TimeGrid::DragOverFn>([this](std::size_t day, std::int32_t m) {
            log.push_back("over " + std::to_string(day) + " " + std::to_string(m));
            // drag_to() tells whether the preview moved; a position in the same quarter hour is
            // logged but not drawn again.
            if (drag && drag->drag_to(std::int64_t(day), m))
                render();
        });
        g.on_drag_end = share<TimeGrid::DragEndFn>([this](bool commit) {
            log.push_back(commit ? "end true" : "end false");
            // The result has to be read before the drag is reset, and the reset has to come before
            // render(), or the new record would still carry the zones and the preview.
            result = commit && drag ? drag->drop_result() : std::nullopt;
            drag.reset();
            render();
        });
        g.on_event_click =
            share<TimeGrid::EventClickFn>([this](std::string_view id, const ClickEvent& c) {
                log.push_back("click " + std::string(id) + " " + std::to_string(c.click_count));
            });
        g.drag_zones = drag.has_value();
        // Until the drag has an origin there is no place to show, so the record right after the
        // press has zones but no preview.
        if (drag && drag->origin) {
            const auto place = drag->preview_place();
            g = std::move(g).preview({"Planning", SharedString("moved"), std::size_t(place.day),
                                      QColor(40, 120, 200), place.start, place.end});
        }
        return g;
    }
    // Also runs from inside the grid's callbacks, so the view receives a new record while it is
    // still handling a mouse event.
    void render() {
        ++renders;
        view.set_grid(make());
    }
    QWidget* body() { return view.body(); }
    QPointF at(std::size_t day, int minute) {
        return QPointF(view.body()->column_rect(day).center().x(), y_of(minute));
    }
};

TEST(TimeGridDrag, MoveAcrossTwoColumnsRedrawsOnlyWhenThePreviewMoves) {
    set_appearance(Appearance::Light);
    Owner o;
    o.render();
    o.view.show();
    const QRectF plan = o.view.body()->element_rect("tg-0-plan");
    // Minute 620 lies in the quarter starting at 615, and that quarter is what the drag measures
    // its distance from.
    press(o.body(), QPointF(plan.center().x(), y_of(620)));
    // One render at the start and one from the press.
    EXPECT_EQ(o.renders, 2);
    EXPECT_TRUE(o.view.grid().zones_shown());
    // Zone 52 starts at 52 * 15 = 780 and holds minute 785.
    EXPECT_EQ(o.view.body()->element_at(o.at(1, 785)), "tg-drag-1-52");
    // Within the first quarter hour: the position is reported once, the preview stays.
    drag_move(o.body(), QPointF(plan.center().x(), y_of(622)));
    drag_move(o.body(), QPointF(plan.center().x(), y_of(628)));
    EXPECT_EQ(o.renders, 2);
    drag_move(o.body(), o.at(1, 785));
    drag_move(o.body(), o.at(1, 789));
    // Only the change of column and hour moved the preview; 789 is in the same zone as 785 and
    // adds nothing.
    EXPECT_EQ(o.renders, 3);
    ASSERT_TRUE(o.view.grid().preview_block);
    const QRectF preview = o.view.body()->preview_rect();
    // The pointer went from zone 615 to zone 780, 165 minutes on, so the block starts at 600 + 165
    // = 765 and keeps its 60 minutes.
    EXPECT_NEAR(preview.top(), y_of(765), 0.01);
    EXPECT_NEAR(preview.height(), y_of(60), 0.01);
    EXPECT_TRUE(o.view.body()->column_rect(1).contains(preview.center()));
    const QImage image = grab(o.body(), 1);
    save(image, "drag-preview");
    const QColor bg = role("background");
    EXPECT_TRUE(near(pixel(image, QPointF(preview.right() - 10, preview.bottom() - 6)),
                     blend(bg, QColor(40, 120, 200), 0.5)));
    // The lower border is accepted at either of two points 2 px apart, so a gap in the line at one
    // of them does not fail the test.
    EXPECT_TRUE(near(pixel(image, QPointF(preview.center().x(), preview.bottom() - 1.5)),
                     role("primary.background"), 60) ||
                near(pixel(image, QPointF(preview.center().x() + 2, preview.bottom() - 1.5)),
                     role("primary.background"), 60));

    release(o.body(), o.at(1, 789));
    // Four moves give only two reports, one per zone entered. The release reports its zone once
    // more before the end, which is why "over 1 780" stands twice.
    EXPECT_EQ(o.log, (std::vector<std::string>{"press 0 plan", "over 0 615", "over 1 780",
                                               "over 1 780", "end true"}));
    EXPECT_EQ(o.result, (DropResult{1, 765, 825}));
    EXPECT_FALSE(o.view.grid().zones_shown());
}

TEST(TimeGridDrag, BottomStripResizes) {
    Owner o;
    o.render();
    o.view.show();
    const QRectF plan = o.view.body()->element_rect("tg-0-plan");
    // The block's lower edge lies 1 px inside its cell; the strip is the 6 px above it.
    const QPointF strip(plan.center().x(), plan.bottom() - 1 - 3);
    // 4 px below the strip's point and just outside the 6 px, so the same gesture from here has to
    // move the block instead.
    const QPointF above(plan.center().x(), plan.bottom() - 1 - 7);
    EXPECT_EQ(o.view.body()->element_at(strip), "tg-0-plan");
    press(o.body(), strip);
    drag_move(o.body(), strip + QPointF(0, 1));
    drag_move(o.body(), o.at(0, 700));
    release(o.body(), o.at(0, 700));
    // The press point is at about minute 655, in zone 645, and the pointer ends in zone 690. The
    // 45 minutes between them go to the end alone: 660 + 45 = 705, while the start stays at 600.
    EXPECT_EQ(o.result, (DropResult{0, 600, 705}));
    // The points found earlier still fit because the first drop left the base record alone and the
    // block is back at 600 to 660.
    press(o.body(), above);
    drag_move(o.body(), above + QPointF(0, 1));
    drag_move(o.body(), o.at(0, 700));
    release(o.body(), o.at(0, 700));
    // The same 45 minutes now shift both ends: 600 to 645 and 660 to 705.
    EXPECT_EQ(o.result, (DropResult{0, 645, 705}));
    EXPECT_EQ(o.log,
              (std::vector<std::string>{"press 0 plan resize", "over 0 645", "over 0 690",
                                        "over 0 690", "end true", "press 0 plan", "over 0 645",
                                        "over 0 690", "over 0 690", "end true"}));
}

// With a press callback set, a click takes the route of a drag: the release reports the zone under
// it (630, the block's middle) and then ends with true. The drag has not moved, so there is no
// drop. The order must be the same whether or not the owner showed the zones at the press.
TEST(TimeGridDrag, AQuickClickEndsThroughTheDragPathOnce) {
    for (const bool zones_on_press : {true, false}) {
        SCOPED_TRACE(zones_on_press);
        Owner o;
        o.zones_on_press = zones_on_press;
        o.render();
        o.view.show();
        const QPointF centre = o.view.body()->element_rect("tg-0-plan").center();
        press(o.body(), centre);
        EXPECT_EQ(o.view.grid().zones_shown(), zones_on_press);
        release(o.body(), centre);
        EXPECT_EQ(o.log, (std::vector<std::string>{"press 0 plan", "over 0 630", "end true"}));
        EXPECT_EQ(o.result, std::nullopt);
    }
    // Without a press callback the same click opens the block, with its click count.
    Owner o;
    o.render();
    TimeGrid g = o.make();
    // Taking out this one callback turns the press back into an ordinary click, although the drag
    // callbacks are still set.
    g.on_event_press.reset();
    o.view.set_grid(g);
    o.view.show();
    const QPointF centre = o.view.body()->element_rect("tg-0-plan").center();
    // A double click as Qt delivers it: press, release, double-click press, release.
    press(o.body(), centre);
    release(o.body(), centre);
    // Sent directly because QTest's press helper would deliver a plain second press; this event is
    // what makes the next click count two.
    send_mouse(o.body(), QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    release(o.body(), centre);
    EXPECT_EQ(o.log, (std::vector<std::string>{"click plan 1", "click plan 2"}));
}

TEST(TimeGridDrag, AReleaseOutsideTheZonesEndsTheDragAtOnce) {
    struct {
        const char* what;
        QPointF at; // body point; the whole body is in view
    } const cases[] = {
        {"in the gutter", {20, y_of(700)}},
        {"above the body", {400, -30}},
        {"below the body", {400, 24 * hour + 10}},
        {"right of the window", {900, y_of(700)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Owner o;
        o.render();
        o.view.show();
        const QRectF plan = o.view.body()->element_rect("tg-0-plan");
        // The pressed widget keeps the pointer, so the body receives the release even for points
        // outside it or outside the window.
        press(o.body(), plan.center());
        drag_move(o.body(), o.at(1, 700));
        release(o.body(), c.at);
        // The release adds no "over" of its own here: the last zone was 690 on day 1, and ending
        // with false makes the owner drop nothing there.
        EXPECT_EQ(o.log, (std::vector<std::string>{"press 0 plan", "over 1 690", "end false"}));
        EXPECT_EQ(o.result, std::nullopt);
        EXPECT_FALSE(o.view.grid().zones_shown());
    }
    // A move over the zones without the button: it went up where the grid did not see it.
    Owner o;
    o.render();
    o.view.show();
    press(o.body(), o.view.body()->element_rect("tg-0-plan").center());
    hover(o.body(), o.at(1, 700));
    // The first move without a button ends the drag at once, before a position is reported.
    EXPECT_EQ(o.log, (std::vector<std::string>{"press 0 plan", "end false"}));
    // QTest still holds the button: let it go.
    release(o.body(), QPointF(2, 2));
}

TEST(TimeGridDrag, ScrollHandleFollowsAndScrollsTheBody) {
    Owner o;
    o.view.resize(800, 600);
    ui_kit::widgets::ScrollHandle handle;
    // Set before the grid knows the handle, so it must be applied when the record arrives. Offsets
    // are negative: -336 puts the 07:00 line at the top.
    handle.set_offset(QPointF(0, -y_of(420)));
    // Moves the base record away, so make() and render() must not be used on this owner
    // afterwards.
    o.view.set_grid(std::move(o.base).track_scroll(handle));
    o.view.show();
    EXPECT_EQ(o.view.scroll_area()->verticalScrollBar()->value(), int(y_of(420)));
    EXPECT_EQ(o.view.scroll_area()->objectName(), "tg-scroll");
    // The link works in both directions: moving the bar updates the handle, and setting the handle
    // moves the bar.
    o.view.scroll_area()->verticalScrollBar()->setValue(100);
    EXPECT_EQ(handle.offset(), QPointF(0, -100));
    handle.set_offset(QPointF(0, -200));
    EXPECT_EQ(o.view.scroll_area()->verticalScrollBar()->value(), 200);
    // A block scrolled into view is found at its place in the view.
    const QRectF in_view = o.view.element_rect("tg-0-standup");
    // In the view's coordinates a block's y is its place in the body less the scroll offset, plus
    // the header above it: 432 - 200 + the header's height.
    EXPECT_NEAR(in_view.top(), y_of(540) - 200 + o.view.head()->height(), 0.01);
    EXPECT_EQ(o.view.element_at(in_view.center()), "tg-0-standup");
}

TEST(TimeGridDrag, ADragHeldAtTheVisibleEdgeScrollsAndFollowsTheHours) {
    Owner o;
    o.view.resize(800, 500);
    o.render();
    o.view.show();
    QScrollBar* bar = o.view.scroll_area()->verticalScrollBar();
    // Starts at the 07:00 line, y = 336, which leaves hours below to scroll to.
    bar->setValue(int(y_of(420)));
    const QRectF plan = o.view.body()->element_rect("tg-0-plan");
    press(o.body(), plan.center());
    const int seen = o.view.scroll_area()->viewport()->height();
    // Held just above the visible bottom: the body moves up under the still pointer.
    const int start = bar->value();
    // A point in the body's coordinates, 4 px above the last visible row at this scroll position.
    const QPointF low(plan.center().x(), start + seen - 4);
    drag_move(o.body(), low);
    // Events have to be processed inside the wait, since the scrolling goes on without further
    // mouse events from the test. It checks for a minimum distance only, as the exact one depends
    // on timing.
    const auto moved_by = [&](int pixels) {
        return test_support::eventually([&] {
            QCoreApplication::processEvents();
            return bar->value() >= start + pixels;
        });
    };
    // One hour, 48 px, is enough to bring new quarter hours under the still pointer.
    ASSERT_TRUE(moved_by(int(y_of(60))));
    // The drag went along to the hours that came under the pointer.
    const int later = bar->value();
    const std::string last = o.log.back();
    ASSERT_TRUE(last.starts_with("over 0 ")) << last;
    // The minute follows the 7 characters of "over 0 ". It must be later than the minute first
    // under the pointer, which shows that the drag was fed as the body moved and not only by the
    // mouse.
    EXPECT_GT(std::stoi(last.substr(7)), int(low.y() / hour * 60));
    // Back in the middle it stops; the drop lands where the pointer is.
    const QPointF middle(plan.center().x(), later + seen / 2.0);
    drag_move(o.body(), middle);
    QCoreApplication::processEvents();
    // Read after the pointer has left the edge. An equal value after the release and another round
    // of events shows that the scrolling really ended.
    const int stopped = bar->value();
    release(o.body(), middle);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), stopped);
    EXPECT_EQ(o.log.back(), "end true");
    ASSERT_TRUE(o.result);
}

} // namespace

// Assistive technology reads the days, the hours and the blocks by name (a block by its time and
// title), opens a block by its action, and hears the focus move with the owner's day.
TEST(TimeGridAccessible, DaysHoursAndBlocksAreNamedAndTheFocusFollowsTheDay) {
    set_appearance(Appearance::Light);
    // The recorder and `opened` are declared before the view and so outlive it, and the view's
    // callbacks do not refer to something already gone.
    scheduler_test::AccessibleEvents events;
    std::vector<std::string> opened;
    const auto make = [&](std::size_t focus) {
        TimeGrid g = week();
        // The spoken text takes the label's place as the day's name. Tuesday has none, so its
        // label "Tue 29" is read instead.
        g.days[0].spoken = SharedString("Monday, 28 September");
        // The time is put before the title in the block's name; blocks without one are named by
        // the title alone.
        g.days[0].timed[0].when = SharedString("09:00 to 09:05");
        g.focus_day = focus;
        g.on_event_click =
            share<TimeGrid::EventClickFn>([&](std::string_view id, const ClickEvent& c) {
                opened.push_back(std::string(id) + " " + std::to_string(c.click_count));
            });
        return g;
    };
    TimeGridView view;
    view.resize(800, 1300);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Day changes are told only while the grid has the focus, which in turn needs the active
    // window, so both are settled before the first record.
    view.setFocus(Qt::OtherFocusReason);
    view.set_grid(make(0));

    QAccessibleInterface* body = QAccessible::queryAccessibleInterface(view.body());
    ASSERT_NE(body, nullptr);
    // The children come in a fixed order: 3 days at 0 to 2, 24 hours at 3 to 26, then the 4 blocks
    // from 27.
    ASSERT_EQ(body->childCount(), 3 + 24 + 4);
    struct Expected {
        int index;
        QAccessible::Role role;
        const char* name;
    };
    // Hour h is child 3 + h. Midnight is present here although the gutter draws no label for it.
    const Expected expected[] = {
        {0, QAccessible::Column, "Monday, 28 September"},
        {1, QAccessible::Column, "Tue 29"},
        {3, QAccessible::RowHeader, "00:00"},
        {3 + 14, QAccessible::RowHeader, "14:00"},
    };
    for (const Expected& e : expected) {
        QAccessibleInterface* child = body->child(e.index);
        ASSERT_NE(child, nullptr) << e.name;
        EXPECT_EQ(child->role(), e.role) << e.name;
        EXPECT_EQ(child->text(QAccessible::Name).toStdString(), e.name);
        EXPECT_EQ(body->indexOfChild(child), e.index) << e.name;
    }
    // An accessible rectangle is in screen coordinates, so the column's corner is mapped to the
    // screen before comparing.
    EXPECT_EQ(body->child(0)->rect().topLeft(),
              view.body()->mapToGlobal(view.body()->column_rect(0).topLeft().toPoint()));

    std::vector<std::string> blocks;
    QAccessibleInterface* standup = nullptr;
    for (int i = 3 + 24; i < body->childCount(); ++i) {
        QAccessibleInterface* child = body->child(i);
        EXPECT_EQ(child->role(), QAccessible::Button);
        blocks.push_back(child->text(QAccessible::Name).toStdString());
        // The blocks' order among themselves is not assumed: this one is found by its name, and
        // the names are compared as a set.
        if (blocks.back() == "09:00 to 09:05, Stand-up")
            standup = child;
    }
    EXPECT_EQ(std::set<std::string>(blocks.begin(), blocks.end()),
              (std::set<std::string>{"09:00 to 09:05, Stand-up", "Review", "Doctor"}));
    ASSERT_NE(standup, nullptr);
    QAccessibleActionInterface* action = standup->actionInterface();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // The action has to reach the same callback as a mouse click and count as a single click.
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, std::vector<std::string>{"standup 1"});
    // Days and hours have nothing to do.
    EXPECT_TRUE(body->child(0)->actionInterface()->actionNames().isEmpty());

    // The owner's day moves on: one focus event, on the new day; the same day again tells
    // nothing.
    events.clear();
    view.set_grid(make(1));
    view.set_grid(make(1));
    // Two records arrive but the day changes only with the first, so there is one focus event. The
    // reorder event comes with both, since each new record may change the children.
    EXPECT_EQ(events.names_of(QAccessible::Focus), std::vector<std::string>{"Tue 29"});
    EXPECT_EQ(events.names_of(QAccessible::ObjectReorder).size(), 2u);
    for (const auto& e : events.events())
        EXPECT_TRUE(e.proper_class) << e.type;
    // Without the focus in the grid nothing is told.
    view.clearFocus();
    events.clear();
    view.set_grid(make(2));
    EXPECT_TRUE(events.names_of(QAccessible::Focus).empty());
}
