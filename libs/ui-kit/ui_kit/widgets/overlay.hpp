// An anchored popup: a box in the popover colours, with the theme's corner radius and a 1 px
// border, shown in the overlay layer of the anchor's `Root` above the content, which keeps its
// layout. It sits below the anchor's start edge (the right one right to left), a gap apart, or
// above the anchor when only there the window has room for it, and follows the anchor when the
// anchor or one of its parents moves or resizes. It takes no focus, so pressing into it leaves
// the focus where it was. It dies with its anchor.
#pragma once

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <ui_kit/app.hpp>
#include <vector>

namespace ui_kit::widgets {

class Overlay final : public QWidget {
    Q_OBJECT
public:
    explicit Overlay(QWidget* anchor);
    ~Overlay() override;

    QWidget* anchor() const { return anchor_; }
    // The popup's children, top to bottom.
    QVBoxLayout* column() const { return column_; }
    // Space between the anchor's bottom and the popup, in px.
    void set_gap(double px);
    void set_min_width(double px);

    // Shows it in the overlay layer; nothing while the anchor is in no window.
    void open();
    void close();
    bool is_open() const { return open_; }
    // Where it goes in its root, from the anchor's place and its own size.
    QRect placement() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void watch(bool on);

    QPointer<QWidget> anchor_;
    QVBoxLayout* column_;
    double gap_ = 0;
    double min_width_ = 0;
    bool open_ = false;
    std::vector<QPointer<QWidget>> watched_;
    Subscription theme_;
};

} // namespace ui_kit::widgets
