#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <limits>
#include <ostrel_ui/skeleton/skeleton.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/executor.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace sk = ostrel_ui::skeleton;
using Box = sk::SkeletonBox;
using Kind = sk::SkeletonBox::Kind;
using Line = sk::SkeletonLine;
using ui_kit::widgets::testing::grab;
using ui_kit::widgets::testing::pixel;

TEST(SkeletonLayout, ShapesGapsAndTheSpacingBetweenShapes) {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"leading gaps, no spacer before the first bar",
         {Line::gap(), Line::gap(), Line::text(0.5f)},
         {{Kind::Gap, 0, 12, 1, 0}, {Kind::Gap, 12, 12, 1, 0}, {Kind::Bar, 24, 10, 0.5, 5}}},
        {"a gap between bars: 22 px between them",
         {Line::text(0.92f), Line::gap(), Line::text(0.84f)},
         {{Kind::Bar, 0, 10, double(0.92f), 5},
          {Kind::Gap, 10, 12, 1, 0},
          {Kind::Spacer, 22, 10, 1, 0},
          {Kind::Bar, 32, 10, double(0.84f), 5}}},
        {"bar widths kept between 5 % and 100 %",
         {Line::text(0), Line::text(-2), Line::text(1.4f),
          Line::text(std::numeric_limits<float>::quiet_NaN())},
         {{Kind::Bar, 0, 10, 0.05, 5},
          {Kind::Spacer, 10, 10, 1, 0},
          {Kind::Bar, 20, 10, 0.05, 5},
          {Kind::Spacer, 30, 10, 1, 0},
          {Kind::Bar, 40, 10, 1, 5},
          {Kind::Spacer, 50, 10, 1, 0},
          {Kind::Bar, 60, 10, 0.05, 5}}},
        {"a block of height 0 still has its spacer",
         {Line::text(1), Line::block(0), Line::block(-3), Line::block(40)},
         {{Kind::Bar, 0, 10, 1, 5},
          {Kind::Spacer, 10, 10, 1, 0},
          {Kind::Block, 20, 0, 1, 4},
          {Kind::Spacer, 20, 10, 1, 0},
          {Kind::Block, 30, 0, 1, 4},
          {Kind::Spacer, 30, 10, 1, 0},
          {Kind::Block, 40, 40, 1, 4}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sk::layout(c.lines), c.boxes) << c.what;
}

// The widget in a column of 200 px over the theme's background.
struct Fixture {
    QWidget parent;
    sk::SkeletonWidget* skeleton;

    explicit Fixture(const sk::Skeleton& value, ui_kit::AnimationClock* clock = nullptr) {
        auto* column = new QVBoxLayout(&parent);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        skeleton = new sk::SkeletonWidget(value, &parent, clock);
        column->addWidget(skeleton);
        column->addStretch();
        parent.setAutoFillBackground(true);
        parent.resize(200, 120);
        parent.show();
        ui_kit::widgets::testing::run_pending();
    }
};

QColor blend(const char* top_name, double opacity) {
    const auto& theme = ui_kit::App::current().theme();
    auto top = theme.color(top_name), under = theme.color("background");
    auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b));
}

void expect_near(QColor actual, QColor expected, const std::string& where) {
    EXPECT_NEAR(actual.red(), expected.red(), 2) << where;
    EXPECT_NEAR(actual.green(), expected.green(), 2) << where;
    EXPECT_NEAR(actual.blue(), expected.blue(), 2) << where;
}

TEST(SkeletonWidget, PaintsBarsAtTheirWidthsWithGapsBetweenAtScaleOneAndTwo) {
    Fixture f({{Line::text(0.5f), Line::gap(), Line::text(1.4f), Line::text(0)},
               ui_kit::ElementId("body-skeleton"),
               false});
    EXPECT_EQ(f.skeleton->objectName(), "body-skeleton");
    EXPECT_EQ(f.skeleton->height(), 62);
    EXPECT_EQ(f.skeleton->width(), 200);
    const QColor bar = blend("skeleton.background", sk::kStillOpacity);
    const QColor none = blend("background", 1);
    for (double scale : {1.0, 2.0}) {
        QImage image = grab(&f.parent, scale);
        EXPECT_EQ(image.width(), int(200 * scale));
        struct Point {
            double x, y;
            QColor colour;
        };
        const Point points[] = {
            {50, 5, bar},   {150, 5, none}, // half width
            {50, 21, none},                 // gap and spacer: 22 px
            {195, 37, bar},                 // capped at 100 %
            {5, 57, bar},   {15, 57, none}, // 5 % of 200 px
            {50, 70, none},
        };
        for (const auto& p : points)
            expect_near(pixel(image, {p.x, p.y}), p.colour,
                        "scale " + std::to_string(scale) + " at " + std::to_string(p.x) + "," +
                            std::to_string(p.y));
    }
}

TEST(SkeletonWidget, RightToLeftBarsStartAtTheRight) {
    Fixture f({{Line::text(0.25f)}, ui_kit::ElementId("skeleton-rtl"), false});
    f.parent.setLayoutDirection(Qt::RightToLeft);
    QImage image = grab(&f.parent);
    expect_near(pixel(image, {190, 5}), blend("skeleton.background", sk::kStillOpacity), "end");
    expect_near(pixel(image, {10, 5}), blend("background", 1), "start");
}

