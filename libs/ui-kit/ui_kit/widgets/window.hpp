// Windows: `open_window` builds a top-level window whose only child is a `Root`, and returns a
// handle that outlives it (an id and a QPointer). Windows keep the desktop's decorations.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <ui_kit/app.hpp>
#include <utility>
#include <vector>

class QCheckBox;

namespace ui_kit::widgets {

class Notifications;

// The top widget of every window: it paints the theme's background and holds the content. It
// knows whether the window's last input came from the keyboard (the focus ring needs that).
class Root final : public QWidget {
    Q_OBJECT
public:
    explicit Root(QWidget* parent = nullptr);

    // Takes `content` and lays it out over the whole root.
    void set_content(QWidget* content);
    QWidget* content() const { return content_; }

    bool last_input_keyboard() const { return last_input_keyboard_; }
    void set_last_input_keyboard(bool keyboard);
    // How many pointer presses the window has had: a widget that notes it when it takes the
    // focus knows whether the pointer was used since.
    std::uint64_t pointer_inputs() const { return pointer_inputs_; }
Q_SIGNALS:
    // The last input moved between keyboard and pointer.
    void last_input_changed(bool keyboard);

public:
    // The layer above the content that shows drag previews; it takes no pointer input.
    QWidget* drag_layer();
    // The layer between the content and the drag layer that holds anchored popups (`Overlay`);
    // it takes pointer input only where a popup is shown.
    QWidget* overlay_layer();
    // Fits the overlay layer's input region to its shown popups; they call it when they move.
    void refresh_overlay_layer();
    // The window's notification list, a layer right above the content; made when first asked.
    Notifications& notifications();

    // `fn` runs once, after the next frame of this root has been painted.
    void on_next_frame(std::function<void()> fn);

    // The Root of the window that `widget` belongs to, if any.
    static Root* of(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_ = nullptr;
    QWidget* drag_layer_ = nullptr;
    QWidget* overlay_layer_ = nullptr;
    Notifications* notifications_ = nullptr;
    bool last_input_keyboard_ = false;
    std::uint64_t pointer_inputs_ = 0;
    std::vector<std::function<void()>> frame_callbacks_;
    Subscription theme_;
};

class Window final : public QWidget {
    Q_OBJECT
public:
    explicit Window(std::uint64_t id);
    ~Window() override;
    std::uint64_t id() const { return id_; }
    Root& root() { return *root_; }

    std::function<bool()> should_close;
    std::vector<std::function<void()>> closed;
    // Called after every move, resize and change of the window state (maximised, full screen,
    // minimised), with the window already showing its new bounds.
    std::vector<std::function<void()>> bounds_changed;

    // The bounds the window returns to from maximised or full screen, placed by the frame as
    // `pos()` is: once shown normal, Qt's normal geometry is the content's, and a window manager
    // may draw a maximised frame thinner, so the frame's offset is the one last seen in the
    // normal state. A window never seen normal still has the place `move()` gave it, which
    // already names the frame.
    QRect normal_frame_geometry() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void report_bounds();

    std::uint64_t id_;
    Root* root_;
    std::optional<QPoint> normal_frame_offset_;
};

struct WindowOptions {
    std::string title = "velkMail";
    int width = 1200; // logical pixels
    int height = 800;
    // On the screen the user works on (the active window's, else the primary one): the size
    // asked for or what the screen leaves for windows, centred there, and once the desktop has
    // framed the window, fitted again so that the frame, too, lies on the screen, centred.
    bool centred = false;
};

// The window's inside for a desktop frame of `frame` around it: `wanted` large, or smaller so
// that the frame fits into `area`, and the frame centred there (kept inside at its top left).
QRect fitted_window(const QRect& area, const QMargins& frame, QSize wanted);

struct WindowGone {
    bool operator==(const WindowGone&) const = default;
};

class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(Window* window) : id_(window->id()), window_(window) {}
    // The handle of the kit window `widget` lies in; empty outside one (or for none).
    static WindowHandle of(const QWidget* widget);

    std::uint64_t id() const { return id_; }
    bool is_open() const { return !window_.isNull(); }
    Window* window() const { return window_.data(); }

    // `fn(window)` while the window is open; WindowGone once it has closed.
    template <class F>
    auto update(F&& fn) const -> std::expected<std::invoke_result_t<F, Window&>, WindowGone> {
        if (window_.isNull())
            return std::unexpected(WindowGone{});
        if constexpr (std::is_void_v<std::invoke_result_t<F, Window&>>) {
            std::forward<F>(fn)(*window_);
            return {};
        } else {
            return std::forward<F>(fn)(*window_);
        }
    }

    // Out of the minimised state, shown, raised and active.
    std::expected<void, WindowGone> activate() const;
    // Changes the title only when it differs.
    std::expected<void, WindowGone> set_title(std::string_view title) const;
    // Asked when the user or the window manager closes the window; false keeps it open.
    std::expected<void, WindowGone> on_should_close(std::function<bool()> fn) const;
    std::expected<void, WindowGone> on_closed(std::function<void()> fn) const;
    std::expected<void, WindowGone> on_next_frame(std::function<void()> fn) const;
    // `fn` after every move, resize and change of the window state, for the window's life.
    std::expected<void, WindowGone> on_bounds_changed(std::function<void()> fn) const;

private:
    std::uint64_t id_ = 0;
    QPointer<Window> window_;
};

// Creates the window, gives `build(root)` the chance to make the content, and shows it.
WindowHandle open_window(const WindowOptions& options,
                         const std::function<QWidget*(Root&)>& build = {});

// Every kit window that has not closed yet: shown, minimised or hidden. Main thread.
std::vector<WindowHandle> open_windows();
// A reaction to every kit window's close; it ends with this object.
class ClosedReaction {
public:
    explicit ClosedReaction(std::uint64_t id) : id_(id) {}
    ClosedReaction(ClosedReaction&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    ClosedReaction& operator=(ClosedReaction&&) = delete;
    ClosedReaction(const ClosedReaction&) = delete;
    ClosedReaction& operator=(const ClosedReaction&) = delete;
    ~ClosedReaction();

private:
    std::uint64_t id_ = 0;
};

// `fn` after every kit window's close, once that window's own closed reactions ran and it left
// `open_windows`, for as long as the returned reaction lives. Main thread.
[[nodiscard]] ClosedReaction on_window_closed(std::function<void()> fn);

// A theme colour as Qt's colour.
QColor qcolor(const Rgba& rgba);
// The current theme's colour of that name, as Qt's colour.
QColor theme_color(std::string_view name);

// A check box's label in the theme's text colour, also inside a dialog or popover whose own
// text colour differs (the box itself is drawn by the kit's style). Call again when the theme
// changes.
void set_check_box_colors(QCheckBox* box);

} // namespace ui_kit::widgets
