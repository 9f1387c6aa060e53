// Text from outside (pasted or imported mail, broken UTF-8 included) shaped as one line: byte
// offsets map to positions and back onto character boundaries, every glyph names a character of
// the text, and the cost grows with the text alone.
#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <rich_text/style.hpp>
#include <string>
#include <string_view>
#include <test_support/fuzz.hpp>

namespace {

namespace doc = rte_model::doc;
namespace layout = rich_text::layout;

void ensure_application() {
    if (QGuiApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "rich_text_style_fuzz_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
}

// Where a caret may stand in `text` as shaped: a character start of its UTF-8 (an ill-formed
// sequence counting as one character per maximal part) or the end.
bool is_boundary(std::string_view text, std::size_t offset) {
    return doc::is_char_boundary(text, offset);
}

} // namespace

TEST(StyleFuzz, AnyTextShapesWithPositionsOnCharacterBoundaries) {
    ensure_application();
    layout::BaseTextStyle base;
    base.font.family = "DejaVu Sans";
    base.font_size = 16;
    layout::TextSystem text_system(64);

    test_support::fuzz::Options options;
    options.inputs = 300;
    options.max_size = 8 * 1024;
    options.limit_per_kib = std::chrono::milliseconds(40);
    options.tokens = {" ",
                      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", // Hebrew
                      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", // Arabic
                      "e\xCC\x81",                        // e with a combining acute
                      "\xF0\x9F\x98\x80",                 // an emoji
                      "fi",
                      "\xE2\x80\xAE",
                      "\xE2\x80\xA8",
                      "\xEF\xBF\xBC",
                      "\xC0",
                      "\xED\xA0\x80"};
    const std::vector<std::string> corpus = {
        "Hello world",
        "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D xyz",
        "caf\xC3\xA9 \xF0\x9F\x98\x80 e\xCC\x81",
        "broken \xC3 \xE2\x82 \xFF utf-8",
    };
    doc::RunStyle bold;
    bold.bold = true;
    bold.underline = true;
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [&](std::string_view input) {
        for (const doc::RunStyle& style : {doc::RunStyle{}, bold}) {
            const layout::ShapedLine line =
                layout::shape_styled_text(text_system, base, input, style);
            ASSERT_EQ(line.len(), input.size());
            ASSERT_GE(line.width(), 0);
            ASSERT_GT(line.ascent() + line.descent(), 0);
            for (const float x : {-5.0f, line.width() / 3, line.width() / 2, line.width() + 5}) {
                const std::size_t at = line.index_for_x(x);
                ASSERT_LE(at, input.size());
                ASSERT_TRUE(is_boundary(input, at)) << at;
                const float back = line.x_for_index(at);
                ASSERT_GE(back, -0.01f);
                ASSERT_LE(back, line.width() + 0.01f);
            }
            for (const auto& run : line.runs())
                for (const auto& glyph : run.glyphs) {
                    ASSERT_LT(glyph.byte_index, input.size());
                    ASSERT_TRUE(is_boundary(input, glyph.byte_index)) << glyph.byte_index;
                }
        }
    }));
}
