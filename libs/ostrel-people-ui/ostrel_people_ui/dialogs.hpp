#pragma once

// The people module's two delete confirmations on the kit's `Dialog`, in the window of the widget
// they are opened from. Each keeps its own copy of the contact or group as it was when it opened
// and hands that copy to the module once, on confirm; the module answers with the store's error
// when it went meanwhile. Cancel and Escape close the dialog without a call. A dialog goes once
// it is closed. Main thread only.

#include "ostrel_people_ui/people_module.hpp"

#include <string>
#include <ui_kit/entity.hpp>

class QWidget;

namespace ui_kit::widgets {
class Dialog;
}

namespace ostrel_people_ui::dialogs {

// "Delete contact?" with `question`; nullptr when `anchor` lies in no window.
ui_kit::widgets::Dialog* delete_contact_dialog(QWidget* anchor, const module::ModuleRef& module,
                                               module::ContactEntry contact,
                                               const std::string& question);
// "Delete contact list?" with `question`.
ui_kit::widgets::Dialog* delete_group_dialog(QWidget* anchor, const module::ModuleRef& module,
                                             module::GroupInfo group, const std::string& question);

} // namespace ostrel_people_ui::dialogs
