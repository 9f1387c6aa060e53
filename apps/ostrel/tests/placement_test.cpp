// Where the main window opens for a remembered place and the displays there are.
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/main/placement.hpp>
#include <vector>

namespace ostrel::ui_memory {
void PrintTo(const WindowPlace& p, std::ostream* out) {
    *out << p.x << "," << p.y << " " << p.width << "x" << p.height
         << (p.maximized ? " maximized" : "");
}
} // namespace ostrel::ui_memory

namespace {

using ostrel::main::DisplayBounds;
using ostrel::main::place_window;
using ostrel::main::PlacementKind;
using ostrel::ui_memory::WindowPlace;

TEST(Placement, RememberedPlaceWhileOnADisplayElseCentredDefault) {
    const DisplayBounds hd{0, 0, 1280, 720};
    const DisplayBounds right{1280, 0, 1920, 1080};
    struct Case {
        const char* name;
        std::optional<WindowPlace> remembered;
        std::vector<DisplayBounds> displays;
        std::optional<DisplayBounds> primary;
        WindowPlace expected;
        PlacementKind kind;
    };
    const Case cases[] = {
        {"1280 × 720",
         std::nullopt,
         {hd},
         hd,
         {25.6f, 43.2f, 1228.8f, 633.6f},
         PlacementKind::Centred},
        {"3840 × 2160",
         std::nullopt,
         {{0, 0, 3840, 2160}},
         DisplayBounds{0, 0, 3840, 2160},
         {1170, 630, 1500, 900},
         PlacementKind::Centred},
        {"400 × 300",
         std::nullopt,
         {{0, 0, 400, 300}},
         DisplayBounds{0, 0, 400, 300},
         {-40, -10, 480, 320},
         PlacementKind::Centred},
        {"centred on the primary, not the first",
         std::nullopt,
         {hd, right},
         right,
         {1280 + 210, 90, 1500, 900},
         PlacementKind::Centred},
        {"kept",
         WindowPlace{60, 50, 800, 500},
         {hd},
         hd,
         {60, 50, 800, 500},
         PlacementKind::Remembered},
        {"kept maximised",
         WindowPlace{60, 50, 800, 500, true},
         {hd},
         hd,
         {60, 50, 800, 500, true},
         PlacementKind::Remembered},
        {"kept on the second display",
         WindowPlace{2000, 100, 800, 500, true},
         {hd, right},
         hd,
         {2000, 100, 800, 500, true},
         PlacementKind::Remembered},
        {"its display was removed",
         WindowPlace{2000, 100, 800, 500, true},
         {hd},
         hd,
         {25.6f, 43.2f, 1228.8f, 633.6f},
         PlacementKind::Centred},
        {"exactly 120 across",
         WindowPlace{1160, 0, 800, 500},
         {hd},
         hd,
         {1160, 0, 800, 500},
         PlacementKind::Remembered},
        {"119 across",
         WindowPlace{1161, 0, 800, 500},
         {hd},
         hd,
         {25.6f, 43.2f, 1228.8f, 633.6f},
         PlacementKind::Centred},
        {"top strip exactly on",
         WindowPlace{0, 680, 800, 500},
         {hd},
         hd,
         {0, 680, 800, 500},
         PlacementKind::Remembered},
        {"top strip 39 on",
         WindowPlace{0, 681, 800, 500},
         {hd},
         hd,
         {25.6f, 43.2f, 1228.8f, 633.6f},
         PlacementKind::Centred},
        {"top above the display",
         WindowPlace{0, -1, 800, 500},
         {hd},
         hd,
         {25.6f, 43.2f, 1228.8f, 633.6f},
         PlacementKind::Centred},
        // 1280 × 800 stored at scale 1, opened at scale 2 on a 1600 × 1000 screen.
        {"larger than the display at scale 2",
         WindowPlace{100, 80, 1280, 800},
         {{0, 0, 800, 500}},
         DisplayBounds{0, 0, 800, 500},
         {0, 0, 800, 500},
         PlacementKind::Remembered},
        {"wider than its display, fitting its height",
         WindowPlace{1400, 100, 2400, 600},
         {hd, right},
         hd,
         {1280, 100, 1920, 600},
         PlacementKind::Remembered},
        {"taller than its display, maximised",
         WindowPlace{60, 10, 800, 1000, true},
         {hd},
         hd,
         {60, 0, 800, 720, true},
         PlacementKind::Remembered},
        {"no display",
         WindowPlace{60, 50, 800, 500},
         {},
         std::nullopt,
         {0, 0, 1500, 900},
         PlacementKind::Unplaced},
        {"an empty primary",
         std::nullopt,
         {{0, 0, 0, 0}},
         DisplayBounds{0, 0, 0, 0},
         {0, 0, 1500, 900},
         PlacementKind::Unplaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = place_window(c.remembered, c.displays, c.primary);
        EXPECT_EQ(placement.kind, c.kind);
        EXPECT_NEAR(placement.place.x, c.expected.x, 0.01);
        EXPECT_NEAR(placement.place.y, c.expected.y, 0.01);
        EXPECT_NEAR(placement.place.width, c.expected.width, 0.01);
        EXPECT_NEAR(placement.place.height, c.expected.height, 0.01);
        EXPECT_EQ(placement.place.maximized, c.expected.maximized);
    }
}

} // namespace
