#include "ostrel_ui/split_layout/split_layout.hpp"

#include <algorithm>
#include <cmath>
#include <ostrel_core/check.hpp>

namespace ostrel_ui::split_layout {

std::size_t fill_index(std::span<const PaneSpec> specs) {
    auto it = std::find_if(specs.begin(), specs.end(), [](const PaneSpec& s) { return s.fill; });
    if (it != specs.end())
        return std::size_t(it - specs.begin());
    return specs.empty() ? 0 : specs.size() - 1;
}

std::size_t controlled_pane(std::span<const PaneSpec> specs, std::size_t divider) {
    ostrel_core::check::that(divider + 1 < specs.size(), "divider index past the last divider");
    return divider < fill_index(specs) ? divider : divider + 1;
}

std::vector<float> resolve_sizes(std::span<const PaneSpec> specs, std::span<const float> sizes,
                                 float total) {
    // fmax and fmin take the other operand when one is NaN.
    const float avail = std::fmax(total, 0.0F);
    const std::size_t f = fill_index(specs);
    std::vector<float> widths(specs.size(), 0.0F);
    float sum = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const PaneSpec& spec = specs[i];
        float width = std::fmax(i < sizes.size() ? sizes[i] : spec.default_width, spec.min);
        if (spec.max)
            width = std::fmin(width, std::fmax(*spec.max, spec.min));
        widths[i] = width;
        if (i != f)
            sum += width;
    }
    if (specs.empty())
        return widths;
    const float fill_min = specs[f].min;
    if (avail - sum >= fill_min) {
        widths[f] = avail - sum;
        return widths;
    }
    widths[f] = fill_min;
    float deficit = sum + fill_min - avail;
    for (std::size_t i = specs.size(); i-- > 0;) {
        if (i == f)
            continue;
        const float t = std::fmax(std::fmin(deficit, widths[i] - specs[i].min), 0.0F);
        widths[i] -= t;
        deficit -= t;
    }
    if (deficit > 0) {
        const float t = std::fmin(deficit, widths[f]);
        widths[f] -= t;
        deficit -= t;
        for (std::size_t i = specs.size(); i-- > 0 && deficit > 0;) {
            if (i == f)
                continue;
            const float give = std::fmin(deficit, widths[i]);
            widths[i] -= give;
            deficit -= give;
        }
    }
    return widths;
}

std::pair<float, float> divider_limits(std::span<const PaneSpec> specs,
                                       std::span<const float> sizes, std::size_t divider) {
    const std::size_t p = controlled_pane(specs, divider);
    const std::size_t f = fill_index(specs);
    ostrel_core::check::that(sizes.size() == specs.size(), "one width per pane expected");
    const float lower = specs[p].min;
    float upper = sizes[p] + std::fmax(sizes[f] - specs[f].min, 0.0F);
    if (specs[p].max)
        upper = std::fmin(upper, *specs[p].max);
    return {lower, std::fmax(upper, lower)};
}

float drag_divider(std::span<const PaneSpec> specs, std::span<const float> sizes,
                   std::size_t divider, DividerAdjust adjust) {
    const auto [lower, upper] = divider_limits(specs, sizes, divider);
    const std::size_t p = controlled_pane(specs, divider);
    float target = 0;
    switch (adjust.kind) {
    case DividerAdjust::Kind::Delta:
        target = p < fill_index(specs) ? sizes[p] + adjust.delta : sizes[p] - adjust.delta;
        break;
    case DividerAdjust::Kind::Min:
        target = lower;
        break;
    case DividerAdjust::Kind::Max:
        target = upper;
        break;
    case DividerAdjust::Kind::Default:
        target = specs[p].default_width;
        break;
    }
    return std::fmin(std::fmax(target, lower), upper);
}

} // namespace ostrel_ui::split_layout
