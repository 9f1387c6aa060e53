/*
 * Stores the wanted role as a dynamic property on the widget, and a factory registered with
 * QAccessible reads it back when Qt first needs an interface for that widget.
 */
#include "ui_kit/widgets/accessible_role.hpp"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace ui_kit::widgets {

namespace {

constexpr const char* kRoleProperty = "ui_kit_accessible_role";

QAccessibleInterface* role_accessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    // Null passes the object on to Qt's other factories.
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void set_accessible_role(QWidget* widget, QAccessible::Role role) {
    // The static initialiser registers the factory once, on the first call.
    static const bool installed = (QAccessible::installFactory(role_accessible), true);
    (void)installed;
    widget->setProperty(kRoleProperty, int(role));
}

} // namespace ui_kit::widgets
