#include <algorithm>
#include <cmath>
#include <html_view/view/colour.hpp>

namespace html_view::view {
namespace {

double linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t companded(double x) {
    x = std::clamp(x, 0.0, 1.0);
    const double c = x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::clamp(std::lround(c * 255.0), 0L, 255L));
}

std::uint8_t to_byte(float channel) {
    return static_cast<std::uint8_t>(
        std::clamp(std::lround(static_cast<double>(channel) * 255.0), 0L, 255L));
}

constexpr Rgb white = rgb(255, 255, 255);
constexpr Rgb black = rgb(0, 0, 0);

} // namespace

Rgb to_rgb(const Rgba& c) {
    return rgb(to_byte(c.r), to_byte(c.g), to_byte(c.b));
}

Rgba to_rgba(Rgb c, float alpha) {
    return {red(c) / 255.0f, green(c) / 255.0f, blue(c) / 255.0f, alpha};
}

Oklab srgb_to_oklab(Rgb c) {
    const double r = linear(red(c));
    const double g = linear(green(c));
    const double b = linear(blue(c));
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
            static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
            static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

Rgb oklab_to_srgb(const Oklab& c) {
    const double l_ = c.l + 0.3963377774 * c.a + 0.2158037573 * c.b;
    const double m_ = c.l - 0.1055613458 * c.a - 0.0638541728 * c.b;
    const double s_ = c.l - 0.0894841775 * c.a - 1.2914855480 * c.b;
    const double l = l_ * l_ * l_;
    const double m = m_ * m_ * m_;
    const double s = s_ * s_ * s_;
    return rgb(companded(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
               companded(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
               companded(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s));
}

double relative_luminance(Rgb c) {
    return 0.2126 * linear(red(c)) + 0.7152 * linear(green(c)) + 0.0722 * linear(blue(c));
}

double contrast_ratio(Rgb a, Rgb b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb adapt_background(Rgb c, const ViewColours& view) {
    if (c == white) {
        return view.background;
    }
    const Oklab lab = srgb_to_oklab(c);
    if (lab.l < 0.62f) {
        return c;
    }
    const Oklab bg = srgb_to_oklab(view.background);
    return oklab_to_srgb(
        {std::clamp((1 - lab.l) * 0.75f + bg.l, 0.0f, 1.0f), lab.a + bg.a, lab.b + bg.b});
}

Rgb ensure_contrast(Rgb foreground, Rgb background, const ViewColours& view, double min_ratio) {
    if (contrast_ratio(foreground, background) >= min_ratio) {
        return foreground;
    }
    const Oklab f = srgb_to_oklab(foreground);
    double lightness = 0;
    double step = 0;
    double a = 0;
    double b = 0;
    if (relative_luminance(background) >= 0.18) {
        lightness = 1 - f.l;
        step = -0.02;
        a = f.a;
        b = f.b;
    } else if (std::hypot(f.a, f.b) >= 0.03) {
        lightness = 1 - f.l;
        step = 0.02;
        a = f.a;
        b = f.b;
    } else {
        const Oklab t = srgb_to_oklab(view.text);
        const float lb = srgb_to_oklab(background).l;
        lightness = t.l - 0.6 * f.l * std::max(t.l - lb, 0.0f);
        step = 0.02;
        a = t.a;
        b = t.b;
    }
    for (int i = 0; i < 60; ++i) {
        const Rgb candidate = oklab_to_srgb(
            {static_cast<float>(lightness), static_cast<float>(a), static_cast<float>(b)});
        if (contrast_ratio(candidate, background) >= min_ratio) {
            return candidate;
        }
        lightness = std::clamp(lightness + step, 0.0, 1.0);
        a *= 0.94;
        b *= 0.94;
    }
    return contrast_ratio(white, background) >= contrast_ratio(black, background) ? white : black;
}

bool adapt_gradient(std::span<GradientStop> stops, const ViewColours& view) {
    bool changed = false;
    for (auto& stop : stops) {
        const Rgb before = to_rgb(stop.colour);
        const Rgb after = adapt_background(before, view);
        if (after != before) {
            stop.colour = to_rgba(after, stop.colour.a);
            changed = true;
        }
    }
    return changed;
}

} // namespace html_view::view
