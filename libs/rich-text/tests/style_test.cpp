/*
 * Checks how run styles, window fonts and themes become text colours, fonts, decorations, shaped
 * lines and line boxes, ending with pixels painted into an image. The small builders below turn a
 * built-in theme into a window style and that into a base style; from there a test either inspects
 * the resolved run or shapes text through a TextSystem and measures the result. Expected numbers
 * come from hand-worked tables or from Qt's own metrics for the same font. This include comes with
 * a global test environment that creates the application and sets DejaVu Sans before the first
 * test body runs, which the QFont, QWidget and shaping calls here depend on.
 */
#include "qt_environment.hpp"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <rich_text/style.hpp>
#include <rte_model/doc/contrast.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/application.hpp>

namespace doc = rte_model::doc;
namespace layout = rich_text::layout;
using layout::Hsla;

namespace {

// Handed out by reference, since the BaseTextStyle test takes the address of both themes and loops
// over the pointers.
const ui_kit::Theme& light() {
    return ui_kit::Theme::builtin(ui_kit::Appearance::Light);
}
const ui_kit::Theme& dark() {
    return ui_kit::Theme::builtin(ui_kit::Appearance::Dark);
}

// A window font of 1 rem at 16 px per rem, so text without a size of its own comes out at 16 px.
// The thickness and metrics tables below are worked out from that number.
layout::WindowTextStyle window_style(const ui_kit::Theme& theme) {
    layout::WindowTextStyle style;
    style.font.family = "DejaVu Sans";
    style.size = layout::FontSize{1, layout::FontSize::Unit::Rems};
    // Packs the three channels as 0xRRGGBB, the form from_rgb takes.
    style.color = Hsla::from_rgb(theme.color("foreground").r << 16 |
                                 theme.color("foreground").g << 8 | theme.color("foreground").b);
    style.rem_size = 16;
    return style;
}

// The empty editor font leaves family and size to the window, so tests built on this get DejaVu
// Sans at 16 px in the colours of the given theme.
layout::BaseTextStyle base_for(const ui_kit::Theme& theme) {
    return layout::base_text_style({}, window_style(theme), theme);
}

// Drops alpha, so a theme colour can be compared with what Hsla::to_rgb returns. Example: r 0x16,
// g 0x23, b 0x2d give 0x16232d.
std::uint32_t rgb(ui_kit::Rgba c) {
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// Applies the setters to a default style from left to right, so a later one wins where two touch
// the same field. Without arguments it gives the default style.
doc::RunStyle run_style(auto&&... set) {
    doc::RunStyle style;
    (set(style), ...);
    return style;
}

// The columns of an image that hold a pixel differing from `background`, as [first, last].
std::optional<std::pair<int, int>> inked_columns(const QImage& image, QRgb background) {
    // Stays empty when no pixel differs, so callers must check it before reading the columns. The
    // colours are compared with their alpha byte, so `background` has to be opaque, as qRgb makes
    // it.
    std::optional<std::pair<int, int>> span;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                // The first inked column sets both ends; after that just the right end moves,
                // because x only grows. One differing pixel settles a column, hence the break.
                if (!span)
                    span = std::pair{x, x};
                span->second = x;
                break;
            }
    return span;
}

// The rows holding a pixel of exactly `color`.
std::vector<int> rows_of_color(const QImage& image, QRgb color) {
    // Rows come out in ascending order, each at most once. Pixels blended with the background at a
    // glyph's edge don't match, so a listed row holds at least one fully covered pixel.
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color) {
                rows.push_back(y);
                break;
            }
    return rows;
}

} // namespace

