/*
 * Draws the lock as a stroked shackle and a filled body, placed in fractions of the box's width,
 * and leaves the painter's state as it was.
 */
#include <QPainter>
#include <QPainterPath>
#include <scheduler/painting.hpp>

namespace scheduler::painting {

void paint_lock(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.4 * box.width() / 12));
    p.setBrush(Qt::NoBrush);
    const double w = box.width();
    QPainterPath shackle;
    shackle.moveTo(box.left() + w * 0.30, box.top() + w * 0.48);
    shackle.lineTo(box.left() + w * 0.30, box.top() + w * 0.30);
    // The ellipse is centred at 0.30 w, where the left leg ends, so the clockwise half turn joins
    // both legs.
    shackle.arcTo(QRectF(box.left() + w * 0.30, box.top() + w * 0.08, w * 0.40, w * 0.44), 180,
                  -180);
    shackle.lineTo(box.left() + w * 0.70, box.top() + w * 0.48);
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(box.left() + w * 0.15, box.top() + w * 0.46, w * 0.70, w * 0.46), 1.5,
                      1.5);
    p.restore();
}

} // namespace scheduler::painting
