// Colours readable on the dark surfaces of a light theme (the navigation column, the backstage
// page): a theme colour made for the light page is brought just far enough toward white, or
// toward black on a light surface, to reach a contrast ratio.
#pragma once

#include <ui_kit/theme.hpp>

namespace ostrel_ui::detail {

// `ink` as it is when it reaches `ratio` against `surface`, else mixed in steps of a twentieth
// toward white or black, whichever stands out more from the surface, until it does.
inline ui_kit::Rgba readable_on(ui_kit::Rgba ink, ui_kit::Rgba surface, double ratio) {
    const ui_kit::Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
    const ui_kit::Rgba toward =
        ui_kit::contrast(white, surface) >= ui_kit::contrast(black, surface) ? white : black;
    for (int step = 0; step <= 20; ++step) {
        const ui_kit::Rgba mixed = ink.mix(toward, step / 20.0);
        if (ui_kit::contrast(mixed, surface) >= ratio)
            return mixed;
    }
    return toward;
}

} // namespace ostrel_ui::detail
