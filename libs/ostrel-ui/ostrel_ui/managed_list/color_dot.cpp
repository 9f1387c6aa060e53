#include "ostrel_ui/managed_list/color_dot.hpp"

#include <QPainter>
#include <cmath>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::managed_list {

ColorDotWidget* ColorDot::render(QWidget* parent) const {
    return new ColorDotWidget(*this, parent);
}

ColorDotWidget::ColorDotWidget(const ColorDot& value, QWidget* parent)
    : QWidget(parent), colour_(value.colour) {
    int side = int(std::lround(ui_kit::widgets::Metrics::scaled(12)));
    setFixedSize(side, side);
}

void ColorDotWidget::apply(const ColorDot& value) {
    if (colour_ == value.colour)
        return;
    colour_ = value.colour;
    update();
}

void ColorDotWidget::paintEvent(QPaintEvent*) {
    if (colour_.a == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::widgets::qcolor(colour_));
    painter.drawEllipse(QRectF(rect()));
}

} // namespace ostrel_ui::managed_list
