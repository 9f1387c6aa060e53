// The view of side-by-side panes: the pane widgets in a row with a 1 px separator between each
// two, and over every separator a 9 px handle that drags the divider, answers the divider keys
// and tells assistive technology the controlled pane's width and limits. Widths come from the
// state; a right-to-left layout mirrors the row, and drags and arrow keys follow what is seen.
#pragma once

#include <QWidget>
#include <cstddef>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

namespace ostrel_ui::split_panes {

class SplitPanes;

// The handle over one separator ("split-handle-i"); column-resize pointer.
class SplitHandle final : public QWidget {
    Q_OBJECT
public:
    SplitHandle(SplitPanes& panes, std::size_t divider);
    std::size_t divider() const { return divider_; }
    SplitPanes& panes() const { return panes_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SplitPanes& panes_;
    std::size_t divider_;
    bool hovered_ = false;
};

class SplitPanes final : public ui_kit::widgets::View<SplitPanesState> {
public:
    // `panes` in pane order, one per pane of the state; they become children of the view.
    SplitPanes(ui_kit::Handle<SplitPanesState> state, std::vector<QWidget*> panes,
               QWidget* parent = nullptr);
    ~SplitPanes() override;

    QWidget* pane(std::size_t i) const { return panes_[i]; }
    QWidget* separator(std::size_t divider) const { return separators_[divider]; }
    SplitHandle* handle(std::size_t divider) const { return handles_[divider]; }

    // A global pointer position along the row as the state counts it: mirrored right to left.
    float row_x(QPointF global_point) const;

protected:
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SplitHandle;
    void begin_drag(std::size_t divider, QPointF global_point);
    void double_click(std::size_t divider);
    void end_drag();
    void place();

    std::vector<QWidget*> panes_;
    std::vector<QWidget*> separators_;
    std::vector<SplitHandle*> handles_;
    bool filtering_ = false;
};

} // namespace ostrel_ui::split_panes