TEST(SkeletonWidget, PulsesOnTheVirtualClockAndCarriesOnUnderTheSameId) {
    ui_kit::ManualExecutor executor;
    ui_kit::AnimationClock clock(executor);
    sk::Skeleton value{{Line::block(20)}, ui_kit::ElementId("body-skeleton"), true};
    Fixture f(value, &clock);
    struct Step {
        int advance_ms;
        double opacity;
    };
    // 0 s, 0.45 s, 1.35 s, 1.8 s.
    const Step steps[] = {{0, 0.675}, {450, 0.9}, {900, 0.45}, {450, 0.675}};
    for (const auto& s : steps) {
        executor.advance(s.advance_ms);
        EXPECT_NEAR(f.skeleton->opacity(), s.opacity, 1e-9) << s.advance_ms;
        expect_near(pixel(grab(&f.parent), {100, 10}), blend("skeleton.background", s.opacity),
                    "painted after " + std::to_string(s.advance_ms));
    }

    executor.advance(450);
    value.lines = {Line::text(0.5f), Line::text(0.7f)};
    f.skeleton->apply(value);
    EXPECT_NEAR(f.skeleton->opacity(), 0.9, 1e-9);
    executor.advance(900);
    EXPECT_NEAR(f.skeleton->opacity(), 0.45, 1e-9);

    // Another id starts its own pulse.
    value.id = ui_kit::ElementId("other-skeleton");
    f.skeleton->apply(value);
    EXPECT_NEAR(f.skeleton->opacity(), 0.675, 1e-9);
    EXPECT_EQ(f.skeleton->objectName(), "other-skeleton");
    EXPECT_EQ(clock.progress(ui_kit::ElementId("body-skeleton"), sk::kPulsePeriod), 0.0);

    value.animate = false;
    f.skeleton->apply(value);
    executor.advance(450);
    EXPECT_EQ(f.skeleton->opacity(), 0.675);
}

TEST(SkeletonWidget, TheAnimationEndsWhenTheSkeletonIsGone) {
    ui_kit::ManualExecutor executor;
    ui_kit::AnimationClock clock(executor);
    const ui_kit::ElementId id("body-skeleton");
    {
        Fixture f({{Line::text(1)}, id, true}, &clock);
        executor.advance(450);
        EXPECT_EQ(clock.progress(id, sk::kPulsePeriod), 0.25);
    }
    EXPECT_EQ(clock.progress(id, sk::kPulsePeriod), 0.0);
    executor.advance(100);
}

// The manual executor, counting the timers that run.
class CountingExecutor final : public ui_kit::Executor {
public:
    bool post(std::function<void()> fn) override { return inner.post(std::move(fn)); }
    ui_kit::TimerId add_timer(std::chrono::milliseconds delay, bool repeat,
                              std::function<void()> fn) override {
        ++running;
        return inner.add_timer(delay, repeat, std::move(fn));
    }
    void remove_timer(ui_kit::TimerId id) override {
        --running;
        inner.remove_timer(id);
    }
    void run_background(std::function<void()> job) override {
        inner.run_background(std::move(job));
    }
    std::chrono::milliseconds now() const override { return inner.now(); }
    void shutdown() override { inner.shutdown(); }
    bool is_shut_down() const override { return inner.is_shut_down(); }

    ui_kit::ManualExecutor inner;
    int running = 0;
};

// A skeleton that is not shown (the reading pane keeps one hidden for as long as it lives) holds
// no frame timer; shown, it pulses; hidden again, the timer stops, and it pulses on when shown.
TEST(SkeletonWidget, OnlyAShownSkeletonKeepsTheFrameTimerRunning) {
    CountingExecutor executor;
    ui_kit::AnimationClock clock(executor);
    const ui_kit::ElementId id("body-skeleton");
    QWidget box;
    auto* column = new QVBoxLayout(&box);
    auto* skeleton = new sk::SkeletonWidget({{Line::text(1)}, id, true}, &box, &clock);
    column->addWidget(skeleton);
    box.resize(200, 60);
    EXPECT_EQ(executor.running, 0);
    EXPECT_FALSE(clock.elapsed(id));

    box.show();
    EXPECT_EQ(executor.running, 1);
    executor.inner.advance(450);
    EXPECT_NEAR(skeleton->opacity(), 0.9, 1e-9);

    box.hide();
    EXPECT_EQ(executor.running, 0);
    EXPECT_FALSE(clock.elapsed(id));
    executor.inner.advance(2000);

    box.show();
    EXPECT_EQ(executor.running, 1);
    skeleton->hide();
    EXPECT_EQ(executor.running, 0);
    skeleton->show();
    EXPECT_EQ(executor.running, 1);
}

TEST(SkeletonWidget, WithoutAnimationTheOpacityStays) {
    ui_kit::ManualExecutor executor;
    ui_kit::AnimationClock clock(executor);
    Fixture f({{Line::text(1)}, ui_kit::ElementId("still"), false}, &clock);
    executor.advance(450);
    EXPECT_EQ(f.skeleton->opacity(), 0.675);
    expect_near(pixel(grab(&f.parent), {100, 5}), blend("skeleton.background", 0.675), "still");
}

} // namespace
