#include "ostrel_ui/nav_tree/handlers.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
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

bool is_context_menu_key(int key, Qt::KeyboardModifiers modifiers) {
    Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    return (key == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
           (key == Qt::Key_Menu && mods == Qt::NoModifier);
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

void click_secondary_later(QWidget* window, QPoint at) {
    QPointer<QWidget> top = window;
    QMetaObject::invokeMethod(
        window,
        [top, at] {
            if (!top)
                return;
            QWidget* target = top->childAt(at);
            if (!target)
                target = top;
            QPointF local = target->mapFrom(top.data(), QPointF(at));
            QPointF global = top->mapToGlobal(QPointF(at));
            QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton,
                              Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::RightButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
        },
        Qt::QueuedConnection);
}

} // namespace ostrel_ui::nav_tree
