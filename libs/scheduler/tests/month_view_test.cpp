// The month view: what one record lays out, and the widget rendered offscreen in both built-in
// themes at scales 1 and 2, driven by real mouse events.
// With MONTH_VIEW_SHOTS set to a directory, renderings are also saved there as PNGs.
#include "widget_fixture.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <scheduler/month_view.hpp>
#include <string>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/assets.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using scheduler::ClickEvent;
using scheduler::layout::day_grid::PlacedBar;
using scheduler::views::month_view::lay_out;
using scheduler::views::month_view::MonthItem;
using scheduler::views::month_view::MonthView;
using scheduler::views::month_view::MonthViewWidget;
using ui_kit::Appearance;
using ui_kit::widgets::testing::grab;
using ui_kit::widgets::testing::pixel;
using namespace date::literals;
using Date = date::year_month_day;
namespace kit = ui_kit::widgets;

using scheduler_test::role;
using scheduler_test::set_appearance;

// The default of 3 suits single sampled points; the colour search passes 2 to be stricter, and the
// search for ink passes 40 to ignore faint edges.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `colour` at `alpha` over `ground`.
QColor over(QColor ground, QColor colour, double alpha) {
    // Moves each channel from the ground towards the colour by `alpha` and rounds to the nearest
    // integer. From 255 towards 208 at 0.22 that is 255 - 10.34 = 244.66, so 245.
    const auto mix = [&](int g, int c) { return int(std::lround(g + (c - g) * alpha)); };
    return QColor(mix(ground.red(), colour.red()), mix(ground.green(), colour.green()),
                  mix(ground.blue(), colour.blue()));
}

// The colour as "#rrggbb" for failure messages: `red` prints as "#d03030".
std::string name(QColor c) {
    return c.name().toStdString();
}

// Without the variable nothing is written, and a failed write does not fail the test.
void save(const QImage& image, const std::string& file) {
    if (const char* dir = std::getenv("MONTH_VIEW_SHOTS"))
        image.save(QString::fromStdString(std::string(dir) + "/" + file + ".png"));
}

// Scans the device pixels of a logical area and stops at the first match. The + 1 is there because
// QRect's bottom() and right() are still inside the area.
bool has_colour(const QImage& image, const QRect& area, double scale, const QColor& colour) {
    for (int y = int(area.top() * scale); y < int((area.bottom() + 1) * scale); ++y)
        for (int x = int(area.left() * scale); x < int((area.right() + 1) * scale); ++x)
            if (near(image.pixelColor(x, y), colour, 2))
                return true;
    return false;
}

// Where a cell's day-number badge lies, inside its rounded start, away from the digits.
QPointF badge_point(const QRect& cell, bool rtl = false) {
    // Both points lie 7.5 pixels in from the cell's start edge. Right to left that edge is right()
    // + 1, so the offset becomes 6.5.
    return rtl ? QPointF(cell.right() - 6.5, cell.top() + 12)
               : QPointF(cell.left() + 7.5, cell.top() + 12);
}

// Opposite the day number and below the bars, so in a left-to-right view it shows the cell's own
// ground.
QPointF far_corner(const QRect& cell) {
    return QPointF(cell.right() - 2.5, cell.bottom() - 2.5);
}

// Fixed colours instead of theme roles, so that one formula gives the expected bar fill in both
// themes.
const QColor red(208, 48, 48);
const QColor blue(40, 96, 208);

// The id serves as the title as well. `end` is the last day and is included: a one-day item has
// the same start and end.
MonthItem item(std::string id, Date start, Date end, QColor colour = red) {
    MonthItem i;
    i.color = colour;
    i.id = id;
    // Moved from last, after the id has been copied; the other way round the item would get an
    // empty id.
    i.title = std::move(id);
    i.start = start;
    i.end = end;
    return i;
}

// Logs what the view reports. The callbacks in june() hold a raw pointer to it, so it has to
// outlive each view and record made from it; the tests declare it first.
struct Recorder {
    std::vector<std::pair<Date, ClickEvent>> days;
    std::vector<std::pair<std::string, ClickEvent>> items;
    std::vector<std::string> menus;
    std::vector<std::uint64_t> more;
};

// June 2024, Monday first, today on Wednesday the 12th, every callback recording.
MonthView june(std::vector<MonthItem> items, std::uint64_t lanes, Recorder* r) {
    // The two functions passed to create give the text of a day number and of the overflow line.
    MonthView v =
        MonthView::create(
            "month", 2024, 6, [](Date d) { return std::to_string(unsigned(d.day())); },
            [r](std::uint64_t n) {
                // Records each count the view asks a label for, so a test can see how often and
                // for which numbers that happens.
                r->more.push_back(n);
                return "+" + std::to_string(n) + " more";
            })
            .with_day_click([r](Date d, const ClickEvent& c) { r->days.emplace_back(d, c); })
            .with_item_click(
                [r](std::string_view id, const ClickEvent& c) { r->items.emplace_back(id, c); })
            .with_item_menu([r](std::string_view id, kit::Menu menu) {
                // The id arrives as a view and is copied into the log as a string. The menu comes
                // in by value, gets its entry and is handed back for the view to open.
                r->menus.emplace_back(id);
                menu.item(kit::MenuItem("Open " + std::string(id)));
                return menu;
            });
    v.today = 2024_y / 6 / 12;
    // Listed from Monday whatever the first weekday is; weekday_label does the shifting.
    v.weekday_labels = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    v.items = std::move(items);
    v.max_lanes = lanes;
    return v;
}

