// Layout helpers the widgets share.
#pragma once

#include <QLayout>
#include <QWidget>
#include <cmath>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel_ui::detail {

// A length given for a rem of 16 px, in whole pixels at the current rem.
inline int px(double px16) {
    return int(std::lround(ui_kit::widgets::Metrics::scaled(px16)));
}

// `layout` without margins and with `spacing` between its items.
template <class Layout> Layout* bare(Layout* layout, int spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Deletes every item of `layout`; the widgets of widget items stay.
inline void clear(QLayout* layout) {
    while (layout->count() > 0)
        delete layout->takeAt(0);
}

// Out of its layout at once, deleted once the event that led here is over.
inline void drop(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace ostrel_ui::detail
