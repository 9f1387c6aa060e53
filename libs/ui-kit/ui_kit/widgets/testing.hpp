// Support for widget tests: rendering at a chosen scale, reading colours at logical points,
// finding widgets by element id, pressing keys and delivering queued work.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <string>
#include <string_view>
#include <ui_kit/element_id.hpp>
#include <vector>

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
// A hover text as the tooltip shows it: read as markup when Qt guesses so, as written otherwise.
QString shown_hover_text(const QString& tip);
// A stranger's text that markup would change: the empty tag makes Qt guess markup and drop the
// address, and the 16 nested tables take seconds to lay out as markup.
std::string hostile_text();
// The widgets below (or at) `root` that would not show `marker` as written: a label holding it
// whose text may be taken for markup, or a hover text holding it that shows something else.
// Each is named by class and object name.
std::vector<std::string> markup_guesses(QWidget* root,
                                        const QString& marker = QStringLiteral("<b></b>"));

} // namespace ui_kit::widgets::testing
