// Text that other people wrote (names, addresses, subjects, titles, file names) shown as written.
// Qt guesses rich text for a QLabel left at Qt::AutoText and for every hover text: a reply to
// "<b></b>Chef" would show as "Chef", and a title of nested tables holds the main thread for
// seconds while it is laid out.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ui_kit::widgets {

// The label shows its text as written, whatever it holds; returns the label.
QLabel* plain(QLabel* label);

// A hover text that the tooltip shows as `text` reads: `text` itself when Qt takes it as plain,
// else escaped in a paragraph that keeps its spaces and line breaks.
QString hover_text(const QString& text);

// Sets the widget's hover text to `text`, shown as written.
void set_hover_text(QWidget* widget, const QString& text);

} // namespace ui_kit::widgets
