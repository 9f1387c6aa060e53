/*
 * Checks the document layout engine by laying out small hand-built documents and comparing
 * positions, sizes and byte offsets with worked-out numbers. The fixture supplies a fixed base
 * style, block builders and one text system, and its lay() passes them to layout_document without
 * a cache. Expected widths come from shaping the same text directly, so the wrapping and alignment
 * tests don't depend on the metrics of one installed font. The cache test instead calls
 * layout_document with a LayoutCache, edits the input, lays it out again and compares the result
 * field by field with a fresh layout. A last test, outside the fixture, checks the contrast of the
 * editor colours in both appearances.
 */
#include "qt_environment.hpp"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <rich_text/layout.hpp>
#include <rte_model/doc.hpp>
#include <rte_model/doc/contrast.hpp>
#include <string>
#include <ui_kit/theme.hpp>
#include <vector>

namespace {

using namespace rich_text::layout;
namespace doc = rte_model::doc;

// GoogleTest builds a new fixture object for each test, so shapes cached by one test are not there
// for the next. Within a test, all calls of lay() and width_of() share them.
class Layout : public ::testing::Test {
protected:
    // The text, link and muted colours differ from each other, so a test can tell from a run's
    // colour alone which role the layout picked. The size of 16 is behind the spacing of 6, 26 and
    // 13 that the tests expect.
    static BaseTextStyle base() {
        BaseTextStyle style;
        style.font.family = "DejaVu Sans";
        style.font_size = 16;
        style.text_color = Hsla::from_rgb(0x16232d);
        style.link_color = Hsla::from_rgb(0x557000);
        style.muted_color = Hsla::from_rgb(0x566775);
        style.background = Hsla::from_rgb(0xffffff);
        return style;
    }

    // Lays out without a LayoutCache, so paragraphs are broken into lines anew on each call, while
    // shaped text is still reused through text_system. The default arguments are temporaries that
    // live until the call returns.
    DocumentLayout lay(const std::vector<doc::Block>& blocks, float width,
                       const std::optional<ImageResizePreview>& preview = std::nullopt,
                       const ImageSource& images = {}) {
        return layout_document(blocks, base(), preview, text_system, width, images);
    }

    // Shapes the text as one piece in the base style. Expected values built on it follow whatever
    // font is really used, as long as the layout shapes the text in the same pieces.
    float width_of(std::string_view text) {
        return shape_styled_text(text_system, base(), text, {}).width();
    }

    static doc::Block block(std::string_view text, doc::BlockKind kind = doc::Normal{}) {
        auto b = doc::Block::plain(text);
        b.kind = kind;
        return b;
    }

    // Levels count from 0, and level 0 of a list is already indented by one step. The block kind
    // stays at its default, so a test can set it afterwards to combine a list with a quote.
    static doc::Block list_item(std::string_view text, doc::ListKind kind, std::uint8_t level) {
        auto b = doc::Block::plain(text);
        b.list = kind;
        b.level = level;
        return b;
    }

    // The shown size comes from width and height, not from decoding the three bytes, and the
    // picture sources in these tests also draw from width and height. With an empty `before`, the
    // image run is the first run and starts at offset 0.
    static doc::Block image_block(std::uint32_t w, std::uint32_t h, std::string_view before = {}) {
        auto b = doc::Block::plain(before);
        doc::InlineImage image;
        image.mime_type = "image/png";
        image.data = doc::make_image_bytes({1, 2, 3});
        image.width = w;
        image.height = h;
        b.runs.push_back(doc::Run::image_run(image));
        return b;
    }

    // Finds a fragment by its byte offset in the paragraph, not by its place in the line, because
    // the fragments of mixed-direction text are stored in visual order. The offset must be one
    // where a fragment begins. The reference points into `line`, so the layout has to outlive it.
    static const Fragment& fragment_at(const LineBox& line, std::size_t start) {
        const auto found = std::find_if(line.fragments.begin(), line.fragments.end(),
                                        [&](const Fragment& f) { return f.start == start; });
        EXPECT_NE(found, line.fragments.end()) << "no fragment at " << start;
        return *found;
    }

