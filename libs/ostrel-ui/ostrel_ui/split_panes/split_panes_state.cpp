#include "ostrel_ui/split_panes/split_panes_state.hpp"

#include <cmath>
#include <limits>
#include <ostrel_core/check.hpp>

namespace ostrel_ui::split_panes {
namespace {

std::vector<float> defaults_of(const std::vector<PaneSpec>& specs) {
    std::vector<float> widths;
    widths.reserve(specs.size());
    for (const PaneSpec& spec : specs)
        widths.push_back(spec.default_width);
    return widths;
}

// Exact, with NaN unequal to everything as the user's widths are compared.
bool same_widths(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace

SplitPanesState::SplitPanesState(std::vector<PaneDescriptor> panes) : panes_(std::move(panes)) {
    ostrel_core::check::that(!panes_.empty(), "split panes without a pane");
    for (const PaneDescriptor& pane : panes_)
        specs_.push_back(pane.spec);
    sizes_ = defaults_of(specs_);
    for (std::size_t i = 0; i + 1 < specs_.size(); ++i)
        divider_focus_.push_back(ui_kit::widgets::FocusHandle::tab_stop());
}

void SplitPanesState::restore_sizes(std::vector<float> widths, Context& ctx) {
    if (widths.size() != sizes_.size())
        return;
    sizes_ = std::move(widths);
    if (specs_.size() != sizes_.size())
        sizes_ = defaults_of(specs_);
    ctx.notify();
}

void SplitPanesState::set_sizes(std::vector<float> widths, Context& ctx) {
    const std::vector<float> before = sizes_;
    restore_sizes(std::move(widths), ctx);
    if (!same_widths(before, sizes_))
        ctx.emit(SizesChanged{});
}

std::vector<float> SplitPanesState::resolve_for(std::optional<float> extent) const {
    return split_layout::resolve_sizes(specs_, sizes_,
                                       extent.value_or(std::numeric_limits<float>::max()));
}

std::vector<float> SplitPanesState::resolved() const {
    return resolve_for(extent_);
}

std::pair<float, float> SplitPanesState::limits(std::size_t divider) const {
    return split_layout::divider_limits(specs_, resolved(), divider);
}

std::size_t SplitPanesState::controlled_pane(std::size_t divider) const {
    return split_layout::controlled_pane(specs_, divider);
}

void SplitPanesState::begin_drag(std::size_t divider, float x) {
    const std::size_t pane = controlled_pane(divider);
    drag_ = DragState{resolved(), divider, x, sizes_[pane]};
}

void SplitPanesState::drag_to(float x) {
    if (!drag_)
        return;
    sizes_[controlled_pane(drag_->divider)] = split_layout::drag_divider(
        specs_, drag_->start_sizes, drag_->divider, DividerAdjust::by(x - drag_->start_x));
}

void SplitPanesState::end_drag(Context& ctx) {
    if (!drag_)
        return;
    const DragState drag = std::move(*drag_);
    drag_.reset();
    if (!(sizes_[controlled_pane(drag.divider)] == drag.start_width))
        ctx.emit(SizesChanged{});
    ctx.notify();
}

void SplitPanesState::adjust_divider(std::size_t divider, DividerAdjust adjust, Context& ctx) {
    const std::size_t pane = controlled_pane(divider);
    const float width = split_layout::drag_divider(specs_, resolved(), divider, adjust);
    const float before = sizes_[pane];
    sizes_[pane] = width;
    if (!(width == before))
        ctx.emit(SizesChanged{});
    ctx.notify();
}

bool SplitPanesState::set_extent(float width) {
    if (extent_ && *extent_ == width)
        return false;
    const bool first = !extent_;
    const std::vector<float> before = resolve_for(extent_);
    extent_ = width;
    if (first)
        return true;
    const std::vector<float> after = resolve_for(extent_);
    const std::size_t fill = fill_pane();
    for (std::size_t i = 0; i < before.size(); ++i)
        if (i != fill && !(before[i] == after[i]))
            return true;
    return false;
}

} // namespace ostrel_ui::split_panes
