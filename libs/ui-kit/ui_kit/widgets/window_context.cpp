#include "ui_kit/widgets/window_context.hpp"

#include <QWindow>

namespace ui_kit::widgets {
namespace {

// Keeps a context set for a window as a child of its top-level widget, so that it goes with the
// window and is no widget that a search by element id could find.
class ContextHolder final : public QObject {
public:
    ContextHolder(QWidget* window, std::shared_ptr<WindowContext> context)
        : QObject(window), context(std::move(context)) {
        setObjectName(kName);
    }

    static constexpr const char* kName = "ui-kit-window-context";
    std::shared_ptr<WindowContext> context;
};

ContextHolder* holder_of(QWidget* window) {
    for (QObject* child : window->children())
        if (child->objectName() == ContextHolder::kName)
            if (auto* holder = dynamic_cast<ContextHolder*>(child))
                return holder;
    return nullptr;
}

} // namespace

std::shared_ptr<WindowContext> WindowContext::of(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    if (window)
        if (ContextHolder* holder = holder_of(window))
            return holder->context;
    return std::make_shared<NativeWindowContext>(window);
}

void WindowContext::set_for(QWidget* window, std::shared_ptr<WindowContext> context) {
    if (!window)
        return;
    window = window->window();
    ContextHolder* holder = holder_of(window);
    if (!context) {
        delete holder;
        return;
    }
    if (holder)
        holder->context = std::move(context);
    else
        new ContextHolder(window, std::move(context));
}

NativeWindowContext::NativeWindowContext(QWidget* window) : window_(window) {}

bool NativeWindowContext::start_system_move() {
    if (!window_ || !window_->isVisible())
        return false;
    QWindow* native = window_->windowHandle();
    return native && native->startSystemMove();
}

void NativeWindowContext::toggle_maximized() {
    if (!window_)
        return;
    // A hidden window (one put away to the tray, say) only changes the state it will show in.
    if (!window_->isVisible()) {
        window_->setWindowState(window_->windowState() ^ Qt::WindowMaximized);
        return;
    }
    if (window_->isMaximized())
        window_->showNormal();
    else
        window_->showMaximized();
}

bool NativeWindowContext::is_maximized() const {
    return window_ && window_->isMaximized();
}

} // namespace ui_kit::widgets
