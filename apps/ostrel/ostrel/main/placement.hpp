// Where the main window opens: the remembered place while it still lies on a display (no larger
// than that display), else a default size centred on the primary display.
#pragma once

#include <optional>
#include <ostrel/ui_memory/ui_state.hpp>
#include <vector>

namespace ui_kit::widgets {
class Window;
}

namespace ostrel::main {

// A display's bounds in logical pixels.
struct DisplayBounds {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const DisplayBounds&) const = default;
};

enum class PlacementKind {
    Remembered, // x and y are the frame's, as they were stored
    Centred,
    Unplaced, // no primary display: only the size is given, the window manager places it
};

struct Placement {
    ui_memory::WindowPlace place;
    PlacementKind kind = PlacementKind::Unplaced;
    bool operator==(const Placement&) const = default;
};

// The place is usable on a display when its top edge lies on it and its top strip of 40 px
// overlaps it by at least 120 px across.
bool usable_on(const ui_memory::WindowPlace& place, const DisplayBounds& display);

// `place` fitted to `display`: an axis on which the place is larger than the display takes the
// display's extent; the other axes are kept as they are.
ui_memory::WindowPlace fitted_to(const ui_memory::WindowPlace& place, const DisplayBounds& display);

// The remembered place, fitted to the first display it is usable on, when there is one; else
// centred on `primary` at
// max(min(size × (0.96, 0.88), (1500, 900)), (480, 320)) per axis, 1500 × 900 without a
// primary display of finite positive size; never maximised then.
Placement place_window(const std::optional<ui_memory::WindowPlace>& remembered,
                       const std::vector<DisplayBounds>& displays,
                       const std::optional<DisplayBounds>& primary);

// The displays Qt knows, in its order, and the primary one.
std::vector<DisplayBounds> current_displays();
std::optional<DisplayBounds> primary_display();

// Before the window is shown, so that the window manager puts it there.
void apply_placement(ui_kit::widgets::Window& window, const Placement& placement);

} // namespace ostrel::main
