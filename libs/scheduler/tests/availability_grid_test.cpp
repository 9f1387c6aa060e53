// The availability grid: its record's clipping, slots and ids, and the widget rendered offscreen
// in both built-in themes at scales 1 and 2 (timeline size, blocks and their styles, shading,
// hour lines, notes, the proposal, the people column, hover), clicked with real mouse events,
// scrolled through its handle, and mirrored right to left.
// With AVAILABILITY_GRID_SHOTS set to a directory, renderings are also saved there as PNGs.
#include "widget_fixture.hpp"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <scheduler/availability_grid.hpp>
#include <set>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace {

using namespace scheduler::views::availability_grid;
using ui_kit::Appearance;
using ui_kit::widgets::testing::grab;
using ui_kit::widgets::testing::pixel;

using scheduler_test::role;
using scheduler_test::set_appearance;

// The ends of the 32-bit range serve as the most extreme minutes the record can hold. The distance
// between them does not fit in 32 bits, so a length taken as end minus start would overflow.
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// `over` with `top` laid on it at `alpha`.
QColor blend(QColor over, QColor top, double alpha) {
    // The top colour's own alpha counts as well: a theme colour of alpha 0.5 laid on at 0.5 weighs
    // 0.25. The result is opaque, as fromRgbF defaults its alpha to 1, and so can be compared with
    // a grabbed pixel.
    const double a = alpha * top.alphaF();
    return QColor::fromRgbF(float(over.redF() * (1 - a) + top.redF() * a),
                            float(over.greenF() * (1 - a) + top.greenF() * a),
                            float(over.blueF() * (1 - a) + top.blueF() * a));
}

// The largest difference in one channel, not a sum over the three: (10, 20, 30) against (12, 15,
// 30) gives 5. Alpha is left out.
int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The default tolerance leaves room for rounding to 8 bits a channel when translucent layers are
// painted. Dashes and borders, where neighbouring colours mix, are compared with a wider one.
bool near(QColor a, QColor b, int tolerance = 3) {
    return distance(a, b) <= tolerance;
}

// Gives "#rrggbb" for failure messages; name() without a format drops the alpha.
std::string describe(QColor c) {
    return c.name().toStdString();
}

