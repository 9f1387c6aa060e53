#include "ui_kit/widgets/window.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <ui_kit/widgets/notifications.hpp>

namespace ui_kit::widgets {

QColor qcolor(const Rgba& c) {
    return QColor(c.r, c.g, c.b, c.a);
}

QColor theme_color(std::string_view name) {
    return qcolor(App::current().theme().color(name));
}

void set_check_box_colors(QCheckBox* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, theme_color("foreground"));
    if (palette != box->palette())
        box->setPalette(palette);
}

Root::Root(QWidget* parent) : QWidget(parent) {
    setObjectName("root");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    theme_ = observe(App::current().theme_mode(), [this] { update(); });
}

void Root::set_content(QWidget* content) {
    if (content_ == content)
        return;
    delete content_;
    content_ = content;
    if (content_) {
        layout()->addWidget(content_);
        // Below every layer, also those above which a dialog stands.
        content_->lower();
    }
    if (overlay_layer_)
        overlay_layer_->raise();
    if (drag_layer_)
        drag_layer_->raise();
}

void Root::set_last_input_keyboard(bool keyboard) {
    if (!keyboard)
        ++pointer_inputs_;
    if (last_input_keyboard_ == keyboard)
        return;
    last_input_keyboard_ = keyboard;
    update();
    Q_EMIT last_input_changed(keyboard);
}

QWidget* Root::drag_layer() {
    if (!drag_layer_) {
        drag_layer_ = new QWidget(this);
        drag_layer_->setObjectName("drag-layer");
        drag_layer_->setAttribute(Qt::WA_TransparentForMouseEvents);
        drag_layer_->setGeometry(rect());
        drag_layer_->hide();
    }
    return drag_layer_;
}

QWidget* Root::overlay_layer() {
    if (!overlay_layer_) {
        overlay_layer_ = new QWidget(this);
        overlay_layer_->setObjectName("overlay-layer");
        overlay_layer_->setGeometry(rect());
        overlay_layer_->hide();
        if (drag_layer_)
            drag_layer_->raise();
    }
    return overlay_layer_;
}

void Root::refresh_overlay_layer() {
    if (!overlay_layer_)
        return;
    QRegion shown;
    for (QObject* child : overlay_layer_->children())
        if (auto* popup = qobject_cast<QWidget*>(child); popup && !popup->isHidden())
            shown += popup->geometry();
    if (shown.isEmpty()) {
        overlay_layer_->hide();
        return;
    }
    // Outside its popups the layer lets the pointer through to the content.
    overlay_layer_->setMask(shown);
    overlay_layer_->show();
    overlay_layer_->raise();
    if (drag_layer_)
        drag_layer_->raise();
}

Notifications& Root::notifications() {
    if (!notifications_) {
        notifications_ = new Notifications(*this);
        // Right above the content, under popups, dialogs and drag previews.
        notifications_->lower();
        if (content_)
            content_->lower();
    }
    return *notifications_;
}

void Root::resizeEvent(QResizeEvent*) {
    if (notifications_)
        notifications_->setGeometry(rect());
    if (overlay_layer_)
        overlay_layer_->setGeometry(rect());
    if (drag_layer_)
        drag_layer_->setGeometry(rect());
}

void Root::on_next_frame(std::function<void()> fn) {
    frame_callbacks_.push_back(std::move(fn));
    update();
}

Root* Root::of(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* root = qobject_cast<Root*>(w))
            return root;
        if (auto* window = qobject_cast<Window*>(w))
            return &window->root();
    }
    return nullptr;
}

void Root::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), qcolor(App::current().theme().color("background")));
    if (!frame_callbacks_.empty()) {
        // After this paint has reached the window, not inside it.
        QTimer::singleShot(0, this, [callbacks = std::move(frame_callbacks_)] {
            for (const auto& fn : callbacks)
                fn();
        });
        frame_callbacks_.clear();
    }
}

namespace {

std::vector<Window*>& open_list() {
    static std::vector<Window*> windows;
    return windows;
}

struct Reaction {
    std::uint64_t id = 0;
    std::function<void()> fn;
};

std::vector<Reaction>& closed_reactions() {
    static std::vector<Reaction> reactions;
    return reactions;
}

} // namespace

