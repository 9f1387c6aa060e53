#include "ostrel_ui/nav_tree/handlers.hpp"

#include <algorithm>
#include <cmath>

namespace ostrel_ui::nav_tree {

std::optional<std::string> toggle_entry(const ui_kit::Handle<ui_kit::widgets::TreeState>& state,
                                        std::size_t index) {
    return state.update(
        [&](ui_kit::widgets::TreeState& s, ui_kit::widgets::TreeState::Context& ctx) {
            return s.toggle_entry(index, ctx);
        });
}

std::optional<QPoint> context_menu_point(const ui_kit::widgets::TreeState& state,
                                         const Dwell& dwell, float row_height) {
    std::optional<std::size_t> selected = state.selected_index();
    if (!selected)
        return std::nullopt;
    const QRectF& b = dwell.bounds;
    double row = row_height;
    double y = b.top() + state.scroll.offset().y() + row * double(*selected) + row / 2;
    y = b.height() >= 1 ? std::clamp(y, b.top(), b.top() + b.height() - 1) : b.top();
    double x = b.left() + std::min(b.width() / 2, 124.0);
    return QPoint(int(std::floor(x)), int(std::floor(y)));
}

} // namespace ostrel_ui::nav_tree
