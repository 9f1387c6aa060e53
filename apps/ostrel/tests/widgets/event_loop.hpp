// Lets the posted work, the views' syncs and what they post in turn run, a few rounds deep, on
// the widget tests' virtual clock.
#pragma once

#include <ui_kit/app.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace ostrel::fixtures {

inline void settle() {
    for (int i = 0; i < 4; ++i) {
        ui_kit::App::current().manual().run_until_idle();
        ui_kit::widgets::testing::run_pending();
    }
}

} // namespace ostrel::fixtures
