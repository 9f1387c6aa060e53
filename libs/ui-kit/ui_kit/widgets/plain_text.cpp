#include "ui_kit/widgets/plain_text.hpp"

#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace ui_kit::widgets {

QLabel* plain(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString hover_text(const QString& text) {
    // The tooltip is a label at Qt::AutoText: only a text Qt would take for markup needs escaping,
    // and every other hover text keeps its look.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void set_hover_text(QWidget* widget, const QString& text) {
    QString tip = hover_text(text);
    if (widget->toolTip() != tip)
        widget->setToolTip(tip);
}

} // namespace ui_kit::widgets
