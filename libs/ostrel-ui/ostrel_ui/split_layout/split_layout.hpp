// The arithmetic of side-by-side panes: the width of every pane from the pane constraints, the
// remembered widths and the width available, the range a divider may move in, and the width a
// divider drag or a divider key gives the pane it controls. Pure functions, logical pixels.
//
// One pane takes the remaining width (the first flagged `fill`, else the last); its remembered
// width is never used. Divider i lies between panes i and i + 1 and controls the one of them that
// is not on the fill pane's side: pane i left of the fill pane, pane i + 1 right of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ostrel_ui::split_layout {

struct PaneSpec {
    std::optional<float> max; // none: unbounded
    float default_width = 0;  // without a remembered width, and the target of `Default`
    float min = 0;
    bool fill = false;
    bool operator==(const PaneSpec&) const = default;
};

// How a divider is set. The kinds are the codes the divider keys pass (0 to 3).
struct DividerAdjust {
    enum class Kind : std::uint8_t { Delta = 0, Min = 1, Max = 2, Default = 3 };
    Kind kind = Kind::Delta;
    // Pointer movement or key step along the row, positive to the right; `Delta` only.
    float delta = 0;

    static DividerAdjust by(float d) { return {Kind::Delta, d}; }
    static DividerAdjust to_min() { return {Kind::Min, 0}; }
    static DividerAdjust to_max() { return {Kind::Max, 0}; }
    static DividerAdjust to_default() { return {Kind::Default, 0}; }
    bool operator==(const DividerAdjust&) const = default;
};

// The index of the fill pane; 0 for no panes.
std::size_t fill_index(std::span<const PaneSpec> specs);
// The pane divider `divider` controls.
std::size_t controlled_pane(std::span<const PaneSpec> specs, std::size_t divider);

// One width per pane for `total` available (negative or NaN counts as 0). `sizes` may be shorter
// than `specs`: missing widths are the defaults. When the panes do not fit, the fill pane keeps
// its minimum and the others shrink to theirs from the last one on; when even that is too wide,
// the fill pane and then the others from the last one on give up width down to 0.
std::vector<float> resolve_sizes(std::span<const PaneSpec> specs, std::span<const float> sizes,
                                 float total);

// (lower, upper): the widths the controlled pane may take beside the resolved `sizes` (one per
// pane). It grows by no more than the fill pane can give up above its minimum; never empty.
std::pair<float, float> divider_limits(std::span<const PaneSpec> specs,
                                       std::span<const float> sizes, std::size_t divider);

// The controlled pane's new width after `adjust`, from the resolved `sizes`, within the limits.
float drag_divider(std::span<const PaneSpec> specs, std::span<const float> sizes,
                   std::size_t divider, DividerAdjust adjust);

} // namespace ostrel_ui::split_layout
