#pragma once

// How the calendar fills the shared ribbon records: a command carries an icon, a fixed element
// id, a label and an optional tooltip, and either a drop-down menu or a click action, never
// both. The icon of every calendar command, in the main window and in the appointment window,
// and the appointment window's ribbon record with its overflow label. Main thread.

#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_calendar_ui::module {

using ostrel_ui::icons::AppIcon;
using ostrel_ui::ribbon::ClickHandler;
using ostrel_ui::ribbon::MenuBuilder;
using ostrel_ui::ribbon::RibbonCommand;

// No tooltip, menu or action, every flag cleared. `id` is a kebab-case element id.
RibbonCommand calendar_ribbon_command(std::string_view id, AppIcon icon, std::string label);
// Replaces the tooltip.
RibbonCommand calendar_ribbon_command_tooltip(RibbonCommand command, std::string text);
// Installs the drop-down menu in place of any earlier menu or action.
RibbonCommand calendar_ribbon_command_menu(RibbonCommand command, MenuBuilder builder);
// Installs the click action in place of any earlier action or menu.
RibbonCommand calendar_ribbon_command_action(RibbonCommand command, ClickHandler handler);

// The icon of a command of the calendar module ("calendar-new-event" …); none for another id.
std::optional<AppIcon> module_command_icon(std::string_view id);

} // namespace ostrel_calendar_ui::module

namespace ostrel_calendar_ui::event_ribbon {

using ostrel_ui::icons::AppIcon;
using ostrel_ui::ribbon::Ribbon;
using ostrel_ui::ribbon::RibbonGroup;

// The save command sends invitations once the form has attendees, and says so.
struct SaveLook {
    AppIcon icon;
    std::string_view label_key;
};
SaveLook save_look(bool has_attendees);

// The icon of a command of the appointment window ("event-save" …); none for another id.
std::optional<AppIcon> event_command_icon(std::string_view id, bool has_attendees);

// The window's ribbon "event-ribbon" with the calendar's overflow label and these groups.
Ribbon event_ribbon(std::vector<RibbonGroup> groups);

} // namespace ostrel_calendar_ui::event_ribbon
