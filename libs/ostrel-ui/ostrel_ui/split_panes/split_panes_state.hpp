// The state behind side-by-side panes with draggable dividers: the pane constraints, the widths
// the user chose (remembered across runs by the owner), a running divider drag and the width last
// available. Every width shown comes from the split layout. The owner listens for
// `SizesChanged`, stores `sizes()` and hands the list back with `restore_sizes` on the next start.
// A plain entity on the main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_ui/split_layout/split_layout.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <vector>

namespace ostrel_ui::split_panes {

using ostrel_core::SharedString;
using split_layout::DividerAdjust;
using split_layout::PaneSpec;

struct PaneDescriptor {
    PaneSpec spec;
    // The accessible label of the divider that controls this pane.
    SharedString label;
    bool operator==(const PaneDescriptor&) const = default;
};

struct DragState {
    std::vector<float> start_sizes; // resolved when the drag began
    std::size_t divider = 0;
    float start_x = 0;
    float start_width = 0; // the controlled pane's remembered width when the drag began
};

// A user action or `set_sizes` changed a remembered width.
struct SizesChanged {
    bool operator==(const SizesChanged&) const = default;
};

class SplitPanesState {
public:
    using Context = ui_kit::UpdateContext<SplitPanesState>;

    // The defaults as widths, one focus handle per divider, no drag, no extent.
    explicit SplitPanesState(std::vector<PaneDescriptor> panes);

    // Takes `widths` as they are when there is one per pane, else changes nothing. Never emits.
    void restore_sizes(std::vector<float> widths, Context& ctx);
    // `restore_sizes`, emitting `SizesChanged` when a width changed.
    void set_sizes(std::vector<float> widths, Context& ctx);
    std::vector<float> sizes() const { return sizes_; }

    void begin_drag(std::size_t divider, float x);
    // Neither notifies nor emits: the caller redraws.
    void drag_to(float x);
    // Emits `SizesChanged` once when the drag changed the width.
    void end_drag(Context& ctx);
    // Forgets the drag without a word; the widths it set stay.
    void drop_drag() { drag_.reset(); }
    bool dragging(std::size_t divider) const { return drag_ && drag_->divider == divider; }
    bool dragging() const { return drag_.has_value(); }

    // Sets the controlled pane's width; the divider keys, double clicks and assistive
    // technology come here.
    void adjust_divider(std::size_t divider, DividerAdjust adjust, Context& ctx);

    // True when a pane other than the fill pane shows another width now (always the first time).
    bool set_extent(float width);
    std::optional<float> extent() const { return extent_; }

    // The widths shown, for the last extent (unbounded before the first layout).
    std::vector<float> resolved() const;
    std::pair<float, float> limits(std::size_t divider) const;
    std::size_t controlled_pane(std::size_t divider) const;
    std::size_t fill_pane() const { return split_layout::fill_index(specs_); }
    std::size_t pane_count() const { return specs_.size(); }
    const std::vector<PaneDescriptor>& panes() const { return panes_; }
    const std::vector<PaneSpec>& specs() const { return specs_; }
    const std::vector<ui_kit::widgets::FocusHandle>& divider_focus() const {
        return divider_focus_;
    }

private:
    std::vector<float> resolve_for(std::optional<float> extent) const;

    std::vector<PaneDescriptor> panes_;
    std::vector<PaneSpec> specs_;
    std::vector<float> sizes_;
    std::vector<ui_kit::widgets::FocusHandle> divider_focus_;
    std::optional<DragState> drag_;
    std::optional<float> extent_;
};

} // namespace ostrel_ui::split_panes