// With the variable unset this does nothing, so an ordinary run writes no files. QImage::save does
// not create directories: the one named has to exist already.
void save(const QImage& image, const std::string& name) {
    if (const char* dir = std::getenv("AVAILABILITY_GRID_SHOTS"))
        image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Hands a buttonless move straight to the widget, in its own coordinates, without moving the real
// cursor. No hit test takes place, so a point outside the widget is delivered too; that is how a
// test ends a hover.
void hover(QWidget* w, QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    // sendEvent returns after the widget has handled the event, so the next grab already shows the
    // new hover.
    QApplication::sendEvent(w, &event);
}

// The smallest distance of a pixel of `area` (logical) to `colour`.
int closest(const QImage& image, const QRectF& area, QColor colour) {
    // 255 is the largest possible distance, so an empty area counts as far from every colour. The
    // points lie 0.5 apart starting at 0.25: the pixel centres at scale 2, and two points a pixel
    // in each direction at scale 1.
    int best = 255;
    for (double y = area.top() + 0.25; y < area.bottom(); y += 0.5)
        for (double x = area.left() + 0.25; x < area.right(); x += 0.5)
            best = std::min(best, distance(pixel(image, {x, y}), colour));
    return best;
}

// Pixels of `area` unlike `ground`: the ink drawn there.
int ink(const QImage& image, const QRectF& area, QColor ground) {
    // What is counted is samples, four to a logical pixel at either scale, so one threshold serves
    // both scales. The cut at 40 passes over faint differences from the ground, such as the
    // weakest edges of antialiased text.
    int count = 0;
    for (double y = area.top() + 0.25; y < area.bottom(); y += 0.5)
        for (double x = area.left() + 0.25; x < area.right(); x += 0.5)
            count += distance(pixel(image, {x, y}), ground) > 40;
    return count;
}

// Hues far apart, so that a sampled pixel points to one block. In day() green is used just for the
// two blocks that must not be drawn, which lets a test search a whole band for it.
const QColor blue = QColor::fromHsl(210, 200, 110);
const QColor red = QColor::fromHsl(0, 190, 120);
const QColor green = QColor::fromHsl(120, 200, 90);
const QColor magenta = QColor::fromHsl(300, 180, 110);

// Start and end are minutes from the day's midnight and are taken as they come: negative, past
// 1440 or reversed spans are passed on to the grid on purpose.
AvailabilityBlock block(const char* label, QColor color, std::int32_t start, std::int32_t end,
                        BlockStyle style = BlockStyle::Solid) {
    AvailabilityBlock b;
    b.label = label;
    b.color = color;
    b.start = start;
    b.end = end;
    b.style = style;
    return b;
}

// The note stays unset here; tests that need a note strip or a description set it on the row
// afterwards.
AvailabilityRow person(const char* name, const char* subtitle, bool strong,
                       std::vector<AvailabilityBlock> blocks) {
    AvailabilityRow r;
    r.name = name;
    r.subtitle = subtitle;
    r.strong_subtitle = strong;
    r.blocks = std::move(blocks);
    return r;
}

// Three people at 72 px an hour, working 08:00 to 17:00. Row 1 holds 09:00–10:30 and a block
// from 23:00 into the next day; row 2 one reaching back before midnight and two that show
// nothing.
AvailabilityGrid day() {
    // The id is the prefix of the element names the tests look up, such as "ag-time-600" and
    // "ag-scroll". No click callback is set, so this grid has no slots until a test adds one.
    AvailabilityGrid g = AvailabilityGrid::create("ag");
    // 72 px an hour is 1.2 px a minute, which gives whole pixels for the times used: 09:00 is
    // minute 540 and falls at 648, and a slot of 30 minutes is 36 px wide. The expected rectangles
    // below rest on this.
    g.hour_width = 72;
    g.name_width = 192;
    g.slot_minutes = 30;
    g.work_start = 480;
    g.work_end = 1020;
    g.rows = {
        person("Anna Holm", "Organizer", false, {block("Lunch", blue, 780, 840)}),
        person("Ben Ortiz", "Busy", true,
               {block("Review", red, 540, 630), block("Late", blue, 1380, 1500)}),
        person("Room 2", "Free", false,
               {block("Night", magenta, -60, 30), block("Tomorrow", green, 1500, 1600),
                block("Backwards", green, 600, 540)}),
    };
    return g;
}

TEST(AvailabilityGridRecord, ClipsSpansToTheDay) {
    // A span includes its start and excludes its end, so -100 to 0 and 1440 to 1500 only touch the
    // day and yield nothing, as do the empty 480 to 480 and the reversed 600 to 540. The pair of
    // extremes has to come out as the whole day although its length does not fit in 32 bits.
    struct {
        std::int32_t start;
        std::int32_t end;
        std::optional<Span> clipped;
    } const cases[] = {
        {540, 630, Span{540, 630}},       {-60, 30, Span{0, 30}},
        {1380, 1500, Span{1380, 1440}},   {480, 480, std::nullopt},
        {600, 540, std::nullopt},         {1440, 1500, std::nullopt},
        {-100, 0, std::nullopt},          {int_min, int_max, Span{0, 1440}},
        {int_max, int_min, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clip_to_day(c.start, c.end), c.clipped) << c.start << " " << c.end;
}

TEST(AvailabilityGridRecord, SlotsSizesAndIds) {
    AvailabilityGrid g = AvailabilityGrid::create("ev");
    EXPECT_TRUE(g.slot_spans().empty()) << "no slots without a click callback";
    g.on_slot_click = share<AvailabilityGrid::SlotClickFn>([](std::int32_t, const ClickEvent&) {});
    // The last slot ends exactly at midnight: 45 minutes give 1440 / 45 = 32 slots, the last from
    // 1395. Zero and negative lengths act as one minute, so 1440 slots, and a length beyond the
    // day gives a single slot from 0 to 1440.
    struct {
        std::int32_t minutes;
        std::size_t count;
        Span last;
    } const cases[] = {
        {30, 48, {1410, 1440}},  {45, 32, {1395, 1440}},   {1, 1440, {1439, 1440}},
        {0, 1440, {1439, 1440}}, {-5, 1440, {1439, 1440}}, {2000, 1, {0, 1440}},
        {int_max, 1, {0, 1440}},
    };
    for (const auto& c : cases) {
        g.slot_minutes = c.minutes;
        const std::vector<Span> spans = g.slot_spans();
        // A fatal check, because back() and front() below need at least one span.
        ASSERT_EQ(spans.size(), c.count) << c.minutes;
        EXPECT_EQ(spans.back(), c.last) << c.minutes;
        // Together with the loop below and the expected last span this shows that the slots cover
        // the day without gap or overlap: the first starts at 0, each next one starts where the
        // one before ended, and the last ends at 1440.
        EXPECT_EQ(spans.front().first, 0);
        for (std::size_t k = 1; k < spans.size(); ++k)
            ASSERT_EQ(spans[k].first, spans[k - 1].second) << c.minutes << " slot " << k;
    }

    EXPECT_EQ(g.slot_id(600), "ev-time-600");
    EXPECT_EQ(g.scroll_id(), "ev-scroll");
    EXPECT_EQ(g.hour_text(0), "0");
    EXPECT_EQ(g.hour_text(23), "23");

    // The width is 24 hours times the hour width, 24 * 72 = 1728. The height is a 24 px header
    // plus 32 px a row, so three rows give 24 + 96 = 120 and no rows leave the header. Zero,
    // negative and NaN hour widths give a width of 0, and a huge one stops at the largest width Qt
    // allows a widget.
    struct {
        float hour_width;
        std::size_t rows;
        double width;
        double height;
    } const sizes[] = {
        {72, 3, 1728, 120},
        {48, 0, 1152, 24},
        {0, 1, 0, 56},
        {-10, 1, 0, 56},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0, 56},
        {1e30f, 1, QWIDGETSIZE_MAX, 56},
    };
    for (const auto& s : sizes) {
        g.hour_width = s.hour_width;
        // Default rows are enough, since only their number enters the height.
        g.rows.assign(s.rows, AvailabilityRow{});
        EXPECT_EQ(g.timeline_width(), s.width) << s.hour_width;
        EXPECT_EQ(g.timeline_height(), s.height) << s.rows;
    }
}

// The parameter is a theme and a scale. Each test gets its own view, shown 900 px wide, which is
// too narrow for the 1728 px of day(), so the timeline starts out scrollable.
class AvailabilityGridWidget : public testing::TestWithParam<std::tuple<Appearance, double>> {
protected:
    // The theme is set before the view is shown and given its record, and before a test reads its
    // expected colours through role(), so both sides use the same theme.
    void SetUp() override {
        set_appearance(std::get<0>(GetParam()));
        view.resize(900, 200);
        view.show();
    }
    // Puts the light theme back, so that a dark run does not carry over into the tests that follow
    // it, including those without this fixture.
    void TearDown() override { set_appearance(Appearance::Light); }

    double scale() const { return std::get<1>(GetParam()); }
    // The theme and scale go into the name so that the four runs of a test do not overwrite each
    // other's picture: "timeline" becomes "timeline-dark-x2" in the dark theme at scale 2.
    std::string shot_name(const std::string& what) const {
        return what + (std::get<0>(GetParam()) == Appearance::Dark ? "-dark" : "-light") +
               (scale() == 2.0 ? "-x2" : "");
    }
    // Grabs the timeline widget itself and not the view, so the image holds the full 1728 px, with
    // the hours scrolled out of sight, and its coordinates count from the timeline's own corner.
    QImage timeline_image() { return grab(view.timeline(), scale()); }

    // Points are logical at both scales, and most end in .5 to hit the middle of a one-pixel line.
    // A mismatch does not stop the loop, so one run reports every wrong point with the colour
    // found and the colour expected.
    void expect_points(const QImage& image,
                       std::initializer_list<std::tuple<const char*, QPointF, QColor>> points) {
        for (const auto& [what, at, expected] : points)
            EXPECT_TRUE(near(pixel(image, at), expected))
                << what << " at " << at.x() << "," << at.y() << ": " << describe(pixel(image, at))
                << " not " << describe(expected);
    }

    AvailabilityGridView view;
};

TEST_P(AvailabilityGridWidget, TimelineSizeAndBlocksWhereTheirMinutesAre) {
    view.set_grid(day());
    const QImage image = timeline_image();
    save(image, shot_name("timeline"));
    EXPECT_EQ(view.timeline()->size(), QSize(1728, 120));
    // The logical size stays the same at both scales, while the image has physical pixels: 3456 by
    // 240 at scale 2.
    EXPECT_EQ(image.size(), QSize(1728, 120) * scale());

    // Row 1 begins at 24 + 32 = 56 and its block 4 px below that, at 60, with 24 px of height.
    // Minutes 540 to 630 run from 648 to 756, so the width is 108.
    EXPECT_EQ(view.timeline()->block_rect(1, 0), QRectF(648, 60, 108, 24));
    // Minutes 1380 to 1500 are cut at 1440, which leaves one hour, 72 px from 1656 to the right
    // edge. The next block is cut at the other end: -60 to 30 keeps its 36 px after midnight.
    EXPECT_EQ(view.timeline()->block_rect(1, 1), QRectF(1656, 60, 72, 24));
    EXPECT_EQ(view.timeline()->block_rect(2, 0), QRectF(0, 92, 36, 24));
    // Blocks with nothing in the day keep their index in the row and answer with a null rectangle.
    EXPECT_TRUE(view.timeline()->block_rect(2, 1).isNull());
    EXPECT_TRUE(view.timeline()->block_rect(2, 2).isNull());

    const QColor bg = role("background");
    const QColor muted = role("muted.background");
    // The ground under a translucent fill depends on the hour: the 09:00 block lies in working
    // time, over the plain background, while the one at 23:00 lies on the shading after 17:00 and
    // is blended over that. A block cut off at midnight still has a closing border, at 1727.
    expect_points(image,
                  {
                      {"review fill", {750, 81.5}, blend(bg, red, 0.45)},
                      {"review start border, over the 09:00 line", {648.5, 72}, red},
                      {"review end border", {755.5, 72}, red},
                      {"review top border", {730.5, 60.5}, red},
                      {"review bottom border", {730.5, 83.5}, red},
                      {"before the review", {647.5, 72}, bg},
                      {"after the review", {756.5, 72}, bg},
                      {"above the review", {730.5, 59.5}, bg},
                      {"below the review", {730.5, 84.5}, bg},
                      {"late fill, on the evening shading", {1720, 81.5}, blend(muted, blue, 0.45)},
                      {"late block's border at the day's end", {1727.5, 72}, blue},
                      {"night block from midnight", {0.5, 104}, magenta},
                      {"night block ends at 00:30", {36.5, 104}, muted},
                  });
    // Nothing of the block after the day or of the reversed one is drawn anywhere.
    EXPECT_GT(closest(image, QRectF(0, 88, 1728, 32), green), 60);
}

TEST_P(AvailabilityGridWidget, WorkingTimeShadingAndDayOff) {
    // Work from 08:00 to 17:00 shades hours 0 to 7 and 17 to 23, hour 17 included because minute
    // 1020 already lies outside. A day off overrides the working time, and a start after the end
    // leaves no working time, so in both the whole day is shaded.
    struct {
        const char* what;
        bool day_off;
        std::int32_t work_start;
        std::int32_t work_end;
        std::vector<int> shaded_hours; // hours whose :50 is shaded below the header
    } const cases[] = {
        {"08:00 to 17:00", false, 480, 1020, {0, 1, 2, 3, 4, 5, 6, 7, 17, 18, 19, 20, 21, 22, 23}},
        {"day off", true, 480, 1020, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                      12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        {"working all day", false, int_min, int_max, {}},
        {"start after end", false, 1020, 480, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                               12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    };
    const QColor bg = role("background");
    const QColor muted = role("muted.background");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AvailabilityGrid g = day();
        g.rows[2].blocks.clear();
        g.day_off = c.day_off;
        g.work_start = c.work_start;
        g.work_end = c.work_end;
        view.set_grid(g);
        const QImage image = timeline_image();
        if (c.day_off)
            save(image, shot_name("day-off"));
        for (int h = 0; h < 24; ++h) {
            // Minute 50 keeps clear of the hour line and of the label beside it. Hour 8 is sampled
            // at 530 / 60 * 72 = 636, 12 px before the 09:00 line.
            const double x = (h * 60 + 50) / 60.0 * 72;
            const bool shaded =
                std::find(c.shaded_hours.begin(), c.shaded_hours.end(), h) != c.shaded_hours.end();
            // The header strip is never shaded; row 2 has no blocks, so its band shows the
            // shading from its line to the bottom.
            EXPECT_TRUE(near(pixel(image, {x, 2.5}), bg)) << h;
            // 25.5 lies just under the header's line and above the blocks of row 0, which start at
            // 28; the other two heights lie in row 2, up to its last pixel.
            for (double y : {25.5, 100.0, 119.5})
                EXPECT_TRUE(near(pixel(image, {x, y}), shaded ? muted : bg))
                    << h << ":50 at " << y << ": " << describe(pixel(image, {x, y}));
        }
    }
}

TEST_P(AvailabilityGridWidget, HourLinesRowLinesAndLabels) {
    std::set<int> asked;
    AvailabilityGrid g = day();
    view.set_grid(g);
    QImage image = timeline_image();
    const QColor border = role("border");
    const QColor bg = role("background");
    // Blocks are painted over the hour lines, so hours are chosen that no block covers at these
    // heights: at 40 the block of row 0 hides the lines from 13:00 to 14:00.
    for (int h : {1, 12, 16})
        for (double y : {2.5, 40.0, 119.5})
            EXPECT_TRUE(near(pixel(image, {h * 72 + 0.5, y}), border)) << h << " at " << y;
    // The line takes the first pixel of each row's 32 px band, so it shows at 24, 56 and 88. 600
    // is 08:20: in working time, where the ground is the plain background, and between two hour
    // lines.
    for (double y : {24.5, 56.5, 88.5})
        EXPECT_TRUE(near(pixel(image, {600.5, y}), border)) << "row line at " << y;
    // Plain background right above and right below: the line is one pixel thick.
    EXPECT_TRUE(near(pixel(image, {600.5, 23.5}), bg));
    EXPECT_TRUE(near(pixel(image, {600.5, 25.5}), bg));
    // The decimal hour 4 px after its line.
    for (int h : {0, 9, 23}) {
        // Both halves are needed to fix the label's place: the space right after the line is
        // empty, and the ink begins within the 16 px that follow.
        EXPECT_EQ(ink(image, QRectF(h * 72 + 1, 2, 2.5, 20), bg), 0) << h;
        EXPECT_GT(ink(image, QRectF(h * 72 + 4, 2, 16, 20), bg), 4) << h;
    }

    // Once set, the callback supplies the label in place of the decimal hour. It also notes the
    // hours it was asked for.
    g.hour_label = share<AvailabilityGrid::HourLabelFn>([&](int h) {
        asked.insert(h);
        return SharedString(std::to_string(h) + ":00 Uhr");
    });
    view.set_grid(g);
    image = timeline_image();
    std::set<int> all;
    for (int h = 0; h < 24; ++h)
        all.insert(h);
    // Exactly the hours 0 to 23: a set hides repeats and order, but an hour left out or a 24 would
    // show.
    EXPECT_EQ(asked, all);
    // The owner's longer text is what shows: ink well past where "9" ends.
    EXPECT_GT(ink(image, QRectF(9 * 72 + 30, 2, 30, 20), bg), 4);
}

TEST_P(AvailabilityGridWidget, BlockStyles) {
    // `fill` is the weight of the block's colour over the background. A value outside the enum is
    // drawn like the outline: no fill and a dashed border.
    struct {
        const char* what;
        BlockStyle style;
        double fill;
        bool dashed;
    } const cases[] = {
        {"solid", BlockStyle::Solid, 0.45, false},
        {"light", BlockStyle::Light, 0.14, true},
        {"outline", BlockStyle::Outline, 0, true},
        {"unknown value", BlockStyle(7), 0, true},
    };
    AvailabilityGrid g = day();
    // One row for each case, with the same block from 10:00 to 12:00, so that only the style
    // differs. It lies in working time, over the plain background.
    g.rows.clear();
    for (const auto& c : cases)
        g.rows.push_back(person(c.what, "", false, {block("Busy", blue, 600, 720, c.style)}));
    view.set_grid(g);
    const QImage image = timeline_image();
    save(image, shot_name("styles"));
    const QColor bg = role("background");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QRectF frame = view.timeline()->block_rect(i, 0);
        // Fatal, since the samples below are placed by this frame. 10:00 is at 720, two hours are
        // 144 px wide, and each row moves the block 32 px down.
        ASSERT_EQ(frame, QRectF(720, 24 + 32.0 * double(i) + 4, 144, 24));
        const QColor fill = blend(bg, blue, cases[i].fill);
        // The fill is sampled near the lower right corner, inside the border and well past the
        // start of a short label.
        EXPECT_TRUE(near(pixel(image, {frame.right() - 8, frame.bottom() - 3}), fill))
            << describe(pixel(image, {frame.right() - 8, frame.bottom() - 3})) << " not "
            << describe(fill);
        // Along the top border: the colour throughout, or dashes with gaps of the fill.
        int stroke = 0;
        int gaps = 0;
        // Walks the top border and stays 6 px away from both corners, 264 samples on a block 144
        // px wide. Samples where a dash blends into a gap match neither colour and are not
        // counted, so the two counts need not add up. For the outline the gaps show the bare
        // background, as its fill is 0.
        for (double x = frame.left() + 6.25; x < frame.right() - 6; x += 0.5) {
            const QColor c = pixel(image, {x, frame.top() + 0.5});
            stroke += near(c, blue, 8);
            gaps += near(c, fill, 8);
        }
        EXPECT_GT(stroke, 40);
        if (cases[i].dashed)
            EXPECT_GT(gaps, 20);
        else
            EXPECT_EQ(gaps, 0);
    }
}

TEST_P(AvailabilityGridWidget, SlotsHoverAndTheirIds) {
    struct {
        std::int32_t minutes;
        std::size_t count;
        std::int32_t last;
    } const cases[] = {{30, 48, 1410}, {45, 32, 1395}, {120, 12, 1320}};
    const QColor bg = role("background");
    const QColor muted = role("muted.background");
    // The hover tint is half of the theme's list hover colour, laid on whatever is there: the
    // plain header here, and the evening shading further below.
    const QColor hover_fill = blend(bg, role("list.hover.background"), 0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        AvailabilityGrid g = day();
        g.slot_minutes = c.minutes;
        // Wide enough to show the whole day: the pointer reaches every slot.
        view.resize(1728 + 192 + 2, 200);
        g.on_slot_click =
            share<AvailabilityGrid::SlotClickFn>([](std::int32_t, const ClickEvent&) {});
        view.set_grid(g);
        AvailabilityTimeline* t = view.timeline();
        // Every slot start has its element, side by side from 0 to the right edge.
        std::size_t found = 0;
        double edge = 0;
        // Tries every minute of the day, so an element at a time that is no slot start would be
        // found as well. With 45 minutes, 45 has one and 46 has none.
        for (std::int32_t m = 0; m < 1440; ++m) {
            const QRectF r = t->element_rect(g.slot_id(m));
            if (m % c.minutes != 0) {
                EXPECT_TRUE(r.isNull()) << m;
                continue;
            }
            ASSERT_FALSE(r.isNull()) << m;
            // Each slot begins where the one before ended. With the check after the loop that
            // `edge` reached 1728, this leaves no gap over the whole width.
            EXPECT_DOUBLE_EQ(r.left(), edge) << m;
            EXPECT_EQ(r.height(), 120);
            edge = r.right();
            ++found;
            // The way back, from a point to an id, has to agree with the rectangle found for that
            // id.
            EXPECT_EQ(t->element_at(r.center()), g.slot_id(m));
        }
        EXPECT_EQ(found, c.count);
        EXPECT_DOUBLE_EQ(edge, 1728);
        // 1440 is where the last slot ends, so no slot starts there, though it is a multiple of
        // each length tried.
        EXPECT_TRUE(t->element_rect(g.slot_id(1440)).isNull());

        // Hovering the last slot tints it, from its start to the right edge, over the full height.
        const QRectF last = t->element_rect(g.slot_id(c.last));
        // What is left of the day after the last start: 30 minutes are 36 px, 45 are 54 and 120
        // are 144.
        EXPECT_DOUBLE_EQ(last.width(), (1440 - c.last) / 60.0 * 72);
        hover(t, last.center());
        const QImage image = timeline_image();
        if (c.minutes == 30)
            save(image, shot_name("hover"));
        const QColor hover_muted = blend(muted, role("list.hover.background"), 0.5);
        // Samples keep 1.5 px from the slot's start because an hour line can run there: with 120
        // minutes the last slot begins at 22:00. The band at the bottom lies in the shading after
        // work, so its tint is blended over the muted colour.
        expect_points(
            image, {
                       {"hovered header at the slot start", {last.left() + 1.5, 1.5}, hover_fill},
                       {"hovered header at the right edge", {1727.5, 1.5}, hover_fill},
                       {"hovered shaded band", {last.left() + 1.5, 119.5}, hover_muted},
                       {"header before the slot", {last.left() - 1.5, 1.5}, bg},
                   });
        // A move to a point outside the widget has to clear the tint.
        hover(t, QPointF(-5, -5));
        EXPECT_TRUE(near(pixel(timeline_image(), {1727.5, 1.5}), bg)) << "hover ends outside";
    }

    // Without the callback there are no slots, no hover and no ids.
    view.set_grid(day());
    // With slots of 30 minutes this point would lie in the one at 09:30, from 684 to 720; the new
    // record without a callback has removed them.
    hover(view.timeline(), QPointF(700, 10));
    EXPECT_TRUE(near(pixel(timeline_image(), {700, 1.5}), bg));
    EXPECT_EQ(view.timeline()->element_at(QPointF(700, 10)), std::nullopt);
    EXPECT_TRUE(view.timeline()->element_rect("ag-time-0").isNull());
}

TEST_P(AvailabilityGridWidget, AClickedSlotReportsItsStartAndTheHandleScrolls) {
    std::vector<std::pair<std::int32_t, int>> clicks;
    // The record receives a copy of the handle, yet both stay tied to one scroll position: moving
    // this one scrolls the view, and the view's scrolling is read back from it.
    ui_kit::widgets::ScrollHandle handle;
    AvailabilityGrid g = day();
    g.scroll_handle = handle;
    g.on_slot_click = share<AvailabilityGrid::SlotClickFn>(
        [&](std::int32_t m, const ClickEvent& e) { clicks.emplace_back(m, e.click_count); });
    view.set_grid(g);
    QScrollBar* bar = view.scroll_area()->horizontalScrollBar();
    EXPECT_EQ(view.scroll_area()->objectName(), "ag-scroll");
    // 10:00 lies beyond the 706 px the timeline has in a 900 px grid: the owner scrolls to it.
    handle.set_offset(QPointF(-600, 0));
    // The offset says where the content lies relative to the viewport, so scrolling forward is
    // negative: -600 puts the bar at 600.
    EXPECT_EQ(bar->value(), 600);
    const QRectF slot = view.element_rect("ag-time-600");
    ASSERT_FALSE(slot.isNull());
    // In the view's coordinates: 1 px of frame, 192 px of people column, and the slot's 720 less
    // the 600 scrolled away, which makes 313.
    EXPECT_DOUBLE_EQ(slot.left(), 1 + 192 + 720 - 600);
    EXPECT_EQ(view.element_at(slot.center()), "ag-time-600");
    EXPECT_EQ(view.element_at(QPointF(100, slot.center().y())), std::nullopt)
        << "the people column holds no slot";

    AvailabilityTimeline* t = view.timeline();
    // The mouse events go to the timeline, so the point is taken from its own rectangle. The
    // view's rectangle above is shifted by frame, column and scrolling.
    const QPoint in_slot = view.timeline()->element_rect("ag-time-600").center().toPoint();
    QTest::mouseClick(t, Qt::LeftButton, {}, in_slot);
    // Pressed in one slot and released in the next: no click.
    QTest::mousePress(t, Qt::LeftButton, {}, in_slot);
    // 36 px is the width of one slot, so the release falls at the same place in the slot of 10:30.
    QTest::mouseRelease(t, Qt::LeftButton, {}, in_slot + QPoint(36, 0));
    // A slot scrolled out of sight takes no click.
    const QPoint hidden = view.timeline()->element_rect("ag-time-0").center().toPoint();
    // With 600 px scrolled away the view shows the timeline from 600 to 1306, and the midnight
    // slot ends at 36. The events are sent to the widget all the same, so it is the timeline that
    // has to turn them down.
    QTest::mousePress(t, Qt::LeftButton, {}, hidden);
    QTest::mouseRelease(t, Qt::LeftButton, {}, hidden);
    // Of the three gestures just the first counts, with the slot's start minute and a click count
    // of 1.
    EXPECT_EQ(clicks, (std::vector<std::pair<std::int32_t, int>>{{600, 1}}));

    // The user's scrolling reaches the owner's handle.
    bar->setValue(300);
    // The other direction of the link: a move of the bar shows up in the handle, again with the
    // sign turned.
    EXPECT_EQ(handle.offset(), QPointF(-300, 0));
    // A new record with the same handle keeps the position.
    view.set_grid(g);
    EXPECT_EQ(bar->value(), 300);
}

TEST_P(AvailabilityGridWidget, ProposalSpansTheFullHeightWithEdges) {
    const QColor bg = role("background");
    const QColor accent = role("primary.background");
    AvailabilityGrid g = day();
    g.proposal = Span{480, 540};
    view.set_grid(g);
    const QImage image = timeline_image();
    save(image, shot_name("proposal"));
    // Minutes 480 to 540 are 576 to 648, and the height takes in the header as well as the rows.
    EXPECT_EQ(view.timeline()->proposal_rect(), QRectF(576, 0, 72, 120));
    // The inside is tinted with 16 percent of the accent, and each edge is two pixels of the full
    // colour, inside the rectangle: 576 and 577 at the start, 646 and 647 at the end. The pixel
    // before it still has the shading of the time before work.
    expect_points(image,
                  {
                      {"inside, header", {610, 1.5}, blend(bg, accent, 0.16)},
                      {"inside, bottom", {610, 119.5}, blend(bg, accent, 0.16)},
                      {"start edge", {576.5, 60}, accent},
                      {"start edge, second pixel", {577.5, 60}, accent},
                      {"end edge", {647.5, 60}, accent},
                      {"end edge, second pixel", {646.5, 60}, accent},
                      {"before, in the shading before work", {575.5, 60}, role("muted.background")},
                  });
    // The third pixel is no longer the accent, so the start edge is exactly two pixels wide.
    EXPECT_FALSE(near(pixel(image, {578.5, 60}), accent));

    // An empty span, a reversed one and one after midnight all clip to nothing. The search for the
    // accent keeps to the header, where a proposal would show but no block is drawn whose colour
    // could come near it.
    for (const Span& empty : {Span{480, 480}, Span{540, 480}, Span{1500, 1600}}) {
        g.proposal = empty;
        view.set_grid(g);
        EXPECT_TRUE(view.timeline()->proposal_rect().isNull());
        EXPECT_GT(closest(timeline_image(), QRectF(0, 0, 1728, 24), accent), 40)
            << empty.first << "–" << empty.second;
    }
}

TEST_P(AvailabilityGridWidget, NoteStripRepeatsItsTextSixTimesUnderTheBlocks) {
    AvailabilityGrid g = day();
    g.rows[0].note = SharedString("No information");
    view.set_grid(g);
    const QImage image = timeline_image();
    save(image, shot_name("note"));
    const QRectF strip = view.timeline()->note_rect(0);
    // Like a block, the strip lies 4 px inside its row, from 28 to 52, but it runs over the whole
    // day.
    EXPECT_EQ(strip, QRectF(0, 28, 1728, 24));
    EXPECT_TRUE(view.timeline()->note_rect(1).isNull());
    const QColor bg = role("background");
    const QColor muted = role("muted.background");
    const QColor border = role("border");
    // A dashed line along its bottom, in the working time.
    int stroke = 0;
    int gaps = 0;
    // From just after the 08:00 line at 576 to before the 13:00 block at 936: here the ground is
    // the plain background, so a gap in the dashes can be told by that colour.
    for (double x = 580.25; x < 900; x += 0.5) {
        const QColor c = pixel(image, {x, 51.5});
        stroke += near(c, border, 6);
        gaps += near(c, bg, 6);
    }
    EXPECT_GT(stroke, 40);
    EXPECT_GT(gaps, 40);
    // The text starts 0.5 rem into the strip and again in each sixth, after its own padding.
    for (int c = 0; c < 6; ++c) {
        // A sixth of 1728 is 288. The first text begins at 8; the later ones add another 8 of
        // padding, so the second begins at 288 + 16 = 304.
        const double start = 8 + c * 288.0 + (c == 0 ? 0 : 8);
        // The ground is read 150 px on, past the text and still in the same sixth, because the
        // strip crosses both shaded and plain hours. For the fourth text this is 1030, just beyond
        // the block that ends at 1008.
        const QColor ground = pixel(image, {start + 150, 32});
        EXPECT_EQ(ink(image, QRectF(start - 4, 31, 3, 18), ground), 0) << c;
        EXPECT_GT(ink(image, QRectF(start, 31, 60, 18), ground), 20) << c;
    }
    // The row's block still shows over it.
    EXPECT_TRUE(near(pixel(image, {1000, 49.5}), blend(bg, blue, 0.45)));
    EXPECT_TRUE(near(pixel(image, {250, 40}), muted)) << "the strip has no fill of its own";
}

TEST_P(AvailabilityGridWidget, PeopleColumnNamesAndSubtitles) {
    AvailabilityGrid g = day();
    // The overlong name puts the right padding to the test: cut short as it should be, it leaves
    // no ink there.
    g.rows[2].name = "A name far too long to fit into the column of people";
    view.set_grid(g);
    const QImage whole = grab(&view, scale());
    save(whole, shot_name("grid"));
    const QImage image = grab(view.people(), scale());
    const QColor border = role("border");
    const QColor bg = role("background");
    const QColor fg = role("foreground");
    const QColor muted_fg = role("muted.foreground");
    EXPECT_EQ(view.people()->width(), 192);
    // The column starts one pixel in from the view's corner, inside the outer frame.
    EXPECT_EQ(view.people()->mapTo(&view, QPoint(0, 0)), QPoint(1, 1));
    expect_points(image, {
                             {"line to the timeline", {191.5, 60}, border},
                             {"header cell", {100, 12}, bg},
                             {"row line", {100, 24.5}, border},
                             {"row line 2", {100, 88.5}, border},
                         });
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRectF cell = view.people()->row_rect(i);
        // 191 and not 192: the last pixel of the column belongs to the line towards the timeline.
        EXPECT_EQ(cell, QRectF(0, 24 + 32.0 * double(i), 191, 32));
        // The name takes the upper half of the 32 px row and the subtitle the lower. Both areas
        // leave out the 8 px of padding at the sides, and the name's area also the row's line on
        // top.
        const QRectF name(cell.left() + 8, cell.top() + 1, cell.width() - 16, 15);
        const QRectF subtitle(cell.left() + 8, cell.top() + 17, cell.width() - 16, 15);
        EXPECT_GT(ink(image, name, bg), 20);
        EXPECT_GT(ink(image, subtitle, bg), 10);
        // Nothing inside the padding at either side.
        EXPECT_EQ(ink(image, QRectF(cell.left(), cell.top() + 1, 7.5, 31), bg), 0);
        EXPECT_EQ(ink(image, QRectF(cell.right() - 7.5, cell.top() + 1, 7.5, 31), bg), 0);
        // The busy row's subtitle is bold in the text colour, the others muted.
        if (g.rows[i].strong_subtitle) {
            // Thin antialiased strokes may not reach the pure text colour, so the limits are
            // loose: within 24 counts as that colour, and more than 30 away as a different one.
            EXPECT_LE(closest(image, subtitle, fg), 24);
        } else {
            EXPECT_GT(closest(image, subtitle, fg), 30);
            EXPECT_LE(closest(image, subtitle, muted_fg), 24);
        }
    }

    // The outer frame, and the timeline beside the column.
    EXPECT_TRUE(near(pixel(whole, {0.5, 60}), border));
    EXPECT_TRUE(near(pixel(whole, {view.width() / 2.0, 0.5}), border));
    EXPECT_EQ(view.scroll_area()->mapTo(&view, QPoint(0, 0)), QPoint(193, 1));
    // 1728 px do not fit: the scroll bar sits under the timeline, inside the frame.
    const int bar = view.scroll_area()->horizontalScrollBar()->sizeHint().height();
    // The view sets its own height whatever it was resized to: 120 for the timeline, 2 for the
    // frame, and the bar while one is needed.
    EXPECT_EQ(view.height(), 122 + bar);
    // 1922 px hold the frame, the column and the timeline exactly, so the bar goes and the height
    // falls to 122, not the 200 asked for.
    view.resize(1728 + 192 + 2, 200);
    EXPECT_EQ(view.height(), 122);
}

