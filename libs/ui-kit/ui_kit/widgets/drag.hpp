// Drags inside the program: plain press, move and release, no platform drag. A source starts a
// drag with a typed value and a preview widget; the controller shows the preview in the drag
// layer of the window's Root, with the pointer kept at its starting offset inside it, follows the
// pointer, tells drop targets when it hovers over them, and on release hands the value to the
// target under the pointer that accepts it. Cancelling, or Escape, ends the drag without a drop.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>

class QWidget;

namespace ui_kit::widgets {

class Root;

// A drag's value of any type; targets ask for the type they take.
class DragValue {
public:
    template <class T> static DragValue of(T value) {
        return DragValue(typeid(T), std::make_shared<const T>(std::move(value)));
    }
    template <class T> const T* get() const {
        return type_ == std::type_index(typeid(T)) ? static_cast<const T*>(value_.get()) : nullptr;
    }

private:
    DragValue(std::type_index type, std::shared_ptr<const void> value)
        : type_(type), value_(std::move(value)) {}
    std::type_index type_;
    std::shared_ptr<const void> value_;
};

// A widget that takes drops: kept as its child, so it ends with it.
class DropTarget final : public QObject {
    Q_OBJECT
public:
    using Accepts = std::function<bool(const DragValue&)>;
    // `point` in the target widget's coordinates.
    using Drop = std::function<void(const DragValue&, QPointF point)>;
    using Hover = std::function<void(bool)>;
    // The pointer moved over the hovered target; `point` in the target widget's coordinates.
    using Move = std::function<void(const DragValue&, QPointF point)>;

    static DropTarget* attach(QWidget* widget, Accepts accepts, Drop drop, Hover hover = {});
    // The target of `widget` itself, if any.
    static DropTarget* of(QWidget* widget);

    QWidget* widget() const;
    bool accepts(const DragValue& value) const { return accepts_ && accepts_(value); }
    bool hovered() const { return hovered_; }
    void on_move(Move move) { move_ = std::move(move); }

private:
    friend class DragController;
    DropTarget(QWidget* widget, Accepts accepts, Drop drop, Hover hover);
    void set_hovered(bool hovered);

    Accepts accepts_;
    Drop drop_;
    Hover hover_;
    Move move_;
    bool hovered_ = false;
};

// The one drag of the process (there is one pointer). Main thread only.
class DragController final : public QObject {
    Q_OBJECT
public:
    static DragController& instance();

    // Starts a drag from `source` with the pointer at `pointer` (in `source`'s coordinates);
    // `preview` is placed with its top left at the pointer minus `offset` and owned by the drag
    // layer until the drag ends. A drag already running is cancelled first.
    void start(QWidget* source, DragValue value, QWidget* preview, QPointF pointer, QPointF offset);
    // Ends the running drag without a drop; nothing without one.
    void cancel();

    bool active() const { return active_; }
    // A drag runs in the window of `widget`.
    bool active_in(const QWidget* widget) const;
    const DragValue* value() const { return active_ ? value_.get() : nullptr; }
    QWidget* preview() const { return preview_.data(); }
    DropTarget* target() const { return target_.data(); }
    // The keyboard modifiers of the drag's last pointer event.
    Qt::KeyboardModifiers modifiers() const { return modifiers_; }
    // The pointer's shape while the drag runs. The controller takes the pointer events before
    // any widget sees them, so a widget's own cursor would never show; this one does, and the
    // drag's end puts the usual cursor back.
    void set_cursor(Qt::CursorShape shape);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DragController() = default;
    void move_to(QPointF global);
    void finish(bool drop);

    bool active_ = false;
    std::unique_ptr<DragValue> value_;
    QPointer<Root> root_;
    QPointer<QWidget> preview_;
    QPointer<DropTarget> target_;
    QPointF offset_;
    QPointF last_; // in the root's coordinates
    Qt::KeyboardModifiers modifiers_;
    bool cursor_set_ = false;
};

} // namespace ui_kit::widgets
