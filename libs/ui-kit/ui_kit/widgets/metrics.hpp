// Sizes in rem: one rem is the theme's font size (16 px unless a theme says otherwise);
// geometry written for a rem of 16 px scales by rem / 16.
#pragma once

class QWidget;

namespace ui_kit::widgets {

struct Metrics {
    static double rem();
    static double px(double rems) { return rems * rem(); }
    static double rems(double px) { return px / rem(); }
    // A length given for a rem of 16 px.
    static double scaled(double px16) { return px16 * rem() / 16.0; }
    static double device_pixel_ratio(const QWidget* widget);
};

} // namespace ui_kit::widgets