// Works on the record alone, without a widget: lay_out turns it into weeks, bars and overflow
// counts.
TEST(MonthViewRecord, GridLanesIdsAndHeaderColumns) {
    Recorder r;
    // The grid runs from 27 May to 30 June, so "before" and "after" miss it at either end, the
    // latter by a single day.
    MonthView v = june({item("trip", 2024_y / 6 / 6, 2024_y / 6 / 11),
                        item("before", 2024_y / 5 / 1, 2024_y / 5 / 20),
                        item("after", 2024_y / 7 / 1, 2024_y / 7 / 1)},
                       3, &r);
    // Day 0 is 27 May. The trip covers days 10 to 15: column 3 of week 1 for four days, then
    // column 0 of week 2 for two.
    const auto layout = lay_out(v);
    ASSERT_EQ(layout.weeks.size(), 5u);
    EXPECT_EQ(layout.weeks.front().days.front(), 2024_y / 5 / 27);
    EXPECT_EQ(layout.weeks.back().days.back(), 2024_y / 6 / 30);
    // Thursday to the next Tuesday: to the row's end, then from the next row's first column.
    EXPECT_EQ(layout.bars,
              (std::vector<PlacedBar>{{0, 1, 3, 4, 0, true, false}, {0, 2, 0, 2, 0, false, true}}));
    // Items outside the grid leave no count either.
    EXPECT_EQ(layout.overflow, std::vector<std::uint64_t>(35, 0));

    EXPECT_EQ(v.day_id(2024_y / 6 / 3), "month-day-2024-06-03");
    // An item has one bar in each week it touches, so the id names the row as well as the item.
    // The item's id goes in unchanged, here with its "#".
    EXPECT_EQ(v.bar_id(2, "ev#3"), "month-bar-2-ev#3");
    struct {
        std::uint32_t first;
        std::size_t column;
        std::string label;
    } const columns[] = {{0, 0, "Mon"}, {0, 6, "Sun"}, {6, 0, "Sun"}, {6, 1, "Mon"}, {2, 6, "Tue"}};
    // The label is taken at (first weekday + column) modulo 7: 6 + 1 wraps to 0, Monday, and 2 + 6
    // wraps to 1, Tuesday.
    for (const auto& c : columns) {
        v.first_weekday = c.first;
        EXPECT_EQ(v.weekday_label(c.column), c.label) << c.first << " " << c.column;
    }
    // A month that does not exist gives an empty layout, not an error, although the record still
    // has items.
    v.month = 13;
    EXPECT_TRUE(lay_out(v).weeks.empty());
    EXPECT_TRUE(lay_out(v).bars.empty());
}

// Parameters are the theme and the scale. Geometry is checked in logical pixels and stays the same
// at both scales, while renderings are grabbed at the scale under test.
class MonthViewWidgetTest : public testing::TestWithParam<std::tuple<Appearance, double>> {
protected:
    void SetUp() override { set_appearance(std::get<0>(GetParam())); }
    // Puts the shared appearance back to light, so that no dark theme leaks into the next test.
    void TearDown() override { set_appearance(Appearance::Light); }

    double scale() const { return std::get<1>(GetParam()); }
    // Theme and scale go into the name, as in "rtl-dark-x2", so the four runs of a test keep
    // separate pictures.
    std::string shot(const std::string& what) const {
        return what + (std::get<0>(GetParam()) == Appearance::Dark ? "-dark" : "-light") +
               (scale() == 2.0 ? "-x2" : "");
    }
    // Grabs the view at the scale under test, checks the size in device pixels and saves the
    // picture if asked to. The check is not fatal, so the caller gets its image in either case.
    QImage render(MonthViewWidget& view, const std::string& what) const {
        QImage image = grab(&view, scale());
        EXPECT_EQ(image.size(), view.size() * scale());
        save(image, shot(what));
        return image;
    }
};