    // Keeps shaped text between layouts. AnotherFrameShapesNothingAnew relies on two lay() calls
    // using this same object.
    TextSystem text_system;
};

TEST_F(Layout, SpacingsFollowTheFontSizeRoundedUp) {
    // The three numbers are, in order, the gap between paragraphs, the extra space above a quote
    // header, and how far into that space the rule lies, half of it in both examples.
    EXPECT_EQ(spacing_for(16), (Spacing{6, 26, 13}));
    EXPECT_EQ(spacing_for(10), (Spacing{4, 16, 8}));

    const auto layout = lay({block("one"), block("two"), block("On Monday", doc::QuoteHeader{}),
                             block("On Sunday", doc::QuoteHeader{}), block("q", doc::Quote{1})},
                            400);
    const auto& p = layout.paragraphs;
    ASSERT_EQ(p.size(), 5u);
    // The first paragraph starts at the very top; the gap of 6 is added only between paragraphs.
    EXPECT_EQ(p[0].y, 0);
    EXPECT_EQ(p[1].y, p[0].y + p[0].height + 6);
    // A quote header after ordinary text gets the extra space and the rule above it.
    EXPECT_EQ(p[2].y, p[1].y + p[1].height + 6 + 26);
    EXPECT_TRUE(p[2].separator_above);
    // The offset is 13 of the 26 extra pixels, so the rule lies in the middle of the added space.
    EXPECT_EQ(p[2].separator_offset, 13);
    // Directly after another quote header: neither.
    EXPECT_EQ(p[3].y, p[2].y + p[2].height + 6);
    EXPECT_FALSE(p[3].separator_above);
    EXPECT_EQ(p[4].y, p[3].y + p[3].height + 6);
    // The document ends at the bottom of its last paragraph, with no gap after it.
    EXPECT_EQ(layout.height, p[4].y + p[4].height);
    EXPECT_EQ(layout.width, 400);
    // Line positions count from the top of their own paragraph, so the bottom of the last line is
    // the paragraph's height. Moving a paragraph then changes only its own y.
    for (const auto& para : p) {
        EXPECT_EQ(para.height, para.lines.back().y + para.lines.back().height);
    }

    // A document that starts with a quote header: no space, no rule.
    const auto first = lay({block("On Monday", doc::QuoteHeader{})}, 400);
    EXPECT_EQ(first.paragraphs[0].y, 0);
    EXPECT_FALSE(first.paragraphs[0].separator_above);
}

TEST_F(Layout, QuotesAndListsIndentTheTextAndHangTheMarker) {
    auto numbered_quote = list_item("quoted", doc::ListKind::Numbers, 0);
    numbered_quote.kind = doc::Quote{2};
    auto deep_quote = block("i", doc::Quote{5});
    // `x` is the left edge of the text, with the list marker hanging to the left of it, and
    // `text_width` is the room left for the lines.
    struct Case {
        const char* name;
        doc::Block block;
        float width;
        float x;
        std::optional<std::string> marker;
        float text_width;
    };
    // A list step is 28 px and a quote step 14 px. Bullet level 1 gives 2 * 28 = 56, leaving 600 -
    // 56 = 544, and the numbered item in a quote of depth 2 gives 2 * 14 + 28 = 56. In 100 px,
    // level 3 wants 112 but is held to 100 - 40 = 60. Quote depth is not limited that way: 5 * 14
    // = 70 stays, and the text keeps 40 px, ending at 110. The bullet signs repeat after three
    // levels.
    const std::vector<Case> cases = {
        {"bullet level 0", list_item("i", doc::ListKind::Bullets, 0), 600, 28, "\u2022", 572},
        {"bullet level 1", list_item("i", doc::ListKind::Bullets, 1), 600, 56, "\u25E6", 544},
        {"bullet level 2", list_item("i", doc::ListKind::Bullets, 2), 600, 84, "\u25AA", 516},
        {"bullet level 3", list_item("i", doc::ListKind::Bullets, 3), 600, 112, "\u2022", 488},
        {"plain indent",
         [] {
             auto b = doc::Block::plain("i");
             b.level = 1;
             return b;
         }(),
         600, 28, std::nullopt, 572},
        {"numbered quote depth 2", numbered_quote, 600, 56, "1.", 544},
        {"list indent limited to the room", list_item("i", doc::ListKind::Bullets, 3), 100, 60,
         "\u2022", 40},
        {"text keeps 40 px past the edge", deep_quote, 100, 70, std::nullopt, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = c.block;
        b.alignment = doc::Alignment::End; // the line's right edge then shows the text width
        const auto layout = lay({b}, c.width);
        const auto& para = layout.paragraphs.at(0);
        EXPECT_EQ(para.x, c.x);
        ASSERT_EQ(para.marker.has_value(), c.marker.has_value());
        if (c.marker) {
            EXPECT_EQ(para.marker->text(), *c.marker);
            // marker_x is measured from the text's left edge, so it is negative. The marker is
            // right-aligned to a point 8 px before the text, which makes wider numbers grow to the
            // left and leaves the text in place.
            EXPECT_FLOAT_EQ(para.marker_x + para.marker->width(), -8);
        }
        EXPECT_FLOAT_EQ(para.lines.at(0).width, c.text_width);
    }

    // Numbers count the items; the marker takes the colour and size of the item's first run.
    auto second = list_item("b", doc::ListKind::Numbers, 0);
    // A run size of 24 comes out as 32 on the shaped marker, a factor of 4/3. The bold flag is set
    // to show that weight, unlike size and colour, is not taken over: the marker stays at 400.
    second.runs[0].style.font_size = 24;
    second.runs[0].style.color = 0xc50f1f;
    second.runs[0].style.bold = true;
    const auto layout = lay({list_item("a", doc::ListKind::Numbers, 0), second}, 600);
    const auto& marker = *layout.paragraphs[1].marker;
    EXPECT_EQ(marker.text(), "2.");
    EXPECT_FLOAT_EQ(marker.font_size(), 32);
    EXPECT_EQ(marker.run().color, Hsla::from_rgb(0xc50f1f));
    EXPECT_EQ(marker.run().font.weight, 400);
}

TEST_F(Layout, WordsWrapByTheirVisibleWidth) {
    // Measured in two parts, with the space belonging to the first word, so that the sum matches a
    // layout that places the words one after another. The "fits exactly" case has no slack for a
    // different sum.
    const float two_words = width_of("aaa ") + width_of("bbb");
    // `lines` holds the expected start and end byte offsets of each line, the end being exclusive.
    struct Case {
        const char* name;
        std::string text;
        float width;
        std::vector<std::pair<std::size_t, std::size_t>> lines;
    };
    // Only the visible part of a word has to fit; the white space after it stays on the same line
    // and may reach past the edge. In "aaa    bbb" the line therefore breaks at 7, after the four
    // spaces, and not at 3. The run of 600 spaces is longer than the 256 bytes that one shaped
    // piece may hold, so the rule has to hold across several pieces of white space too: the line
    // ends at 7 + 600 = 607.
    const std::vector<Case> cases = {
        {"fits exactly", "aaa bbb", two_words, {{0, 7}}},
        {"one pixel short", "aaa bbb", two_words - 1, {{0, 4}, {4, 7}}},
        {"trailing spaces never wrap", "aaa bbb    ", two_words, {{0, 11}}},
        {"a space run between words stays on the first line",
         "aaa    bbb",
         two_words - 1,
         {{0, 7}, {7, 10}}},
        {"a long word stays whole", "a verylongwordindeed b", 60, {{0, 2}, {2, 21}, {21, 22}}},
        {"long white space after a word is not counted either",
         "aaa bbb" + std::string(600, ' '),
         two_words,
         {{0, 607}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = lay({block(c.text)}, c.width);
        const auto& lines = layout.paragraphs.at(0).lines;
        ASSERT_EQ(lines.size(), c.lines.size());
        float y = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].start, c.lines[i].first);
            EXPECT_EQ(lines[i].end, c.lines[i].second);
            // Lines stack without a gap, each starting where the one above ends.
            EXPECT_EQ(lines[i].y, y);
            // These breaks come from wrapping. Only a line separator in the text sets this flag.
            EXPECT_FALSE(lines[i].ends_with_soft_break);
            y += lines[i].height;
            ASSERT_FALSE(lines[i].fragments.empty());
            EXPECT_EQ(lines[i].fragments.front().x, 0);
        }
    }
    const auto long_word = lay({block("a verylongwordindeed b")}, 60);
    // Shows that the word really is wider than the 60 px; otherwise the "stays whole" case above
    // would prove nothing.
    EXPECT_GT(long_word.paragraphs[0].lines[1].width, 60);
}

TEST_F(Layout, LongWordsAreShapedInPiecesCutBetweenCharacters) {
    auto repeat = [](std::string_view piece, std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            text += piece;
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        std::size_t cluster; // bytes of each character cluster of the word
        bool rtl;
    };
    // Both words are well over the limit of 256 bytes per piece: 300 * 3 = 900 and 300 * 4 = 1200.
    // With clusters of 3 bytes a piece can hold at most 85 of them, 255 bytes, since a cut at 256
    // would separate a letter from its accent.
    const std::vector<Case> cases = {
        {"e with an acute accent", repeat("e\u0301", 300), 3, false},
        {"Hebrew letters with a vowel point", repeat("\u05E9\u05B8", 300), 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The width is far larger than the text needs, so that wrapping can't add cuts of its own.
        const auto layout = lay({block(c.text)}, 100000);
        ASSERT_EQ(layout.paragraphs[0].lines.size(), 1u);
        auto pieces = layout.paragraphs[0].lines[0].fragments;
        ASSERT_GT(pieces.size(), 2u);
        // Fragments are stored from left to right as drawn, which is the reverse of text order in
        // the Hebrew case. Sorting a copy by start offset lets the loop check that the pieces join
        // without a gap or an overlap.
        std::sort(pieces.begin(), pieces.end(),
                  [](const Fragment& a, const Fragment& b) { return a.start < b.start; });
        float width = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].start, i == 0 ? 0 : pieces[i - 1].end);
            EXPECT_EQ(pieces[i].start % c.cluster, 0u) << "cut inside a cluster";
            EXPECT_LE(pieces[i].end - pieces[i].start, 256u);
            if (i > 0) {
                // In text order from the left, or from the right in right-to-left text.
                if (c.rtl) {
                    EXPECT_FLOAT_EQ(pieces[i].x + pieces[i].width(), pieces[i - 1].x);
                } else {
                    EXPECT_FLOAT_EQ(pieces[i].x, pieces[i - 1].x + pieces[i - 1].width());
                }
            }
            width += pieces[i].width();
        }
        EXPECT_EQ(pieces.back().end, c.text.size());
        // Glyphs are not joined across a cut; in these scripts that moves nothing.
        EXPECT_NEAR(width, width_of(c.text), 0.5);
    }
    // One cluster longer than a piece stays whole.
    const std::string marks = "a" + repeat("\u0301", 200);
    const auto layout = lay({block(marks + "bc")}, 100000);
    const auto& fragments = layout.paragraphs[0].lines.at(0).fragments;
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(fragments[0].end, marks.size());
    EXPECT_EQ(fragments[1].start, marks.size());
}