TEST_P(AvailabilityGridWidget, RightToLeftMirrorsTheTimelineAndTheColumn) {
    AvailabilityGrid g = day();
    g.on_slot_click = share<AvailabilityGrid::SlotClickFn>([](std::int32_t, const ClickEvent&) {});
    view.setLayoutDirection(Qt::RightToLeft);
    view.set_grid(g);
    AvailabilityTimeline* t = view.timeline();
    // Mirroring turns x into 1728 - x, so the block that ended at 756 now begins at 1728 - 756 =
    // 972. Width, top and height stay the same.
    EXPECT_EQ(t->block_rect(1, 0), QRectF(1728 - 756, 60, 108, 24));
    // The late block, cut at midnight, now ends at the left edge, where the day ends.
    EXPECT_EQ(t->block_rect(1, 1), QRectF(0, 60, 72, 24));
    EXPECT_EQ(t->element_rect("ag-time-600"), QRectF(1728 - 756, 0, 36, 120));
    const QImage image = timeline_image();
    save(image, shot_name("rtl"));
    const QColor bg = role("background");
    const QColor border = role("border");
    expect_points(image, {
                             {"review fill", {976, 81.5}, blend(bg, red, 0.45)},
                             {"review border at 10:30", {972.5, 72}, red},
                             {"review border at 09:00", {1079.5, 72}, red},
                             {"09:00 line above the block", {1079.5, 40}, border},
                             {"midnight line at the right", {1727.5, 40}, border},
                             {"late block reaches the left edge", {0.5, 72}, blue},
                         });
    // The hour's label 4 px before its line, on its right.
    EXPECT_GT(ink(image, QRectF(1728 - 72 * 9 - 20, 2, 16, 20), bg), 4);
    EXPECT_EQ(ink(image, QRectF(1728 - 72 * 9 - 3.5, 2, 2.5, 20), bg), 0);

    // The column at the right, its line towards the timeline on its left; midnight in view.
    EXPECT_EQ(view.people()->mapTo(&view, QPoint(0, 0)).x(), view.width() - 1 - 192);
    EXPECT_TRUE(near(pixel(grab(view.people(), scale()), {0.5, 60}), border));
    // 10 px to the left of the column: the side where the day starts in this direction.
    const QPointF near_midnight(view.width() - 1 - 192 - 10, 60);
    EXPECT_EQ(view.element_at(near_midnight), "ag-time-0");
    // The handle's offset is the distance from the start, here from the right: 600 px in,
    // 08:20 is at the start side of the view.
    ui_kit::widgets::ScrollHandle handle;
    g.scroll_handle = handle;
    view.set_grid(g);
    handle.set_offset(QPointF(-600, 0));
    // The point is 10 px from the start side, so 610 px into the day: 610 / 1.2 is minute 508, in
    // the slot from 480 to 510.
    EXPECT_EQ(view.element_at(near_midnight), "ag-time-480");
}

