#include "ui_kit/widgets/virtual_list.hpp"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
namespace {

class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(VirtualList* list) : QAccessibleWidget(list, QAccessible::List) {}

    QAccessible::Role role() const override { return list()->accessible_role(); }

    VirtualList* list() const { return static_cast<VirtualList*>(widget()); }
    int childCount() const override { return int(list()->count()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || std::size_t(index) >= list()->count())
            return nullptr;
        return list()->accessible_child(std::size_t(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (auto* item = dynamic_cast<const VirtualListItemAccessible*>(child))
            return int(item->index());
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        auto index = list()->index_at(list()->mapFromGlobal(QPointF(x, y)));
        return index ? list()->accessible_child(*index) : nullptr;
    }
};

QAccessibleInterface* accessible_factory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<VirtualList*>(object))
        return new ListAccessible(list);
    return nullptr;
}

} // namespace

VirtualListItemAccessible::VirtualListItemAccessible(VirtualList* list, std::size_t index)
    : list_(list), index_(index) {}

AccessibleItem VirtualListItemAccessible::item() const {
    return isValid() ? list_->delegate().accessible_item(index_) : AccessibleItem{};
}

bool VirtualListItemAccessible::isValid() const {
    return list_ && index_ < list_->count();
}

QWindow* VirtualListItemAccessible::window() const {
    return list_ ? list_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* VirtualListItemAccessible::parent() const {
    return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
}

QString VirtualListItemAccessible::text(QAccessible::Text t) const {
    return t == QAccessible::Name ? item().name : QString();
}

QRect VirtualListItemAccessible::rect() const {
    if (!isValid())
        return {};
    QRect local = list_->item_rect(index_).toAlignedRect();
    return QRect(list_->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role VirtualListItemAccessible::role() const {
    return item().role;
}

QAccessible::State VirtualListItemAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    AccessibleItem it = item();
    state.selectable = it.selectable;
    state.selected = it.selected;
    state.focused = it.focused;
    state.expandable = it.expandable;
    state.expanded = it.expandable && it.expanded;
    state.collapsed = it.expandable && !it.expanded;
    ItemRange range = list_->visible_range();
    state.invisible = index_ < range.begin || index_ >= range.end;
    state.offscreen = state.invisible;
    return state;
}

void* VirtualListItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

namespace {

QString action_name(AccessibleAction action) {
    switch (action) {
    case AccessibleAction::Press:
        return QAccessibleActionInterface::pressAction();
    case AccessibleAction::Select:
        return QAccessibleActionInterface::setFocusAction();
    case AccessibleAction::Toggle:
        return QAccessibleActionInterface::toggleAction();
    }
    return {};
}

} // namespace

QStringList VirtualListItemAccessible::actionNames() const {
    QStringList names;
    if (!isValid())
        return names;
    for (AccessibleAction action : list_->delegate().accessible_actions(index_))
        names << action_name(action);
    return names;
}

void VirtualListItemAccessible::doAction(const QString& name) {
    if (!isValid())
        return;
    for (AccessibleAction action : list_->delegate().accessible_actions(index_))
        if (action_name(action) == name) {
            list_->delegate().accessible_action(index_, action);
            return;
        }
}

VirtualList::VirtualList(VirtualListDelegate& delegate, ScrollHandle scroll, QWidget* parent)
    : QWidget(parent), delegate_(delegate), bar_(new QScrollBar(Qt::Vertical, this)) {
    static const bool installed = [] {
        QAccessible::installFactory(accessible_factory);
        return true;
    }();
    (void)installed;
    setMouseTracking(true);
    bar_->hide();
    connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
        scroll_.set_offset(QPointF(scroll_.offset().x(), -double(value)));
    });
    set_scroll_handle(std::move(scroll));
}

VirtualList::~VirtualList() {
    scroll_.on_change({});
    forget_accessible();
}

void VirtualList::set_scroll_handle(ScrollHandle scroll) {
    scroll_.on_change({});
    scroll_ = std::move(scroll);
    scroll_.on_change([this] { scroll_changed(); });
    scroll_changed();
}

void VirtualList::scroll_changed() {
    if (laying_out_ || relayout_pending_)
        return;
    // Requests come from inside entity updates; the layout asks the delegate, which may read
    // or update that entity, so it runs once they are over.
    relayout_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            relayout_pending_ = false;
            relayout();
        },
        Qt::QueuedConnection);
}

