// The scroll state of a virtual list, shared by the list and whoever owns its entity: the offset
// (x and y are 0 or negative: the distance scrolled right and down), the viewport the list last
// laid out, and a request to bring an item into view, carried out at the list's next layout.
// Copies share one cell, so a const handle still scrolls.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace ui_kit::widgets {

enum class ScrollStrategy {
    Nearest, // scroll only as far as needed
    Top,     // the item's top at the viewport's top
};

struct ScrollRequest {
    std::size_t index = 0;
    ScrollStrategy strategy = ScrollStrategy::Nearest;
    bool operator==(const ScrollRequest&) const = default;
};

class ScrollHandle {
public:
    ScrollHandle() : cell_(std::make_shared<Cell>()) {}

    QPointF offset() const { return cell_->offset; }
    void set_offset(QPointF offset) const;
    QSizeF viewport() const { return cell_->viewport; }
    // Set by the list when it lays out.
    void set_viewport(QSizeF viewport) const { cell_->viewport = viewport; }

    void scroll_to_item(std::size_t index, ScrollStrategy strategy = ScrollStrategy::Nearest) const;
    const std::optional<ScrollRequest>& pending() const { return cell_->pending; }
    std::optional<ScrollRequest> take_pending() const;

    // The list that shows this handle is told of new offsets and requests; one at a time.
    void on_change(std::function<void()> fn) const { cell_->changed = std::move(fn); }

    bool operator==(const ScrollHandle& other) const { return cell_ == other.cell_; }

private:
    struct Cell {
        QPointF offset;
        QSizeF viewport;
        std::optional<ScrollRequest> pending;
        std::function<void()> changed;
    };
    void changed() const;
    std::shared_ptr<Cell> cell_;
};

} // namespace ui_kit::widgets
