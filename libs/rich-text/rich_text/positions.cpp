/*
 * Converts between document positions, which are a paragraph index and a byte offset, and pixels
 * of a finished layout. Queries narrow down from paragraph to line to fragment, and x_of_offset
 * and offset_at_x do the horizontal conversion in the two directions for the rest. Fragments lie
 * in visual order, so code that needs the first or last in the text compares their start offsets
 * instead of taking the front or back. prepaint gathers the results for one frame and moves them
 * by the element's origin; nothing is remembered between calls.
 */
#include "rich_text/positions.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

namespace rich_text::layout {

namespace {

// An index past the end means the last paragraph, so a position that outlived a shorter document
// still resolves. The subtraction relies on the layout having at least one paragraph.
const ParagraphLayout& paragraph_of(const DocumentLayout& layout, std::size_t index) {
    return layout.paragraphs[std::min(index, layout.paragraphs.size() - 1)];
}

// The last line starting at or before `offset`, else the first.
std::size_t line_index_of(const ParagraphLayout& para, std::size_t offset) {
    // An offset shared by two lines belongs to the later one. With lines starting at 0, 10 and 25,
    // offset 10 gives the second line and so does 24.
    std::size_t found = 0;
    for (std::size_t i = 0; i < para.lines.size(); ++i) {
        if (para.lines[i].start <= offset) {
            found = i;
        }
    }
    return found;
}

// The fragment an offset belongs to: the first in text order whose end is at or after it. Lines
// hold their fragments in visual order, which differs from text order only in right-to-left text.
const Fragment* fragment_for(const LineBox& line, std::size_t offset) {
    // An offset on the border of two fragments belongs to the earlier: with fragments 0 to 5 and 5
    // to 9, offset 5 picks the first. The result is null when the offset lies past every fragment
    // or the line has none.
    const Fragment* best = nullptr;
    for (const auto& f : line.fragments) {
        if (f.end >= offset && (best == nullptr || f.start < best->start)) {
            best = &f;
        }
    }
    return best;
}

// The x of a byte offset on a line, from the paragraph's left edge.
float x_of_offset(const LineBox& line, std::size_t offset) {
    const Fragment* f = fragment_for(line, offset);
    if (f == nullptr) {
        return line.width;
    }
    if (const auto* text = std::get_if<TextFragment>(&f->kind)) {
        // An offset before the fragment counts as its start, which keeps the unsigned subtraction
        // from wrapping.
        const std::size_t rel = offset > f->start ? offset - f->start : 0;
        return f->x + text->line.x_for_index(rel);
    }
    // An image has two caret places, its left edge at its start offset and its right edge for an
    // offset beyond that.
    return f->x + (offset > f->start ? std::get<ImageFragment>(f->kind).width : 0.0f);
}

// The offset at an x (from the paragraph's left edge) on a line.
std::size_t offset_at_x(const LineBox& line, float x) {
    // A line without fragments has one place to go, its start.
    if (line.fragments.empty()) {
        return line.start;
    }
    // The choice falls on the last fragment that begins at or left of x. A point left of them all
    // keeps the leftmost one, and a point in a gap belongs to the fragment before it.
    const Fragment* f = &line.fragments.front();
    for (const auto& candidate : line.fragments) {
        if (candidate.x <= x) {
            f = &candidate;
        }
    }
    const float rel = x - f->x;
    if (const auto* text = std::get_if<TextFragment>(&f->kind)) {
        const std::size_t len = f->end - f->start;
        // At or beside an edge Qt answers the logical start or end whatever the direction, the
        // far edge in right-to-left text; the nearest boundary is the end on this side.
        if (rel <= 0 || rel >= text->line.width()) {
            const bool start_left = text->line.x_for_index(0) <= text->line.x_for_index(len);
            // For 5 bytes of left-to-right text, a point left of it gives 0 and one right of it
            // gives 5. In right-to-left text the two answers change places.
            return f->start + ((rel <= 0) == start_left ? 0 : len);
        }
        return f->start + std::min(text->line.index_for_x(rel), len);
    }
    // The middle of an image divides before from after: at 100 px wide, 50 px in still gives the
    // start and 51 px the end.
    return rel > std::get<ImageFragment>(f->kind).width / 2 ? f->end : f->start;
}

} // namespace

Position hit_test(const DocumentLayout& layout, QPointF point) {
    const auto y = static_cast<float>(point.y());
    // A point above the first paragraph stays in it, and the gap under a paragraph belongs to that
    // paragraph. With paragraphs at y 0 and 40, the first 30 px high, a point at y 35 lands on the
    // last line of the first. Lines are chosen by the same rule.
    std::size_t p = 0;
    for (std::size_t i = 0; i < layout.paragraphs.size(); ++i) {
        if (layout.paragraphs[i].y <= y) {
            p = i;
        }
    }
    const auto& para = layout.paragraphs[p];
    std::size_t l = 0;
    for (std::size_t i = 0; i < para.lines.size(); ++i) {
        if (para.y + para.lines[i].y <= y) {
            l = i;
        }
    }
    // offset_at_x measures from the paragraph's left edge, so the paragraph's indent is taken off
    // first.
    return {p, offset_at_x(para.lines[l], static_cast<float>(point.x()) - para.x)};
}

CaretRect caret_rect(const DocumentLayout& layout, Position position) {
    const auto& para = paragraph_of(layout, position.block);
    const auto& line = para.lines[line_index_of(para, position.offset)];
    CaretRect rect;
    rect.width = 2;
    // There is no fragment to take a height from, so the caret is as tall as the line.
    if (line.fragments.empty()) {
        rect.x = para.x + line.width;
        rect.y = para.y + line.y;
        rect.height = line.height;
        return rect;
    }
    // The caret takes its height from the fragment holding the character before it. Between small
    // text ending at 4 and large text starting at 4, a caret at 4 is as tall as the small text.
    const Fragment* f = nullptr;
    for (const auto& candidate : line.fragments) {
        if (candidate.start < position.offset && position.offset <= candidate.end &&
            (f == nullptr || candidate.start < f->start)) {
            f = &candidate;
        }
    }
    // At the start of a line no fragment begins before the caret, so the one after it decides.
    if (f == nullptr) {
        f = fragment_for(line, position.offset);
    }
    // Past the end of every fragment the last one in text order is used. It need not be the
    // rightmost, hence the search by start.
    if (f == nullptr) {
        f = &*std::max_element(
            line.fragments.begin(), line.fragments.end(),
            [](const Fragment& a, const Fragment& b) { return a.start < b.start; });
    }
    float ascent = 0;
    float descent = 0;
    if (const auto* text = std::get_if<TextFragment>(&f->kind)) {
        ascent = text->line.ascent();
        descent = text->line.descent();
    } else {
        // An image stands on the baseline with nothing below it, so the descent stays 0.
        ascent = std::get<ImageFragment>(f->kind).height;
    }
    rect.y = para.y + line.y + line.baseline - ascent;
    rect.height = ascent + descent;
    rect.x = para.x + x_of_offset(line, position.offset);
    return rect;
}

Position vertical_move(const DocumentLayout& layout, Position position, VerticalDirection direction,
                       float goal_x) {
    // The block is clamped here because it is also returned, so the answer names a paragraph that
    // exists.
    std::size_t p = std::min(position.block, layout.paragraphs.size() - 1);
    std::size_t l = line_index_of(layout.paragraphs[p], position.offset);
    if (direction == VerticalDirection::Down) {
        if (l + 1 < layout.paragraphs[p].lines.size()) {
            ++l;
        } else if (p + 1 < layout.paragraphs.size()) {
            ++p;
            l = 0;
        } else {
            return {p, layout.paragraphs[p].lines[l].end};
        }
    } else {
        if (l > 0) {
            --l;
        } else if (p > 0) {
            --p;
            // Going up enters a paragraph at its last line, as going down enters one at its first.
            l = layout.paragraphs[p].lines.size() - 1;
        } else {
            return {p, layout.paragraphs[p].lines[l].start};
        }
    }
    const auto& para = layout.paragraphs[p];
    // The goal stays with the caller and is not replaced by the x reached here, so a caret passing
    // over a short line can come back to its old column on the next long one.
    return {p, offset_at_x(para.lines[l], goal_x - para.x)};
}

Position line_boundary(const DocumentLayout& layout, Position position, LineSide side) {
    const std::size_t p = std::min(position.block, layout.paragraphs.size() - 1);
    const auto& para = layout.paragraphs[p];
    const auto& line = para.lines[line_index_of(para, position.offset)];
    if (side == LineSide::Start) {
        return {p, line.start};
    }
    // The separator's bytes belong to the line that it ends. A caret placed after them would count
    // as standing on the next line.
    if (line.ends_with_soft_break) {
        return {p, line.end - rte_model::doc::line_separator.size()};
    }
    // A line that ends before the paragraph does was wrapped. Its range includes the white space
    // at the wrap, so the end is counted from the visible part of its last fragment in text order.
    if (line.end != para.lines.back().end && !line.fragments.empty()) {
        const auto& last = *std::max_element(
            line.fragments.begin(), line.fragments.end(),
            [](const Fragment& a, const Fragment& b) { return a.start < b.start; });
        if (const auto* text = std::get_if<TextFragment>(&last.kind)) {
            return {p, last.start + visible_length(text->line.text())};
        }
        // An image has no trailing white space to leave out.
        return {p, last.end};
    }
    return {p, line.end};
}

std::vector<RangeRect> range_rects(const DocumentLayout& layout, Position start, Position end) {
    std::vector<RangeRect> out;
    const std::size_t last = std::min(end.block, layout.paragraphs.size() - 1);
    // The range must be in order. If it starts after the last paragraph, the loop does not run and
    // the result is empty.
    for (std::size_t p = start.block; p <= last; ++p) {
        const auto& para = layout.paragraphs[p];
        // In a paragraph the range runs beyond, `to` is larger than any line end, and this is what
        // brings on the extra width after the last line.
        const std::size_t from = p == start.block ? start.offset : 0;
        const std::size_t to =
            p == end.block ? end.offset : std::numeric_limits<std::size_t>::max();
        for (std::size_t i = 0; i < para.lines.size(); ++i) {
            const auto& line = para.lines[i];
            const bool last_line = i + 1 == para.lines.size();
            // A line that ends just where the range begins is left out, since the range starts on
            // the following line. The paragraph's last line has no such successor and is kept for
            // the paragraph break.
            if (line.end < from || line.start > to || (line.end == from && !last_line)) {
                continue;
            }
            float x1 = x_of_offset(line, std::max(from, line.start));
            float x2 = x_of_offset(line, std::min(to, line.end));
            // Right-to-left text runs from the right: its end lies left of its start, and the
            // range is still selected.
            if (x2 < x1) {
                std::swap(x1, x2);
            }
            // This comes after the swap, so the extra width is added at the right edge. A range
            // starting at the very end of a paragraph and going on to the next gives a rectangle
            // exactly 6 px wide, and so does an empty paragraph in between.
            if (last_line && to > line.end) {
                x2 += 6;
            }
            // A range that stops at the start of a line covers nothing there and leaves no
            // rectangle.
            if (x2 > x1) {
                out.push_back({para.x + x1, para.y + line.y, x2 - x1, line.height});
            }
        }
    }
    return out;
}

std::vector<UnderlineSegment> underline_segments(const DocumentLayout& layout,
                                                 std::size_t paragraph, std::size_t start,
                                                 std::size_t end) {
    std::vector<UnderlineSegment> out;
    if (paragraph >= layout.paragraphs.size()) {
        return out;
    }
    const auto& para = layout.paragraphs[paragraph];
    for (const auto& line : para.lines) {
        // The range is cut to the part on this line, so a word broken over two lines gives two
        // segments, and lines it does not touch give none.
        const auto a = std::max(start, line.start);
        const auto b = std::min(end, line.end);
        if (a >= b) {
            continue;
        }
        // In right-to-left text the end lies left of the start, so the two are ordered before the
        // width is taken.
        const float x1 = std::min(x_of_offset(line, a), x_of_offset(line, b));
        const float x2 = std::max(x_of_offset(line, a), x_of_offset(line, b));
        if (x2 > x1) {
            out.push_back({para.x + x1, para.y + line.y + line.baseline, x2 - x1});
        }
    }
    return out;
}

bool finding_is_valid(const SpellingFinding& finding, const rte_model::doc::Document& document,
                      const rte_model::state::Selection& selection) {
    if (finding.paragraph >= document.block_count() || finding.start > finding.end) {
        return false;
    }
    const auto text = document.block(finding.paragraph).text();
    // The order of these tests matters. Once the end is known to be inside the text, the start is
    // too, because it is not after the end; the boundary tests and `compare` then work on offsets
    // that exist.
    if (finding.end > text.size() || !rte_model::doc::is_char_boundary(text, finding.start) ||
        !rte_model::doc::is_char_boundary(text, finding.end) ||
        text.compare(finding.start, finding.end - finding.start, finding.word) != 0) {
        return false;
    }
    // For a word at 4 to 7, a caret at 7 hides the mark and a caret at 8 brings it back. Findings
    // of other kinds are shown wherever the caret is.
    return !(finding.kind == 0 && selection.collapsed() &&
             selection.head == Position{finding.paragraph, finding.end});
}

std::vector<SpellingMark> spelling_marks(const std::vector<SpellingFinding>& findings,
                                         const rte_model::doc::Document& document,
                                         const rte_model::state::Selection& selection,
                                         const DocumentLayout& layout, QPointF origin) {
    std::vector<SpellingMark> out;
    const auto ox = static_cast<float>(origin.x());
    const auto oy = static_cast<float>(origin.y());
    for (const auto& finding : findings) {
        if (!finding_is_valid(finding, document, selection)) {
            continue;
        }
        // One finding can give several marks, one per line it reaches, and they share its kind.
        for (const auto& s :
             underline_segments(layout, finding.paragraph, finding.start, finding.end)) {
            out.push_back({s.x + ox, s.y + oy, s.width, finding.kind});
        }
    }
    return out;
}

std::vector<ImageBox> image_boxes(const DocumentLayout& layout) {
    std::vector<ImageBox> out;
    for (std::size_t p = 0; p < layout.paragraphs.size(); ++p) {
        const auto& para = layout.paragraphs[p];
        for (const auto& line : para.lines) {
            for (const auto& f : line.fragments) {
                if (const auto* image = std::get_if<ImageFragment>(&f.kind)) {
                    // The order is by paragraph, then line, then position from left to right, and
                    // image_at answers the first match in it.
                    out.push_back({p, f.start, para.x + f.x,
                                   para.y + line.y + line.baseline - image->height, image->width,
                                   image->height});
                }
            }
        }
    }
    return out;
}

std::optional<ImageBox> image_at(const DocumentLayout& layout, QPointF point) {
    const auto px = static_cast<float>(point.x());
    const auto py = static_cast<float>(point.y());
    for (const auto& box : image_boxes(layout)) {
        // The left and top edges belong to the box and the right and bottom ones do not, so images
        // side by side do not both claim the border.
        if (box.x <= px && px < box.x + box.width && box.y <= py && py < box.y + box.height) {
            return box;
        }
    }
    return std::nullopt;
}

float measure_width(std::optional<float> known_width, std::optional<float> available_width) {
    if (known_width) {
        return *known_width;
    }
    return available_width.value_or(unbounded_width);
}

EditorPrepaint prepaint(std::shared_ptr<const DocumentLayout> layout,
                        const rte_model::state::EditorState& state,
                        const std::optional<MarkedRange>& marked,
                        const std::vector<SpellingFinding>& findings, QPointF origin) {
    EditorPrepaint out;
    const auto ox = static_cast<float>(origin.x());
    const auto oy = static_cast<float>(origin.y());
    auto moved = [&](std::vector<RangeRect> rects) {
        for (auto& r : rects) {
            r.x += ox;
            r.y += oy;
        }
        return rects;
    };
    const auto& selection = state.selection();
    if (const auto image = state.selected_image()) {
        // The selected image is found by paragraph and byte offset. If the layout holds no such
        // image, the frame stays unset.
        for (const auto& box : image_boxes(*layout)) {
            if (box.paragraph == image->block && box.offset == image->offset) {
                out.image_frame = RangeRect{box.x + ox, box.y + oy, box.width, box.height};
                break;
            }
        }
    }
    if (!selection.collapsed()) {
        out.selection_rects = moved(range_rects(*layout, selection.start(), selection.end()));
    }
    // The marked range may come in backwards. Its ends are put in order after the conversion to
    // positions, because range_rects expects them so.
    if (marked) {
        const auto& document = state.document();
        auto a = document.position_of_offset(marked->start);
        auto b = document.position_of_offset(marked->end);
        if (b < a) {
            std::swap(a, b);
        }
        out.marked_rects = moved(range_rects(*layout, a, b));
    }
    // This mirrors the test for selection rectangles above: a frame has either a caret or
    // selection rectangles, not both.
    if (selection.collapsed()) {
        auto caret = caret_rect(*layout, selection.head);
        caret.x += ox;
        caret.y += oy;
        out.caret = caret;
    }
    out.spelling_marks = spelling_marks(findings, state.document(), selection, *layout, origin);
    // The pointer is given away last because the steps above still read the layout through it.
    out.layout = std::move(layout);
    return out;
}

} // namespace rich_text::layout