TEST_F(Layout, LineSeparatorsEndLines) {
    const std::string sep(doc::line_separator);
    // Copies the lines, because the layout returned by lay() is a temporary and a reference into
    // it would dangle after this statement.
    const auto mid = lay({block("ab" + sep + "cd")}, 600).paragraphs[0].lines;
    ASSERT_EQ(mid.size(), 2u);
    EXPECT_EQ(mid[0].start, 0u);
    // The separator belongs to the line it ends: 2 bytes of text and 3 of separator make 5, and
    // the next line starts there. Offsets thus cover the paragraph without a hole.
    EXPECT_EQ(mid[0].end, 5u);
    EXPECT_TRUE(mid[0].ends_with_soft_break);
    EXPECT_EQ(mid[1].start, 5u);
    EXPECT_EQ(mid[1].end, 7u);
    EXPECT_FALSE(mid[1].ends_with_soft_break);
    EXPECT_EQ(mid[1].y, mid[0].height);

    // A separator at the end leaves an empty last line as tall as text.
    const auto trailing = lay({block("ab" + sep)}, 600).paragraphs[0].lines;
    ASSERT_EQ(trailing.size(), 2u);
    EXPECT_TRUE(trailing[0].ends_with_soft_break);
    // The empty line covers the range 5..5, which gives the caret a place after the separator.
    EXPECT_EQ(trailing[1].start, 5u);
    EXPECT_EQ(trailing[1].end, 5u);
    EXPECT_TRUE(trailing[1].fragments.empty());
    EXPECT_FALSE(trailing[1].ends_with_soft_break);
    EXPECT_EQ(trailing[1].height, trailing[0].height);
}

