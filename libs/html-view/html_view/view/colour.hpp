#pragma once

// Colour arithmetic of dark-theme painting: mail bodies are written for white pages, so light
// backgrounds are darkened towards the view's background and text is kept readable over what
// lies under it. Pure functions; the painter that applies them comes with the render worker.

#include <cstdint>
#include <span>

namespace html_view::view {

// 8-bit sRGB packed as red in the lowest byte, then green, then blue; the fourth byte is 0.
using Rgb = std::uint32_t;

constexpr Rgb rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Rgb{r} | (Rgb{g} << 8) | (Rgb{b} << 16);
}
constexpr std::uint8_t red(Rgb c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t green(Rgb c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t blue(Rgb c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

// A painted colour of the layout engine: channels and alpha in 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Rgba&) const = default;
};

// ×255, rounded to nearest, clamped to 0..255; alpha is dropped.
Rgb to_rgb(const Rgba& c);
// The same colour with `alpha`.
Rgba to_rgba(Rgb c, float alpha);

struct Oklab {
    float l = 0, a = 0, b = 0;
    bool operator==(const Oklab&) const = default;
};

struct ViewColours {
    Rgb background = 0;
    Rgb text = 0;
    Rgb link = 0;
    bool operator==(const ViewColours&) const = default;
};

Oklab srgb_to_oklab(Rgb c);
Rgb oklab_to_srgb(const Oklab& c);

// Relative luminance of WCAG 2 (0 black .. 1 white).
double relative_luminance(Rgb c);
// WCAG 2 contrast ratio, 1 to 21.
double contrast_ratio(Rgb a, Rgb b);

// White becomes the view's background; other light colours are darkened by their lightness,
// tinted with the background; colours darker than OKLab L 0.62 stay.
Rgb adapt_background(Rgb c, const ViewColours& view);

// A foreground that reaches `min_ratio` against `background`, as close to the original as the
// lightness steps allow.
Rgb ensure_contrast(Rgb foreground, Rgb background, const ViewColours& view, double min_ratio);

struct GradientStop {
    float position = 0;
    Rgba colour;
    bool operator==(const GradientStop&) const = default;
};

// The background rule on every stop (alpha kept); true when a stop changed.
bool adapt_gradient(std::span<GradientStop> stops, const ViewColours& view);

// A large fill painted so far in the current strip (device pixels), for the colour decisions
// of what is painted over it.
struct BackgroundRegion {
    enum class Kind { Solid, Gradient, Image };
    double left = 0, top = 0, right = 0, bottom = 0;
    Kind kind = Kind::Solid;
    Rgb colour = 0;       // after adaptation; 0 for images
    bool changed = false; // the adaptation changed the colour; false for images
    bool operator==(const BackgroundRegion&) const = default;
};

} // namespace html_view::view
