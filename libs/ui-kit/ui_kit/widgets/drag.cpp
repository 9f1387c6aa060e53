#include "ui_kit/widgets/drag.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {

DropTarget::DropTarget(QWidget* widget, Accepts accepts, Drop drop, Hover hover)
    : QObject(widget), accepts_(std::move(accepts)), drop_(std::move(drop)),
      hover_(std::move(hover)) {}

DropTarget* DropTarget::attach(QWidget* widget, Accepts accepts, Drop drop, Hover hover) {
    delete of(widget);
    return new DropTarget(widget, std::move(accepts), std::move(drop), std::move(hover));
}

DropTarget* DropTarget::of(QWidget* widget) {
    return widget->findChild<DropTarget*>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget* DropTarget::widget() const {
    return static_cast<QWidget*>(parent());
}

void DropTarget::set_hovered(bool hovered) {
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    if (hover_)
        hover_(hovered);
}

DragController& DragController::instance() {
    App::current().assert_main_thread();
    static DragController* controller = new DragController;
    return *controller;
}

void DragController::start(QWidget* source, DragValue value, QWidget* preview, QPointF pointer,
                           QPointF offset) {
    cancel();
    Root* root = Root::of(source);
    if (!root) {
        delete preview;
        return;
    }
    active_ = true;
    modifiers_ = {};
    value_ = std::make_unique<DragValue>(std::move(value));
    root_ = root;
    offset_ = offset;
    QWidget* layer = root->drag_layer();
    preview_ = preview;
    if (preview) {
        preview->setParent(layer);
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        preview->adjustSize();
        preview->show();
    }
    layer->raise();
    layer->show();
    qApp->installEventFilter(this);
    move_to(source->mapToGlobal(pointer));
}

void DragController::cancel() {
    if (active_)
        finish(false);
}

bool DragController::active_in(const QWidget* widget) const {
    return active_ && root_ && widget && Root::of(const_cast<QWidget*>(widget)) == root_;
}

void DragController::move_to(QPointF global) {
    if (!root_) {
        finish(false);
        return;
    }
    last_ = root_->mapFromGlobal(global);
    if (preview_)
        preview_->move((last_ - offset_).toPoint());
    DropTarget* found = nullptr;
    for (QWidget* w = root_->childAt(last_.toPoint()); w && w != root_.data();
         w = w->parentWidget()) {
        if (DropTarget* t = DropTarget::of(w); t && t->accepts(*value_)) {
            found = t;
            break;
        }
    }
    if (target_ != found) {
        if (target_)
            target_->set_hovered(false);
        target_ = found;
        if (found)
            found->set_hovered(true);
    }
    // A hover callback may have ended or replaced the drag.
    if (!active_ || !value_)
        return;
    if (QPointer<DropTarget> t = found; t && t->move_)
        t->move_(*value_, t->widget()->mapFrom(root_.data(), last_));
}

void DragController::set_cursor(Qt::CursorShape shape) {
    if (!active_)
        return;
    if (!cursor_set_) {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        cursor_set_ = true;
    } else if (QCursor* current = QGuiApplication::overrideCursor();
               !current || current->shape() != shape) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    }
}

void DragController::finish(bool drop) {
    qApp->removeEventFilter(this);
    active_ = false;
    if (std::exchange(cursor_set_, false))
        QGuiApplication::restoreOverrideCursor();
    auto value = std::move(value_);
    QPointer<DropTarget> target = target_;
    target_ = nullptr;
    if (target)
        target->set_hovered(false);
    delete preview_.data();
    if (root_)
        root_->drag_layer()->hide();
    QPointF point = last_;
    QPointer<Root> root = root_;
    root_ = nullptr;
    if (drop && target && root && value && target->drop_)
        target->drop_(*value, target->widget()->mapFrom(root.data(), point));
}

bool DragController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        modifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
        move_to(static_cast<QMouseEvent*>(event)->globalPosition());
        return true;
    case QEvent::MouseButtonRelease: {
        modifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
        move_to(static_cast<QMouseEvent*>(event)->globalPosition());
        finish(true);
        // The window must see the release too, or it keeps sending every later move to the
        // widget the drag began on. The sources forgot their press when the drag started.
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::KeyPress:
        // Before the key bindings: Escape ends the drag, whoever has focus.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            finish(false);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui_kit::widgets
