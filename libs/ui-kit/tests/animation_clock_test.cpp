#include <gtest/gtest.h>
#include <ui_kit/animation_clock.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/executor.hpp>

namespace {

using namespace std::chrono_literals;
using ui_kit::AnimationClock;
using ui_kit::ElementId;

TEST(AnimationClock, ProgressRunsOnTheExecutorsClockAndRepeats) {
    ui_kit::ManualExecutor executor;
    executor.advance(5000);
    AnimationClock clock(executor);
    const ElementId id("body-skeleton");
    EXPECT_EQ(clock.progress(id, 1800ms), 0.0);
    auto hold = clock.hold(id, {});
    struct Case {
        int advance_ms;
        double progress;
    };
    const Case cases[] = {{0, 0.0}, {450, 0.25}, {900, 0.75}, {450, 0.0}, {90, 0.05}};
    for (const auto& c : cases) {
        executor.advance(c.advance_ms);
        EXPECT_DOUBLE_EQ(clock.progress(id, 1800ms), c.progress) << c.advance_ms;
    }
    EXPECT_EQ(clock.progress(ElementId("other"), 1800ms), 0.0);
}

TEST(AnimationClock, AnIdKeepsItsStartWhileAnyHoldRemainsAndForgetsItAfterTheLast) {
    ui_kit::ManualExecutor executor;
    AnimationClock clock(executor);
    const ElementId id("pulse");
    auto first = clock.hold(id, {});
    executor.advance(300);
    // A widget rebuilt under the same id takes the hold over: the pulse goes on.
    auto second = clock.hold(id, {});
    first.reset();
    executor.advance(150);
    EXPECT_DOUBLE_EQ(clock.progress(id, 1800ms), 0.25);
    second.reset();
    EXPECT_EQ(clock.progress(id, 1800ms), 0.0);
    executor.advance(100);
    auto again = clock.hold(id, {});
    executor.advance(180);
    EXPECT_DOUBLE_EQ(clock.progress(id, 1800ms), 0.1);
}

TEST(AnimationClock, FramesComeWhileHeldAndStopWithTheLastHold) {
    ui_kit::ManualExecutor executor;
    AnimationClock clock(executor, 10ms);
    int a = 0, b = 0;
    bool drop = false;
    AnimationClock::Hold hold_b;
    // A frame that drops a later hold: that one is not called in the same frame.
    auto dropper = clock.hold(ElementId("c"), [&] {
        if (drop)
            hold_b.reset();
    });
    auto hold_a = clock.hold(ElementId("a"), [&] { ++a; });
    hold_b = clock.hold(ElementId("b"), [&] { ++b; });
    executor.advance(100);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 10);
    drop = true;
    executor.advance(10);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 10);
    dropper.reset();
    hold_a.reset();
    executor.advance(100);
    EXPECT_EQ(a, 11);
    EXPECT_TRUE(hold_a.is_empty());
}

TEST(AnimationClock, AHoldThatOutlivesItsClockLetsGoQuietly) {
    ui_kit::ManualExecutor executor;
    AnimationClock::Hold hold;
    int frames = 0;
    {
        AnimationClock clock(executor, 10ms);
        hold = clock.hold(ElementId("a"), [&] { ++frames; });
    }
    executor.advance(50);
    EXPECT_EQ(frames, 0);
    hold.reset();
}

} // namespace
