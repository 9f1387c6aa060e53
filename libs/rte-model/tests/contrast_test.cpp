/*
 * Checks the contrast ratio, the OkLab conversion and the lightness adjustment built on them.
 * Known colours are compared with fixed values; where the adjusted colour itself is not pinned,
 * the tests measure its contrast, lightness, hue and chroma instead. In the adjustment calls the
 * arguments are the colour, its background, the reference colour and the minimum ratio.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <rte_model/doc/contrast.hpp>

namespace doc = rte_model::doc;

namespace {

constexpr std::uint32_t dark = 0x1E1E1E;
constexpr std::uint32_t reference = 0xD4D4D4;

// Distance from the grey axis in the a/b plane, so a grey comes out near 0.
float chroma(std::uint32_t c) {
    const doc::OkLab lab = doc::srgb_to_oklab(c);
    return std::hypot(lab.a, lab.b);
}

// An angle in radians that jumps between pi and -pi, so comparing with a plain tolerance suits
// only hues away from that seam, as blue is.
float hue(std::uint32_t c) {
    const doc::OkLab lab = doc::srgb_to_oklab(c);
    return std::atan2(lab.b, lab.a);
}

} // namespace

TEST(Contrast, RatioAndOkLabFollowTheirDefinitions) {
    // White on black is (1 + 0.05) / (0 + 0.05) = 21, the largest ratio there is, and swapping the
    // colours must not change it.
    EXPECT_NEAR(doc::contrast_ratio(0xFFFFFF, 0x000000), 21.0f, 1e-4f);
    EXPECT_NEAR(doc::contrast_ratio(0x000000, 0xFFFFFF), 21.0f, 1e-4f);
    EXPECT_NEAR(doc::contrast_ratio(0x777777, 0x777777), 1.0f, 1e-6f);
    const doc::OkLab white = doc::srgb_to_oklab(0xFFFFFF);
    EXPECT_NEAR(white.l, 1.0f, 1e-3f);
    EXPECT_NEAR(white.a, 0.0f, 1e-3f);
    const doc::OkLab red = doc::srgb_to_oklab(0xFF0000);
    EXPECT_NEAR(red.l, 0.6279f, 1e-3f);
    EXPECT_NEAR(red.a, 0.2249f, 1e-3f);
    EXPECT_NEAR(red.b, 0.1258f, 1e-3f);
}

TEST(Contrast, AColourWithEnoughContrastIsReturnedBitForBit) {
    EXPECT_EQ(doc::adjust_color_lightness(0xE0E0E0, dark, reference, 4.5f), 0xE0E0E0u);
    // The top byte has to survive as well, so a colour that already passes cannot be rebuilt from
    // its three channels.
    EXPECT_EQ(doc::adjust_color_lightness(0xFF00E0E0, dark, reference, 4.5f), 0xFF00E0E0u);
}

TEST(Contrast, BlackOnDarkBecomesAGreyAtTheReferencesLightness) {
    const std::uint32_t c = doc::adjust_color_lightness(0x000000, dark, 0x808080, 4.5f);
    EXPECT_GE(doc::contrast_ratio(c, dark), 4.5f);
    EXPECT_LT(chroma(c), 0.01f) << "grey, since the reference is grey";
    EXPECT_GE(doc::srgb_to_oklab(c).l, doc::srgb_to_oklab(0x808080).l - 0.01f);
    // The reference itself is already enough here, so it is the answer.
    EXPECT_EQ(doc::adjust_color_lightness(0x000000, dark, reference, 4.5f), reference);
}

TEST(Contrast, DarkBlueKeepsItsHueAndLosesChromaWithTheSteps) {
    const std::uint32_t blue = 0x000080;
    const std::uint32_t c = doc::adjust_color_lightness(blue, dark, reference, 4.5f);
    EXPECT_GE(doc::contrast_ratio(c, dark), 4.5f);
    EXPECT_NEAR(hue(c), hue(blue), 0.1f);
    EXPECT_GT(doc::srgb_to_oklab(c).l, doc::srgb_to_oklab(blue).l);
    EXPECT_LT(chroma(c), chroma(blue));
    EXPECT_GT(chroma(c), 0.04f) << "still blue";
}

TEST(Contrast, ALightBackgroundInvertsThenDarkens) {
    const std::uint32_t c = doc::adjust_color_lightness(0xF0F0A0, 0xFFFFFF, 0x202020, 4.5f);
    EXPECT_GE(doc::contrast_ratio(c, 0xFFFFFF), 4.5f);
    EXPECT_LT(doc::srgb_to_oklab(c).l, 0.6f);
}

TEST(Contrast, AnImpossibleMinimumGivesWhiteOrBlack) {
    // Only pure black against pure white reaches 21, so no colour can meet it here and the result
    // is the extreme farther from the background.
    EXPECT_EQ(doc::adjust_color_lightness(0x404040, dark, reference, 21.0f), 0xFFFFFFu);
    EXPECT_EQ(doc::adjust_color_lightness(0x404040, 0xF0F0F0, reference, 21.0f), 0x000000u);
}
