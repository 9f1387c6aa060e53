#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <html_view/view/colour.hpp>
#include <vector>

namespace {

using namespace html_view::view;

const ViewColours dark{rgb(0x1e, 0x1e, 0x1e), rgb(0xe6, 0xe6, 0xe6), rgb(0x6c, 0xb4, 0xff)};

TEST(Colour, OklabRoundTripsAndKnownValues) {
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 17) {
                const Rgb c = rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(b));
                const Rgb back = oklab_to_srgb(srgb_to_oklab(c));
                EXPECT_LE(std::abs(red(back) - r), 1) << std::hex << c;
                EXPECT_LE(std::abs(green(back) - g), 1) << std::hex << c;
                EXPECT_LE(std::abs(blue(back) - b), 1) << std::hex << c;
            }
        }
    }
    const Oklab w = srgb_to_oklab(rgb(255, 255, 255));
    EXPECT_NEAR(w.l, 1.0, 1e-4);
    EXPECT_NEAR(w.a, 0.0, 1e-4);
    const Oklab red_lab = srgb_to_oklab(rgb(255, 0, 0));
    EXPECT_NEAR(red_lab.l, 0.6280, 1e-3);
    EXPECT_NEAR(red_lab.a, 0.2249, 1e-3);
    EXPECT_NEAR(red_lab.b, 0.1258, 1e-3);
    // Channel order of the packing: red in the lowest byte.
    EXPECT_EQ(rgb(1, 2, 3), 0x030201u);
    EXPECT_EQ(to_rgb({1.0f, 0.5f, -0.2f, 1.0f}), rgb(255, 128, 0));
}

TEST(Colour, ContrastRatio) {
    EXPECT_NEAR(contrast_ratio(rgb(0, 0, 0), rgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(rgb(255, 255, 255), rgb(0, 0, 0)), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(rgb(0x77, 0x77, 0x77), rgb(255, 255, 255)), 4.48, 0.01);
    EXPECT_DOUBLE_EQ(contrast_ratio(rgb(10, 20, 30), rgb(10, 20, 30)), 1.0);
}

TEST(Colour, BackgroundRule) {
    EXPECT_EQ(adapt_background(rgb(255, 255, 255), dark), dark.background);
    // Dark enough colours stay.
    const Rgb grey = rgb(0x70, 0x70, 0x70);
    ASSERT_LT(srgb_to_oklab(grey).l, 0.62f);
    EXPECT_EQ(adapt_background(grey, dark), grey);
    EXPECT_EQ(adapt_background(rgb(0x20, 0x40, 0x80), dark), rgb(0x20, 0x40, 0x80));
    // Light yellow becomes dark and keeps a yellow tint (more red and green than blue).
    const Rgb yellow = adapt_background(rgb(0xff, 0xff, 0xcc), dark);
    EXPECT_LT(srgb_to_oklab(yellow).l, 0.45f);
    EXPECT_GT(red(yellow), blue(yellow));
    EXPECT_GT(green(yellow), blue(yellow));
    // Near-white is darkened too, close to the background.
    const Rgb near_white = adapt_background(rgb(0xfe, 0xfe, 0xfe), dark);
    EXPECT_LT(contrast_ratio(near_white, dark.background), 1.2);

    std::vector<GradientStop> stops = {{0, to_rgba(rgb(255, 255, 255), 0.5f)},
                                       {1, to_rgba(rgb(0x20, 0x20, 0x20), 1)}};
    EXPECT_TRUE(adapt_gradient(stops, dark));
    EXPECT_EQ(to_rgb(stops[0].colour), dark.background);
    EXPECT_EQ(stops[0].colour.a, 0.5f);
    EXPECT_EQ(to_rgb(stops[1].colour), rgb(0x20, 0x20, 0x20));
    EXPECT_FALSE(adapt_gradient(std::span(stops).subspan(1), dark));
}

TEST(Colour, TextRule) {
    // Black text over a darkened white cell becomes the view's text colour.
    const Rgb cell = adapt_background(rgb(255, 255, 255), dark);
    const Rgb text = ensure_contrast(rgb(0, 0, 0), cell, dark, 4.5);
    EXPECT_GE(contrast_ratio(text, cell), 4.5);
    EXPECT_EQ(text, dark.text);

    // Text that already contrasts keeps its colour.
    EXPECT_EQ(ensure_contrast(rgb(0xff, 0xff, 0x00), dark.background, dark, 4.5),
              rgb(0xff, 0xff, 0x00));

    // Coloured text on a dark background keeps its hue and gains lightness.
    const Rgb blue_text = rgb(0x00, 0x00, 0x99);
    const Rgb lifted = ensure_contrast(blue_text, dark.background, dark, 4.5);
    EXPECT_GE(contrast_ratio(lifted, dark.background), 4.5);
    EXPECT_GT(srgb_to_oklab(lifted).l, srgb_to_oklab(blue_text).l);
    EXPECT_GT(blue(lifted), red(lifted));

    // On a light background text is darkened.
    const Rgb light_bg = rgb(0xee, 0xee, 0xee);
    const Rgb darkened = ensure_contrast(rgb(0xcc, 0xcc, 0xcc), light_bg, dark, 4.5);
    EXPECT_GE(contrast_ratio(darkened, light_bg), 4.5);

    // When no step reaches the ratio, black or white, whichever contrasts more.
    EXPECT_EQ(ensure_contrast(rgb(0x80, 0x80, 0x80), rgb(0x10, 0x10, 0x10), dark, 22),
              rgb(255, 255, 255));
    EXPECT_EQ(ensure_contrast(rgb(0x80, 0x80, 0x80), rgb(0xf0, 0xf0, 0xf0), dark, 22),
              rgb(0, 0, 0));
}

} // namespace
