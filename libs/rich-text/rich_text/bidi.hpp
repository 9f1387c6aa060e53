// Bidirectional text for the editor and for single-line labels: whether a text holds right-to-left
// characters, the embedding level of every UTF-8 byte of a paragraph (UAX #9 with ICU's character
// properties, paragraph level always 0), rule L2 over a sequence of levels, reordering the glyphs
// of one shaped line, and placing the fragments of a laid-out line in visual order.
//
// Qt shapes a right-to-left run in visual order itself; its lines arrive here through
// `glyph_records` and stay as shaped (the "already in visual order" case of `reorder_glyph_runs`).
#pragma once

#include <QRawFont>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QTextLayout;

namespace rich_text::bidi {

// True when the text holds a character of bidirectional class R, AL, RLE, RLI or RLO. Invalid
// UTF-8 counts as U+FFFD. One pass, no allocation.
bool has_rtl(std::string_view text);

// The resolved embedding level of every byte of the UTF-8 text: UAX #9 with paragraphs split at
// paragraph separators and the paragraph level fixed at 0; rules L1 to L4 are not applied. Every
// byte of a character carries that character's level; invalid UTF-8 is resolved as U+FFFD; the
// marks that rule X9 removes (embeddings, overrides, BN) take the level of the character before
// them. Linear time in the text's length.
std::vector<std::uint8_t> paragraph_levels(std::string_view text);

// The level of a byte; a byte at or beyond the end of the array counts as level 0.
std::uint8_t level_at(std::span<const std::uint8_t> levels, std::size_t byte);

// Rule L2: for each visual position from the left, the logical index that stands there.
std::vector<std::size_t> visual_order(std::span<const std::uint8_t> levels);

// One glyph as `reorder_glyph_runs` sees it: the byte of the character it comes from and its x.
struct GlyphPosition {
    std::size_t byte_index = 0;
    float x = 0;
    bool operator==(const GlyphPosition&) const = default;
};

// A glyph of a reordered piece: its index in the run it was cut from and its new x.
struct PlacedGlyph {
    std::size_t glyph = 0;
    float x = 0;
    bool operator==(const PlacedGlyph&) const = default;
};

// A level piece after reordering: the run it was cut from and its glyphs, left to right.
struct ReorderedPiece {
    std::size_t run = 0;
    std::vector<PlacedGlyph> glyphs;
    bool operator==(const ReorderedPiece&) const = default;
};

// The pieces of one shaped line in visual order, or nothing when the line stays as shaped: no
// right-to-left piece of two or more glyphs to mirror (and `always` unset or no odd piece), or
// the shaper has put right-to-left text in visual order already.
std::optional<std::vector<ReorderedPiece>>
reorder_glyph_runs(std::span<const std::vector<GlyphPosition>> runs,
                   std::span<const std::uint8_t> levels, float width, bool always);

// A shaped single line of text as glyph records.
struct ShapedGlyph {
    float x = 0;
    float y = 0;
    std::size_t byte_index = 0;
    std::uint32_t id = 0;
    bool is_emoji = false;
    bool operator==(const ShapedGlyph&) const = default;
};

struct ShapedRun {
    QRawFont font;
    std::vector<ShapedGlyph> glyphs;
    bool operator==(const ShapedRun&) const = default;
};

struct ShapedLine {
    float font_size = 0;
    float width = 0;
    float ascent = 0;
    float descent = 0;
    std::size_t length = 0; // bytes of the text it was shaped from
    std::vector<ShapedRun> runs;
    bool operator==(const ShapedLine&) const = default;
};

// The line with its glyphs in visual order (`reorder_glyph_runs`); unchanged when that gives
// nothing. Only glyph order and x positions change.
ShapedLine reorder_shaped_line(const ShapedLine& line, std::span<const std::uint8_t> levels,
                               bool always);

// A line shaped from the whole of `text` in visual order: reordered with the text's levels when
// the text holds right-to-left characters, else unchanged.
ShapedLine reorder_if_rtl(const ShapedLine& line, std::string_view text);

// The glyph records of the first line of a laid-out Qt layout over `text` (the UTF-8 form of the
// layout's text): every glyph run of the line with its raw font and its glyphs from left to right,
// each with its id, its position relative to the line's left edge and baseline, and the byte of
// the character it belongs to. Qt 6.4 offers no glyph-to-character map, so every character
// cluster is asked for its glyphs; the cost grows with the line's length times its glyph count,
// which suits pieces and labels, not whole pages.
ShapedLine glyph_records(const QTextLayout& layout, std::string_view text, float font_size);

// One fragment of a laid-out line for `place_units`, in logical order: its main part and, when
// the fragment ends in text of another level, that trailing part.
struct BidiUnit {
    float main_width = 0;
    std::uint8_t main_level = 0;
    struct Trailing {
        float width = 0;
        std::uint8_t level = 0;
        bool operator==(const Trailing&) const = default;
    };
    std::optional<Trailing> trailing;
    bool operator==(const BidiUnit&) const = default;
};

struct UnitPlacement {
    float main_x = 0;
    bool trailing_placed = false;
    float trailing_x = 0;
    bool operator==(const UnitPlacement&) const = default;
};

// The x of every unit's parts when the line's parts stand in visual order from `start_x`.
std::vector<UnitPlacement> place_units(std::span<const BidiUnit> units, float start_x);

} // namespace rich_text::bidi