TEST_F(Layout, AnEmptyDocumentIsOneLineAsTallAsASpace) {
    const auto layout = lay(doc::Document().blocks(), 600);
    ASSERT_EQ(layout.paragraphs.size(), 1u);
    const auto& lines = layout.paragraphs[0].lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].fragments.empty());
    const auto space = shape_styled_text(text_system, base(), " ", {});
    // With no fragment to measure, the height comes from a shaped space in the base style: 1.25
    // times ascent plus descent, rounded up to a whole pixel.
    EXPECT_EQ(lines[0].height, std::ceil(1.25f * (space.ascent() + space.descent())));
    EXPECT_EQ(layout.height, lines[0].height);
    EXPECT_EQ(layout.paragraphs[0].height, lines[0].height);
}

TEST_F(Layout, ImagesAreScaledToTheTextWidth) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        float width;
        std::optional<ImageResizePreview> preview;
        float shown_w, shown_h;
    };
    // Images are scaled down to the text width with their proportions kept, and never up: 1200x800
    // becomes 600x400, while 300x200 stays. A side of 0 is shown as 1. The preview names the image
    // by paragraph and byte offset and replaces its size before scaling, so 900x300 shrinks to
    // 600x200; the one for offset 3 matches no image and is ignored. In a width of 10 the text
    // area keeps 40 px, hence 40x10.
    const std::vector<Case> cases = {
        {"too wide", 1200, 800, 600, std::nullopt, 600, 400},
        {"fits", 300, 200, 600, std::nullopt, 300, 200},
        {"no size", 0, 0, 600, std::nullopt, 1, 1},
        {"no height", 50, 0, 600, std::nullopt, 50, 1},
        {"resize preview", 300, 200, 600, ImageResizePreview{0, 0, 900, 300}, 600, 200},
        {"preview of another image", 300, 200, 600, ImageResizePreview{0, 3, 900, 300}, 300, 200},
        {"at least 40 px of text", 400, 100, 10, std::nullopt, 40, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = lay({image_block(c.w, c.h)}, c.width, c.preview);
        const auto& line = layout.paragraphs.at(0).lines.at(0);
        ASSERT_EQ(line.fragments.size(), 1u);
        const auto* image = std::get_if<ImageFragment>(&line.fragments[0].kind);
        ASSERT_NE(image, nullptr);
        EXPECT_FLOAT_EQ(image->width, c.shown_w);
        EXPECT_FLOAT_EQ(image->height, c.shown_h);
        EXPECT_EQ(line.fragments[0].start, 0u);
        // An image takes three bytes of the paragraph's offsets, as many as U+FFFC has in UTF-8.
        EXPECT_EQ(line.fragments[0].end, 3u);
    }

    // An image that does not fit after text starts a new line at its offset.
    const auto wrapped = lay({image_block(590, 10, "abc")}, 600).paragraphs[0].lines;
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[0].end, 3u);
    EXPECT_EQ(wrapped[1].start, 3u);
    EXPECT_EQ(wrapped[1].fragments.at(0).x, 0);
    // U+FFFC typed as text is no image.
    const auto typed = lay({block("a\xEF\xBF\xBC"
                                  "b")},
                           600)
                           .paragraphs[0]
                           .lines[0];
    // What makes an image is the run, not the character. The literal above is in two parts because
    // "b" is a hex digit and would otherwise be read as part of the last escape.
    EXPECT_TRUE(std::ranges::none_of(typed.fragments, [](const Fragment& f) {
        return std::holds_alternative<ImageFragment>(f.kind);
    }));
}

