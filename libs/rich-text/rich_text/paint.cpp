/*
 * Draws one prepared frame with plain rectangles, shaped text and pictures. paint_text walks the
 * layout's paragraphs twice, first for highlight backgrounds and then for rules, quote bars,
 * markers and text, skipping paragraphs that visible_rows puts out of sight. Inline images met in
 * the second walk are queued and drawn once the text is done. Content taken from the layout is
 * moved by the origin of `bounds`, while the rectangles in the frame are drawn as they come, so
 * adding the origin to those would shift them twice. The layout is handed back with the bounds for
 * later hit testing.
 */
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstddef>
#include <rich_text/paint.hpp>
#include <utility>
#include <variant>
#include <vector>

namespace rich_text::layout {

namespace {

// A filled rectangle; a border, when given, lies inside it.
void quad(QPainter& painter, QRectF rect, const Hsla* fill, const Hsla* border = nullptr,
          float border_width = 1) {
    // An empty or negative rectangle draws nothing, neither fill nor border, so callers may pass
    // computed sizes without testing them.
    if (rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    if (fill != nullptr) {
        painter.fillRect(rect, fill->to_qcolor());
    }
    if (border == nullptr) {
        return;
    }
    const QColor color = border->to_qcolor();
    // Half the size is the most a border may take, so opposite strips meet but do not overlap: a
    // rectangle 1 px wide gets two sides of 0.5 px.
    const qreal w = std::min<qreal>(border_width, rect.width() / 2);
    const qreal h = std::min<qreal>(border_width, rect.height() / 2);
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), h), color);
    painter.fillRect(QRectF(rect.left(), rect.bottom() - h, rect.width(), h), color);
    // The side strips leave out the rows of the top and bottom strips. Otherwise a translucent
    // border colour would be blended twice in the corners. An 8 px square has sides 6 px high.
    painter.fillRect(QRectF(rect.left(), rect.top() + h, w, rect.height() - 2 * h), color);
    painter.fillRect(QRectF(rect.right() - w, rect.top() + h, w, rect.height() - 2 * h), color);
}

void fill(QPainter& painter, QRectF rect, const Hsla& color) {
    quad(painter, rect, &color);
}

QRectF to_rect(const RangeRect& r) {
    return {r.x, r.y, r.width, r.height};
}

// A 1 px wave with a period of 4 px between y and y + 2.
void wavy_line(QPainter& painter, float x, float y, float width, const Hsla& color) {
    if (width <= 0) {
        return;
    }
    QPainterPath path;
    path.moveTo(x, y + 0.5);
    bool up = false;
    // The last step is cut at the right end. From x = 10 with width 5 the points lie at 12, 14 and
    // 15, at heights y + 1.5, y + 0.5 and y + 1.5.
    for (float at = x; at < x + width; at += 2) {
        const float next = std::min(at + 2, x + width);
        path.lineTo(next, up ? y + 0.5 : y + 1.5);
        up = !up;
    }
    // Saving and restoring keeps the pen and the antialiasing hint from reaching the straight
    // fills drawn later.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color.to_qcolor(), 1));
    painter.drawPath(path);
    painter.restore();
}

// The vertical extent of the painter's device (and clip) in its current coordinates: paragraphs
// wholly outside it are skipped, which keeps a frame of a long document to the lines in view.
std::pair<qreal, qreal> visible_rows(const QPainter& painter) {
    // The inverse transform takes the window back to the coordinates being painted in. With the
    // painter moved up by 500 px over a window 600 px high, the rows are 500 to 1100.
    QRectF visible = painter.transform().inverted().mapRect(QRectF(painter.window()));
    if (painter.hasClipping()) {
        // clipBoundingRect already answers in logical coordinates, so it is intersected without
        // being mapped.
        visible = visible.intersected(painter.clipBoundingRect());
    }
    return {visible.top(), visible.bottom()};
}

// An image put off until the text is drawn. The pointer leads into the frame's layout, which stays
// alive for the whole of paint_text.
struct ImageRequest {
    const ImageFragment* fragment;
    QRectF rect;
};

} // namespace

