// The state behind the signatures page: the accounts, the account shown, the selected signature,
// and the name field and editor that hold the signature loaded into them. Every edit goes through
// the settings store; the page selects again whenever the store notifies. Deleting asks first.
#pragma once

#include <optional>
#include <ostrel/shell/account_list.hpp>
#include <rich_text/editor.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <vector>

namespace ui_kit::widgets {
class Dialog;
}

namespace ostrel::shell::options::signatures {

class SignaturePage {
public:
    using Ctx = ui_kit::UpdateContext<SignaturePage>;

    using NameInput = ui_kit::Handle<ui_kit::widgets::TextInputState>;
    using Editor = ui_kit::Handle<rich_text::editor::RichTextEditor>;
    // Which signature the name field and the editor hold: account id, signature id.
    using Loaded = std::pair<std::string, std::string>;

    SignaturePage(ui_kit::Handle<SettingsStore> settings, NameInput name_input, Editor editor);
    // The page with its name field ("Name" as placeholder) and an editor of one empty paragraph,
    // following what is typed into either and every change of the store.
    static ui_kit::Handle<SignaturePage> create(ui_kit::App& app,
                                                ui_kit::Handle<SettingsStore> settings);

    // A new list; the account shown stays when it is still listed, else the first one.
    void set_accounts(AccountList accounts, Ctx& ctx);
    void set_account(std::string id, Ctx& ctx);
    // Selects `id` when the account has it, else its first signature, else none. The name field
    // and the editor are filled only when another signature comes to be shown, so typing that
    // is not stored (a blank name) stays in the field.
    void select(std::optional<std::string> id, Ctx& ctx);
    // Removes the signature from the account shown; nothing without an account.
    void delete_signature(std::string_view id, Ctx& ctx);
    // The trimmed name; a blank one is refused (false) and the stored name stays.
    bool rename(std::string_view name, Ctx& ctx);
    // What the name field holds now, as the loaded signature's name.
    void rename_from_input(Ctx& ctx);
    // The editor's document as the loaded signature's HTML, unless it is what is stored already
    // (loading a signature into the editor writes nothing).
    void store_editor_html(Ctx& ctx);
    // Adds a signature to the account shown and selects it: from the template (the greeting and
    // the account's display name, named "Standard" even when that name is taken) or empty under
    // the first free "Signatur", "Signatur 2", …. The id of the new one; none without an account.
    std::optional<std::string> create_signature(bool from_template, Ctx& ctx);
    // Which signature new messages, or replies and forwards, start with; none: no signature.
    void set_default(DefaultSignature which, std::optional<std::string> id, Ctx& ctx);
    // The account's signatures as stored; an empty set without an account or an entry.
    AccountSignatures account_signatures() const;

    const AccountList& accounts() const { return accounts_; }
    const std::optional<std::string>& account() const { return account_; }
    const std::optional<std::string>& selected() const { return selected_; }
    const std::optional<Loaded>& loaded() const { return loaded_; }
    // The name field's text.
    const std::string& name() const { return name_input_.read().text; }
    const NameInput& name_input() const { return name_input_; }
    const Editor& editor() const { return editor_; }
    const ui_kit::Handle<SettingsStore>& settings() const { return settings_; }

private:
    ui_kit::Handle<SettingsStore> settings_;
    AccountList accounts_;
    std::optional<std::string> account_;
    std::optional<std::string> selected_;
    std::optional<Loaded> loaded_;
    NameInput name_input_;
    Editor editor_;
    std::vector<ui_kit::Subscription> subscriptions_;
};

// `base` when no signature of the set has exactly that name, else the first free "base 2",
// "base 3", ….
std::string unique_signature_name(const AccountSignatures& set, std::string_view base);
// The list's detail of a signature: "Neu" and "Antwort" for the defaults it is, joined with
// " · "; empty when it is neither.
std::string signature_marks(const AccountSignatures& set, std::string_view id);

// The deletion prompt's delete handler: removes the signature and selects again; nothing when
// the page is gone. True closes the dialog.
bool confirm_delete(std::string_view id, const ui_kit::Weak<SignaturePage>& page);

// Opens the prompt in the window of `from`: "Signatur löschen", the question quoting `name`
// unchanged, "Löschen" and "Abbrechen". Cancel changes nothing.
ui_kit::widgets::Dialog* confirm_delete_signature(QWidget* from, std::string id, std::string name,
                                                  ui_kit::Weak<SignaturePage> page);

} // namespace ostrel::shell::options::signatures
