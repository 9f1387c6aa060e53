/*
 * Finds a colour to draw for text whose stored colour stands out too little from its background.
 * Packed 0xRRGGBB values are first turned into linear light, from which both the WCAG luminance
 * and the OKLab coordinates are computed. The search picks a starting OKLab point and moves its
 * lightness step by step, packing each probe back to sRGB so that contrast is measured on the
 * rounded colour that would be drawn. No state is kept between calls.
 */
#include "rte_model/doc/contrast.hpp"

#include <algorithm>
#include <cmath>

namespace rte_model::doc {
namespace {

struct Linear {
    float r = 0;
    float g = 0;
    float b = 0;
};

// Takes 0 to 255. Channel 10 gives 0.0392 and uses the linear piece of the sRGB curve; 11 gives
// 0.0431 and uses the power piece.
float linearise(std::uint32_t channel) {
    const float x = static_cast<float>(channel) / 255.0f;
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

Linear to_linear(std::uint32_t c) {
    return {linearise((c >> 16) & 0xFF), linearise((c >> 8) & 0xFF), linearise(c & 0xFF)};
}

float luminance(std::uint32_t c) {
    const Linear l = to_linear(c);
    return 0.2126f * l.r + 0.7152f * l.g + 0.0722f * l.b;
}

// OKLab probes can fall outside the sRGB gamut, so the value is clamped; a result above 255 would
// spill into the neighbouring channel when the caller shifts and combines.
std::uint32_t encode_channel(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    const float v = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint32_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
}

std::uint32_t oklab_to_srgb(OkLab c) {
    const float l_ = c.l + 0.3963377774f * c.a + 0.2158037573f * c.b;
    const float m_ = c.l - 0.1055613458f * c.a - 0.0638541728f * c.b;
    const float s_ = c.l - 0.0894841775f * c.a - 1.2914855480f * c.b;
    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;
    const float r = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
    const float g = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
    const float b = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
    return encode_channel(r) << 16 | encode_channel(g) << 8 | encode_channel(b);
}

} // namespace

float contrast_ratio(std::uint32_t first, std::uint32_t second) {
    const float a = luminance(first);
    const float b = luminance(second);
    // The 0.05 terms keep the divisor above zero: white and black give 1.05 / 0.05 = 21, in either
    // argument order.
    return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f);
}

OkLab srgb_to_oklab(std::uint32_t color) {
    const Linear c = to_linear(color);
    const float l = 0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b;
    const float m = 0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b;
    const float s = 0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b;
    const float l_ = std::cbrt(l);
    const float m_ = std::cbrt(m);
    const float s_ = std::cbrt(s);
    return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
            1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
            0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

std::uint32_t adjust_color_lightness(std::uint32_t color, std::uint32_t background,
                                     std::uint32_t reference, float min_contrast) {
    // Keeps bits above the low 24, so a colour that already passes is returned exactly as given.
    const std::uint32_t stored = color;
    color &= 0xFFFFFF;
    background &= 0xFFFFFF;
    if (contrast_ratio(color, background) >= min_contrast) {
        return stored;
    }
    const float y_background = luminance(background);
    const OkLab c = srgb_to_oklab(color);
    const OkLab r = srgb_to_oklab(reference & 0xFFFFFF);
    const float l_background = srgb_to_oklab(background).l;

    OkLab probe;
    float step = 0.02f;
    if (y_background >= 0.18f) {
        // Mirrors the lightness, so 0.8 starts at 0.2, and then walks darker, away from the light
        // background.
        probe = {1.0f - c.l, c.a, c.b};
        step = -0.02f;
    } else if (std::hypot(c.a, c.b) >= 0.04f) {
        probe = {1.0f - c.l, c.a, c.b};
    } else {
        // Near-greys take the reference's hue, and darker ones land closer to its lightness. With
        // reference 0.9 and background 0.2, black starts at 0.9 and white at 0.9 - 0.7 * 0.6 =
        // 0.48.
        probe = {r.l - std::max(r.l - l_background, 0.0f) * c.l * 0.6f, r.a, r.b};
    }
    // Sixty steps of 0.02 cover 1.2, more than the whole lightness range; meanwhile a and b shrink
    // to about 2% of their start, so the probe ends almost grey.
    for (int i = 0; i < 60; ++i) {
        const std::uint32_t candidate = oklab_to_srgb(probe);
        if (contrast_ratio(candidate, background) >= min_contrast) {
            return candidate;
        }
        probe.l = std::clamp(probe.l + step, 0.0f, 1.0f);
        probe.a *= 0.94f;
        probe.b *= 0.94f;
    }
    return contrast_ratio(0xFFFFFF, background) >= contrast_ratio(0x000000, background) ? 0xFFFFFF
                                                                                        : 0x000000;
}

} // namespace rte_model::doc
