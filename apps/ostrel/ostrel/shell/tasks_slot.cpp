/*
 * Connects the tasks module to the shell, the reminder hub and the calendar settings.
 * `date_context` prepares the date rules that `create` hands to the module together with today's
 * date, and `create` then starts the clock. The callbacks made here hold the module weakly and
 * upgrade for the length of a call, so they neither keep it alive nor fail once it is gone.
 */
#include "ostrel/shell/tasks_slot.hpp"

#include <chrono>
#include <date/tz.h>
#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel/shell/hosted_slot.hpp>
#include <ostrel/sources/local_zone.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_tasks_ui/clock.hpp>
#include <ostrel_tasks_ui/ribbon.hpp>
#include <ostrel_tasks_ui/tasks_view.hpp>
#include <string>

namespace ostrel::shell::tasks_slot {

namespace {

namespace tm = ostrel_tasks_ui::module;

} // namespace

tm::DateContext
date_context(const std::optional<ui_kit::Handle<options::SettingsStore>>& settings) {
    // Without settings the formats follow the interface language, or "en" when no language is set.
    const ostrel_i18n::FormatSettings formats =
        settings ? settings_follow::apply_week_prefs(settings->read().system_formats,
                                                     settings->read().settings)
                 : ostrel_i18n::FormatSettings::from_locale_tag(
                       ostrel_i18n::current_language().value_or("en"));
    tm::DateContext dates;
    dates.formats = formats;
    for (const std::uint8_t day : formats.work_days)
        dates.working_days.insert(day);
    // Working days set in the mail settings replace those of the formats instead of adding to
    // them: formats giving 1 to 5 and a setting of 2 and 3 leave 2 and 3. A list that is set but
    // empty leaves no working days.
    if (settings)
        if (const auto& days = settings->read().settings.mail.work_days) {
            dates.working_days.clear();
            for (const std::uint8_t day : *days)
                dates.working_days.insert(day);
        }
    dates.time_zone = sources::local_zone();
    dates.first_weekday = formats.first_weekday;
    return dates;
}

ostrel_caldav_tasks::Date local_today() {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // The UTC day is worked out first, so there is a valid answer if the zone lookup below throws.
    std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(now);
    try {
        const auto local = date::make_zoned(date::current_zone(), now).get_local_time();
        // Rounds down in local time, not in UTC: 23:30 UTC is 01:30 in a zone two hours ahead,
        // which is already the next day. The local day count is then rewrapped as `sys_days` so
        // that both paths share one type.
        day =
            std::chrono::sys_days(std::chrono::floor<std::chrono::days>(local).time_since_epoch());
    } catch (const std::exception&) {
        // No zone database entry for the system's zone: the day in UTC.
    }
    const std::chrono::year_month_day ymd(day);
    return {static_cast<std::int16_t>(static_cast<int>(ymd.year())),
            static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month())),
            static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()))};
}

ui_kit::Handle<TasksModule>
create(ui_kit::App& app, std::shared_ptr<const ostrel_caldav_tasks::store::TaskStore> store,
       tm::DateContext dates) {
    auto module = TasksModule::create(app, std::move(store), std::move(dates), local_today());
    // The clock gets a weak handle, so the returned handle is what the caller must hold on to.
    ostrel_tasks_ui::clock::run(module.downgrade());
    return module;
}

main::ReminderModules::Tasks reminder_hooks(const ui_kit::Handle<TasksModule>& tasks) {
    const ui_kit::Weak<TasksModule> weak = tasks.downgrade();
    main::ReminderModules::Tasks hooks;
    hooks.snooze_reminder = [weak](const std::string& id, std::uint32_t minutes) {
        if (auto h = weak.upgrade())
            h->update([&](TasksModule& m, TasksModule::Ctx& ctx) {
                m.snooze_reminder(id, minutes, ctx);
            });
    };
    hooks.dismiss_reminder = [weak](const std::string& id) {
        if (auto h = weak.upgrade())
            h->update([&](TasksModule& m, TasksModule::Ctx& ctx) { m.dismiss_reminder(id, ctx); });
    };
    hooks.reminders =
        [weak](main::Listener<sources::tasks::TaskReminder> fn) -> ui_kit::Subscription {
        auto h = weak.upgrade();
        // With the module gone there is nothing to subscribe to, and the hub gets an empty
        // subscription.
        if (!h)
            return {};
        // Translates the module's own event into the hub's reminder type, so the hub needs to know
        // nothing of the module's events.
        return ui_kit::subscribe<tm::ReminderDue>(
            *h, [fn = std::move(fn)](const tm::ReminderDue& e) {
                fn(sources::tasks::TaskReminder{e.task_id, e.title, e.due_text});
            });
    };
    return hooks;
}

std::function<void(const std::string& id)> open_task(const ui_kit::Handle<TasksModule>& tasks) {
    return [weak = tasks.downgrade()](const std::string& id) {
        if (auto h = weak.upgrade())
            h->update([&](TasksModule& m, TasksModule::Ctx& ctx) { m.show_task(id, ctx); });
    };
}

void install(ModuleViews& views, ModuleActionMap& actions, const ui_kit::Handle<TasksModule>& tasks,
             const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host) {
    // The two callbacks take the module as an argument and capture nothing, so they add no owner
    // of their own.
    install_hosted_slot(
        views, actions, ModuleKind::Tasks, tasks, "ostrel_tasks_ui::module::TasksModule", host,
        [](const ui_kit::Handle<TasksModule>& module, QWidget* parent) {
            return new tm::TasksView(module, parent);
        },
        [](const ui_kit::Handle<TasksModule>& module) {
            return ostrel_tasks_ui::ribbon::ribbon_groups(module);
        });
}

} // namespace ostrel::shell::tasks_slot
