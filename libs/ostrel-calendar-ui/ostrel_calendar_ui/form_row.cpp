/*
 * Builds a form row as a small tree of widgets: a fixed label cell, and beside it a column with
 * the caller's field and one text line per problem. The label and the problem lines are the same
 * self-painted text widget, which shortens its text rather than demanding width. The finished row
 * owns everything in it through Qt parenthood, so deleting the row deletes the field too.
 */
#include "ostrel_calendar_ui/form_row.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <optional>
#include <string>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_calendar_ui::event_view {

namespace {

namespace kit = ui_kit::widgets;

int px(double px16) {
    return static_cast<int>(std::lround(kit::Metrics::scaled(px16)));
}

// One line of text; without a colour of its own it paints in the theme's text colour at paint
// time, so a theme change shows at the next repaint.
class TextCell final : public QWidget {
public:
    TextCell(QString text, double size_rem, std::optional<QColor> color, Qt::Alignment align,
             QWidget* parent)
        : QWidget(parent), text_(std::move(text)), color_(std::move(color)), align_(align) {
        QFont f = font();
        // QFont accepts only pixel sizes above zero, so a size that rounds to 0 is lifted to 1.
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(kit::Metrics::px(size_rem)))));
        setFont(f);
        // The text is painted by hand, so assistive technology learns it only from this name,
        // which stays complete when the painted text is cut.
        setAccessibleName(text_);
    }

    const QString& text() const { return text_; }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text_), metrics.height()};
    }
    // A minimum width of 0 lets the layout squeeze the cell below its text's width; paintEvent
    // then ends the text with an ellipsis.
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color_.value_or(kit::theme_color("foreground")));
        const QString shown = QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), static_cast<int>(align_ | Qt::TextSingleLine), shown);
    }

private:
    QString text_;
    std::optional<QColor> color_;
    Qt::Alignment align_;
};

} // namespace

QWidget* form_row(std::string_view label, QWidget* field,
                  const std::vector<texts::ProblemLine>& problems, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(px(12));

    auto* label_cell = new TextCell(QString::fromUtf8(label.data(), qsizetype(label.size())), 0.875,
                                    std::nullopt, Qt::AlignLeft | Qt::AlignVCenter, row);
    label_cell->setFixedSize(px(120), px(32));
    // Top alignment keeps the label beside the field when problem lines make the right cell
    // taller.
    cells->addWidget(label_cell, 0, Qt::AlignTop);

    auto* field_cell = new QWidget(row);
    // Ignored drops the field's own width hint, so a wide field cannot push the row apart; the
    // stretch of 1 below gives the cell what the label leaves.
    field_cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    field_cell->setMinimumWidth(0);
    auto* column = new QVBoxLayout(field_cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(4));
    // `field` must not be null, and from here on it belongs to the row.
    field->setParent(field_cell);
    column->addWidget(field);
    for (const auto& line : problems)
        column->addWidget(new TextCell(QString::fromStdString(line.text), line.size_rem, line.color,
                                       Qt::AlignLeft | Qt::AlignVCenter, field_cell));
    cells->addWidget(field_cell, 1);
    return row;
}

} // namespace ostrel_calendar_ui::event_view
