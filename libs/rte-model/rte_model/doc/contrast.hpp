#pragma once

// Display colours of coloured runs on a dark editor background (part of rte_model::doc): the
// stored colour keeps its hue while its OKLab lightness is searched for WCAG 2 contrast, with
// white or black as the last resort. Only what is drawn changes; the document keeps its colour.

#include <cstdint>

namespace rte_model::doc {

struct OkLab {
    float l = 0;
    float a = 0;
    float b = 0;

    bool operator==(const OkLab&) const = default;
};

// WCAG 2 contrast ratio of two 0xRRGGBB colours, 1 to 21.
float contrast_ratio(std::uint32_t first, std::uint32_t second);

OkLab srgb_to_oklab(std::uint32_t color);

// `color` itself when it already reaches `min_contrast` against `background`; otherwise a
// colour of its hue (or, for greys, of the reference's hue and lightness) with enough contrast.
std::uint32_t adjust_color_lightness(std::uint32_t color, std::uint32_t background,
                                     std::uint32_t reference, float min_contrast);

} // namespace rte_model::doc
