#include <gtest/gtest.h>
#include <html_view/textmap.hpp>

namespace {

using namespace html_view::textmap;
using html_view::extract::TextBlock;
using html_view::extract::TextCluster;
using html_view::extract::TextLine;

// A line of ASCII clusters, one per byte of text[start, end), each `advance` wide from `left`.
TextLine line(std::size_t start, std::size_t end, float left, float top, float bottom,
              bool explicit_break = false, float advance = 10) {
    TextLine l;
    l.top = top;
    l.bottom = bottom;
    l.explicit_break = explicit_break;
    for (std::size_t i = start; i < end; ++i) {
        const float x = left + advance * static_cast<float>(i - start);
        l.clusters.push_back(
            {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1), x, x + advance, 0});
    }
    return l;
}

TextBlock block(std::string text, std::vector<TextLine> lines) {
    TextBlock b;
    b.text = std::move(text);
    b.lines = std::move(lines);
    b.left = 1e9f;
    b.top = 1e9f;
    b.right = -1e9f;
    b.bottom = -1e9f;
    for (const auto& l : b.lines) {
        b.left = std::min(b.left, l.clusters.front().left);
        b.right = std::max(b.right, l.clusters.back().right);
        b.top = std::min(b.top, l.top);
        b.bottom = std::max(b.bottom, l.bottom);
    }
    return b;
}

// Two paragraphs (the first with a forced break), then two cells of one table row.
Extraction sample() {
    Extraction map;
    map.blocks.push_back(
        block("Hello world\nSecond line", {line(0, 12, 0, 0, 20, true), line(12, 23, 0, 20, 40)}));
    map.blocks.push_back(block("Next para", {line(0, 9, 0, 60, 80)}));
    map.blocks.push_back(block("Cell A", {line(0, 6, 0, 100, 120)}));
    map.blocks.push_back(block("Cell B", {line(0, 6, 100, 100, 120)}));
    return map;
}

TEST(TextMap, PositionAt) {
    const auto map = sample();
    EXPECT_EQ(position_at(map, 2, -50), (TextPosition{0, 0}));   // above the first block
    EXPECT_EQ(position_at(map, 900, 30), (TextPosition{0, 23})); // far right of a line
    EXPECT_EQ(position_at(map, 14, 10), (TextPosition{0, 1}));   // left half of "e"
    EXPECT_EQ(position_at(map, 16, 10), (TextPosition{0, 2}));   // right half of "e"
    EXPECT_EQ(position_at(map, 110, 110), (TextPosition{3, 1}));
    EXPECT_EQ(position_at(map, 70, 110), (TextPosition{2, 6})); // nearer the first cell
    EXPECT_EQ(position_at(map, 95, 110), (TextPosition{3, 0}));
    Extraction rtl;
    rtl.blocks.push_back(block("ab", {line(0, 2, 0, 0, 10)}));
    for (auto& c : rtl.blocks[0].lines[0].clusters) {
        c.rtl = 1;
    }
    EXPECT_EQ(position_at(rtl, -5, 5), (TextPosition{0, 1}));
    EXPECT_EQ(position_at(rtl, 2, 5), (TextPosition{0, 1}));
    EXPECT_FALSE(position_at(Extraction{}, 0, 0));
}

TEST(TextMap, BackwardSelectionEqualsForward) {
    const auto map = sample();
    const TextSelection forward{{0, 6}, {1, 4}};
    const TextSelection backward{{1, 4}, {0, 6}};
    EXPECT_EQ(selection_ranges(map, forward), (std::vector<BlockRange>{{0, 6, 23}, {1, 0, 4}}));
    EXPECT_EQ(selection_ranges(map, backward), selection_ranges(map, forward));
    EXPECT_EQ(selection_rects(map, backward, 0, 1000), selection_rects(map, forward, 0, 1000));
    EXPECT_EQ(selected_text(map, backward), selected_text(map, forward));
    EXPECT_EQ(selected_text(map, forward), "world\nSecond line\n\nNext");
    // An end beyond the last block is limited to it.
    EXPECT_EQ(selection_ranges(map, {{3, 2}, {9, 99}}), (std::vector<BlockRange>{{3, 2, 6}}));
    EXPECT_TRUE(selection_ranges(map, {{1, 3}, {1, 3}}).empty());
}

