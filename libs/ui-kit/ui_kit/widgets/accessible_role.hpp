// The role assistive technology reads for a widget that Qt would read as a bare container: a
// view that holds the focus for the list or tree it draws, a pane that is a Tab stop.
#pragma once

#include <QAccessible>

class QWidget;

namespace ui_kit::widgets {

// `widget` is read with `role`, its name and children as Qt gives them. Only for widgets without
// an accessible interface of their own, and before anything asks for its interface (a change of
// its accessible name does), since Qt keeps the first one.
void set_accessible_role(QWidget* widget, QAccessible::Role role);

} // namespace ui_kit::widgets
