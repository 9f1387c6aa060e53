/*
 * Reads the rem from the current theme at each call and the pixel ratio from the widget, caching
 * neither.
 */
#include "ui_kit/widgets/metrics.hpp"

#include <QWidget>
#include <ui_kit/app.hpp>

namespace ui_kit::widgets {

double Metrics::rem() {
    return App::current().theme().font_size();
}

double Metrics::device_pixel_ratio(const QWidget* widget) {
    return widget->devicePixelRatioF();
}

} // namespace ui_kit::widgets