namespace {

// A window of the program is a frame to assistive technology, named by its title; Qt makes a
// plain top-level widget a filler.
QAccessibleInterface* window_accessible(const QString&, QObject* object) {
    if (auto* window = qobject_cast<Window*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

Window::Window(std::uint64_t id) : id_(id), root_(new Root(this)) {
    static const bool factory = (QAccessible::installFactory(window_accessible), true);
    (void)factory;
    setAttribute(Qt::WA_DeleteOnClose);
    open_list().push_back(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root_);
}

void Window::closeEvent(QCloseEvent* event) {
    if (should_close && !should_close()) {
        event->ignore();
        return;
    }
    event->accept();
    const bool was_open = std::erase(open_list(), this) > 0;
    auto callbacks = std::move(closed);
    closed.clear();
    for (const auto& fn : callbacks)
        fn();
    if (!was_open)
        return;
    // A reaction may register or end another one.
    std::vector<std::uint64_t> ids;
    for (const auto& reaction : closed_reactions())
        ids.push_back(reaction.id);
    for (const auto id : ids) {
        const auto& list = closed_reactions();
        const auto it =
            std::find_if(list.begin(), list.end(), [id](const Reaction& r) { return r.id == id; });
        if (it != list.end()) {
            const auto fn = it->fn;
            fn();
        }
    }
}

Window::~Window() {
    std::erase(open_list(), this);
}

void Window::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    report_bounds();
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    report_bounds();
}

void Window::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        report_bounds();
}

QRect Window::normal_frame_geometry() const {
    const QPoint offset = normal_frame_offset_.value_or(QPoint());
    return normalGeometry().translated(-offset);
}

void Window::report_bounds() {
    if (isVisible() && (windowState() & ~Qt::WindowActive) == Qt::WindowNoState)
        normal_frame_offset_ = geometry().topLeft() - pos();
    // A callback may add another one.
    const auto callbacks = bounds_changed;
    for (const auto& fn : callbacks)
        fn();
}

WindowHandle WindowHandle::of(const QWidget* widget) {
    if (widget == nullptr)
        return {};
    if (auto* window = qobject_cast<Window*>(widget->window()))
        return WindowHandle(window);
    return {};
}

std::expected<void, WindowGone> WindowHandle::activate() const {
    return update([](Window& w) {
        w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
        w.show();
        w.raise();
        w.activateWindow();
    });
}

std::expected<void, WindowGone> WindowHandle::set_title(std::string_view title) const {
    return update([&](Window& w) {
        QString text = QString::fromUtf8(title.data(), qsizetype(title.size()));
        if (w.windowTitle() != text)
            w.setWindowTitle(text);
    });
}

std::expected<void, WindowGone> WindowHandle::on_should_close(std::function<bool()> fn) const {
    return update([&](Window& w) { w.should_close = std::move(fn); });
}

std::expected<void, WindowGone> WindowHandle::on_closed(std::function<void()> fn) const {
    return update([&](Window& w) { w.closed.push_back(std::move(fn)); });
}

std::expected<void, WindowGone> WindowHandle::on_next_frame(std::function<void()> fn) const {
    return update([&](Window& w) { w.root().on_next_frame(std::move(fn)); });
}

std::expected<void, WindowGone> WindowHandle::on_bounds_changed(std::function<void()> fn) const {
    return update([&](Window& w) { w.bounds_changed.push_back(std::move(fn)); });
}

std::vector<WindowHandle> open_windows() {
    std::vector<WindowHandle> handles;
    for (Window* window : open_list())
        handles.emplace_back(window);
    return handles;
}

ClosedReaction::~ClosedReaction() {
    if (id_ != 0)
        std::erase_if(closed_reactions(), [this](const Reaction& r) { return r.id == id_; });
}

ClosedReaction on_window_closed(std::function<void()> fn) {
    static std::uint64_t next_id = 0;
    closed_reactions().push_back({++next_id, std::move(fn)});
    return ClosedReaction(next_id);
}

QRect fitted_window(const QRect& area, const QMargins& frame, QSize wanted) {
    const QSize inside = wanted.boundedTo(area.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
    QRect outer(QPoint(), inside.grownBy(frame));
    outer.moveCenter(area.center());
    outer.moveTopLeft(
        QPoint(std::max(outer.left(), area.left()), std::max(outer.top(), area.top())));
    return QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), inside);
}

namespace {

// The screen the user works on: the active window's, else the primary one.
QScreen* working_screen() {
    if (QWidget* active = QApplication::activeWindow())
        if (QScreen* screen = active->screen())
            return screen;
    return QGuiApplication::primaryScreen();
}

// The desktop's frame is known only once it has framed the window: then the window is fitted
// again so that the frame, too, lies on the screen, centred. Without a frame (or when the desktop
// does not name it within a few exposes) the first placement stays.
class FitWhenFramed final : public QObject {
public:
    FitWhenFramed(QWidget* window, QScreen* screen, QSize wanted)
        : QObject(window), window_(window), screen_(screen), wanted_(wanted) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || !window_->windowHandle() ||
            !window_->windowHandle()->isExposed())
            return false;
        const QMargins frame = window_->windowHandle()->frameMargins();
        if (frame.isNull() && ++unframed_ < kExposesWithoutFrame)
            return false;
        watched->removeEventFilter(this);
        deleteLater();
        const QScreen* screen = screen_ ? screen_.data() : window_->screen();
        if (frame.isNull() || screen == nullptr)
            return false;
        const QRect fitted = fitted_window(screen->availableGeometry(), frame, wanted_);
        if (fitted != window_->geometry())
            window_->setGeometry(fitted);
        return false;
    }

private:
    static constexpr int kExposesWithoutFrame = 4;
    QWidget* window_;
    QPointer<QScreen> screen_;
    QSize wanted_;
    int unframed_ = 0;
};

} // namespace

WindowHandle open_window(const WindowOptions& options,
                         const std::function<QWidget*(Root&)>& build) {
    App::current().assert_main_thread();
    auto* window = new Window(App::current().next_id());
    window->setWindowTitle(QString::fromStdString(options.title));
    const QSize wanted(options.width, options.height);
    QScreen* screen = options.centred ? working_screen() : nullptr;
    if (screen) {
        // Before it is shown, so that it does not appear elsewhere first; the frame is not known
        // yet, so the inside goes where the frame will.
        const QRect bounds = fitted_window(screen->availableGeometry(), QMargins(), wanted);
        window->resize(bounds.size());
        window->move(bounds.topLeft());
    } else {
        window->resize(wanted);
    }
    if (build)
        window->root().set_content(build(window->root()));
    window->show();
    if (screen)
        if (QWindow* os_window = window->windowHandle())
            os_window->installEventFilter(new FitWhenFramed(window, screen, wanted));
    return WindowHandle(window);
}

} // namespace ui_kit::widgets
