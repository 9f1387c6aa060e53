#pragma once

// Marks the scheduler's views draw alike.

#include <QColor>
#include <QRectF>

class QPainter;

namespace scheduler::painting {

// A small padlock in `color` filling `box` (a square): the mark before a private title. Drawn,
// not an icon, so it needs no asset and stays sharp at any scale.
void paint_lock(QPainter& p, const QRectF& box, const QColor& color);

} // namespace scheduler::painting
