/*
 * Checks the geometry queries on laid-out documents, from points to text positions and from
 * positions or ranges to rectangles, without painting anything. The fixture lays documents out in
 * one fixed style, and many expected x values come from shaping the same text alone, so they
 * follow the font. A position is a paragraph index and a UTF-8 byte offset, and rectangles are in
 * document coordinates until an origin is added for the frame. Several tests feed one query into
 * another, such as a caret's x into a vertical move, so a change to caret_rect can show up in many
 * places.
 */
#include "qt_environment.hpp"

#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <rich_text/positions.hpp>
#include <rte_model/doc.hpp>
#include <rte_model/state.hpp>
#include <string>
#include <vector>

namespace {

using namespace rich_text::layout;
namespace doc = rte_model::doc;
using rte_model::state::Selection;

// lay and width_of share one style and one text system; a measured width can be compared with a
// laid-out x only because of that.
class Positions : public ::testing::Test {
protected:
    static BaseTextStyle base() {
        BaseTextStyle style;
        style.font.family = "DejaVu Sans";
        style.font_size = 16;
        style.background = Hsla::from_rgb(0xffffff);
        return style;
    }

    // No image decoder is passed, so the image tests here depend on the declared sizes and not on
    // pixels.
    DocumentLayout lay(const std::vector<doc::Block>& blocks, float width) {
        return layout_document(blocks, base(), std::nullopt, text_system, width);
    }

    // Shapes the text on a single line with no wrapping, so it also serves to pick layout widths
    // that force a wrap at a chosen word.
    float width_of(std::string_view text) {
        return shape_styled_text(text_system, base(), text, {}).width();
    }

    // The single byte is no picture; the box comes from w and h. The image run takes three bytes
    // after `before`: with "ab" it covers 2..5.
    static doc::Block image_block(std::uint32_t w, std::uint32_t h, std::string_view before) {
        auto b = doc::Block::plain(before);
        doc::InlineImage image;
        image.data = doc::make_image_bytes({1});
        image.width = w;
        image.height = h;
        b.runs.push_back(doc::Run::image_run(image));
        return b;
    }

