/*
 * Wires the calendar module into the shell: it works out the week settings and today's date,
 * builds the module, puts its view and ribbon groups into the calendar slot, and links its
 * reminders to the desktop hub. A week from week_config() goes into create(), whose module handle
 * the other functions then take. The reminder callbacks keep weak handles and upgrade them on each
 * call, so they do not keep the module alive and do nothing once it is gone.
 */
#include "ostrel/shell/calendar_slot.hpp"

#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel/shell/hosted_slot.hpp>
#include <ostrel/sources/local_zone.hpp>
#include <ostrel/sources/reminders.hpp>
#include <ostrel_calendar_ui/menus.hpp>
#include <ostrel_calendar_ui/opener.hpp>
#include <ostrel_calendar_ui/views.hpp>
#include <ostrel_i18n/translator.hpp>
#include <vector>

namespace ostrel::shell::calendar_slot {

namespace {

namespace cm = ostrel_calendar_ui::module;
namespace time = ostrel_calendar_model::time;

// Rounds towards minus infinity where C++ division rounds towards zero. For -30 and 60, value / by
// is 0 and the remainder is -30; the signs differ, so 1 is taken off and the result is -1. With 0
// a moment just before the starting point would fall into the minute after it.
std::int64_t floor_div(std::int64_t value, std::int64_t by) {
    return value / by - ((value % by != 0) && ((value < 0) != (by < 0)) ? 1 : 0);
}

} // namespace

ostrel_calendar_ui::WeekConfig
week_config(const std::optional<ui_kit::Handle<options::SettingsStore>>& settings) {
    const ostrel_i18n::FormatSettings formats =
        settings ? settings_follow::apply_week_prefs(settings->read().system_formats,
                                                     settings->read().settings)
                 : ostrel_i18n::FormatSettings::from_locale_tag(
                       ostrel_i18n::current_language().value_or("en"));
    auto week = ostrel_calendar_ui::WeekConfig::from_format_settings(formats);
    // Set with or without a settings store, since create() takes today's date from this zone. The
    // working time below is replaced only when there is a store.
    week.display_zone = sources::local_zone();
    if (settings) {
        week.work_start = settings->read().settings.mail.work_start;
        week.work_end = settings->read().settings.mail.work_end;
    }
    return week;
}

time::Date local_today(const time::TimeZone& zone, time::Instant now) {
    // Whole minutes are enough for a date. The sum relies on a default CivilDateTime being the
    // moment that now.seconds counts from.
    const time::CivilDateTime utc =
        time::add_minutes(time::CivilDateTime{}, floor_div(now.seconds, 60));
    return time::convert_zone(utc, time::TimeZone::utc(), zone).date();
}

ui_kit::Handle<CalendarModule> create(ui_kit::App& app,
                                      std::shared_ptr<ostrel_calendar_ui::CalendarSource> source,
                                      ostrel_calendar_ui::WeekConfig week) {
    // Worked out before `week` is moved into the module on the next line.
    const time::Date today = local_today(week.display_zone);
    return CalendarModule::create(app, std::move(source), std::move(week), today,
                                  cm::make_window_opener(app));
}

void install(ModuleViews& views, ModuleActionMap& actions,
             const ui_kit::Handle<CalendarModule>& calendar,
             const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host) {
    install_hosted_slot(
        views, actions, ModuleKind::Calendar, calendar,
        "ostrel_calendar_ui::module::CalendarModule", host,
        [](const ui_kit::Handle<CalendarModule>& module, QWidget* parent) {
            return new ostrel_calendar_ui::views::CalendarView(module, parent);
        },
        [](const ui_kit::Handle<CalendarModule>& module) { return cm::ribbon_groups(module); });
}

main::ReminderModules::Calendar reminder_hooks(const ui_kit::Handle<CalendarModule>& calendar) {
    const ui_kit::Weak<CalendarModule> weak = calendar.downgrade();
    main::ReminderModules::Calendar hooks;
    // The inner lambdas here and below borrow the arguments by reference, so they must run before
    // the hook returns.
    hooks.set_reminders_in_window = [weak](bool show) {
        if (auto h = weak.upgrade())
            h->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) {
                m.set_show_reminders(show, ctx);
            });
    };
    hooks.snooze_reminder = [weak](const std::string& key, std::uint32_t minutes) {
        if (auto h = weak.upgrade())
            h->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) {
                m.snooze_reminder(key, minutes, ctx);
            });
    };
    hooks.dismiss_reminder = [weak](const std::string& key) {
        if (auto h = weak.upgrade())
            h->update(
                [&](CalendarModule& m, CalendarModule::Ctx& ctx) { m.dismiss_reminder(key, ctx); });
    };
    hooks.reminders = [weak](main::Listener<std::vector<sources::calendar::DueReminder>> fn)
        -> ui_kit::Subscription {
        auto h = weak.upgrade();
        // An empty subscription tells the caller that no reminders will come from this module.
        if (!h)
            return {};
        // Each notice is copied into the hub's own type, so the listener does not depend on the
        // calendar UI's types. The braces below fill DueReminder by position: a change in the
        // order of its fields must be followed there.
        return ui_kit::subscribe<cm::ReminderNotices>(
            *h, [fn = std::move(fn)](const cm::ReminderNotices& e) {
                std::vector<sources::calendar::DueReminder> due;
                due.reserve(e.notices.size());
                for (const cm::ReminderNotice& n : e.notices)
                    due.push_back({n.key, n.title, n.when, n.location});
                fn(due);
            });
    };
    return hooks;
}

std::function<void(const std::string& key)>
open_reminder(const ui_kit::Handle<CalendarModule>& calendar) {
    return [weak = calendar.downgrade()](const std::string& key) {
        if (auto h = weak.upgrade())
            h->update(
                [&](CalendarModule& m, CalendarModule::Ctx& ctx) { m.open_reminder(key, ctx); });
    };
}

} // namespace ostrel::shell::calendar_slot
