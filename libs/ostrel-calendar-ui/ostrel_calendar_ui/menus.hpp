#pragma once

// The calendar module's ribbon groups, built afresh from the module's state each time the shell
// draws the ribbon, the context menus of an event block and of an empty time slot, and the event
// menu's changes of privacy, show-as and categories. Every handler holds the module weakly and
// runs in an update of it. Main thread only.

#include "ostrel_calendar_ui/module.hpp"

#include <cstdint>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

namespace ostrel_calendar_ui::module {

// New appointment and meeting; today and the next seven days; the four views, the current one
// marked.
std::vector<ostrel_ui::ribbon::RibbonGroup>
ribbon_groups(const ui_kit::Handle<CalendarModule>& module);

// Open, and for an editable event privacy, show-as, categories and delete; nothing when the
// event of `view_key` is gone.
void event_context_menu(const ui_kit::Handle<CalendarModule>& module, std::string_view view_key,
                        ui_kit::widgets::Menu& menu);

// New appointment and new meeting starting at the slot.
void slot_context_menu(const ui_kit::Handle<CalendarModule>& module, Date date, std::int32_t minute,
                       ui_kit::widgets::Menu& menu);

// Changes of the whole event named by a view key (every occurrence of a series), stored through
// the source; a vanished event or a refusal is shown as an error notice.
void toggle_private(CalendarModule& module, std::string_view view_key, CalendarModule::Ctx& ctx);
// `value`: 0 free, 1 tentative, 2 busy, 3 away.
void set_show_as(CalendarModule& module, std::string_view view_key, std::uint8_t value,
                 CalendarModule::Ctx& ctx);
void toggle_category(CalendarModule& module, std::string_view view_key, std::string_view name,
                     CalendarModule::Ctx& ctx);

} // namespace ostrel_calendar_ui::module
