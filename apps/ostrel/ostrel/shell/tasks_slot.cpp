#include "ostrel/shell/tasks_slot.hpp"

#include <QPointer>
#include <chrono>
#include <date/tz.h>
#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel/sources/host/state_view.hpp>
#include <ostrel/sources/local_zone.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_tasks_ui/ribbon.hpp>
#include <ostrel_tasks_ui/tasks_view.hpp>
#include <string>

namespace ostrel::shell::tasks_slot {

namespace {

namespace tm = ostrel_tasks_ui::module;

// The view of the module in the window, for the shell's focus call.
struct Shown {
    QPointer<tm::TasksView> view;
};

} // namespace

tm::DateContext
date_context(const std::optional<ui_kit::Handle<options::SettingsStore>>& settings) {
    const ostrel_i18n::FormatSettings formats =
        settings ? settings_follow::apply_week_prefs(settings->read().system_formats,
                                                     settings->read().settings)
                 : ostrel_i18n::FormatSettings::from_locale_tag(
                       ostrel_i18n::current_language().value_or("en"));
    tm::DateContext dates;
    dates.formats = formats;
    for (const std::uint8_t day : formats.work_days)
        dates.working_days.insert(day);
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
    std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(now);
    try {
        const auto local = date::make_zoned(date::current_zone(), now).get_local_time();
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
    return TasksModule::create(app, std::move(store), std::move(dates), local_today());
}

void install(ModuleViews& views, ModuleActionMap& actions, const ui_kit::Handle<TasksModule>& tasks,
             const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host) {
    auto shown = std::make_shared<Shown>();
    ModuleView view = module_view(
        tasks, "ostrel_tasks_ui::module::TasksModule",
        [host, shown](const ui_kit::Handle<TasksModule>& module, QWidget* parent) -> QWidget* {
            auto* page = new tm::TasksView(module, host ? nullptr : parent);
            shown->view = page;
            if (!host)
                return page;
            return new sources::host::SourceHostView(*host, page, parent);
        });
    const auto weak = tasks.downgrade();
    // Nothing to act on while the source's page stands in for the module.
    std::optional<ui_kit::Weak<sources::host::SourceHost>> weak_host;
    if (host)
        weak_host = host->downgrade();
    view.ribbon = [weak, weak_host](const WindowHandle&) {
        const auto module = weak.upgrade();
        if (!module)
            return std::vector<ostrel_ui::ribbon::RibbonGroup>{};
        if (weak_host) {
            const auto h = weak_host->upgrade();
            if (!h || h->read().state() != sources::host::SourceState::Ready)
                return std::vector<ostrel_ui::ribbon::RibbonGroup>{};
        }
        return ostrel_tasks_ui::ribbon::ribbon_groups(*module);
    };
    views.insert_or_assign(ModuleKind::Tasks, std::move(view));

    ModuleActions slot;
    slot.place = [] { return std::optional<std::string>(); };
    slot.title_element = [] { return QPointer<QWidget>(); };
    slot.focus = [shown](const WindowHandle&) {
        if (shown->view)
            shown->view->focus_list();
    };
    actions.insert_or_assign(ModuleKind::Tasks, std::move(slot));
}

} // namespace ostrel::shell::tasks_slot