// Three items on one day with two lanes: two become bars and the third is counted on the overflow
// line, which belongs to the day cell.
TEST_P(MonthViewWidgetTest, TwoLanesAndAnOverflowLineThatClicksThrough) {
    Recorder r;
    const Date wed = 2024_y / 6 / 12;
    MonthViewWidget view;
    view.resize(700, 600);
    view.set_view(
        june({item("one", wed, wed), item("two", wed, wed), item("three", wed, wed)}, 2, &r));
    view.show();
    // The label was asked for once, with 1: days without overflow do not call the function.
    EXPECT_EQ(r.more, std::vector<std::uint64_t>{1});

    const QRect cell = view.day_rect(wed);
    ASSERT_FALSE(cell.isEmpty());
    ASSERT_EQ(view.layout().bars.size(), 2u);
    // The day number takes the cell's first 24 pixels and each lane the next 24. A bar is 22 high
    // with a pixel free above and below, so lane 0 starts at 25 and lane 1 at 49; at the sides it
    // stays 2 pixels inside the cell.
    for (std::size_t b = 0; b < 2; ++b)
        EXPECT_EQ(view.bar_rect(b),
                  QRect(cell.left() + 2, cell.top() + 24 * int(b + 1) + 1, cell.width() - 4, 22))
            << b;
    // Follows the last lane: 24 for the number plus two lanes of 24 makes 72.
    const QRect more = view.more_rect(wed);
    EXPECT_EQ(more, QRect(cell.left(), cell.top() + 72, cell.width(), 24));
    EXPECT_TRUE(view.more_rect(2024_y / 6 / 13).isEmpty());

    const QImage image = render(view, "overflow");
    EXPECT_TRUE(has_colour(image, more, scale(), role("muted.foreground")));
    // The same strip in the next day's cell stays empty, so the muted ink above is the label and
    // not something drawn across the row.
    EXPECT_FALSE(
        has_colour(image, more.translated(cell.width(), 0), scale(), role("muted.foreground")));

    // The overflow line is no element of its own; a hit on it gives the day, which is why the
    // click below reports the 12th.
    EXPECT_EQ(view.hit_test(more.center()), "month-day-2024-06-12");
    EXPECT_EQ(view.hit_test(view.bar_rect(1).center()), "month-bar-2-two");
    // element_rect is the way back from hit_test: the id that a point gave leads to the rectangle
    // around it.
    EXPECT_EQ(view.element_rect("month-bar-2-two"), view.bar_rect(1));
    EXPECT_EQ(view.element_rect("month-day-2024-06-12"), cell);
    // The item exists but found no lane, so there is no bar to look up and the rectangle is empty.
    EXPECT_TRUE(view.element_rect("month-bar-2-three").isEmpty());
    QTest::mouseClick(&view, Qt::LeftButton, {}, more.center());
    ASSERT_EQ(r.days.size(), 1u);
    EXPECT_EQ(r.days[0].first, wed);
    // The click carries its place in the view's coordinates, not in the cell's.
    EXPECT_EQ(r.days[0].second.position, QPointF(more.center()));
    // The click went to the day alone; the bars of the same cell report nothing.
    EXPECT_TRUE(r.items.empty());
}

TEST_P(MonthViewWidgetTest, RowsKeep72PixelsAndClipWhatFallsBelow) {
    Recorder r;
    const Date wed = 2024_y / 6 / 5; // in the second row, inside the short view
    // Four items for three lanes, so the layout has three bars and one overflow count, whatever
    // fits on the screen.
    std::vector<MonthItem> items;
    for (const char* id : {"a", "b", "c", "d"})
        items.push_back(item(id, wed, wed));
    MonthViewWidget view;
    view.resize(700, 200);
    view.set_view(june(items, 3, &r));
    // A fifth of the view would be less than 40 pixels, so the minimum of 72 applies and the lower
    // rows run past the view's edge.
    for (std::size_t w = 0; w < 5; ++w)
        EXPECT_EQ(view.row_rect(w).height(), 72) << w;
    EXPECT_EQ(view.row_rect(1).top(), view.header_height() + 72);
    // Lanes at 24 and 48 fit a 72 px row; the third lane and the overflow line do not.
    ASSERT_EQ(view.layout().bars.size(), 3u);
    // Lane 1 ends at 48 + 24 = 72, just inside the row. Lane 2 would begin there, so its bar stays
    // in the layout but gets an empty rectangle.
    EXPECT_FALSE(view.bar_rect(1).isEmpty());
    EXPECT_TRUE(view.bar_rect(2).isEmpty());
    EXPECT_TRUE(view.more_rect(wed).isEmpty());
    const QRect cell = view.day_rect(wed);
    // The lowest hit on the second bar: the bar covers rows 49 to 70 of the cell, and bottom() - 1
    // is row 70.
    EXPECT_EQ(view.hit_test(QPointF(cell.center().x(), cell.bottom() - 1)), "month-bar-1-b");
    render(view, "short");

    // A taller view shares its height among the rows.
    view.resize(700, view.header_height() + 5 * 100);
    // The header keeps its height and the remaining 500 pixels are split into five rows. Lane 2,
    // from 72 to 96, now fits into 100.
    for (std::size_t w = 0; w < 5; ++w)
        EXPECT_EQ(view.row_rect(w).height(), 100) << w;
    EXPECT_FALSE(view.bar_rect(2).isEmpty());
}

// A bar cut at the week's edge has to look cut: the start border and the round corners appear
// where the item really starts or ends.
TEST_P(MonthViewWidgetTest, BarAcrossTwoWeeksRoundsOnlyItsRealEnds) {
    Recorder r;
    MonthViewWidget view;
    view.resize(700, 600);
    view.set_view(june({item("trip", 2024_y / 6 / 6, 2024_y / 6 / 11)}, 3, &r));
    ASSERT_EQ(view.layout().bars.size(), 2u);
    const QRect first = view.bar_rect(0);
    const QRect second = view.bar_rect(1);
    // Cut ends keep the same 2 pixel inset as real ones. 10 June is a Monday, so the second bar
    // begins 2 pixels from the view's edge.
    EXPECT_EQ(first.left(), view.day_rect(2024_y / 6 / 6).left() + 2);
    EXPECT_EQ(first.right(), view.day_rect(2024_y / 6 / 9).right() - 2);
    EXPECT_EQ(second.left(), view.day_rect(2024_y / 6 / 10).left() + 2);
    EXPECT_EQ(second.left(), 2);
    EXPECT_EQ(second.right(), view.day_rect(2024_y / 6 / 11).right() - 2);

    const QImage image = render(view, "across-weeks");
    const QColor ground = role("background");
    // A plain bar is its colour at 0.22 over the cell's ground, while the start border is the full
    // colour.
    const QColor fill = over(ground, red, 0.22);
    const QColor solid = red;
    // The halves aim at pixel centres at scale 1, so right() + 0.5 is the bar's last pixel. A
    // round corner leaves the ground visible in its outermost pixel, a square one is filled. The
    // point at 6.5 lies past the 4 pixel border and, at 2.5 from the top, above the title's
    // letters.
    struct {
        const char* what;
        QPointF at;
        QColor expected;
    } const points[] = {
        {"first: start border", QPointF(first.left() + 1.5, first.center().y()), solid},
        {"first: fill after the border", QPointF(first.left() + 6.5, first.top() + 2.5), fill},
        {"first: rounded start", QPointF(first.left() + 0.5, first.top() + 0.5), ground},
        {"first: square end", QPointF(first.right() + 0.5, first.top() + 0.5), fill},
        {"second: no start border", QPointF(second.left() + 1.5, second.center().y()), fill},
        {"second: square start", QPointF(second.left() + 0.5, second.top() + 0.5), fill},
        {"second: rounded end", QPointF(second.right() + 0.5, second.top() + 0.5), ground},
    };
    for (const auto& p : points)
        EXPECT_TRUE(near(pixel(image, p.at), p.expected))
            << p.what << ": " << name(pixel(image, p.at)) << " not " << name(p.expected);
}

