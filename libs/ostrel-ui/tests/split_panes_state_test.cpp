#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace sp = ostrel_ui::split_panes;
using sp::DividerAdjust;
using sp::PaneDescriptor;
using sp::PaneSpec;
using sp::SplitPanesState;
using Context = SplitPanesState::Context;

// Folders (200–400, 250), the list that fills (at least 300), a reading pane (200–500, 300).
std::vector<PaneDescriptor> mail_panes() {
    return {
        {PaneSpec{400, 250, 200, false}, "Ordner"},
        {PaneSpec{std::nullopt, 0, 300, true}, "Liste"},
        {PaneSpec{500, 300, 200, false}, "Lesebereich"},
    };
}

struct Panes {
    ui_kit::Handle<SplitPanesState> handle =
        ui_kit::App::current().make<SplitPanesState>(mail_panes());
    int changed = 0;
    int notified = 0;
    ui_kit::Subscription events =
        ui_kit::subscribe<sp::SizesChanged>(handle, [this](const sp::SizesChanged&) { ++changed; });
    ui_kit::Subscription observer = ui_kit::observe(handle, [this] { ++notified; });

    template <class F> decltype(auto) update(F fn) {
        return handle.update([&](SplitPanesState& s, Context& ctx) { return fn(s, ctx); });
    }
    const SplitPanesState& state() const { return handle.read(); }
};

TEST(SplitPanesState, StartsAtTheDefaultsWithAFocusHandlePerDivider) {
    Panes panes;
    EXPECT_EQ(panes.state().sizes(), (std::vector<float>{250, 0, 300}));
    EXPECT_EQ(panes.state().divider_focus().size(), 2U);
    EXPECT_TRUE(panes.state().divider_focus()[0].is_tab_stop());
    EXPECT_FALSE(panes.state().extent());
    EXPECT_FALSE(panes.state().dragging());
}

TEST(SplitPanesState, ADragReportsOnceAtItsEndAndNotAtAllWhenItCameBack) {
    Panes panes;
    panes.update([](SplitPanesState& s, Context&) { s.set_extent(1200); });
    panes.update([](SplitPanesState& s, Context&) {
        s.begin_drag(0, 400);
        s.drag_to(450);
        s.drag_to(500);
    });
    EXPECT_EQ(panes.changed, 0);
    EXPECT_EQ(panes.notified, 0);
    EXPECT_EQ(panes.state().sizes()[0], 350);
    EXPECT_EQ(panes.state().resolved(), (std::vector<float>{350, 550, 300}));
    panes.update([](SplitPanesState& s, Context& ctx) { s.end_drag(ctx); });
    EXPECT_EQ(panes.changed, 1);
    EXPECT_EQ(panes.notified, 1);

    // Right of the fill pane the same movement narrows the reading pane.
    panes.update([](SplitPanesState& s, Context& ctx) {
        s.begin_drag(1, 900);
        s.drag_to(1000);
        s.end_drag(ctx);
    });
    EXPECT_EQ(panes.changed, 2);
    EXPECT_EQ(panes.state().sizes()[2], 200);

    panes.update([](SplitPanesState& s, Context& ctx) {
        s.begin_drag(0, 400);
        s.drag_to(480);
        s.drag_to(400);
        s.end_drag(ctx);
    });
    EXPECT_EQ(panes.changed, 2);
    EXPECT_EQ(panes.state().sizes()[0], 350);

    // Without a drag nothing happens.
    panes.update([](SplitPanesState& s, Context& ctx) {
        s.drag_to(700);
        s.end_drag(ctx);
    });
    EXPECT_EQ(panes.state().sizes()[0], 350);
    EXPECT_EQ(panes.changed, 2);
}

