#pragma once

// Painting the editor's text (part of rich_text::layout): highlights, selection, separators,
// quote bars, list markers, text, inline images (or their placeholders), spelling marks, marked
// text, the selected image's frame and handles, and the caret, in that order, for one frame's
// prepaint. Main thread only.

#include <QRectF>
#include <memory>
#include <rich_text/layout.hpp>
#include <rich_text/positions.hpp>

class QPainter;

namespace rich_text::layout {

// What the editor keeps of a painted frame: pointer events until the next paint are mapped
// through this layout and these bounds.
struct PaintedText {
    std::shared_ptr<const DocumentLayout> layout;
    QRectF bounds;
};

struct PaintOptions {
    EditorColors colors;
    Hsla text_color; // the window's text colour: the underline of marked text
    // The editor has keyboard focus and its caret is in the visible phase of its blink.
    bool show_caret = false;
};

// Paints `frame` (laid out and prepared for the element at `bounds`; the frame's rectangles are
// already in window coordinates) and returns what the editor stores for pointer handling. An image
// whose picture is missing or cannot be shown is drawn as a framed placeholder of its size.
PaintedText paint_text(QPainter& painter, const EditorPrepaint& frame, QRectF bounds,
                       const PaintOptions& options);

} // namespace rich_text::layout
