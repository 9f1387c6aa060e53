// The keyboard's way to a list's or tree's context menu: the menu key, or Shift+F10, becomes a
// right click at a point the widget picks, delivered on the loop's next turn as a user's click
// would come.
#pragma once

#include <QPoint>
#include <Qt>

class QWidget;

namespace ostrel_ui {

// "menu" without modifiers, or "f10" with Shift alone.
bool is_context_menu_key(int key, Qt::KeyboardModifiers modifiers);

// A right press and release at `at` in `window`, on the loop's next turn, to the widget there.
// The release is dropped when the press's handler deleted that widget.
void click_secondary_later(QWidget* window, QPoint at);

} // namespace ostrel_ui
