// What a widget may ask of the window it is in: a move driven by the window manager and the
// maximised state. Widgets ask `WindowContext::of(this)` when they need it; a window's own
// context works on its QWindow, and tests put a recording one in its place with `set_for`.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace ui_kit::widgets {

class WindowContext {
public:
    virtual ~WindowContext() = default;

    // The window manager moves the window with the pointer until the button is released. Only
    // while the left button is held (at its press or once a drag has begun); false when the
    // window is not shown or the platform cannot do it.
    virtual bool start_system_move() = 0;
    // A maximised window returns to its normal size; any other is maximised. A window not shown
    // stays hidden and shows in the new state when it is shown.
    virtual void toggle_maximized() = 0;
    virtual bool is_maximized() const = 0;

    // The context of the window `widget` is in: the one set for that window, else the window's
    // own. Asked anew at each use, as a widget may move to another window.
    static std::shared_ptr<WindowContext> of(QWidget* widget);
    // From now on `of` answers `context` for the widgets of `window`'s top-level widget; an
    // empty pointer restores the window's own. The context lives as long as the window.
    static void set_for(QWidget* window, std::shared_ptr<WindowContext> context);
};

// The window's own context, over its top-level widget and that widget's QWindow.
class NativeWindowContext final : public WindowContext {
public:
    explicit NativeWindowContext(QWidget* window);

    bool start_system_move() override;
    void toggle_maximized() override;
    bool is_maximized() const override;

private:
    QPointer<QWidget> window_;
};

} // namespace ui_kit::widgets
