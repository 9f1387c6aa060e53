// The keys of a split-pane divider: Left and Right move it 16 px (64 px with Shift), Home and End
// set the pane it controls to its minimum and maximum, Enter and Space to its default. Bound in
// the key context "SplitHandle"; Ctrl, Alt and Super leave the key alone.
#pragma once

#include <cstddef>
#include <optional>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <string_view>

class QWidget;

namespace ostrel_ui::split_panes {

inline constexpr std::string_view handle_key_context = "SplitHandle";

// One action for the four kinds; a key step is in pixels, positive to the right as seen.
struct AdjustDivider {
    static constexpr std::string_view name = "split_panes::AdjustDivider";
    DividerAdjust adjust;
    // {"kind": 0 to 3, "step": px}; the step only with kind 0.
    static std::optional<AdjustDivider> from_json(const nlohmann::json& args);
};

// Registers the action and its keys, once per application.
void bind_keys(ui_kit::App& app);

// The adjustment as the state takes it: a step to the right as seen is one to the start of the
// row in a right-to-left layout.
DividerAdjust as_laid_out(DividerAdjust adjust, bool right_to_left);

// Makes `handle` answer the divider keys for `divider` of `state`. A matching key is taken even
// when the divider cannot move.
void attach_divider_keys(QWidget* handle, ui_kit::Weak<SplitPanesState> state, std::size_t divider);

} // namespace ostrel_ui::split_panes
