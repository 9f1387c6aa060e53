#pragma once

// The people module's ribbon: four groups of two commands (new contact and new list; edit and
// delete; send mail and favourite; the two sort orders), built afresh from the module's state
// each time the shell draws the ribbon. What a command is enabled for, which one is pressed and
// which tooltip explains it follow the selection and the store as they are now; a handler
// reaches the module through a weak reference. Main thread only.

#include "ostrel_people_ui/people_module.hpp"

#include <optional>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel_people_ui::ribbon {

using ostrel_ui::ribbon::RibbonGroup;

// What the commands act on: the selected contact, else the shown group.
struct RibbonTarget {
    std::optional<module::ContactEntry> contact;
    std::optional<module::GroupInfo> group; // only without a contact
    bool writable = false;                  // the contact's book may be written; a group: true
    std::vector<module::Recipient> recipients;
};
RibbonTarget ribbon_target(const module::PeopleModule& module);

std::vector<RibbonGroup> ribbon_groups(const ui_kit::Handle<module::PeopleModule>& module);

} // namespace ostrel_people_ui::ribbon
