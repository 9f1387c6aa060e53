// The main window's title bar: an optional leading element, the title, the start group, the
// centre element between two equal spacers, and the end group at the end; in a window too narrow
// for it all the spacers take nothing and the row is cut off at its end. The window keeps the
// desktop's decorations, so the bar draws no window controls. Dragging with the left button
// from the title, the spacers or the gaps lets the window manager move the window with the
// pointer; a double click there maximises or restores it. The leading,
// start, centre and end parts keep every press for their elements. A render-once value; its
// retained widget takes each new value with `apply`, keeping the elements handed over again (and
// the focus of one moved to another part) and deleting those no longer listed that it still
// holds.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <ostrel_ui/detail/handover.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_ui::app_title_bar {

class AppTitleBarWidget;

struct AppTitleBar {
    std::vector<QPointer<QWidget>> start_items; // directly after the title
    std::vector<QPointer<QWidget>> end_items;   // at the end of the bar
    std::string title;
    QPointer<QWidget> leading; // before the title
    QPointer<QWidget> center;  // midway between the start and end groups, 480 px wide

    explicit AppTitleBar(std::string title) : title(std::move(title)) {}
    // Appends an end item; end items are shown in the order added.
    AppTitleBar& end_item(QWidget* element);

    AppTitleBarWidget* render(QWidget* parent = nullptr) const;
};

inline constexpr int kHeight = 44;       // px at any rem
inline constexpr int kCenterWidth = 480; // px
inline constexpr int kStartPadding = 12; // px, before the row

class AppTitleBarWidget final : public QWidget {
    Q_OBJECT
public:
    explicit AppTitleBarWidget(const AppTitleBar& value, QWidget* parent = nullptr);
    void apply(const AppTitleBar& value);

    text_line::TextLine* title() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Blocking;

    void apply_metrics();
    void place_row();

    QWidget* row_;
    Blocking* leading_box_;
    text_line::TextLine* title_;
    Blocking* start_;
    Blocking* center_box_;
    Blocking* end_;
    detail::HandedOver held_;
    std::optional<QPointF> press_at_; // a left press on the bar's own area, not yet a move
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::app_title_bar
