/*
 * Takes a snapshot of the stored working hours, together with the formats that result from
 * applying the week preferences to the system formats.
 */
#include "ostrel/shell/options/worktime.hpp"

#include "ostrel/settings_follow/prefs.hpp"

namespace ostrel::shell::options::worktime {

WorkTime WorkTime::render(const ui_kit::Handle<SettingsStore>& settings) {
    const SettingsStore& store = settings.read();
    WorkTime page;
    // Held weakly, so this state does not keep the settings store alive.
    page.settings = settings.downgrade();
    page.week = settings_follow::apply_week_prefs(store.system_formats, store.settings);
    page.start = {"opt-work-start", store.settings.mail.work_start};
    page.end = {"opt-work-end", store.settings.mail.work_end};
    return page;
}

} // namespace ostrel::shell::options::worktime