    TextSystem text_system;
};

TEST_F(Positions, HitTestsLandOnTheNearestLineAndCharacter) {
    const auto layout = lay({doc::Block::plain("first"), doc::Block::plain("second line")}, 600);
    const auto& p1 = layout.paragraphs[1];
    // One pixel past the boundary after "sec" is still nearer to offset 3 than to 4.
    const float right_of_c = width_of("sec") + 1;
    struct Case {
        const char* name;
        QPointF point;
        Position expected;
    };
    // The gap above a paragraph belongs to the one before it, so a far right point there gives the
    // end of "first", offset 5. Points above or below the document go to the first or last line,
    // and x then still picks the character: 11 is the end of "second line".
    const std::vector<Case> cases = {
        {"above everything", {0, -50}, {0, 0}},
        {"left of the text", {-20, 2}, {0, 0}},
        {"inside a word", {right_of_c, p1.y + 2}, {1, 3}},
        {"in the paragraph gap", {1000, p1.y - 1}, {0, 5}},
        {"below the last line", {1000, layout.height + 100}, {1, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hit_test(layout, c.point), c.expected);
    }

    // Two Hebrew words alone, the first 0..8, a space 8..9, the second 9..17: laid out from the
    // left in visual order, the second word leftmost. A point beside the text finds the visual
    // end nearest to it, which on the left is the logical end.
    const std::string first = "\u05E9\u05DC\u05D5\u05DD";
    const std::string second = "\u05E2\u05D5\u05DC\u05DD";
    const auto hebrew = lay({doc::Block::plain(first + " " + second)}, 600);
    const float line_y = hebrew.paragraphs[0].y + 2;
    const float text_width = hebrew.paragraphs[0].lines[0].width;
    // The leftmost letter ends where the caret before it (offset 15) stands.
    const float last_letter = caret_rect(hebrew, {0, 15}).x;
    // Keeps the 8 px probe meaningful: the letter must be wider than 8 and narrower than 16, so
    // that 8 lies inside it but past its middle. With a width of 10 the middle is 5: the quarter
    // point 2.5 gives the logical end 17, and 8 gives 15, the letter's start.
    ASSERT_GT(last_letter, 8);
    ASSERT_LT(last_letter, 16);
    const std::vector<Case> rtl_cases = {
        {"left of the text", {-20, line_y}, {0, 17}},
        {"at the left end", {0.5, line_y}, {0, 17}},
        {"in the leftmost letter, near its left edge", {last_letter / 4, line_y}, {0, 17}},
        {"8 px in, nearer the letter's right edge", {8, line_y}, {0, 15}},
        {"right of the text", {text_width + 20, line_y}, {0, 0}},
        {"at the right end", {text_width - 0.5, line_y}, {0, 0}},
    };
    for (const auto& c : rtl_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hit_test(hebrew, c.point), c.expected);
    }

    // An image: its right half is after it, its left half before it.
    const auto with_image = lay({image_block(100, 50, "ab")}, 600);
    const auto boxes = image_boxes(with_image);
    ASSERT_EQ(boxes.size(), 1u);
    const auto& box = boxes[0];
    // The image is 100 px wide, so 30 is left of its middle and gives the offset before it, 2,
    // while 70 gives 5, three bytes on.
    EXPECT_EQ(hit_test(with_image, {box.x + 30, box.y + 10}), (Position{0, 2}));
    EXPECT_EQ(hit_test(with_image, {box.x + 70, box.y + 10}), (Position{0, 5}));
}

TEST_F(Positions, CaretsStandBeforeTheirCharacter) {
    const auto layout =
        lay({doc::Block::plain("abc"), doc::Block::plain(""), image_block(40, 60, "")}, 600);
    const auto& text_line = layout.paragraphs[0].lines[0];
    const auto at_b = caret_rect(layout, {0, 1});
    EXPECT_FLOAT_EQ(at_b.x, width_of("a"));
    EXPECT_EQ(at_b.width, 2);
    // The caret reaches from above the baseline to below it. The first paragraph and its line
    // start at y = 0, so the line's baseline can be compared with the caret directly.
    EXPECT_LT(at_b.y, text_line.baseline);
    EXPECT_GT(at_b.y + at_b.height, text_line.baseline);

    // An empty paragraph: as tall as its line, at its left edge.
    const auto& empty = layout.paragraphs[1];
    EXPECT_EQ(caret_rect(layout, {1, 0}),
              (CaretRect{empty.x, empty.y + empty.lines[0].y, 2, empty.lines[0].height}));
    // Next to an image: as tall as the image.
    const auto& image_para = layout.paragraphs[2];
    // Offset 0 is directly before the 60 px image, so the caret takes its height and stands on the
    // baseline as the image does.
    const auto beside = caret_rect(layout, {2, 0});
    EXPECT_FLOAT_EQ(beside.height, 60);
    EXPECT_FLOAT_EQ(beside.y + beside.height, image_para.y + image_para.lines[0].baseline);
    // A paragraph index past the end is the last paragraph.
    EXPECT_EQ(caret_rect(layout, {9, 0}), beside);
}

TEST_F(Positions, UpAndDownKeepTheGoalAndStopAtTheEnds) {
    const auto layout = lay({doc::Block::plain("abcdef"), doc::Block::plain("ghijkl mnop")}, 600);
    const float goal = caret_rect(layout, {0, 2}).x;
    EXPECT_EQ(vertical_move(layout, {0, 2}, VerticalDirection::Down, goal), (Position{1, 2}));
    EXPECT_EQ(vertical_move(layout, {1, 2}, VerticalDirection::Up, goal), (Position{0, 2}));
    // With no line above or below, the goal is dropped: Up goes to the start of the first line and
    // Down to the end of the last, 11.
    EXPECT_EQ(vertical_move(layout, {0, 4}, VerticalDirection::Up, goal), (Position{0, 0}));
    EXPECT_EQ(vertical_move(layout, {1, 3}, VerticalDirection::Down, goal), (Position{1, 11}));

    // Within a wrapped paragraph.
    const float width = width_of("ghijkl ") + 2;
    const auto wrapped = lay({doc::Block::plain("ghijkl mnop")}, width);
    ASSERT_EQ(wrapped.paragraphs[0].lines.size(), 2u);
    EXPECT_EQ(vertical_move(wrapped, {0, 1}, VerticalDirection::Down, width_of("m") + 0.5f),
              (Position{0, 8}));

    // Into an indented paragraph and back out: the caret keeps its x on the screen, not within
    // the paragraph.
    auto item = doc::Block::plain("abcdefghij");
    item.list = doc::ListKind::Bullets;
    const auto indented = lay({doc::Block::plain("abcdefghij"), item}, 600);
    ASSERT_EQ(indented.paragraphs[1].x, 28);
    // The list item's text begins 28 px further right, so the same x on screen is a different
    // offset in the two paragraphs.
    for (const auto& [from, direction] : {std::pair{Position{0, 8}, VerticalDirection::Down},
                                          std::pair{Position{1, 4}, VerticalDirection::Up}}) {
        SCOPED_TRACE(from.block);
        const float x = caret_rect(indented, from).x;
        const auto to = vertical_move(indented, from, direction, x);
        EXPECT_NE(to.block, from.block);
        // Landing on the nearest character boundary can miss x by half a letter at most, and "m"
        // is wider than the letters used here.
        EXPECT_NEAR(caret_rect(indented, to).x, x, width_of("m") / 2);
    }
}

TEST_F(Positions, HomeAndEndStayOnTheVisualLine) {
    const std::string sep(doc::line_separator);
    // Half an "x" more than "word " is too little for another letter, so "next" goes to a second
    // line in both paragraphs that hold it; the assertions below make sure of that.
    const float width = width_of("word ") + width_of("x") / 2;
    const auto layout = lay({doc::Block::plain("word  next"), doc::Block::plain("ab" + sep + "cd"),
                             doc::Block::plain("word\xC2\xA0next")},
                            width);
    ASSERT_EQ(layout.paragraphs[0].lines.size(), 2u);
    ASSERT_EQ(layout.paragraphs.at(2).lines.size(), 2u);
    struct Case {
        const char* name;
        Position from;
        LineSide side;
        Position expected;
    };
    // End stops before the spaces at the wrap: "word  " fills 0..6, but the answer is 4. A
    // no-break space, two bytes at 4..6, is left out in the same way. The line separator takes
    // three bytes, so "cd" starts at 5, and End on the line before it stays at 2.
    const std::vector<Case> cases = {
        {"end of a wrapped line: after the word", {0, 1}, LineSide::End, {0, 4}},
        {"start of the wrapped line after it", {0, 8}, LineSide::Start, {0, 6}},
        {"end of the last line", {0, 7}, LineSide::End, {0, 10}},
        {"end before a line separator", {1, 0}, LineSide::End, {1, 2}},
        {"start after a line separator", {1, 6}, LineSide::Start, {1, 5}},
        {"end before a no-break space at the wrap", {2, 0}, LineSide::End, {2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_boundary(layout, c.from, c.side), c.expected);
    }
}

TEST_F(Positions, RangesCoverEachLineTheyTouch) {
    const auto layout = lay({doc::Block::plain("abc"), doc::Block::plain("defg")}, 600);
    const auto& p0 = layout.paragraphs[0];
    const auto& p1 = layout.paragraphs[1];
    const float abc = width_of("abc");

    // From the end of a paragraph into the next: a 6 px stub marks the paragraph break.
    const auto across = range_rects(layout, {0, 3}, {1, 2});
    ASSERT_EQ(across.size(), 2u);
    EXPECT_FLOAT_EQ(across[0].x, abc);
    EXPECT_FLOAT_EQ(across[0].width, 6);
    EXPECT_EQ(across[0].y, p0.y);
    EXPECT_EQ(across[0].height, p0.lines[0].height);
    EXPECT_FLOAT_EQ(across[1].x, 0);
    EXPECT_FLOAT_EQ(across[1].width, width_of("de"));
    EXPECT_EQ(across[1].y, p1.y);
    EXPECT_TRUE(range_rects(layout, {0, 1}, {0, 1}).empty());

    // An empty paragraph inside a range shows its break alone, at its left edge.
    const auto with_empty =
        lay({doc::Block::plain("abc"), doc::Block::plain(""), doc::Block::plain("defg")}, 600);
    // The range gives one rectangle per paragraph, and the empty one in the middle must not be
    // skipped or the selection would show a hole.
    const auto over_empty = range_rects(with_empty, {0, 1}, {2, 1});
    ASSERT_EQ(over_empty.size(), 3u);
    EXPECT_FLOAT_EQ(over_empty[1].x, 0);
    EXPECT_FLOAT_EQ(over_empty[1].width, 6);
    EXPECT_EQ(over_empty[1].y, with_empty.paragraphs[1].y);
    EXPECT_EQ(over_empty[1].height, with_empty.paragraphs[1].lines[0].height);

    // A range starting exactly at a wrap point marks nothing on the line above.
    const float width = width_of("aaa ") + 2;
    const auto wrapped = lay({doc::Block::plain("aaa bbb")}, width);
    ASSERT_EQ(wrapped.paragraphs[0].lines.size(), 2u);
    const auto from_wrap = range_rects(wrapped, {0, 4}, {0, 7});
    ASSERT_EQ(from_wrap.size(), 1u);
    EXPECT_EQ(from_wrap[0].y, wrapped.paragraphs[0].lines[1].y);

    // Underlines run on the baseline of each line they cover.
    const auto segments = underline_segments(wrapped, 0, 1, 6);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_FLOAT_EQ(segments[0].y, wrapped.paragraphs[0].lines[0].baseline);
    EXPECT_FLOAT_EQ(segments[1].y,
                    wrapped.paragraphs[0].lines[1].y + wrapped.paragraphs[0].lines[1].baseline);
    // The wrapped document has a single paragraph, and an index past the end yields nothing here,
    // unlike caret_rect, which falls back to the last paragraph.
    EXPECT_TRUE(underline_segments(wrapped, 3, 0, 2).empty());
}

TEST_F(Positions, SpellingMarksFollowOnlyValidFindings) {
    const auto document = doc::Document::from_plain_text("helo wrld");
    const auto layout = lay(document.blocks(), 600);
    // The caret stands at the end of "wrld", the place where that word would still be being typed.
    const Selection caret{{0, 9}, {0, 9}};
    struct Case {
        const char* name;
        SpellingFinding finding;
        Selection selection;
        bool shown;
    };
    // A mark needs an existing paragraph, a range inside the text and the same word still there.
    // Beyond that, a kind 0 finding that ends at the caret is held back, while kind 1 at the same
    // place is shown, and so is kind 0 once the caret is elsewhere.
    const std::vector<Case> cases = {
        {"valid", {0, 0, 4, 0, "helo"}, caret, true},
        {"word edited since", {0, 0, 4, 0, "hello"}, caret, false},
        {"paragraph gone", {3, 0, 4, 0, "helo"}, caret, false},
        {"past the text", {0, 5, 12, 0, "wrld"}, caret, false},
        {"still being typed", {0, 5, 9, 0, "wrld"}, caret, false},
        {"other kind at the caret", {0, 5, 9, 1, "wrld"}, caret, true},
        {"caret elsewhere", {0, 5, 9, 0, "wrld"}, Selection{{0, 2}, {0, 2}}, true},
    };
    const QPointF origin(10, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto marks = spelling_marks({c.finding}, document, c.selection, layout, origin);
        // Has to be an ASSERT, because marks[0] is read below when one is expected.
        ASSERT_EQ(marks.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            const auto segment =
                underline_segments(layout, 0, c.finding.start, c.finding.end).at(0);
            EXPECT_EQ(marks[0], (SpellingMark{segment.x + 10, segment.y + 20, segment.width,
                                              c.finding.kind}));
        }
    }
}

TEST_F(Positions, ImagesStandOnTheBaseline) {
    const auto layout = lay({doc::Block::plain("top"), image_block(80, 40, "a")}, 600);
    const auto boxes = image_boxes(layout);
    ASSERT_EQ(boxes.size(), 1u);
    const auto& para = layout.paragraphs[1];
    EXPECT_EQ(boxes[0].paragraph, 1u);
    EXPECT_EQ(boxes[0].offset, 1u);
    EXPECT_FLOAT_EQ(boxes[0].x, width_of("a"));
    EXPECT_FLOAT_EQ(boxes[0].y + boxes[0].height, para.y + para.lines[0].baseline);
    EXPECT_EQ(boxes[0].width, 80);
    // The right edge is outside the box: with a width of 80, x + 1 hits the image and x + 80 no
    // longer does.
    EXPECT_EQ(image_at(layout, {boxes[0].x + 1, boxes[0].y + 1}), boxes[0]);
    EXPECT_EQ(image_at(layout, {boxes[0].x + 80, boxes[0].y + 1}), std::nullopt);
    EXPECT_EQ(image_at(layout, {boxes[0].x - 1, boxes[0].y + 1}), std::nullopt);
}

TEST_F(Positions, APreparedFrameHoldsWhatPaintingNeeds) {
    auto image = image_block(50, 30, "ab");
    const auto document = doc::Document::from_blocks({doc::Block::plain("helo world"), image});
    const auto layout = std::make_shared<const DocumentLayout>(lay(document.blocks(), 600));
    const QPointF origin(5, 7);
    const std::vector<SpellingFinding> findings = {{0, 0, 4, 0, "helo"}};
    // Takes the rectangles by value and shifts the copy by the origin (5, 7), so the expected
    // values come from the unshifted queries.
    auto moved = [](std::vector<RangeRect> rects) {
        for (auto& r : rects) {
            r.x += 5;
            r.y += 7;
        }
        return rects;
    };
    const auto box = image_boxes(*layout).at(0);
    struct Case {
        const char* name;
        Selection selection;
        std::optional<MarkedRange> marked;
    };
    // Two rows run backwards on purpose: the selection from {1, 1} to {0, 6} and the marked range
    // 13 to 11. Both must come out as if given in order.
    const std::vector<Case> cases = {
        {"caret", {{0, 2}, {0, 2}}, std::nullopt},
        {"range across paragraphs", {{1, 1}, {0, 6}}, std::nullopt},
        {"the image alone", {{1, 2}, {1, 5}}, std::nullopt},
        {"composing text", {{1, 1}, {1, 1}}, MarkedRange{13, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rte_model::state::EditorState state(document);
        state.set_selection(c.selection);
        const auto frame = prepaint(layout, state, c.marked, findings, origin);
        // Compares pointers: the frame keeps the layout it was given and makes no new one.
        EXPECT_EQ(frame.layout, layout);
        const auto& sel = state.selection();
        if (sel.collapsed()) {
            auto caret = caret_rect(*layout, sel.head);
            caret.x += 5;
            caret.y += 7;
            EXPECT_EQ(frame.caret, caret);
            EXPECT_TRUE(frame.selection_rects.empty());
        } else {
            EXPECT_EQ(frame.caret, std::nullopt);
            EXPECT_EQ(frame.selection_rects, moved(range_rects(*layout, sel.start(), sel.end())));
            EXPECT_FALSE(frame.selection_rects.empty());
        }
        // The frame appears when the selection is exactly the image's three bytes, 2..5; the box
        // is then moved by the origin as well.
        if (c.selection.anchor == Position{1, 2} && c.selection.head == Position{1, 5}) {
            EXPECT_EQ(frame.image_frame, (RangeRect{box.x + 5, box.y + 7, 50, 30}));
        } else {
            EXPECT_EQ(frame.image_frame, std::nullopt);
        }
        if (c.marked) {
            // Joined-text offsets 11..13 are the second paragraph's first two bytes.
            EXPECT_EQ(frame.marked_rects, moved(range_rects(*layout, {1, 0}, {1, 2})));
            EXPECT_FALSE(frame.marked_rects.empty());
        } else {
            EXPECT_TRUE(frame.marked_rects.empty());
        }
        // The caret row has its caret at offset 2, inside "helo", and the mark stays: being within
        // a word doesn't hide its finding.
        EXPECT_EQ(frame.spelling_marks.size(), 1u);
    }
}

TEST_F(Positions, MeasuringTakesTheKnownOrAvailableWidthElseAnUnboundedOne) {
    EXPECT_EQ(measure_width(300.0f, 500.0f), 300);
    EXPECT_EQ(measure_width(std::nullopt, 500.0f), 500);
    // With neither width given, the result is a fixed large number rather than infinity.
    EXPECT_EQ(measure_width(std::nullopt, std::nullopt), 100000);
    std::string text;
    for (int i = 0; i < 800; ++i) {
        text += "word ";
    }
    // 4000 bytes of text must stay on one line at that width. The lower bound of 10000 on its
    // width shows that the text really is far wider than a normal view.
    const auto layout = lay({doc::Block::plain(text)}, measure_width(std::nullopt, std::nullopt));
    EXPECT_EQ(layout.paragraphs[0].lines.size(), 1u);
    EXPECT_GT(layout.paragraphs[0].lines[0].width, 10000);
}

TEST_F(Positions, CaretsRunRightToLeftThroughHebrewAndPointsFindThemAgain) {
    // "abc " 0..4, a Hebrew word 4..12, " xyz" 12..16.
    const auto layout = lay({doc::Block::plain("abc \u05E9\u05DC\u05D5\u05DD xyz")}, 600);
    // Starts beyond any real x, so the first comparison passes and later ones check that the caret
    // moves left.
    float previous = 1e9f;
    // These are the boundaries between the word's letters. Its ends, 4 and 12, are left out
    // because the text direction changes there, and a caret could stand on either side of the
    // word.
    for (const std::size_t offset : {6u, 8u, 10u}) {
        SCOPED_TRACE(offset);
        const auto caret = caret_rect(layout, {0, offset});
        EXPECT_LT(caret.x, previous);
        previous = caret.x;
        EXPECT_GT(caret.x, width_of("abc ") - 0.5f);
        // A point on the caret must lead back to its offset, so caret_rect and hit_test have to
        // agree inside right-to-left text.
        EXPECT_EQ(hit_test(layout, {caret.x, caret.y + 1}), (Position{0, offset}));
    }
    // The Latin text after the word stays right of all of it.
    EXPECT_GT(caret_rect(layout, {0, 13}).x, caret_rect(layout, {0, 6}).x);

    // The second of two Hebrew words selected alone, or underlined, is marked across its width.
    // "abc " 0..4, a word 4..12, " " 12..13, a word 13..21, " xyz" 21..25.
    const std::string second = "\u05E2\u05D5\u05DC\u05DD";
    const auto two =
        lay({doc::Block::plain("abc \u05E9\u05DC\u05D5\u05DD " + second + " xyz")}, 600);
    const auto selected = range_rects(two, {0, 13}, {0, 21});
    ASSERT_EQ(selected.size(), 1u);
    // It covers the word, which lies left of the first one, and at most the space beside it.
    const float word_left = width_of("abc ");
    // On screen the order is "abc", second word, first word, "xyz", so the second word begins
    // right after "abc ".
    EXPECT_NEAR(selected[0].x, word_left, 1.0f);
    EXPECT_GE(selected[0].x + selected[0].width, word_left + width_of(second) - 0.5f);
    EXPECT_LE(selected[0].width, width_of(second + " ") + 0.5f);
    const auto underlined = underline_segments(two, 0, 13, 21);
    ASSERT_EQ(underlined.size(), 1u);
    EXPECT_NEAR(underlined[0].x, selected[0].x, 0.5f);
    EXPECT_NEAR(underlined[0].width, selected[0].width, 0.5f);
}

} // namespace