TEST_P(AvailabilityGridWidget, OutsideValuesAreClippedAndNeverBreakIt) {
    AvailabilityGrid g = day();
    // Swapped extremes are a start after the end, so no part of the day counts as working time.
    g.work_start = int_max;
    g.work_end = int_min;
    g.proposal = Span{int_min, int_max};
    g.slot_minutes = int_max;
    g.on_slot_click = share<AvailabilityGrid::SlotClickFn>([](std::int32_t, const ClickEvent&) {});
    g.rows[0].blocks = {block("All", blue, int_min, int_max, BlockStyle(255))};
    view.set_grid(g);
    EXPECT_EQ(view.timeline()->block_rect(0, 0), QRectF(0, 28, 1728, 24));
    EXPECT_EQ(view.timeline()->proposal_rect(), QRectF(0, 0, 1728, 120));
    // The slot length goes beyond the day, so a single slot is left, as wide as the timeline.
    EXPECT_EQ(view.timeline()->element_rect("ag-time-0"), QRectF(0, 0, 1728, 120));
    // Ids with the right prefix whose number is too large for 32 bits, or negative, match no slot.
    EXPECT_TRUE(view.timeline()->element_rect("ag-time-99999999999").isNull());
    EXPECT_TRUE(view.timeline()->element_rect("ag-time--30").isNull());
    const QImage image = timeline_image();
    // The proposal's start edge shows at the very left, although the block covering the whole day
    // has its own border in that pixel column.
    EXPECT_TRUE(near(pixel(image, {0.5, 40}), role("primary.background")));

    // Widths that make no sense become 0: the view has nothing to hit, yet it can still be
    // rendered.
    g.hour_width = std::numeric_limits<float>::quiet_NaN();
    g.name_width = -4;
    view.set_grid(g);
    EXPECT_EQ(view.timeline()->width(), 0);
    EXPECT_EQ(view.people()->width(), 0);
    EXPECT_EQ(view.element_at(QPointF(50, 50)), std::nullopt);
    EXPECT_FALSE(grab(&view, scale()).isNull());
}