void VirtualList::set_item_sizes(ItemSizes sizes) {
    if (sizes == sizes_)
        return;
    sizes_ = std::move(sizes);
    tops_.assign(1, 0.0);
    if (sizes_) {
        tops_.reserve(sizes_->size() + 1);
        double top = 0;
        for (const ItemSize& s : *sizes_) {
            top += double(s.height);
            tops_.push_back(top);
        }
    }
    forget_accessible();
    // Rows moved: what was told of the others no longer matches them, the cursor row's still
    // does (a folder that opened keeps its index).
    if (told_cursor_ && told_.contains(*told_cursor_)) {
        const ToldItem cursor = told_.at(*told_cursor_);
        told_.clear();
        told_.emplace(*told_cursor_, cursor);
    } else {
        told_.clear();
    }
    relayout();
}

double VirtualList::item_top(std::size_t index) const {
    if (tops_.empty())
        return 0;
    return tops_[std::min(index, tops_.size() - 1)];
}

double VirtualList::item_width() const {
    return width() - (bar_->isVisible() ? bar_->width() : 0);
}

QRectF VirtualList::item_rect(std::size_t index) const {
    if (index >= count())
        return {};
    double x = layoutDirection() == Qt::RightToLeft && bar_->isVisible() ? bar_->width() : 0;
    double y = item_top(index) + scroll_.offset().y();
    return QRectF(x, y, item_width(), tops_[index + 1] - tops_[index]);
}

std::optional<std::size_t> VirtualList::index_at(QPointF point) const {
    if (!rect().contains(point.toPoint()) || count() == 0)
        return std::nullopt;
    double y = point.y() - scroll_.offset().y();
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    if (it == tops_.begin() || it == tops_.end())
        return std::nullopt;
    return std::size_t(it - tops_.begin() - 1);
}

std::optional<ElementId> VirtualList::hit_test(QPointF point) const {
    auto index = index_at(point);
    if (!index)
        return std::nullopt;
    return delegate_.element_at(*index, point - item_rect(*index).topLeft());
}

void VirtualList::relayout() {
    if (laying_out_)
        return;
    laying_out_ = true;
    double h = height();
    double content = content_height();
    bool bar = content > h && h > 0;
    if (bar != bar_->isVisible())
        bar_->setVisible(bar);
    place_scrollbar();
    scroll_.set_viewport(QSizeF(item_width(), h));

    double view_top = -scroll_.offset().y();
    if (auto request = scroll_.take_pending(); request && request->index < count()) {
        double top = tops_[request->index];
        double bottom = tops_[request->index + 1];
        if (request->strategy == ScrollStrategy::Top || top < view_top || bottom - top > h)
            view_top = top;
        else if (bottom > view_top + h)
            view_top = bottom - h;
    }
    view_top = std::clamp(view_top, 0.0, std::max(0.0, content - h));
    scroll_.set_offset(QPointF(scroll_.offset().x(), view_top > 0 ? -view_top : -0.0));

    ItemRange range;
    if (count() > 0 && h > 0) {
        auto first = std::upper_bound(tops_.begin(), tops_.end(), view_top);
        auto last = std::lower_bound(tops_.begin(), tops_.end(), view_top + h);
        range.begin = std::size_t(std::max<std::ptrdiff_t>(0, first - tops_.begin() - 1));
        range.end = std::min(count(), std::size_t(last - tops_.begin()));
        range.begin = std::min(range.begin, range.end);
    }
    range_ = range;
    {
        QSignalBlocker block(bar_);
        bar_->setRange(0, int(std::ceil(std::max(0.0, content - h))));
        bar_->setPageStep(std::max(1, int(h)));
        bar_->setSingleStep(std::max(1, int(h / 10)));
        bar_->setValue(int(std::lround(view_top)));
    }
    laying_out_ = false;
    delegate_.prepare_range(range_);
    update();
}

void VirtualList::place_scrollbar() {
    int w = bar_->sizeHint().width();
    int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - w;
    bar_->setGeometry(x, 0, w, height());
}

void VirtualList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme_color("list.background"));
    for (std::size_t i = range_.begin; i < range_.end && i < count(); ++i) {
        PaintedItem item{i, item_rect(i), hovered_ == i};
        painter.save();
        painter.setClipRect(item.rect);
        delegate_.paint_item(painter, item);
        painter.restore();
    }
}

void VirtualList::resizeEvent(QResizeEvent*) {
    relayout();
}

void VirtualList::wheelEvent(QWheelEvent* event) {
    double dy = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                              : event->angleDelta().y() / 120.0 * 3 * 24;
    double y = std::min(0.0, scroll_.offset().y() + dy);
    laying_out_ = true;
    scroll_.set_offset(QPointF(scroll_.offset().x(), y));
    laying_out_ = false;
    relayout();
    event->accept();
}

