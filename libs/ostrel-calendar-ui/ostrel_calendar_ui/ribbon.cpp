/*
 * Fills the shared ribbon records for the calendar's main window and its appointment window. The
 * command builders take a record by value and return the changed one, so they can be chained, and
 * the icon lookups search small fixed tables by command id. The save command stands outside the
 * tables because its look depends on whether the form has attendees.
 */
#include "ostrel_calendar_ui/ribbon.hpp"

#include "ostrel_calendar_ui/texts.hpp"

#include <array>
#include <utility>

namespace ostrel_calendar_ui::module {
namespace {

// The size is written out: more entries than it says do not compile, while too few would leave
// entries with an empty name at the end.
constexpr std::array<std::pair<std::string_view, AppIcon>, 8> kModuleIcons = {{
    {"calendar-new-event", AppIcon::CalendarPlus},
    {"calendar-new-meeting", AppIcon::Users},
    {"calendar-today", AppIcon::CalendarCheck},
    {"calendar-next-seven", AppIcon::CalendarDue},
    {"calendar-view-day", AppIcon::SinglePane},
    {"calendar-view-work-week", AppIcon::Columns},
    {"calendar-view-week", AppIcon::CalendarWeek},
    {"calendar-view-month", AppIcon::Grid},
}};

} // namespace

RibbonCommand calendar_ribbon_command(std::string_view id, AppIcon icon, std::string label) {
    return RibbonCommand(ui_kit::ElementId(id), icon, std::move(label));
}

RibbonCommand calendar_ribbon_command_tooltip(RibbonCommand command, std::string text) {
    command.with_tooltip(std::move(text));
    return command;
}

// Sets `on_click` to null because a command carries either a menu or an action;
// calendar_ribbon_command_action does the reverse, so the last of the two calls decides.
RibbonCommand calendar_ribbon_command_menu(RibbonCommand command, MenuBuilder builder) {
    command.on_click = nullptr;
    command.with_menu(std::move(builder));
    return command;
}

RibbonCommand calendar_ribbon_command_action(RibbonCommand command, ClickHandler handler) {
    command.menu = nullptr;
    command.with_on_click(std::move(handler));
    return command;
}

std::optional<AppIcon> module_command_icon(std::string_view id) {
    for (const auto& [name, icon] : kModuleIcons)
        if (name == id)
            return icon;
    return std::nullopt;
}

} // namespace ostrel_calendar_ui::module

namespace ostrel_calendar_ui::event_ribbon {
namespace {

constexpr std::array<std::pair<std::string_view, AppIcon>, 11> kEventIcons = {{
    {"event-delete", AppIcon::Trash},
    {"event-show-as", AppIcon::CircleCheck},
    {"event-reminder", AppIcon::Bell},
    {"event-private", AppIcon::Lock},
    {"event-series", AppIcon::Refresh},
    {"event-categories", AppIcon::Tags},
    {"event-zone", AppIcon::Globe},
    {"event-online-meeting", AppIcon::Video},
    {"event-accept", AppIcon::Check},
    {"event-tentative", AppIcon::Help},
    {"event-decline", AppIcon::Close},
}};

} // namespace

// Icon and label are chosen together so that they cannot disagree. The label is a text key, still
// to be translated by the caller.
SaveLook save_look(bool has_attendees) {
    if (has_attendees)
        return {AppIcon::Send, "calendar-event-send"};
    return {AppIcon::Save, "calendar-event-save-and-close"};
}

std::optional<AppIcon> event_command_icon(std::string_view id, bool has_attendees) {
    // Has to be answered here, as kEventIcons has no entry for it and the search would end with
    // none.
    if (id == "event-save")
        return save_look(has_attendees).icon;
    for (const auto& [name, icon] : kEventIcons)
        if (name == id)
            return icon;
    return std::nullopt;
}

Ribbon event_ribbon(std::vector<RibbonGroup> groups) {
    Ribbon ribbon(ui_kit::ElementId("event-ribbon"));
    ribbon.with_more_label(texts::text("calendar-ribbon-more-commands"));
    ribbon.with_groups(std::move(groups));
    return ribbon;
}

} // namespace ostrel_calendar_ui::event_ribbon