PaintedText paint_text(QPainter& painter, const EditorPrepaint& frame, QRectF bounds,
                       const PaintOptions& options) {
    const auto& colors = options.colors;
    // Nothing is drawn without a layout, and the returned layout is null, so whoever maps pointer
    // events through it has to test for that.
    if (!frame.layout) {
        return {nullptr, bounds};
    }
    const DocumentLayout& layout = *frame.layout;
    const float ox = static_cast<float>(bounds.x());
    const float oy = static_cast<float>(bounds.y());
    const auto [visible_top, visible_bottom] = visible_rows(painter);
    // From the rule above a paragraph to its bottom, or on to the next paragraph's top, where a
    // quote bar may reach.
    const auto in_view = [&](std::size_t p) {
        const auto& para = layout.paragraphs[p];
        float bottom = para.y + para.height;
        if (p + 1 < layout.paragraphs.size()) {
            bottom = std::max(bottom, layout.paragraphs[p + 1].y);
        }
        // Both comparisons include equality, so a paragraph that just touches the visible edge is
        // still painted.
        return oy + para.y - para.separator_offset - 1 <= visible_bottom &&
               oy + bottom >= visible_top;
    };

    // Highlights under everything else.
    for (std::size_t p = 0; p < layout.paragraphs.size(); ++p) {
        if (!in_view(p)) {
            continue;
        }
        const auto& para = layout.paragraphs[p];
        for (const auto& line : para.lines) {
            const float top = oy + para.y + line.y;
            for (const auto& fragment : line.fragments) {
                const auto* text = std::get_if<TextFragment>(&fragment.kind);
                if (text != nullptr && text->highlight) {
                    // The fill is as tall as the line, not the text, so highlighted pieces of
                    // different font sizes form one even band.
                    fill(painter,
                         QRectF(ox + para.x + fragment.x, top, text->line.width(), line.height),
                         *text->highlight);
                }
            }
        }
    }

    for (const auto& rect : frame.selection_rects) {
        fill(painter, to_rect(rect), colors.selection);
    }

    Hsla bar = colors.link;
    bar.a *= 0.7f;
    std::vector<ImageRequest> images;
    for (std::size_t p = 0; p < layout.paragraphs.size(); ++p) {
        if (!in_view(p)) {
            continue;
        }
        const auto& para = layout.paragraphs[p];
        const float top = oy + para.y;
        if (para.separator_above) {
            fill(painter, QRectF(ox, top - para.separator_offset, bounds.width(), 1),
                 colors.border);
        }
        if (para.section_tag == 3) {
            // Bars of consecutive quoted paragraphs run on through the gap between them.
            const bool next_quoted =
                p + 1 < layout.paragraphs.size() && layout.paragraphs[p + 1].section_tag == 3;
            // With a paragraph at y 100, 20 px high, and a quoted one following at 130, the bar is
            // 30 px long instead of 20.
            const float bottom = next_quoted ? oy + layout.paragraphs[p + 1].y : top + para.height;
            // One bar per level, 14 px apart: depth 2 gives bars at 2 and 16 px from the left
            // edge, depth 0 none.
            for (int i = 0; i < para.quote_depth; ++i) {
                fill(painter, QRectF(ox + 2 + 14 * i, top, 2, bottom - top), bar);
            }
        }
        // The marker is placed by its own ascent below the first line's baseline position, so a
        // marker of another size still stands on the same baseline as the text.
        if (para.marker && !para.lines.empty()) {
            const auto& first = para.lines.front();
            const float baseline = top + first.y + first.baseline;
            para.marker->paint(
                painter, QPointF(ox + para.x + para.marker_x, baseline - para.marker->ascent()),
                para.marker->ascent() + para.marker->descent());
        }
        for (const auto& line : para.lines) {
            const float baseline = top + line.y + line.baseline;
            for (const auto& fragment : line.fragments) {
                const float left = ox + para.x + fragment.x;
                if (const auto* text = std::get_if<TextFragment>(&fragment.kind)) {
                    // Passing exactly ascent plus descent as the line height leaves no padding to
                    // share out, which puts the text's baseline on the line's.
                    text->line.paint(painter, QPointF(left, baseline - text->line.ascent()),
                                     text->line.ascent() + text->line.descent());
                } else {
                    const auto& image = std::get<ImageFragment>(fragment.kind);
                    images.push_back(
                        {&image, QRectF(left, baseline - image.height, image.width, image.height)});
                }
            }
        }
    }

    for (const auto& request : images) {
        const QImage* picture = layout.image_for(*request.fragment);
        if (picture != nullptr && !picture->isNull()) {
            painter.save();
            // The picture is scaled to the size of its fragment, hence the smooth filter.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(request.rect, *picture);
            painter.restore();
        } else {
            quad(painter, request.rect, &colors.placeholder, &colors.border);
        }
    }

    for (const auto& mark : frame.spelling_marks) {
        // Marks hang below the baseline held in `mark.y`. Kind 0 is a wave, kind 1 a double line
        // in the link colour, and other kinds are 2 px dots starting every 4 px.
        if (mark.kind == 0) {
            wavy_line(painter, mark.x, mark.y + 1, mark.width, colors.spelling);
        } else if (mark.kind == 1) {
            fill(painter, QRectF(mark.x, mark.y + 1, mark.width, 1), colors.link);
            fill(painter, QRectF(mark.x, mark.y + 3, mark.width, 1), colors.link);
        } else {
            for (float x = mark.x; x < mark.x + mark.width; x += 4) {
                fill(painter, QRectF(x, mark.y + 2, 2, 2), colors.muted);
            }
        }
    }

    for (const auto& rect : frame.marked_rects) {
        fill(painter, QRectF(rect.x, rect.y + rect.height - 2, rect.width, 1), options.text_color);
    }

    if (frame.image_frame) {
        const auto& r = *frame.image_frame;
        // Without a fill the picture stays visible inside its frame.
        quad(painter, to_rect(r), nullptr, &colors.image_frame);
        // The handles are 8 px squares centred on the corners. For an image at (100, 50) of 80 by
        // 40 the centres are (100, 50), (180, 50), (100, 90) and (180, 90).
        for (const auto& [x, y] :
             {std::pair{r.x, r.y}, std::pair{r.x + r.width, r.y}, std::pair{r.x, r.y + r.height},
              std::pair{r.x + r.width, r.y + r.height}}) {
            quad(painter, QRectF(x - 4, y - 4, 8, 8), &colors.background, &colors.image_frame);
        }
    }

    // prepaint gives a caret just for a collapsed selection, so focus and blink phase alone do not
    // bring one up.
    if (options.show_caret && frame.caret) {
        const auto& c = *frame.caret;
        fill(painter, QRectF(c.x, c.y, c.width, c.height), colors.caret);
    }

    return {frame.layout, bounds};
}

} // namespace rich_text::layout
