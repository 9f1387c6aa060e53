#include "ostrel_ui/context_menu_key.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace ostrel_ui {

bool is_context_menu_key(int key, Qt::KeyboardModifiers modifiers) {
    Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    return (key == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
           (key == Qt::Key_Menu && mods == Qt::NoModifier);
}

void click_secondary_later(QWidget* window, QPoint at) {
    QPointer<QWidget> top = window;
    QMetaObject::invokeMethod(
        window,
        [top, at] {
            if (!top)
                return;
            QPointer<QWidget> target = top->childAt(at);
            if (!target)
                target = top.data();
            QPointF local = target->mapFrom(top.data(), QPointF(at));
            QPointF global = top->mapToGlobal(QPointF(at));
            QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton,
                              Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(target.data(), &press);
            // The press may have opened a menu that rebuilt or closed what was under it.
            if (!target)
                return;
            QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::RightButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target.data(), &release);
        },
        Qt::QueuedConnection);
}

} // namespace ostrel_ui
