#pragma once

// The contact list's context menu as widget-kit menu entries, built anew from the module's state
// each time it opens; its handlers reach the module through a weak reference, so a choice after
// the module is gone does nothing.

#include "ostrel_people_ui/people_module.hpp"

#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/menu.hpp>

namespace ostrel_people_ui::menus {

// For the selected contact: send mail (off without an address), edit (off in a book that cannot
// be written), favourite (ticked when set), a separator and delete (off like edit). Without a
// selected contact that still exists, one disabled item; also while a group is shown.
void context_menu(const ui_kit::Handle<module::PeopleModule>& module, ui_kit::widgets::Menu& menu);

} // namespace ostrel_people_ui::menus