TEST(AvailabilityGridAccessible, RowsAndDrawnBlocksAreNamed) {
    AvailabilityGridView view;
    view.resize(900, 200);
    view.set_grid(day());
    view.show();
    QAccessibleInterface* people = QAccessible::queryAccessibleInterface(view.people());
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->role(), QAccessible::List);
    ASSERT_EQ(people->childCount(), 3);
    EXPECT_EQ(people->child(1)->role(), QAccessible::ListItem);
    // A row is read as its name and subtitle joined by a comma. The description is empty because
    // the row has no note.
    EXPECT_EQ(people->child(1)->text(QAccessible::Name), "Ben Ortiz, Busy");
    EXPECT_EQ(people->child(1)->text(QAccessible::Description), "");
    EXPECT_EQ(people->indexOfChild(people->child(2)), 2);

    // Blocks left with nothing in the day are not there to read.
    QAccessibleInterface* timeline = QAccessible::queryAccessibleInterface(view.timeline());
    ASSERT_NE(timeline, nullptr);
    std::vector<std::pair<QString, QString>> blocks;
    for (int i = 0; i < timeline->childCount(); ++i)
        blocks.emplace_back(timeline->child(i)->text(QAccessible::Name),
                            timeline->child(i)->text(QAccessible::Description));
    // The blocks come in row order, described by the person they belong to. Of the six in the
    // record, the one after midnight and the reversed one are left out.
    EXPECT_EQ(blocks, (std::vector<std::pair<QString, QString>>{{"Lunch", "Anna Holm"},
                                                                {"Review", "Ben Ortiz"},
                                                                {"Late", "Ben Ortiz"},
                                                                {"Night", "Room 2"}}));
    // childAt takes screen coordinates. 700 lies in the block from 648 to 756, and within the 706
    // px of timeline in view.
    const QPoint review = view.timeline()->mapToGlobal(QPoint(700, 72));
    ASSERT_NE(timeline->childAt(review.x(), review.y()), nullptr);
    EXPECT_EQ(timeline->childAt(review.x(), review.y())->text(QAccessible::Name), "Review");

    // A new record drops the old parts.
    AvailabilityGrid g = day();
    g.rows.pop_back();
    // The interfaces fetched earlier stay in use and report the new record: without the last row,
    // its block is gone too and three remain.
    view.set_grid(g);
    EXPECT_EQ(people->childCount(), 2);
    EXPECT_EQ(timeline->childCount(), 3);
}