TEST(Hsla, ConvertsFromAndToRgbByTheUsualFormulas) {
    struct Case {
        std::uint32_t rgb;
        Hsla expected;
    };
    // Worked by hand. Yellow has its hue at 60 of 360 degrees, so 1/6; for 0x000080 the lightness
    // is (128 + 0) / 2 / 255 = 128/510. Greys, black and white have no dominant channel, and hue
    // and saturation are expected to be 0 there instead of the result of a division by zero.
    const Case cases[] = {
        {0xffff00, {1.0f / 6, 1, 0.5f, 1}}, {0x000080, {4.0f / 6, 1, 128 / 510.0f, 1}},
        {0x1f1f1f, {0, 0, 31 / 255.0f, 1}}, {0xffffff, {0, 0, 1, 1}},
        {0x000000, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        const Hsla h = Hsla::from_rgb(c.rgb);
        EXPECT_NEAR(h.h, c.expected.h, 1e-5);
        EXPECT_NEAR(h.s, c.expected.s, 1e-5);
        EXPECT_NEAR(h.l, c.expected.l, 1e-5);
        EXPECT_EQ(h.a, 1.0f);
    }
    // Hue of a red-magenta: largest channel red, (g - b) / d = -128/255 sixths below a full turn.
    EXPECT_NEAR(Hsla::from_rgb(0xff0080).h, (6 - 128 / 255.0f) / 6, 1e-5);
    // Saturation above lightness 0.5 uses d / (2 - 2l).
    EXPECT_NEAR(Hsla::from_rgb(0xffc0c0).s, (63 / 255.0f) / (2 - 2 * (447 / 510.0f)), 1e-5);
    // The way back must hit the exact byte in each channel, so a float error that leaves a channel
    // just under a whole number may not cost it a step.
    for (std::uint32_t c : {0xffff00u, 0x000080u, 0x16232du, 0x557000u, 0xb3d334u, 0x123456u,
                            0xfedcbau, 0x808080u, 0x010203u, 0xff0080u}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Hsla::from_rgb(c).to_rgb(), c);
    }
}

