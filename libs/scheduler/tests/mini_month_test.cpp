// The small month: its record's texts and ranges, and the widget rendered offscreen in both
// built-in themes at scales 1 and 2, driven by real mouse events.
// With MINI_MONTH_SHOTS set to a directory, renderings are also saved there as PNGs.
#include "widget_fixture.hpp"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <scheduler/mini_month.hpp>
#include <string>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using scheduler::views::mini_month::MiniMonth;
using scheduler::views::mini_month::MiniMonthView;
using scheduler::views::mini_month::Week;
using ui_kit::Appearance;
using ui_kit::widgets::testing::grab;
using ui_kit::widgets::testing::pixel;
using namespace date::literals;
using Date = date::year_month_day;

using scheduler_test::role;
using scheduler_test::set_appearance;

// Allows each channel to be off by 2, which absorbs rounding in the renderer: 100 and 102 match,
// 100 and 103 do not.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// Does nothing without the variable. The result of the write is dropped, so a missing directory
// does not fail a test.
void save(const QImage& image, const std::string& name) {
    if (const char* dir = std::getenv("MINI_MONTH_SHOTS"))
        image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// A cell's corner, away from its centred digits.
QPointF corner(const QRect& cell) {
    // In logical coordinates. At scale 1 the half puts the point in the middle of the third pixel
    // from each edge.
    return QPointF(cell.left() + 2.5, cell.top() + 2.5);
}

// Pixels of a cell that differ from its corner colour: the ink of its text.
int ink(const QImage& image, const QRect& cell, double scale) {
    // Sampled from the cell itself, so the count works on a plain, a highlighted or a today cell
    // alike.
    const QColor ground = pixel(image, corner(cell));
    int count = 0;
    // Walks device pixels. QRect's bottom() and right() name the last pixel inside, hence the + 1:
    // a cell of 24 rows from 10 ends at 33 and at scale 2 covers device rows 20 to 67.
    for (int y = int(cell.top() * scale); y < int((cell.bottom() + 1) * scale); ++y)
        for (int x = int(cell.left() * scale); x < int((cell.right() + 1) * scale); ++x)
            count += !near(image.pixelColor(x, y), ground);
    // A count of device pixels, which grows with the scale; compare two counts taken at the same
    // scale only.
    return count;
}

// One matching pixel is enough, so thin digits with blended edges are still found. Expecting false
// is the strict direction: then no pixel of the cell may match.
bool has_colour(const QImage& image, const QRect& cell, double scale, const QColor& colour) {
    for (int y = int(cell.top() * scale); y < int((cell.bottom() + 1) * scale); ++y)
        for (int x = int(cell.left() * scale); x < int((cell.right() + 1) * scale); ++x)
            if (near(image.pixelColor(x, y), colour))
                return true;
    return false;
}

TEST(MiniMonthRecord, TitlesWeekNumbersRangesAndIds) {
    struct {
        // Months outside 1 to 12 are given on purpose: the name drops out, while the space and the
        // year stay.
        std::uint32_t month;
        std::string title;
    } const titles[] = {{3, "March 2026"}, {12, "December 2026"}, {0, " 2026"}, {13, " 2026"}};
    for (const auto& c : titles)
        EXPECT_EQ(MiniMonth::create("mini", 2026, c.month).title(), c.title) << c.month;

    // With Monday first, March 2026 begins with the row of 23 February, which is ISO week 9.
    const MiniMonth plain = MiniMonth::create("side-month", 2026, 3);
    const std::vector<Week> weeks = scheduler::month::month_weeks(2026, 3, 0);
    EXPECT_EQ(plain.week_label(weeks[0]), 9u);
    // A function of the caller's replaces the ISO number: the row's first day is the 23rd, so 23 +
    // 100 gives 123.
    const MiniMonth own =
        MiniMonth::create("side-month", 2026, 3).with_week_number([](const Week& w) {
            return unsigned(w.days[0].day()) + 100;
        });
    EXPECT_EQ(own.week_label(weeks[0]), 123u);
    EXPECT_EQ(plain.day_id(2026_y / 3 / 1), "side-month-2026-03-01");
    // Without a marked function no day is marked.
    EXPECT_FALSE(plain.is_marked(2026_y / 3 / 1));

    MiniMonth ranged = plain;
    // Both ends belong to the range, so the 10th and the 12th are inside and their outer
    // neighbours are not.
    ranged.highlight = {{2026_y / 3 / 10, 2026_y / 3 / 12}};
    struct {
        Date day;
        bool inside;
    } const days[] = {{2026_y / 3 / 9, false},
                      {2026_y / 3 / 10, true},
                      {2026_y / 3 / 12, true},
                      {2026_y / 3 / 13, false}};
    for (const auto& c : days)
        EXPECT_EQ(ranged.in_highlight(c.day), c.inside) << date::format("%F", c.day);
    // A range whose end lies before its start is empty; it is not swapped, so even the 10th and
    // the 12th fall outside.
    ranged.highlight = {{2026_y / 3 / 12, 2026_y / 3 / 10}};
    for (const auto& c : days)
        EXPECT_FALSE(ranged.in_highlight(c.day)) << date::format("%F", c.day);
}

// The parameter is the theme and the scale. Each test below runs once for every pair.
class MiniMonthWidget : public testing::TestWithParam<std::tuple<Appearance, double>> {
protected:
    void SetUp() override { set_appearance(std::get<0>(GetParam())); }
    // The appearance is shared by the whole process, so light is put back for whatever test runs
    // next.
    void TearDown() override { set_appearance(Appearance::Light); }

    // Gives names such as "march-light" or "march-dark-x2", so that runs with different parameters
    // do not overwrite each other's pictures. Comparing with == is exact here, as the scale comes
    // from the literal 2.0.
    std::string shot_name(const std::string& what) const {
        return what + (std::get<0>(GetParam()) == Appearance::Dark ? "-dark" : "-light") +
               (std::get<1>(GetParam()) == 2.0 ? "-x2" : "");
    }

    // The callback keeps the raw pointer, so `picked` has to outlive the record and each view that
    // holds it; the tests declare it before the view. Today, the 11th, lies inside the range from
    // the 9th to the 13th, and the marked 20th lies outside.
    static MiniMonth march(std::vector<Date>* picked) {
        MiniMonth m = MiniMonth::create("mini", 2026, 3).with_select([picked](Date d) {
            picked->push_back(d);
        });
        m.today = 2026_y / 3 / 11;
        m.highlight = {{2026_y / 3 / 9, 2026_y / 3 / 13}};
        m.marked = std::make_shared<const MiniMonth::MarkedFn>(
            [](Date d) { return d == 2026_y / 3 / 20; });
        return m;
    }
};

TEST_P(MiniMonthWidget, RowsCellsAndColourRoles) {
    const double scale = std::get<1>(GetParam());
    std::vector<Date> picked;
    MiniMonthView view;
    // Comes before the resize, because the size hint depends on the number of weeks.
    view.set_month(march(&picked));
    view.resize(view.sizeHint());
    // 1 March 2026 is a Sunday and alone takes the first row's last cell, which pushes the 30th
    // and 31st into a sixth row. An assertion, since front() and back() below need a row.
    ASSERT_EQ(view.weeks().size(), 6u);
    EXPECT_EQ(view.weeks().front().days.front(), 2026_y / 2 / 23);
    EXPECT_EQ(view.weeks().back().days.back(), 2026_y / 4 / 5);
    // Eight columns of 28: week numbers and seven days. Seven rows of 24: the weekday header and
    // six weeks.
    EXPECT_EQ(view.sizeHint(), QSize(8 * 28, view.title_height() + 7 * 24));
    EXPECT_EQ(view.day_rect(2026_y / 3 / 1).size(), QSize(28, 24));
    // The day after the last one shown has no cell.
    EXPECT_TRUE(view.day_rect(2026_y / 4 / 6).isEmpty());

    const QImage image = grab(&view, scale);
    save(image, shot_name("march"));
    EXPECT_EQ(image.size(), view.size() * scale);

    // The 11th is both today and in the range, and the case proves which of the two styles is
    // drawn.
    struct {
        Date day;
        const char* role;
    } const cells[] = {
        {2026_y / 3 / 11, "primary.background"},   // today inside the range: today's style only
        {2026_y / 3 / 9, "selection.background"},  // range
        {2026_y / 3 / 13, "selection.background"}, // range's last day
    };
    for (const auto& c : cells)
        EXPECT_TRUE(near(pixel(image, corner(view.day_rect(c.day))), role(c.role)))
            << date::format("%F", c.day) << " " << c.role;
    const QColor plain = pixel(image, corner(view.day_rect(2026_y / 3 / 16)));
    EXPECT_TRUE(near(plain, role("background")));
    // Matching the background would prove little if a theme gave these roles nearly the same
    // colour, so the cell must also differ from each of them.
    for (const char* other : {"primary.background", "selection.background", "list.hover.background",
                              "list.active.background"})
        EXPECT_FALSE(near(plain, role(other))) << other;
    // The header row's lower edge.
    EXPECT_TRUE(near(pixel(image, QPointF(100, view.title_height() + 23.5)), role("border")));

    // Digits: today's in the accent's foreground, the neighbouring months' and the week numbers
    // muted, the month's own in the text colour.
    EXPECT_TRUE(
        has_colour(image, view.day_rect(2026_y / 3 / 11), scale, role("primary.foreground")));
    // A Monday, so it sits in the first day column, and one column width to its left is the week
    // number.
    const QRect february = view.day_rect(2026_y / 2 / 23);
    const QRect week_cell = february.translated(-28, 0);
    for (const QRect& cell : {february, week_cell}) {
        EXPECT_TRUE(has_colour(image, cell, scale, role("muted.foreground")));
        EXPECT_FALSE(has_colour(image, cell, scale, role("foreground")));
    }
    EXPECT_TRUE(has_colour(image, view.day_rect(2026_y / 3 / 16), scale, role("foreground")));
    // A marked day is heavier than a plain one.
    MiniMonth unmarked = view.month();
    // Clears the function in this copy alone; the first view still marks the 20th.
    unmarked.marked.reset();
    MiniMonthView light_view;
    light_view.set_month(unmarked);
    light_view.resize(light_view.sizeHint());
    const QImage unmarked_image = grab(&light_view, scale);
    const QRect twentieth = view.day_rect(2026_y / 3 / 20);
    // At least a tenth more ink, so stray edge pixels do not pass for bold. The product is taken
    // first: 11 / 10 by itself would be 1 in integers.
    EXPECT_GT(ink(image, twentieth, scale), ink(unmarked_image, twentieth, scale) * 11 / 10);
}

TEST_P(MiniMonthWidget, HoverPressAndClickOnNeighbouringMonths) {
    const double scale = std::get<1>(GetParam());
    std::vector<Date> picked;
    MiniMonthView view;
    view.set_month(march(&picked));
    view.resize(view.sizeHint());
    view.show();

    // A day of the last row that belongs to the next month: it hovers, presses and picks like the
    // month's own days.
    const QRect april = view.day_rect(2026_y / 4 / 2);
    QTest::mouseMove(&view, april.center());
    QImage image = grab(&view, scale);
    save(image, shot_name("hover"));
    EXPECT_TRUE(near(pixel(image, corner(april)), role("list.hover.background")));
    // No hover over today or the range.
    QTest::mouseMove(&view, view.day_rect(2026_y / 3 / 11).center());
    image = grab(&view, scale);
    EXPECT_TRUE(
        near(pixel(image, corner(view.day_rect(2026_y / 3 / 11))), role("primary.background")));
    // The pointer's move to today has also cleared the hover it left behind.
    EXPECT_FALSE(near(pixel(image, corner(april)), role("list.hover.background")));

    // Pressed and released in two steps, so the pressed look can be grabbed in between. The
    // release on the same cell makes the first pick.
    QTest::mousePress(&view, Qt::LeftButton, {}, april.center());
    image = grab(&view, scale);
    EXPECT_TRUE(near(pixel(image, corner(april)), role("list.active.background")));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, april.center());
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.day_rect(2026_y / 2 / 23).center());
    // A press dragged onto another day, and a click on the week column, pick nothing.
    QTest::mousePress(&view, Qt::LeftButton, {}, view.day_rect(2026_y / 3 / 2).center());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, view.day_rect(2026_y / 3 / 3).center());
    // x = 14 is the middle of the 28 pixel week column.
    QTest::mouseClick(&view, Qt::LeftButton, {},
                      QPoint(14, view.day_rect(2026_y / 3 / 2).center().y()));
    // Two picks, in click order, each with its full date from the neighbouring month.
    EXPECT_EQ(picked, (std::vector<Date>{2026_y / 4 / 2, 2026_y / 2 / 23}));
}

