/*
 * Supplies the people module with its settings, creates it over a contact store and registers it
 * in the shell's people slot. The address and name rules come from the same week-adjusted formats
 * that the settings give the rest of the program.
 */
#include "ostrel/shell/people_slot.hpp"

#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel/shell/hosted_slot.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/people_view.hpp>
#include <ostrel_people_ui/ribbon.hpp>
#include <string>

namespace ostrel::shell::people_slot {

namespace {

namespace pm = ostrel_people_ui::module;
using ostrel_people_ui::panes::PeopleView;
using ostrel_people_ui::postal::PeopleSettings;

} // namespace

PeopleSettings
people_settings(const std::optional<ui_kit::Handle<options::SettingsStore>>& settings) {
    // Without a settings store the formats follow the current interface language, and "en" if none
    // is set.
    const ostrel_i18n::FormatSettings formats =
        settings ? settings_follow::apply_week_prefs(settings->read().system_formats,
                                                     settings->read().settings)
                 : ostrel_i18n::FormatSettings::from_locale_tag(
                       ostrel_i18n::current_language().value_or("en"));
    return PeopleSettings::from_format_settings(formats);
}

ui_kit::Handle<PeopleModule>
create(ui_kit::App& app, std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> store,
       PeopleSettings settings) {
    // The module takes over the shared store and the settings; both are moved in.
    return PeopleModule::create(app, std::move(store), std::move(settings));
}

void install(ModuleViews& views, ModuleActionMap& actions,
             const ui_kit::Handle<PeopleModule>& people,
             const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host) {
    // The shared slot wiring receives the pane renderer and a function that builds the ribbon
    // groups from the module handle it is given.
    install_hosted_slot(
        views, actions, ModuleKind::People, people, "ostrel_people_ui::module::PeopleModule", host,
        &ostrel_people_ui::panes::render_panes, [](const ui_kit::Handle<PeopleModule>& module) {
            return ostrel_people_ui::ribbon::ribbon_groups(module);
        });
}

} // namespace ostrel::shell::people_slot
