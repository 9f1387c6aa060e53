#include "ui_kit/widgets/focus_handle.hpp"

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

} // namespace ui_kit::widgets
