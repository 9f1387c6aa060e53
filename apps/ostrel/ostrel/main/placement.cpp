/*
 * Works out where the main window opens and applies it. current_displays and primary_display read
 * the screens from Qt, place_window chooses from these plain values without touching Qt, and
 * apply_placement carries the choice out on the window. The two readers need a running
 * QGuiApplication.
 */
#include "ostrel/main/placement.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <ostrel/ui_memory/bindings.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::main {

namespace {

constexpr float kMinOverlapX = 120;
constexpr float kTopStrip = 40;
constexpr float kMaxWidth = 1500;
constexpr float kMaxHeight = 900;
constexpr float kMinWidth = 480;
constexpr float kMinHeight = 320;

// NaN and infinity are refused too, so neither can get into the size calculation of place_window.
bool finite_positive(float v) {
    return std::isfinite(v) && v > 0;
}

DisplayBounds bounds_of(const QScreen& screen) {
    const QRect g = screen.geometry();
    return {static_cast<float>(g.x()), static_cast<float>(g.y()), static_cast<float>(g.width()),
            static_cast<float>(g.height())};
}

} // namespace

ui_memory::WindowPlace fitted_to(const ui_memory::WindowPlace& place,
                                 const DisplayBounds& display) {
    ui_memory::WindowPlace fitted = place;
    // Per axis: a size the display holds is kept where it was; a larger one (a place stored at
    // another scale or on a larger screen) becomes the display's, lying on it.
    if (place.width > display.width) {
        fitted.width = display.width;
        fitted.x = display.x;
    }
    if (place.height > display.height) {
        fitted.height = display.height;
        fitted.y = display.y;
    }
    return fitted;
}

bool usable_on(const ui_memory::WindowPlace& place, const DisplayBounds& display) {
    if (place.y < display.y)
        return false;
    // On a display from x = 0 to 1920, a 1000 wide window at x = 1800 overlaps by 120 and passes;
    // at 1850 it overlaps by 70 and fails. A window narrower than 120 never passes.
    const float across =
        std::min(place.x + place.width, display.x + display.width) - std::max(place.x, display.x);
    // The whole strip must fit: on a display 1080 high at y = 0, a top edge at 1040 is the last
    // that passes.
    const float down =
        std::min(place.y + kTopStrip, display.y + display.height) - std::max(place.y, display.y);
    return across >= kMinOverlapX && down >= kTopStrip;
}

Placement place_window(const std::optional<ui_memory::WindowPlace>& remembered,
                       const std::vector<DisplayBounds>& displays,
                       const std::optional<DisplayBounds>& primary) {
    if (remembered) {
        // With several usable displays the first in the list wins, not the one with the largest
        // overlap.
        const auto on = std::ranges::find_if(
            displays, [&](const DisplayBounds& d) { return usable_on(*remembered, d); });
        if (on != displays.end())
            return {fitted_to(*remembered, *on), PlacementKind::Remembered};
    }
    if (!primary || !finite_positive(primary->width) || !finite_positive(primary->height))
        return {{0, 0, kMaxWidth, kMaxHeight, false}, PlacementKind::Unplaced};
    // 1920 × 1080 gives 1843.2 × 950.4, capped to 1500 × 900 at (210, 90). The minimum is applied
    // last and so wins on a small display: 400 wide gives 480 at x = -40.
    const float width = std::max(std::min(primary->width * 0.96f, kMaxWidth), kMinWidth);
    const float height = std::max(std::min(primary->height * 0.88f, kMaxHeight), kMinHeight);
    return {{primary->x + (primary->width - width) / 2, primary->y + (primary->height - height) / 2,
             width, height, false},
            PlacementKind::Centred};
}

std::vector<DisplayBounds> current_displays() {
    std::vector<DisplayBounds> displays;
    for (const QScreen* screen : QGuiApplication::screens())
        displays.push_back(bounds_of(*screen));
    return displays;
}

std::optional<DisplayBounds> primary_display() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return bounds_of(*screen);
    return std::nullopt;
}

void apply_placement(ui_kit::widgets::Window& window, const Placement& placement) {
    // The content would hold the window larger than the smallest default size.
    window.setMinimumSize(static_cast<int>(kMinWidth), static_cast<int>(kMinHeight));
    const auto& place = placement.place;
    // A remembered position is the frame's, so it goes through the counterpart in ui_memory and
    // not through the plain resize and move below.
    if (placement.kind == PlacementKind::Remembered)
        return ui_memory::restore_window_place(window, place);
    window.resize(static_cast<int>(std::lround(place.width)),
                  static_cast<int>(std::lround(place.height)));
    // An Unplaced window is only resized; its (0, 0) is a filler and must not be used as a
    // position.
    if (placement.kind == PlacementKind::Centred)
        window.move(static_cast<int>(std::lround(place.x)), static_cast<int>(std::lround(place.y)));
}

} // namespace ostrel::main
