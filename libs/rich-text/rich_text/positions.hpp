#pragma once

// Positions and rectangles in laid-out text (part of rich_text::layout): where a point lands in the
// document, where the caret stands, which rectangles a range covers, where underlines and
// spelling marks go, which image lies under a point, and where the caret goes on Up, Down, Home
// and End. Pure functions of a finished layout, in layout coordinates (pixels from the text
// area's top-left corner); a layout has at least one paragraph and each paragraph a line.

#include <QPointF>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <rich_text/layout.hpp>
#include <rte_model/doc.hpp>
#include <rte_model/state.hpp>
#include <string>
#include <vector>

namespace rich_text::layout {

using rte_model::doc::Position;

struct CaretRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const CaretRect&) const = default;
};

struct RangeRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const RangeRect&) const = default;
};

struct UnderlineSegment {
    float x = 0;
    float y = 0; // the line's baseline
    float width = 0;

    bool operator==(const UnderlineSegment&) const = default;
};

struct ImageBox {
    std::size_t paragraph = 0;
    std::size_t offset = 0; // byte offset of the image in the paragraph
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const ImageBox&) const = default;
};

// A finding of the spell checker as the editor keeps it.
struct SpellingFinding {
    std::size_t paragraph = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint8_t kind = 0; // 0: a misspelt word
    std::string word;      // the text of the range when it was checked

    bool operator==(const SpellingFinding&) const = default;
};

struct SpellingMark {
    float x = 0;
    float y = 0; // baseline
    float width = 0;
    std::uint8_t kind = 0;

    bool operator==(const SpellingMark&) const = default;
};

enum class VerticalDirection : std::uint8_t { Up = 0, Down = 1 };
enum class LineSide : std::uint8_t { Start = 0, End = 1 };

// The document position at a point.
Position hit_test(const DocumentLayout& layout, QPointF point);

// The caret before the character at `position`: 2 px wide, as tall as the text (or image) there.
CaretRect caret_rect(const DocumentLayout& layout, Position position);

// The position on the line above or below at `goal_x`; the document's start above the first
// line, the end of the last line below it.
Position vertical_move(const DocumentLayout& layout, Position position, VerticalDirection direction,
                       float goal_x);

// The start or end of the visual line of `position`; the end stays before a line separator and,
// on a wrapped line, before the white space at the wrap.
Position line_boundary(const DocumentLayout& layout, Position position, LineSide side);

// One rectangle per line of the range [start, end); a range that goes on into the next paragraph
// shows 6 px after a paragraph's last line.
std::vector<RangeRect> range_rects(const DocumentLayout& layout, Position start, Position end);

// One segment per line of [start, end) in `paragraph`, on the line's baseline; none for a
// paragraph the layout does not have.
std::vector<UnderlineSegment> underline_segments(const DocumentLayout& layout,
                                                 std::size_t paragraph, std::size_t start,
                                                 std::size_t end);

// Whether a finding still marks its word: the paragraph exists, the offsets are character
// boundaries of its text, the text between them is still the word, and it is not a misspelt
// word (kind 0) ending at a collapsed caret, which is still being typed.
bool finding_is_valid(const SpellingFinding& finding, const rte_model::doc::Document& document,
                      const rte_model::state::Selection& selection);

// The underlines of the valid findings, moved by `origin`.
std::vector<SpellingMark> spelling_marks(const std::vector<SpellingFinding>& findings,
                                         const rte_model::doc::Document& document,
                                         const rte_model::state::Selection& selection,
                                         const DocumentLayout& layout, QPointF origin);

// Every inline image of the layout where it is drawn (standing on its line's baseline).
std::vector<ImageBox> image_boxes(const DocumentLayout& layout);
// The first image box holding the point.
std::optional<ImageBox> image_at(const DocumentLayout& layout, QPointF point);

// The editor's text area: the width it is laid out at when measured (the width already known,
// else the available width, else unbounded) and its size there.
inline constexpr float unbounded_width = 100000;

float measure_width(std::optional<float> known_width, std::optional<float> available_width);

// The marked (input-method composing) range, as offsets into the document's text joined with
// "\n".
struct MarkedRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const MarkedRange&) const = default;
};

// What painting a frame needs besides the layout, in window coordinates.
struct EditorPrepaint {
    std::vector<RangeRect> selection_rects;
    std::vector<RangeRect> marked_rects;
    std::vector<SpellingMark> spelling_marks;
    std::shared_ptr<const DocumentLayout> layout;
    std::optional<CaretRect> caret;       // a collapsed selection only
    std::optional<RangeRect> image_frame; // the image the selection covers exactly
};

// The frame's selection, marked text, caret, image frame and spelling marks over `layout`, the
// state's document laid out at the element's width, moved by the element's `origin`.
EditorPrepaint prepaint(std::shared_ptr<const DocumentLayout> layout,
                        const rte_model::state::EditorState& state,
                        const std::optional<MarkedRange>& marked,
                        const std::vector<SpellingFinding>& findings, QPointF origin);

} // namespace rich_text::layout