TEST_F(Layout, ImagePicturesComeFromTheHostOncePerImage) {
    auto b = image_block(10, 10);
    b.runs.push_back(b.runs[0]); // the same bytes twice
    int calls = 0;
    // Counts its calls, so the test can show that a second use of the same image data doesn't ask
    // the host again.
    const ImageSource source = [&](const doc::InlineImage& image) {
        ++calls;
        QImage picture(static_cast<int>(image.width), static_cast<int>(image.height),
                       QImage::Format_ARGB32);
        picture.fill(Qt::red);
        return picture;
    };
    const auto layout = lay({b}, 600, std::nullopt, source);
    EXPECT_EQ(calls, 1);
    const auto& line = layout.paragraphs[0].lines[0];
    ASSERT_EQ(line.fragments.size(), 2u);
    for (const auto& f : line.fragments) {
        const auto* picture = layout.image_for(std::get<ImageFragment>(f.kind));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), QSize(10, 10));
    }
    const auto without = lay({b}, 600);
    // The fragment comes from the first layout, but pictures are looked up in the layout that is
    // asked. This one was made without a source and has none to return.
    EXPECT_EQ(without.image_for(std::get<ImageFragment>(line.fragments[0].kind)), nullptr);
}

TEST_F(Layout, AlignmentMovesShortLines) {
    const float text = width_of("abc");
    // Rounding the text width up leaves between 30 and 31 px free. With a text of 20.4 the width
    // is 51 and 30.6 px are free; half of that is 15.3, and the centred line is expected at 15, so
    // centring rounds down to a whole pixel. End alignment keeps the fraction and moves by the
    // full 30.6.
    const float width = std::ceil(text) + 30; // the line is 30 px (and a fraction) short
    struct Case {
        doc::Alignment alignment;
        float x;
    };
    for (const auto& c : {Case{doc::Alignment::Start, 0}, Case{doc::Alignment::Center, 15},
                          Case{doc::Alignment::End, width - text}}) {
        auto b = block("abc");
        b.alignment = c.alignment;
        const auto layout = lay({b}, width);
        const auto& line = layout.paragraphs[0].lines[0];
        EXPECT_FLOAT_EQ(line.fragments.at(0).x, c.x);
        // The line's width counts from the left edge of the text area and so includes the shift.
        // The indent test uses this to read the available width from an end-aligned line.
        EXPECT_FLOAT_EQ(line.width, c.x + text);
    }
    // Wider than the text width: nothing moves.
    auto wide = block("abcdefghijklmnopqrstuvwxyz");
    wide.alignment = doc::Alignment::End;
    // The word is wider than 50 px, so the free room is negative. Without a lower limit of 0, end
    // alignment would push the start of the word out to the left.
    EXPECT_EQ(lay({wide}, 50).paragraphs[0].lines[0].fragments.at(0).x, 0);
}

TEST_F(Layout, AnotherFrameShapesNothingAnew) {
    const std::vector<doc::Block> blocks = {block("the same words again and again"),
                                            list_item("item", doc::ListKind::Bullets, 0)};
    const auto first = lay(blocks, 120);
    // The number of shaped pieces held after the first layout. Words are shaped independently of
    // the line they land on, so a new width needs no new entry; shaping whole lines would add some
    // here.
    const auto shaped = text_system.cached();
    EXPECT_GT(shaped, 0u);
    const auto second = lay(blocks, 80); // breaking is redone at the new width
    EXPECT_EQ(text_system.cached(), shaped);
    // Confirms that the narrower width did change the line breaks, so the equal count above isn't
    // due to an identical layout.
    EXPECT_GT(second.paragraphs[0].lines.size(), first.paragraphs[0].lines.size());
}

