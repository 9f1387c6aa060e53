#include "ui_kit/widgets/scroll_handle.hpp"

namespace ui_kit::widgets {

void ScrollHandle::set_offset(QPointF offset) const {
    if (cell_->offset == offset)
        return;
    cell_->offset = offset;
    changed();
}

void ScrollHandle::scroll_to_item(std::size_t index, ScrollStrategy strategy) const {
    cell_->pending = ScrollRequest{index, strategy};
    changed();
}

std::optional<ScrollRequest> ScrollHandle::take_pending() const {
    return std::exchange(cell_->pending, std::nullopt);
}

void ScrollHandle::changed() const {
    // A copy: the callback may install another.
    if (auto fn = cell_->changed)
        fn();
}

} // namespace ui_kit::widgets
