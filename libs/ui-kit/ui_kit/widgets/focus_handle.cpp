#include "ui_kit/widgets/focus_handle.hpp"

#include <QApplication>

namespace ui_kit::widgets {

FocusHandle FocusHandle::tab_stop() {
    FocusHandle handle;
    handle.cell_->tab_stop = true;
    return handle;
}

void FocusHandle::track(QWidget* widget) const {
    if (cell_->widget == widget)
        return;
    cell_->widget = widget;
    if (!widget)
        return;
    widget->setFocusPolicy(cell_->tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
    if (cell_->requested)
        focus();
}

void FocusHandle::focus() const {
    QWidget* widget = cell_->widget.data();
    cell_->requested = widget == nullptr;
    if (widget)
        widget->setFocus(Qt::OtherFocusReason);
}

bool FocusHandle::is_focused() const {
    QWidget* widget = cell_->widget.data();
    return widget && widget->window()->focusWidget() == widget && widget->hasFocus();
}

namespace {

bool inside(const QWidget* scope, const QWidget* widget) {
    return widget && (widget == scope || scope->isAncestorOf(widget));
}

} // namespace

FocusReturn::FocusReturn(QWidget* scope) : QObject(scope), scope_(scope) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (inside(scope_, now) && old && !inside(scope_, old) && old->window() == now->window())
            before_ = old;
    });
}

bool FocusReturn::give_back(QWidget* leaving) {
    QWidget* focus = QApplication::focusWidget();
    if (!inside(leaving ? leaving : scope_, focus))
        return false;
    QWidget* to = before_.data();
    // A container of the scope is no place to return to (and may be going itself).
    if (!to || inside(scope_, to) || to->isAncestorOf(scope_) || to->window() != focus->window() ||
        !to->isVisible() || !to->isEnabled() || to->focusPolicy() == Qt::NoFocus)
        return false;
    to->setFocus(Qt::OtherFocusReason);
    return to->window()->focusWidget() == to;
}

} // namespace ui_kit::widgets