// Every field of two layouts, paragraph by paragraph, line by line, fragment by fragment.
void expect_same_layout(const DocumentLayout& got, const DocumentLayout& want) {
    // Floats are compared exactly here and below: a kept paragraph has to have the same values as
    // a new one, not just close ones.
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    // The size checks are ASSERTs because the loops index both sides by the count of `want`. A
    // failed ASSERT leaves only this helper, so the calling test goes on to its next case.
    ASSERT_EQ(got.paragraphs.size(), want.paragraphs.size());
    for (std::size_t p = 0; p < want.paragraphs.size(); ++p) {
        SCOPED_TRACE("paragraph " + std::to_string(p));
        const auto& a = got.paragraphs[p];
        const auto& b = want.paragraphs[p];
        EXPECT_EQ(a.separator_above, b.separator_above);
        EXPECT_EQ(a.separator_offset, b.separator_offset);
        EXPECT_EQ(a.marker_x, b.marker_x);
        ASSERT_EQ(a.marker.has_value(), b.marker.has_value());
        if (b.marker) {
            EXPECT_EQ(a.marker->text(), b.marker->text());
            EXPECT_EQ(a.marker->width(), b.marker->width());
            EXPECT_EQ(a.marker->run(), b.marker->run());
        }
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.section_tag, b.section_tag);
        EXPECT_EQ(a.quote_depth, b.quote_depth);
        ASSERT_EQ(a.lines.size(), b.lines.size());
        for (std::size_t l = 0; l < b.lines.size(); ++l) {
            SCOPED_TRACE("line " + std::to_string(l));
            const auto& la = a.lines[l];
            const auto& lb = b.lines[l];
            EXPECT_EQ(la.start, lb.start);
            EXPECT_EQ(la.end, lb.end);
            EXPECT_EQ(la.y, lb.y);
            EXPECT_EQ(la.height, lb.height);
            EXPECT_EQ(la.baseline, lb.baseline);
            EXPECT_EQ(la.width, lb.width);
            EXPECT_EQ(la.ends_with_soft_break, lb.ends_with_soft_break);
            ASSERT_EQ(la.fragments.size(), lb.fragments.size());
            for (std::size_t f = 0; f < lb.fragments.size(); ++f) {
                SCOPED_TRACE("fragment " + std::to_string(f));
                const auto& fa = la.fragments[f];
                const auto& fb = lb.fragments[f];
                EXPECT_EQ(fa.start, fb.start);
                EXPECT_EQ(fa.end, fb.end);
                EXPECT_EQ(fa.x, fb.x);
                // Has to come before the std::get calls below, which throw when the two fragments
                // hold different kinds.
                ASSERT_EQ(fa.kind.index(), fb.kind.index());
                if (const auto* tb = std::get_if<TextFragment>(&fb.kind)) {
                    const auto& ta = std::get<TextFragment>(fa.kind);
                    EXPECT_EQ(ta.line.text(), tb->line.text());
                    EXPECT_EQ(ta.line.width(), tb->line.width());
                    EXPECT_EQ(ta.line.run(), tb->line.run());
                    EXPECT_EQ(ta.highlight, tb->highlight);
                } else {
                    const auto& ia = std::get<ImageFragment>(fa.kind);
                    const auto& ib = std::get<ImageFragment>(fb.kind);
                    EXPECT_EQ(ia.image, ib.image);
                    EXPECT_EQ(ia.width, ib.width);
                    EXPECT_EQ(ia.height, ib.height);
                }
            }
        }
    }
    // Equal sizes, together with finding each wanted key in `got`, mean that both maps hold the
    // same keys.
    ASSERT_EQ(got.images.size(), want.images.size());
    for (const auto& [data, picture] : want.images) {
        const auto found = got.images.find(data);
        ASSERT_NE(found, got.images.end());
        EXPECT_EQ(found->second, picture);
    }
}