TEST(RunTextStyle, ColourRulesFirstMatchWins) {
    const layout::BaseTextStyle on_light = base_for(light());
    const layout::BaseTextStyle on_dark = base_for(dark());
    const std::uint32_t dark_bg = 0x16232d;
    // The table below is written for these two backgrounds. If a built-in theme changes, the test
    // stops here instead of failing in cases that look unrelated.
    ASSERT_EQ(on_dark.background.to_rgb(), dark_bg);
    ASSERT_EQ(on_light.background.to_rgb(), 0xffffffu);

    // The expected colour is computed with the model's own function at a contrast of 4.5. The two
    // checks after it make sure that black really had to change; otherwise the adapting case would
    // also pass if nothing were adapted.
    const std::uint32_t black_on_dark =
        doc::adjust_color_lightness(0x000000, dark_bg, on_dark.text_color.to_rgb(), 4.5f);
    ASSERT_NE(black_on_dark, 0x000000u);
    EXPECT_GE(doc::contrast_ratio(black_on_dark, dark_bg), 4.5f);

    // Each helper returns a setter for run_style. The colour is captured by value because the
    // setter is called after the helper's parameter is gone.
    auto color = [](std::uint32_t c) { return [c](doc::RunStyle& s) { s.color = c; }; };
    auto highlight = [](std::uint32_t c) { return [c](doc::RunStyle& s) { s.highlight = c; }; };
    auto link = [](doc::RunStyle& s) { s.link = "https://example.org/"; };

    struct Case {
        const char* what;
        const layout::BaseTextStyle* base;
        doc::RunStyle style;
        std::uint32_t expected;
    };
    // The cases follow the order of precedence. A highlight comes first: with it the run's own
    // colour is left alone, and without one the text is dark grey or white to suit the highlight,
    // whatever the theme. Next comes the run's own colour, adapted to the background if needed,
    // also on a link; then the theme's link colour; last the window's colour.
    const Case cases[] = {
        {"colour on highlight stays, however hard to read", &on_dark,
         run_style(color(0x000000), highlight(0x000000)), 0x000000},
        {"no colour on yellow is dark grey", &on_light, run_style(highlight(0xffff00)), 0x1f1f1f},
        {"no colour on dark blue is white", &on_light, run_style(highlight(0x000080)), 0xffffff},
        {"no colour on a highlight ignores the theme", &on_dark, run_style(highlight(0xffff00)),
         0x1f1f1f},
        {"black on the dark theme is adapted", &on_dark, run_style(color(0x000000)), black_on_dark},
        {"black on the light theme stays black", &on_light, run_style(color(0x000000)), 0x000000},
        {"a readable colour on dark stays", &on_dark, run_style(color(0xffffff)), 0xffffff},
        {"a link without colour takes the theme's", &on_light, run_style(link),
         rgb(light().color("link.foreground"))},
        {"a link with its own colour keeps it", &on_light, run_style(link, color(0xc00000)),
         0xc00000},
        {"plain text is the window's colour", &on_dark, run_style(),
         rgb(dark().color("foreground"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The length 7 is arbitrary and must simply come through. The background stays unset in
        // the highlighted cases too: a highlight steers the text colour here but isn't carried by
        // the TextRun.
        const layout::TextRun run = layout::run_text_style(*c.base, c.style, 7);
        EXPECT_EQ(run.len, 7u);
        EXPECT_EQ(run.color.to_rgb(), c.expected);
        EXPECT_FALSE(run.background);
    }

    // With adapting switched off, black stays black even on the dark background, where the table
    // above expects it to be changed.
    layout::BaseTextStyle no_adapting = on_dark;
    no_adapting.adapt_colors = false;
    EXPECT_EQ(layout::run_text_style(no_adapting, run_style(color(0)), 1).color.to_rgb(), 0u);
}

TEST(RunTextStyle, DecorationsFollowTheRunInItsColourAndSize) {
    const layout::BaseTextStyle base = base_for(light());
    struct Case {
        const char* what;
        doc::RunStyle style;
        bool underline;
        bool strike;
        float thickness;
    };
    // The thickness is the font size in pixels divided by 14, but at least 1. Points become pixels
    // by 96/72: 24 pt is 32 px and gives 2.29, 8 pt is 10.67 px and gives 0.76, raised to 1. The
    // base size of 16 px gives 1.14. A link is underlined although its style doesn't ask for it.
    const Case cases[] = {
        {"plain", run_style(), false, false, 0},
        {"8 pt underlined: 10.67 px / 14 is below 1",
         run_style([](doc::RunStyle& s) { s.underline = true; },
                   [](doc::RunStyle& s) { s.font_size = 8; }),
         true, false, 1.0f},
        {"24 pt struck",
         run_style([](doc::RunStyle& s) { s.strike = true; },
                   [](doc::RunStyle& s) { s.font_size = 24; }),
         false, true, 32.0f / 14},
        {"a link is underlined at the base size",
         run_style([](doc::RunStyle& s) { s.link = "mailto:a@example.org"; }), true, false,
         16.0f / 14},
        {"underlined and struck",
         run_style([](doc::RunStyle& s) { s.underline = s.strike = true; }), true, true,
         16.0f / 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const layout::TextRun run = layout::run_text_style(base, c.style, 3);
        // These two stop the test on a mismatch; without them a missing decoration would just skip
        // the checks inside the ifs below.
        ASSERT_EQ(run.underline.has_value(), c.underline);
        ASSERT_EQ(run.strikethrough.has_value(), c.strike);
        if (run.underline) {
            EXPECT_NEAR(run.underline->thickness, c.thickness, 1e-4);
            EXPECT_EQ(run.underline->color, run.color);
            EXPECT_FALSE(run.underline->wavy);
        }
        if (run.strikethrough) {
            EXPECT_NEAR(run.strikethrough->thickness, c.thickness, 1e-4);
            EXPECT_EQ(run.strikethrough->color, run.color);
        }
    }
}

TEST(RunTextStyle, FontTakesTheRunsFamilyWeightAndSlant) {
    const layout::BaseTextStyle base = base_for(light());
    const layout::TextRun plain = layout::run_text_style(base, {}, 1);
    // A style that sets nothing must leave the whole font as it is, fallbacks included, not just
    // the family.
    EXPECT_EQ(plain.font, base.font);

    doc::RunStyle style;
    style.bold = true;
    style.italic = true;
    style.font_family = "No Such Family Anywhere";
    const layout::TextRun run = layout::run_text_style(base, style, 1);
    // The family is passed on as named, even though no such font is installed; finding a
    // substitute is left to Qt.
    EXPECT_EQ(run.font.family, "No Such Family Anywhere");
    EXPECT_EQ(run.font.weight, 700);
    EXPECT_EQ(run.font.style, layout::FontStyle::Italic);
    // The shaper is asked for bold even where the family has no bold face.
    const QFont asked = run.font.to_qfont(16);
    EXPECT_EQ(asked.weight(), QFont::Bold);
    EXPECT_EQ(asked.style(), QFont::StyleItalic);
    EXPECT_EQ(asked.families().value(0), "No Such Family Anywhere");
    EXPECT_EQ(asked.pixelSize(), 16);
}

TEST(BaseTextStyle, EditorChoiceOverWindowStyleWithTheThemesColours) {
    struct Case {
        const char* what;
        layout::EditorFont editor;
        layout::FontSize window_size;
        float rem;
        std::string family;
        float font_size;
    };
    // Rems are multiplied by the window's rem size (0.875 * 20 = 17.5), pixels ignore it (13 stays
    // 13 at a rem of 20), and the editor's size is in points (11 * 96 / 72 = 14.67) and beats the
    // window's. Family and size are overridden independently: each case that sets one takes the
    // other from the window.
    const Case cases[] = {
        {"window rem", {}, {1, layout::FontSize::Unit::Rems}, 16, "DejaVu Sans", 16},
        {"rems times the rem",
         {},
         {0.875f, layout::FontSize::Unit::Rems},
         20,
         "DejaVu Sans",
         17.5f},
        {"absolute pixels unchanged",
         {},
         {13, layout::FontSize::Unit::Pixels},
         20,
         "DejaVu Sans",
         13},
        {"editor points",
         {std::nullopt, 11.0f},
         {13, layout::FontSize::Unit::Pixels},
         16,
         "DejaVu Sans",
         11 * 96.0f / 72},
        {"editor family",
         {"Liberation Serif", std::nullopt},
         {1, layout::FontSize::Unit::Rems},
         16,
         "Liberation Serif",
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layout::WindowTextStyle window = window_style(light());
        // A weight and a fallback list that differ from the usual defaults show that both are
        // taken from the window, also where the editor picks another family.
        window.font.weight = 300;
        window.font.fallbacks = {"Noto Sans Hebrew"};
        window.size = c.window_size;
        window.rem_size = c.rem;
        const layout::BaseTextStyle base = layout::base_text_style(c.editor, window, light());
        EXPECT_EQ(base.font.family, c.family);
        EXPECT_EQ(base.font.weight, 300);
        EXPECT_EQ(base.font.fallbacks, std::vector<std::string>{"Noto Sans Hebrew"});
        EXPECT_NEAR(base.font_size, c.font_size, 1e-4);
        EXPECT_TRUE(base.adapt_colors);
        EXPECT_EQ(base.text_color, window.color);
    }
    for (const ui_kit::Theme* theme : {&light(), &dark()}) {
        const layout::BaseTextStyle base = base_for(*theme);
        EXPECT_EQ(base.link_color.to_rgb(), rgb(theme->color("link.foreground")));
        EXPECT_EQ(base.muted_color.to_rgb(), rgb(theme->color("muted.foreground")));
        EXPECT_EQ(base.background.to_rgb(), rgb(theme->color("background")));
    }

    // The same values read from a real widget: its font supplies family, weight and a size in
    // pixels, while the text colour and the rem size come from the theme.
    QWidget widget;
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    widget.setFont(font);
    const layout::WindowTextStyle of = layout::WindowTextStyle::of(widget, dark());
    EXPECT_EQ(of.font.family, "DejaVu Sans");
    EXPECT_EQ(of.font.weight, 600);
    EXPECT_EQ(of.size, (layout::FontSize{15, layout::FontSize::Unit::Pixels}));
    EXPECT_EQ(of.color.to_rgb(), rgb(dark().color("foreground")));
    EXPECT_EQ(of.rem_size, static_cast<float>(dark().font_size()));
    const layout::BaseTextStyle from_widget =
        layout::base_text_style(layout::EditorFont{"Liberation Serif", 12.0f}, widget, dark());
    EXPECT_EQ(from_widget.font.family, "Liberation Serif");
    EXPECT_EQ(from_widget.font.weight, 600);
    // 12 pt is 12 * 96 / 72 = 16 px, so the editor's size replaces the widget's 15 px, while the
    // weight of 600 is kept from the widget.
    EXPECT_EQ(from_widget.font_size, 16);
    EXPECT_EQ(from_widget.background.to_rgb(), 0x16232du);
}

TEST(ShapeStyledText, ShapesOneLineAtTheRunsSizeWithQtsMetrics) {
    layout::TextSystem text_system;
    const layout::BaseTextStyle base = base_for(light());
    struct Case {
        std::optional<std::uint16_t> points;
        float pixels;
    };
    // No size of its own means the base's 16 px; 24 pt is 32 px and 9 pt is 12 px. All three are
    // whole numbers, which QFont::setPixelSize needs for the comparison.
    for (const Case& c : {Case{std::nullopt, 16}, Case{24, 32}, Case{9, 12}}) {
        SCOPED_TRACE(c.pixels);
        doc::RunStyle style;
        style.font_size = c.points;
        const std::string text = "Hello world  ";
        const layout::ShapedLine line = layout::shape_styled_text(text_system, base, text, style);
        QFont font("DejaVu Sans");
        font.setPixelSize(static_cast<int>(c.pixels));
        const QFontMetricsF metrics(font);
        EXPECT_EQ(line.font_size(), c.pixels);
        EXPECT_EQ(line.text(), text);
        EXPECT_EQ(line.len(), text.size());
        EXPECT_NEAR(line.ascent(), metrics.ascent(), 0.5);
        EXPECT_NEAR(line.descent(), metrics.descent(), 0.5);
        // Trailing spaces count in the width; nothing wraps.
        EXPECT_NEAR(line.width(), metrics.horizontalAdvance(QString::fromStdString(text)), 1.0);
        // Compares with the text without its two trailing spaces, so a width that left them out
        // would fail even within the tolerance above.
        EXPECT_GT(line.width(), metrics.horizontalAdvance("Hello world") + 1);
        EXPECT_EQ(line.run().len, text.size());
    }
}

TEST(ShapeStyledText, PositionsOfByteOffsetsAndBack) {
    layout::TextSystem text_system;
    const layout::BaseTextStyle base = base_for(light());
    // Two-byte and four-byte characters: offsets are bytes of UTF-8.
    const std::string text = "a\u00e9b\U0001F600c";
    const layout::ShapedLine line = layout::shape_styled_text(text_system, base, text, {});
    // The characters take 1, 2, 1, 4 and 1 bytes, so they start at 0, 1, 3, 4 and 8, and 9 is the
    // end of the text.
    const std::size_t starts[] = {0, 1, 3, 4, 8, 9};
    // Starts below zero so that the strict comparison also holds for offset 0, which stands at x =
    // 0.
    float previous = -1;
    for (std::size_t offset : starts) {
        SCOPED_TRACE(offset);
        const float x = line.x_for_index(offset);
        EXPECT_GT(x, previous);
        previous = x;
        // A position exactly on a character's edge must give back that same offset, not a
        // neighbour's.
        EXPECT_EQ(line.index_for_x(x), offset);
    }
    EXPECT_NEAR(line.x_for_index(text.size()), line.width(), 0.01);
    // Inside a character: that character's start; past the end: the end.
    EXPECT_EQ(line.x_for_index(2), line.x_for_index(1));
    // Offset 6 lies in the middle of the emoji, which covers bytes 4 to 7, so it takes the
    // position of offset 4.
    EXPECT_EQ(line.x_for_index(6), line.x_for_index(4));
    EXPECT_EQ(line.x_for_index(100), line.x_for_index(text.size()));
    EXPECT_EQ(line.index_for_x(-50), 0u);
    EXPECT_EQ(line.index_for_x(line.width() + 50), text.size());

    // Empty text has no runs and no width but still an ascent, so a caret or a line box can get a
    // height from it.
    const layout::ShapedLine empty = layout::shape_styled_text(text_system, base, "", {});
    EXPECT_EQ(empty.width(), 0);
    EXPECT_GT(empty.ascent(), 0);
    EXPECT_EQ(empty.x_for_index(0), 0);
    EXPECT_TRUE(empty.runs().empty());
}

TEST(ShapeStyledText, RightToLeftTextComesBackInVisualOrder) {
    layout::TextSystem text_system;
    const layout::BaseTextStyle base = base_for(light());
    const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd"; // four letters, two bytes each
    const std::string text = "abc " + hebrew + " xyz";
    // Byte layout: "abc " fills 0 to 3, the Hebrew letters start at 4, 6, 8 and 10, and " xyz"
    // runs from 12 to 15.
    const layout::ShapedLine line = layout::shape_styled_text(text_system, base, text, {});

    // Within the Hebrew word the caret moves leftwards as the offset grows. (Before its first
    // letter the caret may stand either at the word's right end or after "abc "; Qt takes the
    // latter.)
    for (std::size_t offset = 6; offset + 2 < 4 + hebrew.size(); offset += 2)
        EXPECT_GT(line.x_for_index(offset), line.x_for_index(offset + 2)) << offset;
    // A Hebrew word on its own, as the editor shapes it: from its right end leftwards, then the
    // space after it on the right.
    const layout::ShapedLine word = layout::shape_styled_text(text_system, base, hebrew + " ", {});
    // Compares the letter starts 0, 2, 4 and 6. Offset 8, after the last letter, is left out
    // because the caret doesn't go on leftwards there, as the next check shows.
    for (std::size_t offset = 0; offset + 2 < hebrew.size(); offset += 2)
        EXPECT_GT(word.x_for_index(offset), word.x_for_index(offset + 2)) << offset;
    // Before the first letter and after the last, the caret stands at the word's right end.
    EXPECT_NEAR(word.x_for_index(0), word.x_for_index(hebrew.size()), 0.01);
    EXPECT_LT(word.x_for_index(hebrew.size()), word.width());
    EXPECT_NEAR(word.x_for_index(hebrew.size() + 1), word.width(), 0.01);
    // The Latin parts stay left and right of it.
    EXPECT_LT(line.x_for_index(2), line.x_for_index(6));
    // Offset 14 is the "y", right of the Hebrew word; offset 2 above is the "c", left of it.
    EXPECT_GT(line.x_for_index(text.size() - 2), line.x_for_index(6));

    // The glyph records run left to right; the Hebrew ones with falling byte indices.
    std::vector<layout::ShapedGlyph> glyphs;
    // Joins the glyphs of the runs in the order the line lists them, since the order from left to
    // right must also hold across the borders between runs.
    for (const auto& run : line.runs())
        glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
    // One glyph per character: "abc ", four Hebrew letters, " xyz". It has to stop the test on
    // failure because fixed slots of the vector are read below.
    ASSERT_EQ(glyphs.size(), 4 + 4 + 4u);
    for (std::size_t i = 1; i < glyphs.size(); ++i)
        EXPECT_LE(glyphs[i - 1].x, glyphs[i].x);
    // Slots 4 to 7 hold the Hebrew word seen from the left, so its last letter (byte 10) comes
    // first and its first letter (byte 4) last.
    const std::size_t hebrew_indices[] = {10, 8, 6, 4};
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(glyphs[4 + k].byte_index, hebrew_indices[k]);
    EXPECT_EQ(glyphs[0].byte_index, 0u);
    EXPECT_EQ(glyphs.back().byte_index, text.size() - 1);
}

TEST(TextSystem, ShapesEachTextFontAndSizeOnceAndForgetsTheLeastRecent) {
    // Room for three entries, so that the fourth distinct one forces an entry out.
    layout::TextSystem text_system(3);
    const layout::BaseTextStyle base = base_for(light());
    doc::RunStyle red;
    red.color = 0xff0000;
    doc::RunStyle bold;
    bold.bold = true;
    doc::RunStyle big;
    big.font_size = 20;

    const layout::ShapedLine first = layout::shape_styled_text(text_system, base, "word", {});
    // Colour isn't part of what tells entries apart: the red word shares the plain one's entry,
    // yet each returned line keeps its own colour.
    const layout::ShapedLine again = layout::shape_styled_text(text_system, base, "word", red);
    EXPECT_EQ(text_system.cached(), 1u);
    EXPECT_EQ(again.run().color.to_rgb(), 0xff0000u);
    EXPECT_NE(first.run().color, again.run().color);
    EXPECT_EQ(again.width(), first.width());

    // Weight and size do tell entries apart, so these two bring the count from one to three.
    layout::shape_styled_text(text_system, base, "word", bold);
    layout::shape_styled_text(text_system, base, "word", big);
    EXPECT_EQ(text_system.cached(), 3u);
    // "word" plain was used least recently; a fourth entry pushes it out.
    layout::shape_styled_text(text_system, base, "other", {});
    EXPECT_EQ(text_system.cached(), 3u);
    layout::shape_styled_text(text_system, base, "word", bold);
    EXPECT_EQ(text_system.cached(), 3u);
    // The plain word is shaped anew and must come out as wide as before. `first` is still read
    // here, after its entry was pushed out, so a ShapedLine has to stay usable without the cache.
    const layout::ShapedLine reshaped = layout::shape_styled_text(text_system, base, "word", {});
    EXPECT_EQ(reshaped.width(), first.width());
}

TEST(FinishLine, HeightBaselineAndWidthFromTheFragments) {
    layout::TextSystem text_system;
    const layout::BaseTextStyle base = base_for(light());
    doc::Block block = doc::Block::plain("Hello big");
    // Shortens the only run and then appends "big" as a 24 pt run. The block's text is the same
    // nine bytes, now split at byte 6, which the fragment ranges below must match.
    block.runs[0].text = "Hello ";
    doc::RunStyle large;
    large.font_size = 24;
    block.runs.push_back(doc::Run{"big", large, std::nullopt});

    const layout::ShapedLine hello = layout::shape_styled_text(text_system, base, "Hello ", {});
    const layout::ShapedLine big = layout::shape_styled_text(text_system, base, "big", large);
    std::vector<layout::Fragment> fragments;
    // After the content, a fragment takes its start and end byte and its x within the line; the
    // second starts where the first one's width ends.
    fragments.push_back({layout::TextFragment{hello, std::nullopt}, 0, 6, 0});
    fragments.push_back({layout::TextFragment{big, Hsla::from_rgb(0xffff00)}, 6, 9, hello.width()});
    const layout::LineBox box =
        layout::finish_line(text_system, base, block, 0, 9, fragments, true);

    const float ascent = std::max(hello.ascent(), big.ascent());
    const float descent = std::max(hello.descent(), big.descent());
    // Makes sure the large run sets the ascent, so the height below really tests that the tallest
    // fragment decides.
    EXPECT_EQ(ascent, big.ascent());
    // Text lines are 1.25 times ascent plus descent, rounded up, with the extra space split evenly
    // above and below. With an ascent of 30 and a descent of 8 that is 47.5, so 48; 10 px are left
    // over and the baseline is at 35.
    EXPECT_EQ(box.height, std::ceil(1.25f * (ascent + descent)));
    EXPECT_FLOAT_EQ(box.baseline, ascent + (box.height - ascent - descent) * 0.5f);
    EXPECT_FLOAT_EQ(box.width, hello.width() + big.width());
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.start, 0u);
    EXPECT_EQ(box.end, 9u);
    EXPECT_TRUE(box.ends_with_soft_break);
    ASSERT_EQ(box.fragments.size(), 2u);
    EXPECT_EQ(box.fragments[1].start, 6u);
}

TEST(FinishLine, LinesWithoutTextAreAsTallAsASpaceInTheStyleThere) {
    layout::TextSystem text_system;
    const layout::BaseTextStyle base = base_for(light());
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    const QFontMetricsF metrics16(font);
    // Changing the font here doesn't touch metrics16, because QFontMetricsF keeps the font it was
    // built from.
    font.setPixelSize(32);
    const QFontMetricsF metrics32(font);

    // An empty paragraph in the base style.
    const doc::Block empty;
    const layout::LineBox line = layout::finish_line(text_system, base, empty, 0, 0, {}, false);
    const float a16 = static_cast<float>(metrics16.ascent());
    const float d16 = static_cast<float>(metrics16.descent());
    // A whole pixel of tolerance, because rounding up can turn a tiny difference in the metrics
    // into a full pixel.
    EXPECT_NEAR(line.height, std::ceil(1.25f * (a16 + d16)), 1.0);
    EXPECT_EQ(line.width, 0);
    EXPECT_TRUE(line.fragments.empty());
    EXPECT_FALSE(line.ends_with_soft_break);

    // The style in force at the line's start decides: a 24 pt run makes a taller empty line.
    doc::Block sized = doc::Block::plain("x");
    sized.runs[0].style.font_size = 24;
    // The range 0 to 0 holds no text, so the height can only come from the style in force at
    // offset 0, that of the 24 pt run (32 px).
    const layout::LineBox tall = layout::finish_line(text_system, base, sized, 0, 0, {}, false);
    EXPECT_NEAR(tall.height,
                std::ceil(1.25f * static_cast<float>(metrics32.ascent() + metrics32.descent())),
                1.0);
    EXPECT_GT(tall.height, line.height);

    // A line of one 100 px image with a 16 px font.
    doc::InlineImage image;
    image.width = 100;
    image.height = 100;
    std::vector<layout::Fragment> fragments;
    // The image counts as three bytes of the block's text. It is laid out 80 px wide at x = 12, so
    // the line is 92 px wide, whatever the image's own width of 100 says.
    fragments.push_back({layout::ImageFragment{image, 80, 100}, 0, 3, 12});
    doc::Block pictured;
    pictured.runs.push_back(doc::Run::image_run(image));
    const layout::LineBox box =
        layout::finish_line(text_system, base, pictured, 0, 3, std::move(fragments), false);
    const layout::ShapedLine space = layout::shape_styled_text(text_system, base, " ", {});
    // An image stands on the baseline with its full height as ascent, and the line adds the font's
    // descent and 4 px instead of the factor 1.25. With a descent of 3.8 that is 107.8, so 108;
    // 4.2 px are left over and the baseline is at 102.1.
    EXPECT_EQ(box.height, std::ceil(100 + space.descent() + 4));
    EXPECT_FLOAT_EQ(box.baseline, 100 + (box.height - 100 - space.descent()) * 0.5f);
    EXPECT_FLOAT_EQ(box.width, 92);
}

TEST(ShapedLine, PaintsItsTextDecorationsAndMovedGlyphs) {
    layout::TextSystem text_system;
    const layout::BaseTextStyle base = base_for(light());
    doc::RunStyle underlined;
    underlined.underline = true;
    underlined.color = 0x0000ff;
    underlined.font_size = 24; // 2.29 px decorations
    const layout::ShapedLine line =
        layout::shape_styled_text(text_system, base, "Wave", underlined);

    auto render = [&](const layout::ShapedLine& shaped, float x) {
        QImage image(200, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        shaped.paint(painter, QPointF(x, 0), 60);
        // Painting has to be finished before the image leaves the lambda, since a QPainter must
        // not stay active on an image that goes away.
        painter.end();
        return image;
    };

    const QImage drawn = render(line, 10);
    const auto span = inked_columns(drawn, qRgb(255, 255, 255));
    ASSERT_TRUE(span);
    EXPECT_GE(span->first, 10);
    EXPECT_LE(span->second, 10 + static_cast<int>(std::ceil(line.width())));
    // The underline is a solid band of the run's colour, two or three rows at 2.29 px, below
    // the baseline, which sits in the middle of the 60 px line.
    const float baseline = (60 - line.ascent() - line.descent()) / 2 + line.ascent();
    // The letters share the underline's colour, so rows of both land in this list; the loop below
    // tells them apart by whether a row is filled from end to end.
    const auto blue_rows = rows_of_color(drawn, qRgb(0, 0, 255));
    ASSERT_FALSE(blue_rows.empty());
    int solid = 0;
    for (int y : blue_rows) {
        // Two pixels are left off at either end of the band, where its edge may be blended with
        // white.
        bool full = true;
        for (int x = 12; x < 10 + static_cast<int>(line.width()) - 2; ++x)
            full = full && drawn.pixel(x, y) == qRgb(0, 0, 255);
        if (full) {
            ++solid;
            EXPECT_GT(y, baseline);
            EXPECT_LT(y, baseline + line.descent() + 2);
        }
    }
    EXPECT_GE(solid, 2);
    EXPECT_LE(solid, 3);
    // The letters themselves are in the run's colour: fully covered pixels above the baseline.
    EXPECT_TRUE(
        std::any_of(blue_rows.begin(), blue_rows.end(), [&](int y) { return y < baseline - 2; }));

    // Glyphs moved in a copy are painted where they now stand.
    std::vector<layout::ShapedRun> moved = line.runs();
    ASSERT_FALSE(moved.empty());
    for (auto& run : moved)
        for (auto& glyph : run.glyphs)
            glyph.x += 30;
    // with_runs gives a new line and leaves this one as it was. The width stays the same although
    // each glyph moved by 30, so it isn't recomputed from the glyphs.
    const layout::ShapedLine shifted = line.with_runs(moved);
    EXPECT_TRUE(shifted.glyphs_replaced());
    EXPECT_FALSE(line.glyphs_replaced());
    EXPECT_EQ(shifted.width(), line.width());
    EXPECT_EQ(shifted.runs(), moved);

    // No underline this time, so the inked columns measure the glyphs alone.
    doc::RunStyle plain;
    const layout::ShapedLine bare = layout::shape_styled_text(text_system, base, "Wave", plain);
    const auto bare_span = inked_columns(render(bare, 10), qRgb(255, 255, 255));
    std::vector<layout::ShapedRun> bare_moved = bare.runs();
    for (auto& run : bare_moved)
        for (auto& glyph : run.glyphs)
            glyph.x += 30;
    const auto moved_span =
        inked_columns(render(bare.with_runs(bare_moved), 10), qRgb(255, 255, 255));
    ASSERT_TRUE(bare_span);
    ASSERT_TRUE(moved_span);
    // Both edges must move by the same 30 px, so the word is shifted as a whole and not stretched;
    // the one pixel allows for blending at the edges.
    EXPECT_NEAR(moved_span->first, bare_span->first + 30, 1);
    EXPECT_NEAR(moved_span->second, bare_span->second + 30, 1);
}
