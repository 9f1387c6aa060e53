// A virtual list: one painted widget over a shared list of item sizes, of which only the items in
// view are asked for (`prepare_range`) and painted. Its scroll state is a `ScrollHandle` that the
// owner's entity may hold too; a request to bring an item into view is carried out at the next
// layout. The hit test gives the delegate's element ids; assistive technology sees a list whose
// children are the items, as the delegate describes them. Geometry is computed on layout
// (resize, scroll, new sizes); painting only reads. Right to left puts the scrollbar at the left.
#pragma once

#include <QAccessible>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <optional>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/scroll_handle.hpp>
#include <unordered_map>
#include <vector>

class QMouseEvent;
class QScrollBar;

namespace ui_kit::widgets {

struct ItemSize {
    float width = 0; // unused by a vertical list
    float height = 0;
    bool operator==(const ItemSize&) const = default;
};
// Shared, not copied: the owner builds a new list when sizes change.
using ItemSizes = std::shared_ptr<const std::vector<ItemSize>>;

struct ItemRange {
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last
    bool operator==(const ItemRange&) const = default;
};

struct PaintedItem {
    std::size_t index = 0;
    QRectF rect; // in the list's coordinates
    bool hovered = false;
};

struct AccessibleItem {
    QString name;
    QAccessible::Role role = QAccessible::ListItem;
    bool selectable = false;
    bool selected = false;
    bool focused = false;
    // 1-based position in its set and the set's size; 0 when the item is not in a set.
    int position = 0;
    int set_size = 0;
    // A tree row with children, and whether they are shown.
    bool expandable = false;
    bool expanded = false;
};

// What assistive technology may do to an item: activate it (open a message, pick a folder),
// make it the selected cursor row, or show or hide its children.
enum class AccessibleAction { Press, Select, Toggle };

class VirtualListDelegate {
public:
    virtual ~VirtualListDelegate() = default;
    // The items of `range` are about to be painted.
    virtual void prepare_range(ItemRange range) { (void)range; }
    // Paints one item; the painter is clipped to its rectangle.
    virtual void paint_item(QPainter& painter, const PaintedItem& item) = 0;
    // The element under `point` (relative to the item's top left); the item's own by default.
    virtual std::optional<ElementId> element_at(std::size_t index, QPointF point) const = 0;
    virtual AccessibleItem accessible_item(std::size_t index) const = 0;
    // The keyboard's row, told as the focused item while the list has the focus.
    virtual std::optional<std::size_t> accessible_cursor() const { return std::nullopt; }
    // The actions item `index` offers, and doing one as the keyboard or the pointer would.
    virtual std::vector<AccessibleAction> accessible_actions(std::size_t index) const {
        (void)index;
        return {};
    }
    virtual void accessible_action(std::size_t index, AccessibleAction action) {
        (void)index;
        (void)action;
    }
    // Presses, releases, moves and double clicks; `index` is the item under the pointer.
    virtual void mouse(QMouseEvent& event, std::optional<std::size_t> index) {
        (void)event;
        (void)index;
    }
};

class VirtualList;

// What assistive technology reads of one item; `item()` also gives its position in its set.
class VirtualListItemAccessible final : public QAccessibleInterface,
                                        public QAccessibleActionInterface {
public:
    VirtualListItemAccessible(VirtualList* list, std::size_t index);
    std::size_t index() const { return index_; }
    AccessibleItem item() const;

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<VirtualList> list_;
    std::size_t index_;
};

class VirtualList final : public QWidget {
    Q_OBJECT
public:
    // `delegate` outlives the list.
    VirtualList(VirtualListDelegate& delegate, ScrollHandle scroll, QWidget* parent = nullptr);
    ~VirtualList() override;

    void set_item_sizes(ItemSizes sizes);
    const ItemSizes& item_sizes() const { return sizes_; }
    std::size_t count() const { return sizes_ ? sizes_->size() : 0; }
    void set_scroll_handle(ScrollHandle scroll);
    const ScrollHandle& scroll_handle() const { return scroll_; }
    // The scrollbar appears when the content is taller than the list.

    // Applies a pending scroll request, clamps the offset and asks the delegate for the new
    // range. Resizes, scrolls and new sizes do this themselves.
    void relayout();

    ItemRange visible_range() const { return range_; }
    double content_height() const { return tops_.empty() ? 0 : tops_.back(); }
    // Top of item `index` in content coordinates (0 at the first item).
    double item_top(std::size_t index) const;
    // The item's rectangle in the list's coordinates, as laid out now.
    QRectF item_rect(std::size_t index) const;
    std::optional<std::size_t> index_at(QPointF point) const;
    std::optional<ElementId> hit_test(QPointF point) const;
    std::optional<std::size_t> hovered() const { return hovered_; }
    // The width items are painted at: the list's minus a shown scrollbar's.
    double item_width() const;
    QScrollBar* scrollbar() const { return bar_; }

    VirtualListDelegate& delegate() const { return delegate_; }
    // The accessible interface of item `index` (kept until the sizes change).
    QAccessibleInterface* accessible_child(std::size_t index);
    // A list by default; a tree for rows of a tree.
    void set_accessible_role(QAccessible::Role role) { accessible_role_ = role; }
    QAccessible::Role accessible_role() const { return accessible_role_; }
    // Tells a listening assistive technology what changed since it was last told: the cursor
    // row (a focus event while the list has the focus) and the rows in view or at the cursor
    // that were selected, deselected, expanded or collapsed. The owner calls it after each sync.
    void announce();
    // Forgets what was told: the next `announce` tells the cursor row as the focus again. For an
    // owner whose rows all changed under the same sizes, as a new list of the same length.
    void forget_told();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void scroll_changed();
    void forward(QMouseEvent* event);
    void set_hovered(std::optional<std::size_t> index);
    void place_scrollbar();
    void forget_accessible();

    VirtualListDelegate& delegate_;
    ScrollHandle scroll_;
    ItemSizes sizes_;
    std::vector<double> tops_; // count + 1 prefix sums
    ItemRange range_;
    std::optional<std::size_t> hovered_;
    QScrollBar* bar_;
    bool laying_out_ = false;
    bool relayout_pending_ = false;
    std::unordered_map<std::size_t, QAccessible::Id> accessible_;
    QAccessible::Role accessible_role_ = QAccessible::List;
    // What a listening assistive technology was last told of the rows it was told of.
    struct ToldItem {
        bool selected = false;
        bool expanded = false;
        bool focused = false;
    };
    std::unordered_map<std::size_t, ToldItem> told_;
    std::optional<std::size_t> told_cursor_;
    bool told_focus_ = false;
};

} // namespace ui_kit::widgets
