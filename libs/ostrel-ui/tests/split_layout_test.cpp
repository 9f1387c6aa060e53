#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostrel_ui/split_layout/split_layout.hpp>
#include <string>
#include <vector>

namespace {

namespace sl = ostrel_ui::split_layout;
using sl::DividerAdjust;
using sl::PaneSpec;

PaneSpec pane(float min, float def, std::optional<float> max = std::nullopt) {
    return PaneSpec{max, def, min, false};
}
PaneSpec fill(float min) {
    return PaneSpec{std::nullopt, 0, min, true};
}

// A folder pane and the list that fills: the panes of most module windows.
const std::vector<PaneSpec> two = {pane(200, 250, 400), fill(300)};
// Folders, the fill list and a reading pane on the right.
const std::vector<PaneSpec> three = {pane(100, 200, 300), fill(100), pane(200, 300, 500)};

enum class Op { Resolve, Limits, Drag };

struct Case {
    std::string name;
    std::vector<PaneSpec> specs;
    std::vector<float> sizes;
    Op op = Op::Resolve;
    float total = 0;             // Resolve
    std::size_t divider = 0;     // Limits and Drag
    DividerAdjust adjust{};      // Drag
    std::vector<float> expected; // the widths; (lower, upper); the new width
};

Case resolve(std::string name, std::vector<PaneSpec> specs, std::vector<float> sizes, float total,
             std::vector<float> expected) {
    return {std::move(name),    std::move(specs), std::move(sizes), Op::Resolve, total, 0, {},
            std::move(expected)};
}
Case limits(std::string name, std::vector<PaneSpec> specs, std::vector<float> sizes,
            std::size_t divider, std::vector<float> expected) {
    return {std::move(name),    std::move(specs), std::move(sizes), Op::Limits, 0, divider, {},
            std::move(expected)};
}
Case drag(std::string name, std::vector<PaneSpec> specs, std::vector<float> sizes,
          std::size_t divider, DividerAdjust adjust, float expected) {
    return {std::move(name), std::move(specs), std::move(sizes), Op::Drag, 0,
            divider,         adjust,           {expected}};
}

TEST(SplitLayout, WidthsLimitsAndDrags) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    const PaneSpec fill100{std::nullopt, 100, 0, true};
    const Case cases[] = {
        resolve("room for both", two, {}, 1000, {250, 750}),
        resolve("the fill pane at its minimum, then down to the other's", two, {}, 400, {200, 200}),
        resolve("the fill pane to 0, then the other pane", two, {}, 100, {100, 0}),
        resolve("remembered width below the minimum", two, {50}, 1000, {200, 800}),
        resolve("remembered width above the maximum", two, {900}, 1000, {400, 600}),
        resolve("a maximum below the minimum", {pane(200, 100, 150), fill(0)}, {}, 1000,
                {200, 800}),
        resolve("the fill pane's remembered width unused", two, {300, 5}, 1000, {300, 700}),
        resolve("the fill pane's maximum unused", {pane(0, 100), PaneSpec{50, 0, 0, true}}, {},
                1000, {100, 900}),
        resolve("no fill flag: the last pane fills", {pane(0, 100), pane(0, 100), pane(0, 100)}, {},
                1000, {100, 100, 800}),
        resolve("two fill flags: the first fills", {pane(0, 100), fill100, fill100}, {}, 1000,
                {100, 800, 100}),
        resolve("one pane takes the total", {pane(300, 400, 500)}, {}, 1000, {1000}),
        resolve("one pane takes a total below its minimum", {pane(300, 400)}, {}, 120, {120}),
        resolve("negative total", two, {}, -50, {0, 0}),
        resolve("NaN total", two, {}, nan, {0, 0}),
        resolve("the panes nearest the end shrink first", three, {}, 450, {150, 100, 200}),
        resolve("before the first layout", two, {}, huge, {250, huge}),
        limits("limits", two, {250, 750}, 0, {200, 400}),
        limits("limits by what the fill pane can give", two, {250, 400}, 0, {200, 350}),
        limits("limits never empty", two, {200, 200}, 0, {200, 200}),
        limits("limits right of the fill pane", three, {200, 500, 300}, 1, {200, 500}),
        limits("limits of an unbounded pane", {pane(10, 20), fill(0)}, {20, inf}, 0, {10, inf}),
        drag("+100", two, {250, 750}, 0, DividerAdjust::by(100), 350),
        drag("+500 stops at the maximum", two, {250, 750}, 0, DividerAdjust::by(500), 400),
        drag("-100 stops at the minimum", two, {250, 750}, 0, DividerAdjust::by(-100), 200),
        drag("+100 right of a middle fill pane shrinks that pane", three, {200, 500, 300}, 1,
             DividerAdjust::by(100), 200),
        drag("-100 right of a middle fill pane grows it", three, {200, 500, 300}, 1,
             DividerAdjust::by(-100), 400),
        drag("+50 left of a middle fill pane", three, {200, 500, 300}, 0, DividerAdjust::by(50),
             250),
        drag("minimum", two, {300, 700}, 0, DividerAdjust::to_min(), 200),
        drag("maximum", two, {300, 700}, 0, DividerAdjust::to_max(), 400),
        drag("maximum by what the fill pane can give", two, {250, 400}, 0, DividerAdjust::to_max(),
             350),
        drag("default", two, {300, 700}, 0, DividerAdjust::to_default(), 250),
        drag("default within the limits", {pane(200, 150, 400), fill(300)}, {300, 700}, 0,
             DividerAdjust::to_default(), 200),
        drag("equal minimum and maximum", {pane(240, 240, 240), fill(0)}, {240, 760}, 0,
             DividerAdjust::to_max(), 240),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> got;
        switch (c.op) {
        case Op::Resolve:
            got = sl::resolve_sizes(c.specs, c.sizes, c.total);
            break;
        case Op::Limits: {
            auto [lower, upper] = sl::divider_limits(c.specs, c.sizes, c.divider);
            got = {lower, upper};
            break;
        }
        case Op::Drag:
            got = {sl::drag_divider(c.specs, c.sizes, c.divider, c.adjust)};
            break;
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(SplitLayout, EachDividerControlsThePaneAwayFromTheFillPane) {
    const std::vector<PaneSpec> four = {pane(0, 1), pane(0, 1), fill(0), pane(0, 1)};
    EXPECT_EQ(sl::fill_index(four), 2U);
    EXPECT_EQ(sl::controlled_pane(four, 0), 0U);
    EXPECT_EQ(sl::controlled_pane(four, 1), 1U);
    EXPECT_EQ(sl::controlled_pane(four, 2), 3U);
}

} // namespace
