// The mail module in the shell's mail slot: the module over the program's mail store with the
// display settings of the program's formats, its view, the place and focus calls the shell
// makes, and the account texts the chrome and the options show.
#pragma once

#include <memory>
#include <optional>
#include <ostrel/shell/account_list.hpp>
#include <ostrel/shell/module_views.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel::shell::mail_slot {

using ostrel_mail_ui::module::MailModule;

// The display settings of the program's formats with the week rules of its settings, and the
// settings' working hours, reading options, own domains and signatures by account, and the
// organisation's categories as they stand; without a settings store, the interface language's
// formats and the defaults.
ostrel_mail_ui::list::DisplaySettings display_settings(
    const std::optional<ui_kit::Handle<options::SettingsStore>>& settings,
    std::shared_ptr<const std::vector<ostrel_mail_ui::categories::Category>> categories = nullptr);

// The module over `source`; without one, over an empty store, so the slot shows no accounts.
ui_kit::Handle<MailModule> create(ui_kit::App& app,
                                  std::shared_ptr<const ostrel_core::store::MailStore> source,
                                  ostrel_mail_ui::list::DisplaySettings display);

// "Name <address>", or the address alone, per account; an account with neither (the engine's
// before a sign-in) is left out.
std::vector<std::string> account_labels(const MailModule& mail);
AccountList account_list(const MailModule& mail);

// The mail slot's view and the shell's calls into the module: the place is the current
// folder's name, focus goes to the message list, and the Home tab shows the module's groups.
void install(ModuleViews& views, ModuleActionMap& actions, const ui_kit::Handle<MailModule>& mail);

} // namespace ostrel::shell::mail_slot