// One item on each of three days in a row, so the bars come in the order of the list and share
// lane 0.
TEST_P(MonthViewWidgetTest, FillsFollowFadedAndEmphasized) {
    Recorder r;
    MonthItem faded = item("faded", 2024_y / 6 / 3, 2024_y / 6 / 3, blue);
    faded.faded = true;
    faded.emphasized = true; // faded wins
    MonthItem emphasized = item("strong", 2024_y / 6 / 4, 2024_y / 6 / 4, blue);
    emphasized.emphasized = true;
    MonthItem plain = item("plain", 2024_y / 6 / 5, 2024_y / 6 / 5, blue);
    MonthViewWidget view;
    view.resize(700, 600);
    view.set_view(june({faded, emphasized, plain}, 3, &r));
    const QImage image = render(view, "fills");
    // By bar: faded, emphasized, plain. The first item has both flags set, so 0.14 there shows
    // that fading wins over 0.34.
    const double alphas[] = {0.14, 0.34, 0.22};
    ASSERT_EQ(view.layout().bars.size(), 3u);
    for (std::size_t b = 0; b < 3; ++b) {
        const QRect block = view.bar_rect(b);
        // Near the end of the bar, past these short titles, so that the sample meets the fill and
        // not a letter.
        const QPointF at(block.right() - 8.5, block.center().y());
        const QColor expected = over(role("background"), blue, alphas[b]);
        EXPECT_TRUE(near(pixel(image, at), expected))
            << b << ": " << name(pixel(image, at)) << " not " << name(expected);
    }
}

TEST_P(MonthViewWidgetTest, TodayBadgeAndDaysOutsideTheMonth) {
    Recorder r;
    MonthViewWidget view;
    view.resize(700, 600);
    MonthView v = june({}, 3, &r);
    // `today` is the record's current day and `cell` the one looked at. Where `badge` names the
    // same role as `ground`, the case proves that no badge is drawn.
    struct {
        Date today;
        Date cell;
        const char* ground;
        const char* badge;
    } const cases[] = {
        {2024_y / 6 / 12, 2024_y / 6 / 12, "background", "primary.background"},
        {2024_y / 6 / 12, 2024_y / 6 / 13, "background", "background"},
        {2024_y / 6 / 12, 2024_y / 5 / 29, "muted.background", "muted.background"},
        // Today in the grid but not in the month: marked on its muted cell.
        {2024_y / 5 / 29, 2024_y / 5 / 29, "muted.background", "primary.background"},
        {2024_y / 5 / 29, 2024_y / 5 / 27, "muted.background", "muted.background"},
    };
    for (const auto& c : cases) {
        v.today = c.today;
        // One view takes the records in turn, so the badge has to follow the new day.
        view.set_view(v);
        const QImage image = render(view, "today");
        const QRect cell = view.day_rect(c.cell);
        const std::string what = date::format("%F", c.today) + " " + date::format("%F", c.cell);
        EXPECT_TRUE(near(pixel(image, far_corner(cell)), role(c.ground))) << what;
        EXPECT_TRUE(near(pixel(image, badge_point(cell)), role(c.badge)))
            << what << ": " << name(pixel(image, badge_point(cell)));
        // Today's number is written on the badge in its own colour.
        if (c.today == c.cell) {
            // Searches the strip with the number alone, the top 24 pixels of the cell's left half.
            EXPECT_TRUE(has_colour(image, QRect(cell.left(), cell.top(), cell.width() / 2, 24),
                                   scale(), role("primary.foreground")))
                << what;
        }
    }
    // Header: muted names over a border line.
    const QImage image = render(view, "header");
    // The border is the header's last pixel row: header - 0.5 is its centre at scale 1, and the
    // text area below leaves that row out.
    const int header = view.header_height();
    EXPECT_TRUE(near(pixel(image, QPointF(350.5, header - 0.5)), role("border")));
    EXPECT_TRUE(has_colour(image, QRect(0, 0, 100, header - 1), scale(), role("muted.foreground")));
}