void VirtualList::forward(QMouseEvent* event) {
    delegate_.mouse(*event, index_at(event->position()));
}

void VirtualList::mousePressEvent(QMouseEvent* event) {
    forward(event);
}

void VirtualList::mouseReleaseEvent(QMouseEvent* event) {
    forward(event);
}

void VirtualList::mouseDoubleClickEvent(QMouseEvent* event) {
    forward(event);
}

void VirtualList::mouseMoveEvent(QMouseEvent* event) {
    set_hovered(index_at(event->position()));
    forward(event);
}

void VirtualList::leaveEvent(QEvent*) {
    set_hovered(std::nullopt);
}

void VirtualList::set_hovered(std::optional<std::size_t> index) {
    if (hovered_ == index)
        return;
    hovered_ = index;
    update();
}

bool VirtualList::event(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        place_scrollbar();
    return QWidget::event(event);
}

QAccessibleInterface* VirtualList::accessible_child(std::size_t index) {
    if (auto it = accessible_.find(index); it != accessible_.end())
        return QAccessible::accessibleInterface(it->second);
    auto* item = new VirtualListItemAccessible(this, index);
    accessible_.emplace(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

void VirtualList::announce() {
    if (!QAccessible::isActive())
        return;
    const std::size_t n = count();
    std::optional<std::size_t> cursor = delegate_.accessible_cursor();
    if (cursor && *cursor >= n)
        cursor.reset();
    // The rows looked at: those in view, the cursor's and those told of before.
    std::vector<std::size_t> indexes;
    for (std::size_t i = range_.begin; i < std::min(range_.end, n); ++i)
        indexes.push_back(i);
    if (cursor)
        indexes.push_back(*cursor);
    for (const auto& [index, told] : told_)
        if (index < n)
            indexes.push_back(index);
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());

    std::unordered_map<std::size_t, ToldItem> now;
    std::vector<std::size_t> selection_changed;
    bool focused = false;
    for (std::size_t index : indexes) {
        const AccessibleItem item = delegate_.accessible_item(index);
        const ToldItem current{item.selected, item.expandable && item.expanded, item.focused};
        if (cursor && index == *cursor)
            focused = item.focused;
        now.emplace(index, current);
        auto before = told_.find(index);
        if (before == told_.end())
            continue;
        QAccessible::State changed;
        changed.selected = before->second.selected != current.selected;
        changed.expanded = before->second.expanded != current.expanded;
        changed.collapsed = changed.expanded;
        if (changed.selected || changed.expanded) {
            QAccessibleStateChangeEvent event(this, changed);
            event.setChild(int(index));
            QAccessible::updateAccessibility(&event);
        }
        if (changed.selected)
            selection_changed.push_back(index);
    }
    // The cursor row is the focus once the list has it, and again when it moves.
    if (cursor && focused && (cursor != told_cursor_ || !told_focus_)) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(int(*cursor));
        QAccessible::updateAccessibility(&event);
    }
    // One row newly selected alone is the selection; a few rows are told each, many at once.
    constexpr std::size_t told_one_by_one = 8;
    if (!selection_changed.empty()) {
        std::size_t selected = 0;
        for (const auto& [index, item] : now)
            selected += item.selected ? 1 : 0;
        std::vector<std::size_t> added;
        for (std::size_t index : selection_changed)
            if (now.at(index).selected)
                added.push_back(index);
        if (selected == 1 && added.size() == 1) {
            QAccessibleEvent event(this, QAccessible::Selection);
            event.setChild(int(added.front()));
            QAccessible::updateAccessibility(&event);
        } else if (selection_changed.size() <= told_one_by_one) {
            for (std::size_t index : selection_changed) {
                QAccessibleEvent event(this, now.at(index).selected ? QAccessible::SelectionAdd
                                                                    : QAccessible::SelectionRemove);
                event.setChild(int(index));
                QAccessible::updateAccessibility(&event);
            }
        } else {
            QAccessibleEvent event(this, QAccessible::SelectionWithin);
            QAccessible::updateAccessibility(&event);
        }
    }
    told_ = std::move(now);
    told_cursor_ = cursor;
    told_focus_ = focused;
}

void VirtualList::forget_told() {
    told_.clear();
    told_cursor_.reset();
    told_focus_ = false;
}

void VirtualList::forget_accessible() {
    for (const auto& [index, id] : accessible_)
        QAccessible::deleteAccessibleInterface(id);
    accessible_.clear();
}

} // namespace ui_kit::widgets
