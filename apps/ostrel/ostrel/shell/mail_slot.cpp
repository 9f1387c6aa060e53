/*
 * Connects the mail module to the shell: it turns stored settings into display settings, creates
 * the module over a mail store, lists its accounts and registers its page and actions under
 * ModuleKind::Mail. The result of display_settings fits the last parameter of create, and the
 * handle from create is what install takes. The ribbon and the actions hold weak handles, upgrade
 * them on each call and give an empty result or do nothing once the module is gone. Both account
 * functions start from the same filtered list, so labels and records are built from the same
 * accounts.
 */
#include "ostrel/shell/mail_slot.hpp"

#include <QPointer>
#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/conversions.hpp>
#include <ostrel_mail_ui/module_compose.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <utility>

namespace ostrel::shell::mail_slot {

namespace {

namespace store = ostrel_core::store;
namespace conversions = ostrel_mail_ui::conversions;

// Whitespace counts as nothing: a name of two spaces is as blank as an empty one.
bool blank(std::string_view text) {
    return ostrel_core::text::trim(text).empty();
}

// Without a sign-in the engine still lists its one account, with neither name nor address: it
// is no account of the user's.
std::vector<store::Account> named_accounts(const MailModule& mail) {
    std::vector<store::Account> out;
    // The account list can be null; that yields no accounts and keeps the loop below from
    // dereferencing it.
    if (!mail.accounts())
        return out;
    for (const store::Account& account : *mail.accounts())
        if (!blank(account.name) || !blank(account.email))
            out.push_back(account);
    return out;
}

} // namespace

ostrel_mail_ui::list::DisplaySettings display_settings(
    const std::optional<ui_kit::Handle<options::SettingsStore>>& settings,
    std::shared_ptr<const std::vector<ostrel_mail_ui::categories::Category>> categories) {
    namespace list = ostrel_mail_ui::list;
    // Formats come from the current interface language here, or from "en" when none is set.
    if (!settings) {
        auto out = list::DisplaySettings::from_format_settings(
            ostrel_i18n::FormatSettings::from_locale_tag(
                ostrel_i18n::current_language().value_or("en")));
        // Without a settings file the stored settings' defaults stand.
        out.suggest_send_later = options::MailOptions{}.suggest_send_later;
        // A null pointer must not replace the categories that from_format_settings left in place.
        if (categories)
            out.categories = std::move(categories);
        return out;
    }
    const auto& store = settings->read();
    // The week preferences are laid over the system formats first, because the display settings
    // are derived from the combined result.
    list::DisplaySettings out = list::DisplaySettings::from_format_settings(
        settings_follow::apply_week_prefs(store.system_formats, store.settings));
    const auto& mail = store.settings.mail;
    out.work_start = mail.work_start;
    out.work_end = mail.work_end;
    out.mark_read_on_open = mail.mark_read_on_open;
    out.mark_external = mail.mark_external;
    out.suggest_send_later = mail.suggest_send_later;
    // There is no default case: a policy added to the enum needs its own case, or read_receipts
    // keeps the value it got from from_format_settings.
    switch (mail.read_receipts) {
    case options::ReceiptPolicy::Ask:
        out.read_receipts = list::ReadReceipts::Ask;
        break;
    case options::ReceiptPolicy::Never:
        out.read_receipts = list::ReadReceipts::Never;
        break;
    case options::ReceiptPolicy::Always:
        out.read_receipts = list::ReadReceipts::Always;
        break;
    }
    // This is a copy, so a later change in the settings shows only after display_settings is
    // called again.
    out.internal_domains = std::make_shared<const std::vector<std::string>>(mail.internal_domains);
    list::SignatureMap signatures;
    for (const auto& [account, set] : store.settings.signatures) {
        // Indexing creates the entry even when the account has no signatures, so its two defaults
        // are still carried over.
        list::SignatureSettings& entry = signatures[account];
        for (const options::Signature& signature : set.items)
            entry.items.push_back({signature.id, signature.name, signature.html});
        entry.default_new = set.default_new;
        entry.default_reply = set.default_reply;
    }
    // Copies of the display settings share this one map, which is const from here on.
    out.signatures = std::make_shared<const list::SignatureMap>(std::move(signatures));
    if (categories)
        out.categories = std::move(categories);
    return out;
}

ui_kit::Handle<MailModule> create(ui_kit::App& app, std::shared_ptr<const store::MailStore> source,
                                  ostrel_mail_ui::list::DisplaySettings display) {
    // A null source becomes a default-constructed in-memory store, so the module is never created
    // over a null pointer.
    if (!source)
        source = std::make_shared<const store::Store>();
    auto mail = MailModule::create(app, std::move(source), std::move(display));
    // The module keeps its compose sessions through the starter they install.
    (void)ostrel_mail_ui::module_compose::ComposeSessions::install(mail);
    return mail;
}

std::vector<std::string> account_labels(const MailModule& mail) {
    return conversions::account_labels(named_accounts(mail));
}

AccountList account_list(const MailModule& mail) {
    AccountList out;
    // The non-const reference lets the fields be moved out of each record, which is not used
    // again.
    for (auto& record : conversions::account_records(named_accounts(mail)))
        out.push_back({std::move(record.id), std::move(record.label), std::move(record.name),
                       std::move(record.address)});
    return out;
}

void install(ModuleViews& views, ModuleActionMap& actions, const ui_kit::Handle<MailModule>& mail) {
    ModuleView view = module_view(mail, "ostrel_mail_ui::module::MailModule",
                                  [](const ui_kit::Handle<MailModule>& module, QWidget* parent) {
                                      return ostrel_mail_ui::module::module_view(module, parent);
                                  });
    const auto weak = mail.downgrade();
    // The Home tab's groups follow the module's selection; each build reads it afresh.
    view.ribbon = [weak](const WindowHandle& window) {
        auto module = weak.upgrade();
        return module ? module->read().ribbon(window)
                      : std::vector<ostrel_ui::ribbon::RibbonGroup>{};
    };
    views.insert_or_assign(ModuleKind::Mail, std::move(view));

    ModuleActions mail_actions;
    mail_actions.place = [weak] {
        auto module = weak.upgrade();
        return module ? module->read().place() : std::nullopt;
    };
    // The search field sits in the middle of the title bar; made once, and again should the bar
    // that held it be gone.
    mail_actions.title_element = [weak, field = std::make_shared<QPointer<QWidget>>()] {
        // The QPointer turns null when its widget is deleted, which triggers a rebuild. The
        // shared_ptr around it makes copies of this callback see the same field; otherwise each
        // copy could build its own.
        if (field->isNull())
            if (auto module = weak.upgrade())
                *field = ostrel_mail_ui::module::search_element(*module, nullptr);
        return *field;
    };
    mail_actions.focus = [weak](const WindowHandle& window) {
        if (auto module = weak.upgrade())
            module->read().focus(window);
    };
    mail_actions.key_context = std::string(ostrel_mail_ui::module::kMailKeyContext);
    mail_actions.take_keys = [weak](QWidget* widget) {
        if (auto module = weak.upgrade())
            ostrel_mail_ui::module::take_module_keys(widget, *module);
    };
    actions.insert_or_assign(ModuleKind::Mail, std::move(mail_actions));
}

} // namespace ostrel::shell::mail_slot
