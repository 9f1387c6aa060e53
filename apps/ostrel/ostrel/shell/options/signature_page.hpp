// The state behind the signatures page: the accounts, the account shown, the selected signature
// and its name as the name field holds it. Every edit goes through the settings store; the page
// reads the store again after each one. Deleting asks first.
#pragma once

#include <optional>
#include <ostrel/shell/account_list.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
class Dialog;
}

namespace ostrel::shell::options::signatures {

class SignaturePage {
public:
    using Ctx = ui_kit::UpdateContext<SignaturePage>;

    explicit SignaturePage(ui_kit::Handle<SettingsStore> settings);

    // A new list; the account shown stays when it is still listed, else the first one.
    void set_accounts(AccountList accounts, Ctx& ctx);
    void set_account(std::string id, Ctx& ctx);
    // Selects `id` when the account has it, else its first signature, else none, and loads the
    // name (and, once the editor exists, the content) from the settings.
    void select(std::optional<std::string> id, Ctx& ctx);
    // Removes the signature from the account shown; nothing without an account.
    void delete_signature(std::string_view id, Ctx& ctx);
    // The trimmed name; a blank one is refused (false) and the field shows the stored name again.
    bool rename(std::string_view name, Ctx& ctx);

    const AccountList& accounts() const { return accounts_; }
    const std::optional<std::string>& account() const { return account_; }
    const std::optional<std::string>& selected() const { return selected_; }
    const std::string& name() const { return name_; }
    const ui_kit::Handle<SettingsStore>& settings() const { return settings_; }

private:
    ui_kit::Handle<SettingsStore> settings_;
    AccountList accounts_;
    std::optional<std::string> account_;
    std::optional<std::string> selected_;
    std::string name_;
};

// The deletion prompt's delete handler: removes the signature and selects again; nothing when
// the page is gone. True closes the dialog.
bool confirm_delete(std::string_view id, const ui_kit::Weak<SignaturePage>& page);

// Opens the prompt in the window of `from`: "Signatur löschen", the question quoting `name`
// unchanged, "Löschen" and "Abbrechen". Cancel changes nothing.
ui_kit::widgets::Dialog* confirm_delete_signature(QWidget* from, std::string id, std::string name,
                                                  ui_kit::Weak<SignaturePage> page);

} // namespace ostrel::shell::options::signatures
