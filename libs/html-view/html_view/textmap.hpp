#pragma once

// Selection, copy, word and pointer questions answered from an extraction, without the layout
// engine. Coordinates are document coordinates (logical pixels).

#include <cstddef>
#include <html_view/extract.hpp>
#include <optional>
#include <string>
#include <vector>

namespace html_view::textmap {

struct TextPosition {
    std::size_t block = 0;  // index into the extraction's blocks
    std::size_t offset = 0; // byte offset into that block's text
    bool operator==(const TextPosition&) const = default;
    auto operator<=>(const TextPosition&) const = default;
};

// Anchor and focus in either order.
struct TextSelection {
    TextPosition anchor;
    TextPosition focus;
    bool operator==(const TextSelection&) const = default;
};

struct BlockRange {
    std::size_t block = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const BlockRange&) const = default;
};

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

struct Hover {
    bool on_link = false;
    std::size_t link = 0;
    bool on_image = false;
    std::size_t image = 0;
    bool on_text = false;
    bool operator==(const Hover&) const = default;
};

using extract::Extraction;
using extract::Rect;

// The text position nearest to the point; nothing when no block has lines.
std::optional<TextPosition> position_at(const Extraction& map, float x, float y);

// One range per block the selection touches, in block order; empty ranges left out.
std::vector<BlockRange> selection_ranges(const Extraction& map, const TextSelection& selection);

// Highlight rectangles of the selection within the vertical band [band_top, band_bottom).
std::vector<Rect> selection_rects(const Extraction& map, const TextSelection& selection,
                                  float band_top, float band_bottom);

// The text a copy of the selection gives: blocks joined by a tab (cells of one row), a blank
// line (paragraphs) or a line feed.
std::string selected_text(const Extraction& map, const TextSelection& selection);

// The laid-out text of part of a block, line by line.
std::string block_range_text(const extract::TextBlock& block, std::size_t start, std::size_t end);

// The run of word, space or other characters around the offset.
ByteRange word_at(const Extraction& map, std::size_t block, std::size_t offset);

Hover hover_at(const Extraction& map, float x, float y);

} // namespace html_view::textmap