TEST_P(MonthViewWidgetTest, HoverOnlyWithDayClicks) {
    Recorder r;
    const Date day = 2024_y / 6 / 18;
    // The second round has no day callback: such a cell neither lights up nor shows a hand.
    for (const bool clickable : {true, false}) {
        MonthView v = june({item("bar", day, day)}, 3, &r);
        if (!clickable)
            v.on_day_click.reset();
        // A fresh view for each round, so no hover state carries over from the first.
        MonthViewWidget view;
        view.resize(700, 600);
        view.set_view(v);
        view.show();
        const QRect cell = view.day_rect(day);
        // Low in the cell, well below the bar in lane 0, so the pointer is over the day itself.
        QTest::mouseMove(&view, QPoint(cell.center().x(), cell.bottom() - 10));
        QImage image = render(view, clickable ? "hover" : "no-hover");
        // Comparing with `clickable` checks both directions: the hover colour must be there in the
        // first round and missing in the second.
        EXPECT_EQ(near(pixel(image, far_corner(cell)), role("list.hover.background")), clickable);
        EXPECT_EQ(view.cursor().shape(), clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Over a bar the cell is not hovered, and the bar shows a pointing hand.
        QTest::mouseMove(&view, view.bar_rect(0).center());
        // The item callback is still set in both rounds, so the bar shows the hand even where its
        // cell does not.
        image = grab(&view, scale());
        EXPECT_TRUE(near(pixel(image, far_corner(cell)), role("background")));
        EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST_P(MonthViewWidgetTest, ClicksPressesAndMenusAreReported) {
    Recorder r;
    const Date day = 2024_y / 6 / 18;
    MonthViewWidget view;
    view.resize(700, 600);
    view.set_view(june({item("dentist", day, day)}, 3, &r));
    view.show();
    const QRect bar = view.bar_rect(0);
    const QRect cell = view.day_rect(2024_y / 6 / 20);
    // Two days after the item and near the bottom of the cell, away from any bar.
    const QPoint in_cell(cell.center().x(), cell.bottom() - 10);

    // The bar lies on top of its day, yet the click is reported for the item alone, with the
    // modifier keys held.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, bar.center());
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].first, "dentist");
    EXPECT_EQ(r.items[0].second.modifiers, Qt::ShiftModifier);
    EXPECT_TRUE(r.days.empty());

    // As a window system delivers a double click: press, release, double click, release.
    QTest::mouseClick(&view, Qt::LeftButton, {}, in_cell);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, in_cell);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, in_cell);
    // A double click is two reports: the first click is passed on at once with a count of 1, the
    // second follows with 2. An owner that opens something on a double click has to expect the
    // single one before it.
    ASSERT_EQ(r.days.size(), 2u);
    EXPECT_EQ(r.days[0].first, 2024_y / 6 / 20);
    EXPECT_EQ(r.days[0].second.click_count, 1);
    EXPECT_EQ(r.days[1].second.click_count, 2);
    EXPECT_EQ(r.days[1].second.global, QPointF(view.mapToGlobal(in_cell)));

    // A press carried onto another element clicks nothing; a right click on a cell opens no menu.
    QTest::mousePress(&view, Qt::LeftButton, {}, in_cell);
    // Press and release must hit the same element; both directions are tried, from cell to bar and
    // from bar to cell.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, bar.center());
    QTest::mousePress(&view, Qt::LeftButton, {}, bar.center());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, in_cell);
    QTest::mouseClick(&view, Qt::RightButton, {}, in_cell);
    // Still the two clicks from above, and no item beyond the first.
    EXPECT_EQ(r.days.size(), 2u);
    EXPECT_EQ(r.items.size(), 1u);
    EXPECT_TRUE(r.menus.empty());

    QTest::mouseClick(&view, Qt::RightButton, {}, bar.center());
    EXPECT_EQ(r.menus, std::vector<std::string>{"dentist"});
    // The cast gives null when no popup is open or it is of another type, and the assertion stops
    // the test before it is used.
    auto* popup = qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    // The name ends in the view's own id, "month".
    EXPECT_EQ(popup->objectName(), "context-menu-month");
    ASSERT_EQ(popup->entry_actions().size(), 1u);
    EXPECT_EQ(popup->entry_actions()[0]->text(), "Open dentist");
    popup->close();
    kit::testing::run_pending();
    // Opening the menu and closing it again counts as no click on the item.
    EXPECT_EQ(r.items.size(), 1u);

    // Without the callbacks nothing is reported and no menu opens.
    MonthView quiet = view.view();
    quiet.on_item_click.reset();
    quiet.item_menu.reset();
    view.set_view(quiet);
    QTest::mouseClick(&view, Qt::LeftButton, {}, bar.center());
    QTest::mouseClick(&view, Qt::RightButton, {}, bar.center());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(r.items.size(), 1u);
    // A click on a bar without an item callback is swallowed and does not fall through to the day
    // beneath.
    EXPECT_EQ(r.days.size(), 2u);
}

