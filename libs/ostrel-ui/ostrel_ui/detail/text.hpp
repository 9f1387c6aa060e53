// Text helpers the widgets share.
#pragma once

#include <QFont>
#include <QString>
#include <algorithm>
#include <cmath>
#include <string>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel_ui::detail {

inline QString qstring(const std::string& text) {
    return QString::fromStdString(text);
}

// `font` at `rem` times the root size, in whole pixels, and of `weight`.
inline QFont sized(QFont font, double rem, int weight = QFont::Normal) {
    font.setPixelSize(std::max(1, int(std::lround(ui_kit::widgets::Metrics::px(rem)))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace ostrel_ui::detail
