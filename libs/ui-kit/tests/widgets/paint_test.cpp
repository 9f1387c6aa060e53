#include <QPainter>
#include <gtest/gtest.h>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

// Paints an accent square of one rem at (1 rem, 1 rem) in logical pixels.
class Swatch final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& theme = ui_kit::App::current().theme();
        p.fillRect(rect(), w::qcolor(theme.color("background")));
        double rem = w::Metrics::rem();
        p.fillRect(QRectF(rem, rem, rem, rem), w::qcolor(theme.color("primary.background")));
    }
};

TEST(Paint, ScaleTwoDoublesTheDeviceSizeAndKeepsColoursAtLogicalPoints) {
    Swatch swatch;
    swatch.resize(64, 48);
    for (double scale : {1.0, 2.0}) {
        QImage image = w::testing::grab(&swatch, scale);
        EXPECT_EQ(image.size(), QSize(int(64 * scale), int(48 * scale)));
        EXPECT_EQ(w::testing::pixel(image, {24, 24}).name(), "#91b508") << scale;
        EXPECT_EQ(w::testing::pixel(image, {8, 8}).name(), "#ffffff") << scale;
        EXPECT_EQ(w::testing::pixel(image, {40, 24}).name(), "#ffffff") << scale;
    }
}

TEST(Paint, RootPaintsTheBackgroundOfTheThemeMode) {
    w::Root root;
    root.resize(40, 30);
    auto& mode = ui_kit::App::current().theme_mode();
    EXPECT_EQ(w::testing::pixel(w::testing::grab(&root), {20, 15}).name(), "#ffffff");
    mode.update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Dark;
        ctx.notify();
    });
    EXPECT_EQ(w::testing::pixel(w::testing::grab(&root), {20, 15}).name(), "#16232d");
    mode.update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::System;
        ctx.notify();
    });
}

} // namespace
