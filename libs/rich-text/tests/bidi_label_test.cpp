// The label that draws one line in visual order, and Qt-shaped lines as glyph records: offscreen,
// DejaVu Sans at 16 px.
#include "qt_environment.hpp"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <rich_text/bidi.hpp>
#include <rich_text/bidi_label.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace bidi = rich_text::bidi;

namespace {

const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";

QFont font16() {
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    return font;
}

// Qt's own single line of the text, left to right, at 16 px.
struct QtLine {
    explicit QtLine(const std::string& text) : layout(QString::fromStdString(text), font16()) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine().setPosition({0, 0});
        layout.endLayout();
    }
    QTextLayout layout;
};

// The bytes of the line's glyphs from left to right.
std::vector<std::size_t> visual_bytes(const bidi::ShapedLine& line) {
    std::vector<std::pair<float, std::size_t>> glyphs;
    for (const auto& run : line.runs)
        for (const auto& glyph : run.glyphs)
            glyphs.push_back({glyph.x, glyph.byte_index});
    std::sort(glyphs.begin(), glyphs.end());
    std::vector<std::size_t> out;
    for (const auto& glyph : glyphs)
        out.push_back(glyph.second);
    return out;
}

// The line without its fonts (raw fonts of two layouts are distinct objects), one font name per
// run instead.
std::string describe(const bidi::ShapedLine& line) {
    std::string out = ::testing::PrintToString(
        std::vector<float>{line.font_size, line.width, line.ascent, line.descent});
    out += " length " + std::to_string(line.length);
    for (const auto& run : line.runs) {
        out += " | " + run.font.familyName().toStdString() + " " +
               std::to_string(run.font.pixelSize());
        for (const auto& g : run.glyphs)
            out += " (" + std::to_string(g.x) + "," + std::to_string(g.y) + "," +
                   std::to_string(g.byte_index) + "," + std::to_string(g.id) + ")";
    }
    return out;
}

std::unique_ptr<bidi::BidiLabel> label(const std::string& text) {
    auto out = std::make_unique<bidi::BidiLabel>(std::make_shared<const std::string>(text));
    out->setFont(font16());
    return out;
}

// The horizontal extent of the pixels that differ from the top-left corner's colour.
std::pair<int, int> ink_columns(const QImage& image) {
    QRgb background = image.pixel(0, 0);
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

} // namespace

TEST(BidiGlyphRecords, NameTheCharacterOfEveryQtGlyph) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> bytes; // left to right
    };
    const Case cases[] = {
        {"latin", "ab c", {0, 1, 2, 3}},
        {"hebrew word between latin",
         "abc " + shalom + " xyz",
         {0, 1, 2, 3, 10, 8, 6, 4, 12, 13, 14, 15}},
        {"hebrew first", shalom + " ab", {6, 4, 2, 0, 8, 9, 10}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        QtLine qt(c.text);
        bidi::ShapedLine line = bidi::glyph_records(qt.layout, c.text, 16);
        EXPECT_EQ(visual_bytes(line), c.bytes) << c.name;
        EXPECT_FLOAT_EQ(line.width, float(qt.layout.lineAt(0).naturalTextWidth())) << c.name;
        EXPECT_EQ(line.length, c.text.size()) << c.name;
        // Qt has put the Hebrew in visual order already: the line stays exactly as shaped.
        EXPECT_EQ(describe(bidi::reorder_shaped_line(line, bidi::paragraph_levels(c.text), true)),
                  describe(line))
            << c.name;
    }
}

TEST(BidiLabelTest, IsAsWideAsItsLineAndAsHighAsTheLineHeight) {
    for (const std::string& text :
         {std::string("abc"), shalom, "abc " + shalom + " xyz", std::string()}) {
        auto widget = label(text);
        QtLine qt(text);
        ASSERT_TRUE(widget->shaped_line());
        EXPECT_EQ(describe(*widget->shaped_line()),
                  describe(bidi::glyph_records(qt.layout, text, 16)));
        EXPECT_EQ(widget->sizeHint(), QSize(int(std::ceil(qt.layout.lineAt(0).naturalTextWidth())),
                                            int(std::ceil(QFontMetricsF(font16()).lineSpacing()))))
            << text;
        EXPECT_EQ(widget->size(), widget->sizeHint()) << text;
        EXPECT_EQ(widget->shaped_line()->runs.empty(), text.empty()) << text;
    }
}

TEST(BidiLabelTest, FollowsAFontChangeAndANewText) {
    auto widget = label("abc");
    int width = widget->width();
    QFont big = font16();
    big.setPixelSize(32);
    widget->setFont(big);
    EXPECT_GT(widget->width(), width * 3 / 2);
    EXPECT_FLOAT_EQ(widget->shaped_line()->font_size, 32);
    widget->set_text(std::make_shared<const std::string>(""));
    EXPECT_EQ(widget->width(), 0);
}

TEST(BidiLabelTest, AnOverlongTextShowsItsFirstKilobyteAndAnEllipsis) {
    // Hebrew letters are two bytes each: the cut falls between two of them.
    std::string hebrew;
    for (int i = 0; i < 40'000; ++i)
        hebrew += "\u05d0";
    for (const std::string& text : {std::string(200'000, 'a'), hebrew}) {
        auto widget = label(text);
        const std::string shown = text.substr(0, 1024) + "\u2026";
        auto expected = label(shown);
        EXPECT_EQ(widget->text(), text);
        EXPECT_EQ(widget->sizeHint(), expected->sizeHint());
        ASSERT_TRUE(widget->shaped_line());
        EXPECT_EQ(widget->shaped_line()->length, shown.size());
    }
}

TEST(BidiLabelTest, PaintsWhatQtDrawsOfTheSameLine) {
    // A Hebrew-only label keeps its left edge and width; mixed text shows its Hebrew word right
    // to left in place; the painting matches Qt's own drawing of the line, glyph for glyph, at
    // both scales. A right-to-left interface changes nothing: the text's direction is its own.
    for (const std::string& text : {shalom, "abc " + shalom + " xyz", shalom + " abc"}) {
        for (double scale : {1.0, 2.0}) {
            for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                auto widget = label(text);
                widget->setLayoutDirection(direction);
                QImage painted = ui_kit::widgets::testing::grab(widget.get(), scale);
                std::string name = text + " at " + std::to_string(scale) +
                                   (direction == Qt::RightToLeft ? " right to left" : "");

                QImage reference(painted.size(), painted.format());
                reference.setDevicePixelRatio(painted.devicePixelRatio());
                reference.fill(painted.pixel(0, 0));
                QtLine qt(text);
                double baseline = (widget->line_height() - qt.layout.lineAt(0).height()) / 2;
                QPainter painter(&reference);
                painter.setPen(widget->palette().color(widget->foregroundRole()));
                qt.layout.draw(&painter, {0, baseline});
                painter.end();

                auto [left, right] = ink_columns(painted);
                EXPECT_LE(left, 2 * scale) << name;
                EXPECT_GE(right, painted.width() - 3 * scale) << name;
                // The glyphs' coverage, pixel for pixel (at scale 2 the blended colour values of
                // edge pixels differ from Qt's in their last bits).
                double difference = 0, ink = 0;
                for (int y = 0; y < painted.height(); ++y) {
                    for (int x = 0; x < painted.width(); ++x) {
                        int a = qAlpha(painted.pixel(x, y)), b = qAlpha(reference.pixel(x, y));
                        difference += std::abs(a - b);
                        ink += b;
                    }
                }
                ASSERT_GT(ink, 0) << name;
                EXPECT_EQ(difference, 0) << name;
            }
        }
    }
}