TEST_P(MonthViewWidgetTest, RightToLeftMirrorsCellsAndBars) {
    Recorder r;
    MonthViewWidget view;
    view.resize(700, 600);
    view.set_view(june({item("trip", 2024_y / 6 / 6, 2024_y / 6 / 11)}, 3, &r));
    // Both rectangles are taken left to right first, as the reference for the mirrored ones.
    const QRect ltr_cell = view.day_rect(2024_y / 6 / 3);
    const QRect ltr_bar = view.bar_rect(0);
    // Set after the record, so the view has to mirror its geometry without being given the record
    // again.
    view.setLayoutDirection(Qt::RightToLeft);
    view.show();
    const QRect cell = view.day_rect(2024_y / 6 / 3);
    const QRect first = view.bar_rect(0);
    // The mirror image of a rectangle: with 700 pixels and seven columns, Monday's cell from 0 to
    // 99 moves to 600 to 699.
    EXPECT_EQ(cell.left(), view.width() - ltr_cell.right() - 1);
    EXPECT_EQ(cell.right(), view.width() - 1);
    EXPECT_EQ(first.left(), view.width() - ltr_bar.right() - 1);
    EXPECT_EQ(first.top(), ltr_bar.top());

    const QImage image = render(view, "rtl");
    const QColor ground = role("background");
    // The start border has moved to the bar's right end. The left end is where the week cuts the
    // item, so it shows plain fill and, below, a square corner.
    EXPECT_TRUE(near(pixel(image, QPointF(first.right() - 0.5, first.center().y())), red));
    EXPECT_TRUE(near(pixel(image, QPointF(first.left() + 1.5, first.center().y())),
                     over(ground, red, 0.22)));
    EXPECT_TRUE(near(pixel(image, QPointF(first.right() + 0.5, first.top() + 0.5)), ground));
    EXPECT_TRUE(near(pixel(image, QPointF(first.left() + 0.5, first.top() + 0.5)),
                     over(ground, red, 0.22)));
    // The column borders sit at each cell's start edge, now its right.
    const QRect tuesday = view.day_rect(2024_y / 6 / 4);
    EXPECT_TRUE(
        near(pixel(image, QPointF(tuesday.right() + 0.5, tuesday.bottom() - 3.5)), role("border")));
    EXPECT_TRUE(near(pixel(image, badge_point(view.day_rect(2024_y / 6 / 12), true)),
                     role("primary.background")));

    // Hit testing is mirrored as well: a click at the far right picks Monday the 3rd.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(cell.center().x(), cell.bottom() - 10));
    ASSERT_EQ(r.days.size(), 1u);
    EXPECT_EQ(r.days[0].first, 2024_y / 6 / 3);
}

TEST_P(MonthViewWidgetTest, PrivateBarsShowALockBeforeTheTitle) {
    Recorder r;
    const Date day = 2024_y / 6 / 18;
    MonthView v = june({item("secret", day, day, blue)}, 3, &r);
    MonthViewWidget view;
    view.resize(700, 600);
    // Ink in `box`: pixels away from the bar's fill next to its end.
    auto ink = [](const QImage& image, const QRect& bar, const QRectF& box) {
        // The fill is read from the bar itself, near its end and past the title, so the search
        // needs no colour formula.
        const QColor fill = pixel(image, QPointF(bar.right() - 3.5, bar.center().y()));
        int count = 0;
        // Stays at -1 when no ink is found.
        double right = -1;
        // Half steps meet each device pixel at scale 2 and read each one four times at scale 1, so
        // counts are comparable between the scales.
        for (double y = box.top(); y < box.bottom(); y += 0.5)
            for (double x = box.left(); x < box.right(); x += 0.5)
                if (!near(pixel(image, {x, y}), fill, 40)) {
                    ++count;
                    right = std::max(right, x);
                }
        return std::pair{count, right};
    };
    // Indexed by the flag: 0 for the public bar, 1 for the private one.
    double title_end[2] = {0, 0};
    for (const bool is_private : {false, true}) {
        // Privacy is a list of ids in the record and not a flag of the item.
        v.private_ids =
            is_private ? std::vector<std::string>{"secret"} : std::vector<std::string>{};
        view.set_view(v);
        const QRect bar = view.bar_rect(0);
        const QImage image = render(view, is_private ? "private" : "public");
        // 4 px border and 0.375 rem padding, then the 12 px lock, a 4 px gap and the title.
        const QRectF lock(bar.left() + 10, bar.center().y() - 6, 12, 12);
        // The lower middle of the lock. At 6 by 3 pixels it gives 72 samples, of which more than
        // 10 have to be ink.
        const QRectF body(lock.left() + 3, lock.top() + 7, 6, 3);
        if (is_private) {
            EXPECT_GT(ink(image, bar, body).first, 10) << "the lock's body is drawn";
        }
        // Starts past the 4 pixel border and stays clear of the bar's edges, so its rightmost ink
        // is the end of the title. The lock is inside as well but lies further left and does not
        // change that.
        const QRectF row(bar.left() + 6, bar.top() + 2, bar.width() - 12, bar.height() - 4);
        title_end[is_private] = ink(image, bar, row).second;
    }
    // The lock's 12 pixels and the gap of 4 make 16; the tolerance covers the half steps and soft
    // letter edges.
    EXPECT_NEAR(title_end[1] - title_end[0], 16, 1.5) << "the title moves aside for the lock";
}

