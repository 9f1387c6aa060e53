#pragma once

// What the scheduler's views report of a click, one record for all of them.

#include <QPointF>
#include <Qt>

namespace scheduler {

// The owner tells single from double clicks by the count.
struct ClickEvent {
    int click_count = 1; // 2 for the second click of a double click
    Qt::KeyboardModifiers modifiers;
    QPointF global;   // screen position, logical pixels
    QPointF position; // in the view that reports it, logical pixels
    Qt::MouseButton button = Qt::LeftButton;

    bool operator==(const ClickEvent&) const = default;
};

} // namespace scheduler