// The keys move the people column's cursor row: assistive technology hears it as the focus, by
// the person and their state, and reads it as the one selected row.
TEST(AvailabilityGridAccessible, KeysMoveTheCursorRowWhichIsToldAsTheFocus) {
    // Declared before the view, so that it is there for the events of the view's whole life.
    scheduler_test::AccessibleEvents events;
    AvailabilityGrid g = day();
    g.rows[2].subtitle = "Unknown";
    g.rows[2].note = SharedString("No information");
    AvailabilityGridView view;
    view.resize(900, 200);
    view.set_grid(g);
    view.show();
    // A widget gets the keyboard focus only in an active window, so the test stops here if the
    // window does not become active.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QAccessibleInterface* people = QAccessible::queryAccessibleInterface(view.people());
    ASSERT_NE(people, nullptr);
    // The names of the rows in a state.
    const auto rows_that = [&](auto flag) {
        std::vector<std::string> out;
        for (int i = 0; i < people->childCount(); ++i) {
            const QAccessible::State state = people->child(i)->state();
            // Checked for every row on each call, so being selectable is confirmed again after
            // each key.
            EXPECT_TRUE(state.selectable);
            if (flag(state))
                out.push_back(people->child(i)->text(QAccessible::Name).toStdString());
        }
        return out;
    };
    const auto focused = [&] {
        return rows_that([](const QAccessible::State& s) { return bool(s.focused); });
    };
    // Several rounds, because handling one event can queue more work, and both Qt's queue and the
    // toolkit's pending tasks have to be emptied before the events are counted.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            ui_kit::widgets::testing::run_pending();
        }
    };

    // Reached with Tab, the first row is the focus.
    view.people()->setFocus(Qt::TabFocusReason);
    // The focus event may arrive later than the call to setFocus, so the events are polled for.
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents();
        return !events.names_of(QAccessible::Focus).empty();
    }));
    EXPECT_EQ(events.names_of(QAccessible::Focus).back(), "Anna Holm, Organizer");
    EXPECT_EQ(focused(), std::vector<std::string>{"Anna Holm, Organizer"});

    struct Key {
        const char* keystroke;
        const char* row; // the cursor row after it
        bool moves;
    };
    // The order matters, as each key starts from the row the one before left, beginning with the
    // first. Down on the last row and up on the first stay where they are.
    const Key keys[] = {
        {"down", "Ben Ortiz, Busy", true},     {"down", "Room 2, Unknown", true},
        {"down", "Room 2, Unknown", false},    {"home", "Anna Holm, Organizer", true},
        {"up", "Anna Holm, Organizer", false}, {"end", "Room 2, Unknown", true},
        {"up", "Ben Ortiz, Busy", true},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.keystroke);
        events.clear();
        ui_kit::widgets::testing::press(view.people(), key.keystroke);
        settle();
        EXPECT_EQ(focused(), std::vector<std::string>{key.row});
        EXPECT_EQ(rows_that([](const QAccessible::State& s) { return bool(s.selected); }),
                  std::vector<std::string>{key.row});
        // A key that moves the cursor tells of the new row once as focus and once as selection;
        // one that leaves it in place must tell nothing.
        const std::vector<std::string> told =
            key.moves ? std::vector<std::string>{key.row} : std::vector<std::string>{};
        EXPECT_EQ(events.names_of(QAccessible::Focus), told);
        EXPECT_EQ(events.names_of(QAccessible::Selection), told);
        // Two for a move, in which one row loses the cursor and another gains it.
        EXPECT_EQ(events.names_of(QAccessible::StateChanged).size(), key.moves ? 2u : 0u);
        for (const auto& e : events.events())
            EXPECT_TRUE(e.proper_class) << e.type;
    }
    EXPECT_EQ(people->child(2)->text(QAccessible::Description), "No information");

    // A row's own action makes it the cursor.
    events.clear();
    QAccessibleActionInterface* action = people->child(2)->actionInterface();
    ASSERT_NE(action, nullptr);
    // Setting the focus is the one action a row offers. The check is fatal, as the next line
    // relies on it.
    ASSERT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::setFocusAction()});
    action->doAction(QAccessibleActionInterface::setFocusAction());
    // The keys had left the cursor on row 1, so this move comes from the action.
    EXPECT_EQ(view.people()->cursor(), 2u);
    EXPECT_EQ(events.names_of(QAccessible::Focus), std::vector<std::string>{"Room 2, Unknown"});
    // The blocks of the timeline are no cursor.
    QAccessibleInterface* timeline = QAccessible::queryAccessibleInterface(view.timeline());
    EXPECT_TRUE(timeline->child(0)->actionInterface()->actionNames().isEmpty());

    // The same record again tells nothing; one with fewer rows keeps the cursor on the last
    // one left, the focus now. Without the focus the keys' row is selected, not focused.
    events.clear();
    view.set_grid(g);
    EXPECT_TRUE(events.names_of(QAccessible::Focus).empty());
    // The cursor was on row 2, which is now gone; it goes to row 1, and because the column still
    // has the focus, that change is told.
    g.rows.pop_back();
    view.set_grid(g);
    EXPECT_EQ(view.people()->cursor(), 1u);
    EXPECT_EQ(events.names_of(QAccessible::Focus), std::vector<std::string>{"Ben Ortiz, Busy"});
    // Losing the keyboard focus clears the focused state but not the cursor, so the row stays
    // selected.
    view.people()->clearFocus();
    EXPECT_TRUE(focused().empty());
    EXPECT_TRUE(people->child(1)->state().selected);
}

// Two themes by two scales: each TEST_P above runs four times, the plain TESTs once.
INSTANTIATE_TEST_SUITE_P(Themes, AvailabilityGridWidget,
                         testing::Combine(testing::Values(Appearance::Light, Appearance::Dark),
                                          testing::Values(1.0, 2.0)));

} // namespace
