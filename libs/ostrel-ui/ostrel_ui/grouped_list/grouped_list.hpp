// The view of a grouped list: one painted virtual list of header and item rows over the state's
// measured row heights, with group toggles, the selected row's fill and start-edge bar, the focus
// ring after keyboard input, the empty text, clicks, double clicks and the context-menu gestures.
// The owner paints the item rows' content through the state's item renderer and opens its context
// menu from `on_secondary_press`, which a right press on an item and Shift+F10 or Menu both reach.
#pragma once

#include <QPointF>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostrel_ui/grouped_list/grouped_list_state.hpp>
#include <ui_kit/widgets/view.hpp>

namespace ui_kit::widgets {
class VirtualList;
}

namespace ostrel_ui::grouped_list {

class GroupedList final : public ui_kit::widgets::View<GroupedListState> {
public:
    explicit GroupedList(ui_kit::Handle<GroupedListState> state, QWidget* parent = nullptr);
    ~GroupedList() override;

    // `fn(item, global point)` once the item under a right press, or the selected item for the
    // context-menu keys, is selected.
    void on_secondary_press(std::function<void(std::size_t, QPointF)> fn);

    ui_kit::widgets::VirtualList* rows() const { return rows_; }
    // The toggle of a header row, in the row's coordinates.
    QRectF toggle_rect(QRectF row) const;

protected:
    void sync() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Rows;
    class Ring;
    friend class Rows;

    template <class F> void act(F fn);
    void open_menu(std::size_t item, QPointF point);
    void record_viewport();

    std::unique_ptr<Rows> delegate_;
    ui_kit::widgets::VirtualList* rows_;
    Ring* ring_;
    std::function<void(std::size_t, QPointF)> secondary_;
};

} // namespace ostrel_ui::grouped_list