TEST_P(MonthViewWidgetTest, BarsAndDaysAreAccessibleByName) {
    Recorder r;
    const Date day = 2024_y / 6 / 18;
    MonthViewWidget view;
    view.resize(700, 600);
    // Given in the wrong order on purpose: children follow the layout, week by week, so the trip's
    // two bars come before the dentist.
    view.set_view(
        june({item("Dentist", day, day), item("Trip", 2024_y / 6 / 6, 2024_y / 6 / 11)}, 3, &r));
    view.show();
    // The interface belongs to Qt's cache and must not be deleted here.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(root, nullptr);
    // Bars come first, then the days of five weeks, 35 in number.
    ASSERT_EQ(root->childCount(), int(view.layout().bars.size()) + 35);
    std::vector<std::string> names;
    for (int i = 0; i < int(view.layout().bars.size()); ++i) {
        QAccessibleInterface* bar = root->child(i);
        names.push_back(bar->text(QAccessible::Name).toStdString());
        EXPECT_EQ(bar->role(), QAccessible::Button);
        // Accessible rectangles are in screen coordinates, so the bar's is moved by the view's
        // place on the screen.
        EXPECT_EQ(bar->rect(), QRect(view.mapToGlobal(view.bar_rect(std::size_t(i)).topLeft()),
                                     view.bar_rect(std::size_t(i)).size()));
        // The two lookups must agree, so that a child found by a client leads back to its own
        // index.
        EXPECT_EQ(root->indexOfChild(bar), i);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Trip", "Trip", "Dentist"}));
    QAccessibleInterface* first_day = root->child(int(view.layout().bars.size()));
    // Without a day name function the cell is read by its number label, here for 27 May.
    EXPECT_EQ(first_day->text(QAccessible::Name), "27");
    const QPoint at = view.mapToGlobal(view.bar_rect(2).center());
    // Compares pointers, so a bar must keep one interface object however it is reached. The point
    // is given in screen coordinates.
    EXPECT_EQ(root->childAt(at.x(), at.y()), root->child(2));
}

// Day cells read as their full date, today's as today; a bar opens by its action; the owner's
// day moving on while the view has the focus puts the focus on its cell.
TEST(MonthViewAccessible, CellsNameTheirDateBarsOpenAndTheFocusFollowsTheDay) {
    scheduler_test::AccessibleEvents events;
    Recorder r;
    // Makes the same record with another focus day, so that between two calls of set_view nothing
    // else changes.
    const auto make = [&](Date focus) {
        MonthView v =
            june({item("Dentist", 2024_y / 6 / 18, 2024_y / 6 / 18)}, 3, &r)
                .with_day_name([](Date d, bool today) {
                    return "June " + std::to_string(unsigned(d.day())) + (today ? ", today" : "");
                });
        v.focus_date = focus;
        return v;
    };
    MonthViewWidget view;
    view.resize(700, 600);
    view.show();
    QApplication::setActiveWindow(&view);
    // A widget has the focus only while its window is active, so the focus checks below would mean
    // nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus(Qt::OtherFocusReason);
    view.set_view(make(2024_y / 6 / 12));

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(root, nullptr);
    // 27 May is the grid's first day; the bar comes before the days.
    ASSERT_EQ(view.layout().bars.size(), 1u);
    // Child 0 is the bar, so the first day is child 1. The name says June for a day in May because
    // the test's function writes that month for each date.
    EXPECT_EQ(root->child(1)->text(QAccessible::Name), "June 27");
    QAccessibleInterface* today = view.accessible_day(2024_y / 6 / 12);
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->text(QAccessible::Name), "June 12, today");
    EXPECT_EQ(today->role(), QAccessible::Cell);
    // A cell offers no action, though the record has a day callback.
    EXPECT_TRUE(today->actionInterface()->actionNames().isEmpty());

    QAccessibleInterface* bar = root->child(0);
    EXPECT_EQ(bar->text(QAccessible::Name), "Dentist");
    ASSERT_NE(bar->actionInterface(), nullptr);
    EXPECT_EQ(bar->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    // The action takes the same way as a click and reaches the item callback.
    bar->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].first, "Dentist");

    // Drops the events of the setup, so the counts below belong to the two calls that follow.
    events.clear();
    view.set_view(make(2024_y / 6 / 13));
    view.set_view(make(2024_y / 6 / 13));
    // The second call brings the same day, so the focus is announced once. The children are
    // announced as reordered with each record, changed or not.
    EXPECT_EQ(events.names_of(QAccessible::Focus), std::vector<std::string>{"June 13"});
    EXPECT_EQ(events.names_of(QAccessible::ObjectReorder).size(), 2u);
    for (const auto& e : events.events())
        EXPECT_TRUE(e.proper_class) << e.type;
    // Without the focus the day may move on, but it must not pull a screen reader along.
    view.clearFocus();
    events.clear();
    view.set_view(make(2024_y / 6 / 14));
    EXPECT_TRUE(events.names_of(QAccessible::Focus).empty());
}

TEST_P(MonthViewWidgetTest, NoMonthGivesAnEmptyView) {
    Recorder r;
    // The item's date is a good one; it is the month that leaves it without a grid to lie in.
    MonthView v = june({item("x", 2024_y / 6 / 3, 2024_y / 6 / 3)}, 3, &r);
    v.month = 0;
    MonthViewWidget view;
    view.resize(300, 200);
    view.set_view(v);
    EXPECT_TRUE(view.layout().weeks.empty());
    // The middle of the view, where a grid would have cells, gives no element.
    EXPECT_FALSE(view.hit_test(QPointF(150, 100)));
    EXPECT_TRUE(view.day_rect(2024_y / 6 / 3).isEmpty());
    const QImage image = render(view, "empty");
    // The weekday header is gone too: its lower line would show in this colour.
    EXPECT_FALSE(has_colour(image, QRect(0, 0, 300, 200), scale(), role("border")));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_TRUE(r.days.empty());
}