TEST(TextMap, CopySeparators) {
    const auto map = sample();
    EXPECT_EQ(selected_text(map, {{2, 0}, {3, 6}}), "Cell A\tCell B");
    EXPECT_EQ(selected_text(map, {{0, 12}, {1, 9}}), "Second line\n\nNext para");
    EXPECT_EQ(selected_text(map, {{0, 0}, {0, 23}}), "Hello world\nSecond line");
    // Blocks close together are separate lines, not paragraphs.
    Extraction tight;
    tight.blocks.push_back(block("a", {line(0, 1, 0, 0, 20)}));
    tight.blocks.push_back(block("b", {line(0, 1, 0, 22, 42)}));
    EXPECT_EQ(selected_text(tight, {{0, 0}, {1, 1}}), "a\nb");
}

TEST(TextMap, BlockRangeTextOfBlankClusters) {
    // "a", a newline cluster of a wrapped line, "b"; then a forced break whose cluster is "\t\n".
    TextBlock b = block("a\nb\t\nc",
                        {line(0, 3, 0, 0, 10), line(3, 5, 0, 10, 20, true), line(5, 6, 0, 20, 30)});
    EXPECT_EQ(block_range_text(b, 0, 3), "a b");
    EXPECT_EQ(block_range_text(b, 3, 6), "\t\nc");
    EXPECT_EQ(block_range_text(b, 3, 5), "\t"); // the range ends with the line: no line feed
}

TEST(TextMap, HighlightRunsSplitAtGaps) {
    Extraction map;
    TextLine l = line(0, 3, 0, 0, 10); // "a b": touching clusters
    map.blocks.push_back(block("a b", {l}));
    EXPECT_EQ(selection_rects(map, {{0, 0}, {0, 3}}, 0, 100), (std::vector<Rect>{{0, 0, 30, 10}}));
    map.blocks[0].lines[0].clusters[2].left += 0.5f; // gap below 0.75: one run
    map.blocks[0].lines[0].clusters[2].right += 0.5f;
    EXPECT_EQ(selection_rects(map, {{0, 0}, {0, 3}}, 0, 100).size(), 1u);
    map.blocks[0].lines[0].clusters[2].left += 0.25f; // gap of 0.75: a new run
    map.blocks[0].lines[0].clusters[2].right += 0.25f;
    EXPECT_EQ(selection_rects(map, {{0, 0}, {0, 3}}, 0, 100),
              (std::vector<Rect>{{0, 0, 20, 10}, {20.75f, 0, 30.75f, 10}}));
    // Only lines in the visible band.
    const auto two = sample();
    EXPECT_EQ(selection_rects(two, {{0, 0}, {0, 23}}, 25, 35),
              (std::vector<Rect>{{0, 20, 110, 40}}));
}

TEST(TextMap, WordAt) {
    Extraction map;
    map.blocks.push_back(block("foo_bar42  ,;! Grüße", {line(0, 22, 0, 0, 10)}));
    const struct {
        std::size_t offset;
        ByteRange range;
    } cases[] = {
        {0, {0, 9}},    {4, {0, 9}},    {8, {0, 9}}, // word of letters, digits and "_"
        {9, {9, 11}},   {10, {9, 11}},               // spaces
        {11, {11, 14}}, {13, {11, 14}},              // punctuation
        {17, {15, 22}}, {18, {15, 22}},              // inside "ü" moves back to its start
        {22, {15, 22}}, {99, {15, 22}},              // at and past the end: the last word
    };
    for (const auto& c : cases) {
        EXPECT_EQ(word_at(map, 0, c.offset), c.range) << c.offset;
    }
    EXPECT_EQ(word_at(map, 5, 3), (ByteRange{3, 3}));
}

TEST(TextMap, HoverOverImageInsideLink) {
    Extraction map = sample();
    map.links.push_back({"https://a.example/", "Hello", {{0, 0, 50, 20}}});
    map.links.push_back({"https://b.example/", "img", {{200, 0, 300, 100}}});
    map.images.push_back({"cid:x", "", {210, 10, 290, 90}});
    EXPECT_EQ(hover_at(map, 250, 50), (Hover{true, 1, true, 0, false}));
    EXPECT_EQ(hover_at(map, 5, 5), (Hover{true, 0, false, 0, true}));
    EXPECT_EQ(hover_at(map, 115, 30), (Hover{})); // beyond the line's last cluster
    EXPECT_EQ(hover_at(map, 50, 10), (Hover{false, 0, false, 0, true})); // right edge is outside
}

} // namespace
