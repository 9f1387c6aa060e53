// The people module in the shell's people slot: the module over the contacts the people source
// opens (through the source's proxy, which answers empty until a store is attached), with the
// address and name rules of the program's formats, its panes inside the source host's view, its
// ribbon groups for the Home tab, and the focus call the shell makes.
#pragma once

#include <memory>
#include <optional>
#include <ostrel/shell/module_views.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ui_kit/entity.hpp>

namespace ostrel::shell::people_slot {

using ostrel_people_ui::module::PeopleModule;

// The home region and formats of the program's formats and settings; without a settings store,
// those of the interface language.
ostrel_people_ui::postal::PeopleSettings
people_settings(const std::optional<ui_kit::Handle<options::SettingsStore>>& settings);

ui_kit::Handle<PeopleModule>
create(ui_kit::App& app, std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> store,
       ostrel_people_ui::postal::PeopleSettings settings);

// The people slot's view (inside `host`'s view when there is one), the Home tab's groups while
// the panes are shown (none while the host has no ready source), and focus into the contact
// list.
void install(ModuleViews& views, ModuleActionMap& actions,
             const ui_kit::Handle<PeopleModule>& people,
             const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host);

} // namespace ostrel::shell::people_slot
