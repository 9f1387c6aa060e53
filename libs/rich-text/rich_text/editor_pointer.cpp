// The editor's pointer input (caret placement, drag selection, image selection and corner drags,
// modifier clicks on links, the press before a context menu) and its caret moves by visual
// lines. Points arrive in window coordinates and are mapped through the last painted layout.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <rich_text/editor.hpp>
#include <rte_model/doc/image.hpp>
#include <string>

namespace rich_text::editor {
namespace {

using rte_model::doc::Block;
using rte_model::doc::Position;
using rte_model::state::EditorState;
using rte_model::state::Selection;

// U+FFFC is three bytes in UTF-8.
constexpr std::size_t image_char_len = rte_model::doc::object_replacement.size();
// How near a corner of the selected image a press must be to grab it, in each axis.
constexpr float handle_reach = 12;
// The widest an image may be dragged when no layout says how wide the text is.
constexpr std::uint32_t fallback_max_width = 600;

// The link a modifier click at `offset` opens: the run holding the character after the caret,
// else (when that has none) the style in force before it.
std::optional<std::string> link_at(const Block& block, std::size_t offset) {
    // Offsets count bytes, and a run covers its start but not its end. With runs "ab" and "cd",
    // offset 2 belongs to "cd".
    std::size_t start = 0;
    for (const auto& run : block.runs) {
        const std::size_t end = start + run.text.size();
        if (start <= offset && offset < end) {
            // A run without a link ends the search but not the function: at the boundary between a
            // linked "ab" and a plain "cd", the fallback below still looks at the style before
            // offset 2.
            if (run.style.link)
                return run.style.link;
            break;
        }
        start = end;
    }
    // At offset 0 nothing precedes the caret, so there is no style to fall back on.
    if (offset > 0)
        return block.style_at(offset).link;
    return std::nullopt;
}

std::uint32_t saturating_width(float width) {
    // The argument order matters for NaN: the comparison fails and std::max returns its first
    // argument, 1.
    const float w = std::max(1.0f, width);
    // As a float the limit rounds up to 4294967296, so >= catches each value the cast could not
    // hold. Smaller ones are truncated: 612.9 gives 612.
    if (w >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(w);
}

// The anchor lies before the image character and the head after it: an image at offset 5 is
// selected as 5 to 8.
Selection image_selection(const layout::ImageBox& box) {
    return {{box.paragraph, box.offset}, {box.paragraph, box.offset + image_char_len}};
}

} // namespace

// The tests run from most to least specific: a corner of the selected image, a link under a
// modifier, an image, then the caret. Each earlier match returns, so their order decides what a
// press means where targets overlap.
void RichTextEditor::pointer_down(QPointF window_pos, Qt::KeyboardModifiers modifiers,
                                  QWidget* /*window*/, Ctx& cx) {
    // Focus comes before the layout check, so a press before the first paint still focuses the
    // editor.
    focus_handle.focus();
    if (!layout || !bounds_origin)
        return;
    const QPointF p = window_pos - *bounds_origin;

    // A press on a corner of the selected image starts resizing it and does nothing else.
    if (auto selected = state.selected_image()) {
        for (const auto& box : layout::image_boxes(*layout)) {
            if (box.paragraph != selected->block || box.offset != selected->offset)
                continue;
            struct Corner {
                float x, y, fx, fy;
            };
            // The last two numbers are the direction that counts as growth on each axis;
            // pointer_move multiplies the pointer's travel by them.
            const Corner corners[] = {{box.x, box.y, -1, -1},
                                      {box.x + box.width, box.y, 1, -1},
                                      {box.x, box.y + box.height, -1, 1},
                                      {box.x + box.width, box.y + box.height, 1, 1}};
            // The first corner in reach wins. On an image smaller than the reach several corners
            // match, and the earliest in the list is taken. The reach also extends outside the
            // image.
            for (const auto& c : corners) {
                if (std::abs(static_cast<float>(p.x()) - c.x) <= handle_reach &&
                    std::abs(static_cast<float>(p.y()) - c.y) <= handle_reach) {
                    const auto& image = *selected->image;
                    // The press is kept in window coordinates, the same ones pointer_move
                    // receives. The preview begins at the current size, so a press without
                    // movement leaves nothing for pointer_up to apply.
                    image_drag = ImageDrag{selected->block,
                                           selected->offset,
                                           image.width,
                                           image.height,
                                           static_cast<float>(window_pos.x()),
                                           static_cast<float>(window_pos.y()),
                                           c.fx,
                                           c.fy,
                                           image.width,
                                           image.height};
                    cx.notify();
                    return;
                }
            }
            break;
        }
    }

    const Position q = layout::hit_test(*layout, p);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool link_modifier =
        modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
    const auto& document = state.document();
    // The layout is the last painted one and may be older than the document, so the block index is
    // checked before use. A press that finds no link goes on as an ordinary one.
    if (link_modifier && q.block < document.block_count()) {
        if (auto address = link_at(document.block(q.block), q.offset)) {
            cx.emit(RichTextEvent{OpenLink{*address}});
            return;
        }
    }
    // With Shift held an image is not selected by itself; the press extends the existing selection
    // instead.
    if (!shift) {
        if (auto box = layout::image_at(*layout, p)) {
            update_state([&](EditorState& s) { s.set_selection(image_selection(*box)); }, cx);
            // Returns with `selecting` not set, so moving the pointer after this press does not
            // start a text selection.
            return;
        }
    }
    // From here pointer_move extends the selection, until pointer_up clears the flag.
    selecting = true;
    update_state([&](EditorState& s) { s.set_cursor(q.block, q.offset, shift); }, cx);
}

void RichTextEditor::secondary_pointer_down(QPointF window_pos, QWidget* /*window*/, Ctx& cx) {
    focus_handle.focus();
    if (!layout || !bounds_origin)
        return;
    const QPointF p = window_pos - *bounds_origin;
    if (auto box = layout::image_at(*layout, p)) {
        // Selecting the image is what lets the menu's size entries find it through
        // selected_image().
        update_state([&](EditorState& s) { s.set_selection(image_selection(*box)); }, cx);
        return;
    }
    const Position q = layout::hit_test(*layout, p);
    const Selection& selection = state.selection();
    // The menu acts on the selection the user right-clicked into.
    if (!selection.collapsed() && selection.start() <= q && q <= selection.end())
        return;
    // The whole marked word is selected, so that Cut and Copy in the menu apply to it.
    if (auto mark = mark_at(q.block, q.offset)) {
        update_state(
            [&](EditorState& s) {
                s.set_selection({{mark->block, mark->start}, {mark->block, mark->end}});
            },
            cx);
        return;
    }
    update_state([&](EditorState& s) { s.set_cursor(q.block, q.offset, false); }, cx);
}

void RichTextEditor::pointer_move(QPointF window_pos, Ctx& cx) {
    // A resize takes precedence over text selection, and the document stays unchanged while it
    // lasts: only the preview size moves.
    if (image_drag) {
        ImageDrag& drag = *image_drag;
        const std::uint32_t max_width =
            layout ? saturating_width(layout->width) : fallback_max_width;
        // For a left corner the direction is -1: moving from x 100 to 80 gives -20 * -1 = 20,
        // which is growth. Travel is measured from the press and applied to the start size, so
        // rounding does not build up over many moves.
        const float dx = (static_cast<float>(window_pos.x()) - drag.press_x) * drag.direction_x;
        const float dy = (static_cast<float>(window_pos.y()) - drag.press_y) * drag.direction_y;
        const auto size = rte_model::doc::scale_image_size(drag.start_width, drag.start_height,
                                                           max_width, dx, dy);
        if (size.width != drag.preview_width || size.height != drag.preview_height) {
            drag.preview_width = size.width;
            drag.preview_height = size.height;
            cx.notify();
        }
        return;
    }
    if (!selecting || !layout || !bounds_origin)
        return;
    const Position q = layout::hit_test(*layout, window_pos - *bounds_origin);
    // Most small movements stay on the same position; leaving here spares a state update for them.
    if (q == state.selection().head)
        return;
    update_state([&](EditorState& s) { s.set_cursor(q.block, q.offset, true); }, cx);
}

void RichTextEditor::pointer_up(Ctx& cx) {
    selecting = false;
    // The drag is taken out of the member before the size is set, so the editor is no longer in a
    // resize when that update runs.
    std::optional<ImageDrag> drag = std::exchange(image_drag, std::nullopt);
    if (!drag)
        return;
    // The size is written once per drag, and not at all when it ended where it began.
    if (drag->preview_width != drag->start_width || drag->preview_height != drag->start_height)
        set_image_size(drag->block, drag->offset, drag->preview_width, drag->preview_height, cx);
    // Also needed when the size did not change, because the drag state shown on screen has ended.
    cx.notify();
}

void RichTextEditor::move_vertically(layout::VerticalDirection direction, bool extend, Ctx& cx) {
    if (!layout)
        return;
    const Position head = state.selection().head;
    // The column comes from the first move of a run. From x 200 across a short line that ends at
    // 50, the next long line is entered at 200 again.
    const float goal = goal_x ? *goal_x : layout::caret_rect(*layout, head).x;
    const Position q = layout::vertical_move(*layout, head, direction, goal);
    update_state([&](EditorState& s) { s.set_cursor(q.block, q.offset, extend); }, cx);
    // The refresh forgets the column; a run of Up and Down keeps it.
    goal_x = goal;
}

void RichTextEditor::move_to_line_boundary(layout::LineSide side, bool extend, Ctx& cx) {
    if (!layout)
        return;
    const Position q = layout::line_boundary(*layout, state.selection().head, side);
    update_state([&](EditorState& s) { s.set_cursor(q.block, q.offset, extend); }, cx);
}

void RichTextEditor::move_to_document_boundary(bool end, Ctx& cx) {
    const auto& blocks = state.document().blocks();
    // The empty check keeps size() - 1 from wrapping around. An empty document gives block 0,
    // offset 0. No layout is needed, so this also works before the first paint.
    const std::size_t block = end && !blocks.empty() ? blocks.size() - 1 : 0;
    const std::size_t offset = end && !blocks.empty() ? blocks.back().text().size() : 0;
    update_state([&](EditorState& s) { s.set_cursor(block, offset, false); }, cx);
}

void RichTextEditor::move_by_page(layout::VerticalDirection direction, float page, Ctx& cx) {
    if (!layout)
        return;
    const Position head = state.selection().head;
    const layout::CaretRect caret = layout::caret_rect(*layout, head);
    const float goal = goal_x ? *goal_x : caret.x;
    // At least one caret height, so a page height of zero still moves the caret.
    const float step = std::max(page, caret.height);
    // Aims from the middle of the line, away from its edges. A caret at y 100 with height 20 and a
    // page of 300 targets 410 going down and -190 going up, and the latter leads to the document's
    // start.
    const float middle = caret.y + caret.height / 2;
    const float y = direction == layout::VerticalDirection::Down ? middle + step : middle - step;
    if (y < 0) {
        move_to_document_boundary(false, cx);
    } else if (y >= layout->height) {
        move_to_document_boundary(true, cx);
    } else {
        const Position q = layout::hit_test(*layout, QPointF(goal, y));
        update_state([&](EditorState& s) { s.set_cursor(q.block, q.offset, false); }, cx);
    }
    // Set last, since the updates above forget it; paging back from either end of the document
    // returns to the same column.
    goal_x = goal;
}

} // namespace rich_text::editor