// A layout through a cache after an edit must equal a fresh layout of the edited document: a
// paragraph kept from the first layout that depended on something changed would show here.
TEST_F(Layout, AKeptParagraphIsTheSameAsOneLaidOutAnew) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
    auto centred = block(hebrew + " and some words after it");
    centred.alignment = doc::Alignment::Center;
    auto linked = block("a paragraph with a bold and linked stretch of words");
    linked.set_mark(doc::Mark::Bold, true, 2, 11);
    linked.set_link("https://example.org/", 12, 30);
    // The edits below address these blocks by index: 1 to 3 are the numbered items, 5 the image, 6
    // the linked paragraph, 7 the quote header and 8 its first quote. A block added in the middle
    // shifts those indices and the expected counts.
    const std::vector<doc::Block> blocks = {
        block("The first paragraph, long enough to wrap onto a second line at this width."),
        list_item("one", doc::ListKind::Numbers, 0),
        list_item("two", doc::ListKind::Numbers, 0),
        list_item("three", doc::ListKind::Numbers, 0),
        list_item("a bullet", doc::ListKind::Bullets, 1),
        image_block(300, 80, "picture "),
        linked,
        block("On Monday, someone wrote:", doc::QuoteHeader{}),
        block("the quoted text", doc::Quote{1}),
        block("quoted deeper", doc::Quote{2}),
        centred,
    };
    const std::size_t image_offset = std::string("picture ").size();
    const ImageSource pictures = [](const doc::InlineImage& image) {
        QImage picture(static_cast<int>(image.width), static_cast<int>(image.height),
                       QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        return picture;
    };

    // All that a case may change between the two layouts. The image source and the text system
    // stay the same.
    struct Input {
        std::vector<doc::Block> blocks;
        float width = 320;
        BaseTextStyle base;
        std::optional<ImageResizePreview> preview;
    };
    struct Case {
        const char* name;
        std::function<void(Input&)> edit;
        std::size_t laid_out; // paragraphs broken into lines anew by the second layout
        bool unchanged = false;
    };
    const std::size_t all = blocks.size();
    // The counts show what a paragraph's layout depends on. Removing item "one" renumbers "two"
    // and "three", which gives 2, and the bullet after them is kept. An inserted quote header
    // costs 2, itself and the old header that now follows another one. Swapping two paragraphs
    // costs 0, so kept paragraphs are found by content and not by position, and only their y is
    // set again. Width and base style affect all 11.
    const std::vector<Case> cases = {
        {"a letter typed", [](Input& in) { in.blocks[0].insert_text(4, "x", {}); }, 1},
        {"nothing changed", [](Input&) {}, 0, true},
        {"a quote header inserted before the quote header, which loses its rule",
         [](Input& in) {
             in.blocks.insert(in.blocks.begin() + 7, block("Earlier:", doc::QuoteHeader{}));
         },
         2},
        {"a paragraph inserted between the header and its quote",
         [](Input& in) { in.blocks.insert(in.blocks.begin() + 8, block("new")); }, 1},
        {"a list item removed, so the later numbers shift",
         [](Input& in) { in.blocks.erase(in.blocks.begin() + 1); }, 2},
        {"a paragraph split in two",
         [](Input& in) { in.blocks.insert(in.blocks.begin() + 1, in.blocks[0].split_off(10)); }, 2},
        {"paragraphs at both ends edited",
         [](Input& in) {
             in.blocks.front().insert_text(0, "A", {});
             in.blocks.back().insert_text(0, "Z", {});
         },
         2},
        {"two paragraphs swapped", [](Input& in) { std::swap(in.blocks[0], in.blocks[6]); }, 0},
        {"an image resized by dragging",
         [&](Input& in) {
             in.preview = ImageResizePreview{5, image_offset, 120, 40};
         },
         1},
        {"an image's size set",
         [](Input& in) {
             in.blocks[5].runs.back().image->width = 150;
             in.blocks[5].runs.back().image->height = 40;
         },
         1},
        {"the width changed", [](Input& in) { in.width = 250; }, all},
        {"the base style changed", [](Input& in) { in.base.font_size = 18; }, all},
        {"the base colour changed",
         [](Input& in) { in.base.text_color = Hsla::from_rgb(0x102030); }, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input in{blocks, 320, base(), std::nullopt};
        // A new cache for each case, so the first layout has to break all the paragraphs and the
        // later count comes from the edit alone.
        LayoutCache cache;
        (void)layout_document(in.blocks, in.base, in.preview, text_system, in.width, pictures,
                              &cache);
        EXPECT_EQ(cache.laid_out(), all);
        c.edit(in);
        // Asked after the edit but before the second layout, while the cache still describes the
        // old input. It may say yes only if nothing at all has changed.
        EXPECT_EQ(cache.holds(in.blocks, in.base, in.preview, text_system, in.width), c.unchanged);
        const auto second = layout_document(in.blocks, in.base, in.preview, text_system, in.width,
                                            pictures, &cache);
        // The count is that of the latest layout, not a running total: after 11 in the first one,
        // the unchanged case expects 0.
        EXPECT_EQ(cache.laid_out(), c.laid_out);
        // The cache keeps one entry per current block, so paragraphs that were removed don't pile
        // up in it.
        EXPECT_EQ(cache.size(), in.blocks.size());
        // The reference layout gets its own text system, so it shares neither kept paragraphs nor
        // shaped text with the layout under test.
        TextSystem fresh_shapes;
        expect_same_layout(second, layout_document(in.blocks, in.base, in.preview, fresh_shapes,
                                                   in.width, pictures));
    }

    // The cache belongs to one text system: another one lays everything out again.
    LayoutCache cache;
    (void)layout_document(blocks, base(), std::nullopt, text_system, 320, {}, &cache);
    TextSystem other;
    (void)layout_document(blocks, base(), std::nullopt, other, 320, {}, &cache);
    EXPECT_EQ(cache.laid_out(), all);
    // The cache now answers for the last text system only; laying out with `other` replaced what
    // it held for the first.
    EXPECT_TRUE(cache.holds(blocks, base(), std::nullopt, other, 320));
    EXPECT_FALSE(cache.holds(blocks, base(), std::nullopt, text_system, 320));
}

TEST_F(Layout, FragmentsCarryTheirRunsLook) {
    auto b = block("plain ");
    doc::RunStyle marked;
    marked.highlight = 0xffff00;
    // A separate run always gives a separate fragment here, even in the middle of a line, because
    // the highlight is stored per fragment.
    b.runs.push_back({"marked", marked, std::nullopt});
    const auto layout = lay({b}, 600);
    const auto& line = layout.paragraphs[0].lines[0];
    ASSERT_EQ(line.fragments.size(), 2u);
    EXPECT_FALSE(std::get<TextFragment>(line.fragments[0].kind).highlight.has_value());
    EXPECT_EQ(std::get<TextFragment>(line.fragments[1].kind).highlight, Hsla::from_rgb(0xffff00));
    EXPECT_EQ(line.fragments[1].x, line.fragments[0].width());

    // Quote headers and quoted text are drawn muted, only quoted text is indented by its depth.
    struct Case {
        const char* name;
        doc::BlockKind kind;
        std::uint8_t tag;
        std::uint8_t depth;
        float x;
        bool muted;
    };
    // The section tags are fixed numbers, 0 to 3 in this order. A depth of 1 indents by one quote
    // step of 14 px, while the quote header is muted but not indented.
    const std::vector<Case> cases = {
        {"normal", doc::Normal{}, 0, 0, 0, false},
        {"signature", doc::Signature{}, 1, 0, 0, false},
        {"quote header", doc::QuoteHeader{}, 2, 0, 0, true},
        {"quoted text", doc::Quote{1}, 3, 1, 14, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto laid = lay({block("words", c.kind)}, 600);
        const auto& para = laid.paragraphs.at(0);
        EXPECT_EQ(para.section_tag, c.tag);
        EXPECT_EQ(para.quote_depth, c.depth);
        EXPECT_EQ(para.x, c.x);
        EXPECT_EQ(std::get<TextFragment>(para.lines[0].fragments.at(0).kind).line.run().color,
                  c.muted ? base().muted_color : base().text_color);
    }
}

TEST_F(Layout, HebrewWordsReadRightToLeftInsideEnglish) {
    // "abc " 0..4, the first Hebrew word 4..12, a space, the second word 13..21, a space, "xyz"
    // 22..25.
    const std::string text = "abc \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD xyz";
    const auto layout = lay({block(text)}, 1000);
    const auto& line = layout.paragraphs[0].lines.at(0);
    // Fragment offsets are bytes, and each Hebrew letter takes two, so a word of four letters is 8
    // bytes long. "abc " keeps its space, which is why the next fragment starts at 4.
    const auto& abc = fragment_at(line, 0);
    const auto& first = fragment_at(line, 4);
    const auto& second = fragment_at(line, 13);
    const auto& xyz = fragment_at(line, 22);
    EXPECT_EQ(abc.x, 0);
    // The Hebrew stretch as a whole runs right to left, so its second word is drawn first, right
    // after "abc ". From the left the order of start offsets is 0, 13, 12, 4, 21, 22.
    EXPECT_LT(second.x, first.x);
    EXPECT_FLOAT_EQ(second.x, abc.x + abc.width());
    // Fragments are stored in the order they are drawn, not in text order; code that walks them by
    // offset has to sort them first.
    for (std::size_t i = 1; i < line.fragments.size(); ++i) {
        EXPECT_LE(line.fragments[i - 1].x, line.fragments[i].x);
    }
    // Each Hebrew word reads right to left: the caret moves left through it.
    for (const auto* word : {&first, &second}) {
        const auto& shaped = std::get<TextFragment>(word->kind).line;
        // Indices count from the start of the word. 2, 4 and 6 are the borders between its
        // two-byte letters, and a larger index lies further left.
        EXPECT_GT(shaped.x_for_index(2), shaped.x_for_index(4));
        EXPECT_GT(shaped.x_for_index(4), shaped.x_for_index(6));
    }
    // The space between the Hebrew words stays between them, the one after the second word
    // between the Hebrew words and "xyz".
    const auto& inner_space = fragment_at(line, 12);
    const auto& outer_space = fragment_at(line, 21);
    EXPECT_FLOAT_EQ(inner_space.x, second.x + second.width());
    EXPECT_FLOAT_EQ(first.x, inner_space.x + inner_space.width());
    EXPECT_FLOAT_EQ(outer_space.x, first.x + first.width());
    EXPECT_FLOAT_EQ(xyz.x, outer_space.x + outer_space.width());

    // A paragraph that starts in Hebrew still starts at the left.
    const auto hebrew_first = lay({block("\u05E9\u05DC\u05D5\u05DD abc")}, 1000);
    const auto& fragments = hebrew_first.paragraphs[0].lines[0].fragments;
    ASSERT_FALSE(fragments.empty());
    EXPECT_EQ(fragments.front().x, 0);
}

TEST(EditorColors, EveryRoleStandsOutInBothAppearances) {
    for (const auto appearance : {ui_kit::Appearance::Light, ui_kit::Appearance::Dark}) {
        SCOPED_TRACE(appearance == ui_kit::Appearance::Light ? "light" : "dark");
        const auto& theme = ui_kit::Theme::builtin(appearance);
        const auto colors = editor_colors(theme);
        const auto bg = colors.background.to_rgb();
        auto contrast = [&](const Hsla& c) {
            return rte_model::doc::contrast_ratio(c.to_rgb(), bg);
        };
        // What must be read or found: text-like marks reach the contrast of text or of graphics.
        EXPECT_GE(contrast(colors.caret), 4.5f);
        EXPECT_GE(contrast(colors.link), 4.5f);
        EXPECT_GE(contrast(colors.muted), 4.5f);
        EXPECT_GE(contrast(colors.spelling), 3.0f);
        EXPECT_GE(contrast(colors.image_frame), 3.0f);
        // Fills only need to differ from the page.
        for (const auto* fill : {&colors.selection, &colors.border, &colors.placeholder}) {
            // A ratio of 1 means equal luminance, so 1.05 asks only for a visible step from the
            // page.
            EXPECT_GT(contrast(*fill), 1.05f);
        }
        for (const auto* c : {&colors.selection, &colors.caret, &colors.spelling}) {
            // These must be opaque: a translucent colour would be drawn mixed with what lies under
            // it and not at the contrast measured above.
            EXPECT_EQ(c->a, 1.0f);
        }
    }
    // Each palette could pass the checks above on its own, so this makes sure that the colours
    // really follow the theme.
    EXPECT_NE(editor_colors(ui_kit::Theme::builtin(ui_kit::Appearance::Light)),
              editor_colors(ui_kit::Theme::builtin(ui_kit::Appearance::Dark)));
}

} // namespace