TEST(SplitPanesState, RestoreTakesOnlyAListOfOneWidthPerPaneAndTakesItUnclamped) {
    Panes panes;
    panes.update([](SplitPanesState& s, Context& ctx) { s.restore_sizes({100, 200}, ctx); });
    EXPECT_EQ(panes.state().sizes(), (std::vector<float>{250, 0, 300}));
    EXPECT_EQ(panes.notified, 0);

    panes.update([](SplitPanesState& s, Context& ctx) { s.restore_sizes({900, 10, 50}, ctx); });
    EXPECT_EQ(panes.state().sizes(), (std::vector<float>{900, 10, 50}));
    EXPECT_EQ(panes.notified, 1);
    EXPECT_EQ(panes.changed, 0);
    panes.update([](SplitPanesState& s, Context&) { s.set_extent(1500); });
    EXPECT_EQ(panes.state().resolved(), (std::vector<float>{400, 900, 200}));
}

TEST(SplitPanesState, SetSizesReportsOnlyAChange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> widths;
        int reports;
    } cases[] = {
        {"the same widths", {250, 0, 300}, 0},
        {"another width", {260, 0, 300}, 1},
        {"the wrong length", {260, 0}, 0},
        {"a NaN", {nan, 0, 300}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panes panes;
        panes.update([&](SplitPanesState& s, Context& ctx) { s.set_sizes(c.widths, ctx); });
        EXPECT_EQ(panes.changed, c.reports);
    }
}

TEST(SplitPanesState, AdjustingADividerReportsWhenTheWidthChanged) {
    struct Case {
        const char* name;
        std::size_t divider;
        DividerAdjust adjust;
        std::vector<float> sizes;
        int reports;
    } cases[] = {
        {"+16", 0, DividerAdjust::by(16), {266, 0, 300}, 1},
        {"+16 right of the fill pane", 1, DividerAdjust::by(16), {250, 0, 284}, 1},
        {"minimum", 0, DividerAdjust::to_min(), {200, 0, 300}, 1},
        {"maximum", 0, DividerAdjust::to_max(), {400, 0, 300}, 1},
        {"the default it has", 0, DividerAdjust::to_default(), {250, 0, 300}, 0},
        {"-16 at the minimum", 1, DividerAdjust::by(-16), {250, 0, 316}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panes panes;
        panes.update([](SplitPanesState& s, Context&) { s.set_extent(1200); });
        panes.update(
            [&](SplitPanesState& s, Context& ctx) { s.adjust_divider(c.divider, c.adjust, ctx); });
        EXPECT_EQ(panes.state().sizes(), c.sizes);
        EXPECT_EQ(panes.changed, c.reports);
        EXPECT_EQ(panes.notified, 1);
    }
}

TEST(SplitPanesState, NarrowingShrinksTheFillPaneThenTheOthersFromTheEnd) {
    Panes panes;
    struct Step {
        float extent;
        bool reported;
        std::vector<float> widths;
    } steps[] = {
        {1200, true, {250, 650, 300}},  // the first layout
        {1200, false, {250, 650, 300}}, // unchanged
        {900, false, {250, 350, 300}},  // only the fill pane
        {800, true, {250, 300, 250}},   // the fill pane at its minimum, the reading pane shrinks
        {700, true, {200, 300, 200}},   // then the folders
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.extent);
        bool reported =
            panes.update([&](SplitPanesState& s, Context&) { return s.set_extent(step.extent); });
        EXPECT_EQ(reported, step.reported);
        EXPECT_EQ(panes.state().resolved(), step.widths);
        EXPECT_EQ(panes.state().sizes(), (std::vector<float>{250, 0, 300}));
    }
    EXPECT_EQ(panes.changed, 0);
}

TEST(SplitPanesState, LimitsFollowTheWidthsShown) {
    Panes panes;
    panes.update([](SplitPanesState& s, Context&) { s.set_extent(1000); });
    // The list fills 450 of which 150 may go to the folders, up to their maximum 400.
    EXPECT_EQ(panes.state().limits(0), (std::pair<float, float>{200, 400}));
    EXPECT_EQ(panes.state().limits(1), (std::pair<float, float>{200, 450}));
    EXPECT_EQ(panes.state().controlled_pane(1), 2U);
}

} // namespace
