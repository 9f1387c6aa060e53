#include "ui_kit/widgets/overlay.hpp"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {

Overlay::Overlay(QWidget* anchor)
    : QWidget(anchor), anchor_(anchor), column_(new QVBoxLayout(this)) {
    setObjectName("overlay");
    setFocusPolicy(Qt::NoFocus);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    hide();
    // Once it lives in the layer, the anchor no longer owns it.
    connect(anchor, &QObject::destroyed, this, [this] { delete this; });
    theme_ = observe(App::current().theme_mode(), [this] { update(); });
}

Overlay::~Overlay() {
    if (!open_)
        return;
    watch(false);
    hide();
    if (Root* root = Root::of(this))
        root->refresh_overlay_layer();
}

void Overlay::set_gap(double px) {
    gap_ = px;
    if (open_)
        place();
}

void Overlay::set_min_width(double px) {
    min_width_ = px;
    if (open_)
        place();
}

void Overlay::open() {
    Root* root = anchor_ ? Root::of(anchor_) : nullptr;
    if (!root)
        return;
    if (parentWidget() != root->overlay_layer())
        setParent(root->overlay_layer());
    if (!open_) {
        open_ = true;
        watch(true);
    }
    place();
    show();
    raise();
    root->refresh_overlay_layer();
}

void Overlay::close() {
    if (!open_)
        return;
    open_ = false;
    watch(false);
    hide();
    if (Root* root = Root::of(this))
        root->refresh_overlay_layer();
}

QRect Overlay::placement() const {
    Root* root = anchor_ ? Root::of(anchor_) : nullptr;
    if (!root)
        return {};
    QRect at(anchor_->mapTo(root, QPoint(0, 0)), anchor_->size());
    QSize hint = sizeHint();
    int min_width = int(std::ceil(min_width_));
    // No wider than the window, unless the minimum asks for it; the content then cuts its text.
    int width = std::min(std::max(min_width, hint.width()), std::max(min_width, root->width()));
    int height = std::max(hint.height(), minimumSizeHint().height());
    bool rtl = anchor_->layoutDirection() == Qt::RightToLeft;
    int x = rtl ? at.right() + 1 - width : at.left();
    // Kept inside the window when it fits there.
    if (width <= root->width())
        x = std::clamp(x, 0, root->width() - width);
    const int gap = int(std::lround(gap_));
    int y = at.bottom() + 1 + gap;
    // A popup the window's bottom would cut (a date field low in a form) opens above its anchor
    // when it fits there whole.
    const int above = at.top() - gap - height;
    if (y + height > root->height() && above >= 0)
        y = above;
    return {x, y, width, height};
}

void Overlay::place() {
    QRect target = placement();
    if (target.isNull())
        return;
    if (geometry() != target)
        setGeometry(target);
    if (Root* root = Root::of(this); root && isVisible())
        root->refresh_overlay_layer();
}

void Overlay::watch(bool on) {
    for (const auto& w : watched_)
        if (w)
            w->removeEventFilter(this);
    watched_.clear();
    if (!on || !anchor_)
        return;
    Root* root = Root::of(anchor_);
    for (QWidget* w = anchor_; w; w = w == root ? nullptr : w->parentWidget()) {
        w->installEventFilter(this);
        watched_.emplace_back(w);
    }
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutDirectionChange:
        if (open_)
            place();
        break;
    case QEvent::Hide:
        if (watched == anchor_)
            close();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool Overlay::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && open_)
        place();
    return QWidget::event(event);
}

void Overlay::paintEvent(QPaintEvent*) {
    const Theme& theme = App::current().theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px border lies inside the box.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    double radius = std::min(theme.radius(), box.height() / 2);
    p.setPen(QPen(qcolor(theme.color("border")), 1));
    p.setBrush(qcolor(theme.color("popover.background")));
    p.drawRoundedRect(box, radius, radius);
}

} // namespace ui_kit::widgets
