// The calendar module in the shell's calendar slot: the module over the calendar source's proxy
// (which answers empty until a store is attached), with the week, clock and working time of the
// program's formats and settings, its page inside the source host's view, its ribbon groups for
// the Home tab and the focus call the shell makes; appointment windows open as windows of their
// own. Also its side of the desktop hub's calendar reminders.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostrel/main/hub_wiring.hpp>
#include <ostrel/shell/module_views.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_calendar_ui/format.hpp>
#include <ostrel_calendar_ui/module.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>

namespace ostrel::shell::calendar_slot {

using ostrel_calendar_ui::module::CalendarModule;

// Work days, first weekday, week numbering and clock of the program's formats and settings
// (without a settings store, those of the interface language), the working time of the
// working-time settings, and the system's zone for showing times.
ostrel_calendar_ui::WeekConfig
week_config(const std::optional<ui_kit::Handle<options::SettingsStore>>& settings);

// Today in `zone` at `now`.
ostrel_calendar_model::time::Date
local_today(const ostrel_calendar_model::time::TimeZone& zone,
            ostrel_calendar_model::time::Instant now = ostrel_calendar_ui::module::system_now());

// The module on today's week, its appointment windows opened in windows of their own.
ui_kit::Handle<CalendarModule> create(ui_kit::App& app,
                                      std::shared_ptr<ostrel_calendar_ui::CalendarSource> source,
                                      ostrel_calendar_ui::WeekConfig week);

// The calendar slot's view (inside `host`'s view when there is one), the Home tab's groups while
// the page is shown (none while the host has no ready source), and focus into the page.
void install(ModuleViews& views, ModuleActionMap& actions,
             const ui_kit::Handle<CalendarModule>& calendar,
             const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host);

// The due reminders as the hub's calendar reminders, its snooze and dismiss buttons and the
// desktop's ability to show them back to the module; nothing once the module is gone.
main::ReminderModules::Calendar reminder_hooks(const ui_kit::Handle<CalendarModule>& calendar);

// A calendar reminder's notification opened: its appointment.
std::function<void(const std::string& key)>
open_reminder(const ui_kit::Handle<CalendarModule>& calendar);

} // namespace ostrel::shell::calendar_slot
