#include "ui_kit/widgets/flow_layout.hpp"

#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace ui_kit::widgets {

FlowLayout::FlowLayout(QWidget* parent, int item_spacing, int line_spacing)
    : QLayout(parent), item_spacing_(item_spacing), line_spacing_(line_spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const {
    QMargins m = contentsMargins();
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        QSize hint = item->sizeHint();
        width += hint.width() + (shown++ ? item_spacing_ : 0);
        height = std::max(height, hint.height());
    }
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
    QMargins m = contentsMargins();
    QSize size;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    QRect area = rect.marginsRemoved(contentsMargins());
    const int available = std::max(0, area.width());
    Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;

    struct Placed {
        QLayoutItem* item;
        QSize size;
        int x; // from the line's start
    };
    std::vector<Placed> line;
    int y = area.y();
    int line_height = 0;
    int x = 0;

    auto finish_line = [&] {
        if (line.empty())
            return;
        if (place)
            for (const Placed& p : line) {
                QRect r(area.x() + p.x, y + (line_height - p.size.height()) / 2, p.size.width(),
                        p.size.height());
                p.item->setGeometry(QStyle::visualRect(direction, area, r));
            }
        y += line_height;
        line.clear();
        line_height = 0;
        x = 0;
    };

    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        // An item wider than a whole line gets the line, but never less than its minimum.
        size.setWidth(std::max(std::min(size.width(), available), item->minimumSize().width()));
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        int start = line.empty() ? 0 : x + item_spacing_;
        if (!line.empty() && start + size.width() > available) {
            finish_line();
            y += line_spacing_;
            start = 0;
        }
        line.push_back({item, size, start});
        x = start + size.width();
        line_height = std::max(line_height, size.height());
    }
    finish_line();
    QMargins m = contentsMargins();
    return y - area.y() + m.top() + m.bottom();
}

} // namespace ui_kit::widgets
