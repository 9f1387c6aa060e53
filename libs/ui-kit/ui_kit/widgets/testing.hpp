// Support for widget tests: rendering at a chosen scale, reading colours at logical points,
// finding widgets by element id, pressing keys and delivering queued work.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <string_view>
#include <ui_kit/element_id.hpp>

class QWidget;

namespace ui_kit::widgets::testing {

// The widget rendered into an image of its size times `scale`, with that device pixel ratio.
QImage grab(QWidget* widget, double scale = 1.0);
// The colour at a logical point of an image made by `grab`.
QColor pixel(const QImage& image, QPointF logical);
// The widget below (or at) `root` whose object name is `id`.
QWidget* find(QWidget* root, const ElementId& id);
// A key press and release through the application, as a user's; a keystroke that does not
// parse is a fatal check.
void press(QWidget* widget, std::string_view keystroke);
// Delivers queued calls (coalesced syncs, posted results, timers of zero delay).
void run_pending();

} // namespace ui_kit::widgets::testing
