/*
 * Draws the envelope icon, builds the fixed tray menu and words the tray errors. The icon is
 * defined on a unit square with y pointing down and sampled once per pixel, so one set of
 * proportions serves every size.
 */
#include "ostrel_platform/tray.hpp"

#include <algorithm>
#include <cmath>

namespace ostrel_platform::tray {
namespace {

constexpr std::uint32_t blue = 0xFF0F6CBD;
constexpr std::uint32_t red = 0xFFD13438;
constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t transparent = 0;

float distance_to_segment(float x, float y, float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    // The nearest point as a fraction of the segment, clamped to its ends. The two ends must
    // differ, or the divisor is zero.
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

std::uint32_t envelope_pixel(float x, float y, bool unread) {
    if (unread) {
        // Tested first so that the dot covers the body; the ring from 0.2 to 0.26 is cut out
        // around it.
        const float d = std::hypot(x - 0.76f, y - 0.24f);
        if (d <= 0.2f)
            return red;
        if (d <= 0.26f)
            return transparent;
    }
    // The body: the square with its corners cut to quarter circles of radius 0.2.
    const float ox = std::max({0.2f - x, 0.0f, x - 0.8f});
    const float oy = std::max({0.2f - y, 0.0f, y - 0.8f});
    // At (0.1, 0.1) both offsets are 0.1 and the distance 0.14 is inside; at (0.02, 0.02) it is
    // about 0.25 and outside.
    if (std::hypot(ox, oy) > 0.2f)
        return transparent;
    if (y >= 0.3f && y <= 0.72f && x >= 0.18f && x <= 0.82f) {
        const float flap = std::min(distance_to_segment(x, y, 0.18f, 0.3f, 0.5f, 0.54f),
                                    distance_to_segment(x, y, 0.82f, 0.3f, 0.5f, 0.54f));
        return flap <= 0.035f ? blue : white;
    }
    return blue;
}

} // namespace

std::string TrayError::fmt() const {
    if (const auto* unavailable = std::get_if<tray_error::Unavailable>(&value))
        return "Symbol im Infobereich nicht verfügbar: " +
               std::string(display_text(unavailable->limit));
    return "Symbol im Infobereich: " + std::get<tray_error::Failed>(value).text;
}

std::vector<MenuEntry> menu(const TrayModel& model) {
    return {
        MenuEntry{1, false, model.open_label, "mail-message", TrayCommand::Open},
        MenuEntry{2, false, model.compose_label, "mail-message-new", TrayCommand::Compose},
        MenuEntry{3, true, {}, {}, std::nullopt},
        MenuEntry{4, false, model.quit_label, "application-exit", TrayCommand::Quit},
    };
}

std::vector<std::uint32_t> envelope_icon(std::uint32_t size, bool unread) {
    // Size 0 becomes 1, which keeps the division below valid.
    const std::uint32_t n = std::max<std::uint32_t>(size, 1);
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(n) * n);
    const float nf = static_cast<float>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Samples pixel centres: with n = 4 the rows lie at 0.125, 0.375, 0.625 and 0.875.
        const float y = (static_cast<float>(i) + 0.5f) / nf;
        for (std::uint32_t j = 0; j < n; ++j)
            pixels.push_back(envelope_pixel((static_cast<float>(j) + 0.5f) / nf, y, unread));
    }
    return pixels;
}

} // namespace ostrel_platform::tray
