#include "ostrel_ui/detail/handover.hpp"

#include <QLayout>
#include <algorithm>

namespace ostrel_ui::detail {

void HandedOver::place(QWidget* container, const std::vector<QWidget*>& elements, const Add& add) {
    for (QWidget* element : elements) {
        if (!element)
            continue;
        if (element->parentWidget() != container)
            element->setParent(container);
        if (add)
            add(element);
        else
            container->layout()->addWidget(element);
        element->show();
        now_.push_back({element, container});
    }
}

void HandedOver::finish() {
    for (const Held& old : before_) {
        QWidget* widget = old.widget.data();
        if (!widget || widget->parentWidget() != old.container)
            continue;
        if (std::ranges::any_of(now_, [&](const Held& h) { return h.widget == widget; }))
            continue;
        // Deleted later, as it may hold the control whose event led here.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    before_ = std::move(now_);
    now_.clear();
}

std::size_t HandedOver::count(const QWidget* container) const {
    return std::size_t(std::ranges::count_if(
        before_, [&](const Held& h) { return h.container == container && h.widget; }));
}

KeepFocus::KeepFocus(QWidget* root) : root_(root) {
    QWidget* focus = root->window()->focusWidget();
    if (focus && (focus == root || root->isAncestorOf(focus)))
        focus_ = focus;
}

KeepFocus::~KeepFocus() {
    QWidget* focus = focus_.data();
    if (!focus || focus->hasFocus() || !focus->isVisible() || !focus->isEnabled() ||
        !(focus == root_ || root_->isAncestorOf(focus)))
        return;
    focus->setFocus(Qt::OtherFocusReason);
}

} // namespace ostrel_ui::detail