TEST_P(MiniMonthWidget, SundayFirstAndRightToLeft) {
    const double scale = std::get<1>(GetParam());
    std::vector<Date> picked;
    MiniMonth m = march(&picked);
    // Weekdays count from Monday as 0, so 6 is Sunday. March 2026 begins on one, which leaves five
    // rows, from 1 March to 4 April.
    m.first_weekday = 6;
    MiniMonthView view;
    view.set_month(m);
    view.resize(view.sizeHint());
    ASSERT_EQ(view.weeks().size(), 5u);
    EXPECT_EQ(view.weeks().front().days.front(), 2026_y / 3 / 1);
    for (const Week& w : view.weeks())
        EXPECT_EQ(date::weekday{w.days[0]}, date::Sunday);
    // Taken before the direction changes, to compare with the mirrored cell.
    const QRect ltr = view.day_rect(2026_y / 3 / 11);

    view.setLayoutDirection(Qt::RightToLeft);
    const QRect rtl = view.day_rect(2026_y / 3 / 11);
    // QRect's right() is the last pixel inside, hence the - 1. In a view of 224 pixels the cell
    // from 112 to 139 moves to 84: 224 - 139 - 1.
    EXPECT_EQ(rtl.left(), view.width() - ltr.right() - 1);
    EXPECT_EQ(rtl.top(), ltr.top());
    const QImage image = grab(&view, scale);
    save(image, shot_name("sunday-rtl"));
    EXPECT_TRUE(near(pixel(image, corner(rtl)), role("primary.background")));
    // The old place now shows Tuesday the 10th, which is in the range but is not today.
    EXPECT_FALSE(near(pixel(image, corner(ltr)), role("primary.background")));
    // The week column sits at the right edge: its cells carry no day.
    EXPECT_FALSE(view.day_at(QPoint(view.width() - 5, rtl.center().y())));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rtl.center());
    EXPECT_EQ(picked, (std::vector<Date>{2026_y / 3 / 11}));
}

TEST_P(MiniMonthWidget, MonthOutsideTheYearShowsOnlyTitleAndHeader) {
    MiniMonthView view;
    // Month 0 has no weeks, so the hint keeps one row of 24 for the weekday header instead of
    // seven.
    view.set_month(MiniMonth::create("mini", 2026, 0));
    view.resize(view.sizeHint());
    EXPECT_TRUE(view.weeks().empty());
    EXPECT_EQ(view.sizeHint(), QSize(8 * 28, view.title_height() + 24));
    const QImage image = grab(&view, std::get<1>(GetParam()));
    EXPECT_EQ(image.size(), view.size() * std::get<1>(GetParam()));
    // In a day column, six pixels below the header, where a first week would have been.
    EXPECT_FALSE(view.day_at(QPoint(50, view.title_height() + 30)));
}

// Two themes times two scales: four runs of each test above.
INSTANTIATE_TEST_SUITE_P(Themes, MiniMonthWidget,
                         testing::Combine(testing::Values(Appearance::Light, Appearance::Dark),
                                          testing::Values(1.0, 2.0)));

} // namespace