// Records with values at or past their limits: each must give a definite number of bars and days
// and survive painting and hit testing.
TEST_P(MonthViewWidgetTest, ExtremeRecordsPaintAndHitTestWithoutFault) {
    Recorder r;
    // `bars` and `days` are what the layout should hold. The item without limits gives one bar in
    // each of five weeks, the reversed one a single day at its start, and first weekday 13 counts
    // as 13 - 7 = 6, Sunday, which needs six rows or 42 days.
    struct {
        const char* what;
        std::uint64_t lanes;
        std::uint32_t first_weekday;
        Date start;
        Date end;
        std::size_t bars;
        std::size_t days;
    } const cases[] = {
        {"no lanes", 0, 0, 2024_y / 6 / 3, 2024_y / 6 / 3, 0, 35},
        {"every lane", std::numeric_limits<std::uint64_t>::max(), 0, 2024_y / 6 / 3, 2024_y / 6 / 3,
         1, 35},
        // Taken as Sunday: 26 May … 6 July.
        {"first weekday past Sunday", 3, 13, 2024_y / 6 / 3, 2024_y / 6 / 3, 1, 42},
        {"far past to far future", 3, 0, date::year{-32767} / 1 / 1, date::year{32767} / 12 / 31, 5,
         35},
        {"end before start", 3, 0, 2024_y / 6 / 20, 2024_y / 6 / 2, 1, 35},
    };
    for (const auto& c : cases) {
        MonthView v = june({item("x", c.start, c.end)}, c.lanes, &r);
        v.first_weekday = c.first_weekday;
        MonthViewWidget view;
        view.resize(700, 600);
        view.set_view(v);
        EXPECT_EQ(view.layout().bars.size(), c.bars) << c.what;
        const QImage image = grab(&view, scale());
        EXPECT_EQ(image.size(), view.size() * scale()) << c.what;
        // Steps of 37 and 53 give 17 by 14 points that fall at changing places within the rows and
        // columns. The results are dropped; it is enough that each call returns.
        for (int y = 0; y < 600; y += 37)
            for (int x = 0; x < 700; x += 53)
                (void)view.hit_test(QPointF(x, y));
        // Bars and days together are the accessible children, also when there are no bars.
        EXPECT_EQ(view.accessible_count(), int(c.bars + c.days)) << c.what;
    }
}

// A busy month in both languages, for looking at.
TEST_P(MonthViewWidgetTest, BusyMonthInGermanAndEnglish) {
    // What changes with the language: the weekday names, listed from Monday, and the word after
    // the overflow count. The tag goes into the picture's name.
    struct Language {
        std::string tag;
        std::array<std::string, 7> weekdays;
        std::string more;
    } const languages[] = {
        {"en",
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
         "more"},
        {"de",
         {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"},
         "weitere"},
    };
    for (const Language& language : languages) {
        Recorder r;
        MonthView v = june({}, 2, &r);
        v.weekday_labels = language.weekdays;
        const std::string more = language.more;
        // Takes the place of the recording label from june(). The word is captured by value, so
        // the function owns its copy however long the record lives.
        v.more_label = std::make_shared<const MonthView::MoreLabelFn>(
            [more](std::uint64_t n) { return "+" + std::to_string(n) + " " + more; });
        const QColor colours[] = {red, blue, QColor(40, 160, 90), QColor(200, 140, 20)};
        const char* titles[] = {"Team meeting",  "Zahnarzt", "Sprint review",
                                "Urlaub Ostsee", "Lunch",    "Elternabend"};
        for (int i = 0; i < 40; ++i) {
            // 5 and 33 share no factor, so the first 33 items start on 33 different days from 29
            // May to 30 June, and the last seven double up on some of them.
            const Date start = date::sys_days{2024_y / 5 / 29} + date::days{(i * 5) % 33};
            // Each fifth item lasts four days, which brings bars across week ends; the others last
            // one.
            const Date end = date::sys_days{start} + date::days{i % 5 == 0 ? 3 : 0};
            MonthItem it = item("i" + std::to_string(i), start, end, colours[i % 4]);
            it.title = titles[i % 6];
            // The periods of 7 and 6 meet once below 40: item 31 is faded and emphasized at the
            // same time.
            it.faded = i % 7 == 3;
            it.emphasized = i % 6 == 1;
            v.items.push_back(it);
        }
        // These match the ids built in the loop and put a lock on two of the bars.
        v.private_ids = {"i1", "i8"};
        MonthViewWidget view;
        view.resize(900, 640);
        view.set_view(v);
        const QImage image = render(view, "busy-" + language.tag);
        // Loose checks, since the picture is the point: some bars are laid out, and two lanes are
        // too few on at least one day.
        EXPECT_FALSE(view.layout().bars.empty());
        EXPECT_TRUE(std::any_of(view.layout().overflow.begin(), view.layout().overflow.end(),
                                [](std::uint64_t n) { return n > 0; }));
    }
}

// Each test of the fixture runs four times, in light and dark at scales 1 and 2. The record and
// accessibility tests written with plain TEST run once.
INSTANTIATE_TEST_SUITE_P(Themes, MonthViewWidgetTest,
                         testing::Combine(testing::Values(Appearance::Light, Appearance::Dark),
                                          testing::Values(1.0, 2.0)));

} // namespace
