/*
 * Builds the rows of the privacy section and the two lists under them, all from one page entity
 * that gives access to the settings store, the accounts and an optional log. Controls never keep a
 * change themselves: a click writes to the store or toggles the page, and the next fill shows the
 * stored state. The lists and the log button are also refreshed by an observer on the page,
 * without a fill. Widgets are kept between fills and built again only once they have been
 * destroyed.
 */
#include "ostrel/shell/options/privacy.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <ostrel/platform/section.hpp>
#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ostrel_ui/managed_list/managed_list.hpp>
#include <ostrel_ui/settings_view/settings_view.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::shell::options::mapi {

namespace {

namespace kit = ui_kit::widgets;
namespace sv = ostrel_ui::settings_view;
namespace ml = ostrel_ui::managed_list;
using ostrel_ui::detail::qstring;

std::string text(std::string_view key) {
    return ostrel_i18n::tr(key);
}

// ASCII letters without regard to case, everything else exactly.
bool same_address(std::string_view a, std::string_view b) {
    return ostrel_core::text::ascii_iequals(ostrel_core::text::trim(a), ostrel_core::text::trim(b));
}

// `label` and `empty` are translation keys, looked up anew on each call, while `id` is used as it
// stands. An empty `lines` gives a list with no items, which is how the widgets are first
// rendered.
ml::ManagedList managed(const char* id, const std::vector<ListLine>& lines, const char* label,
                        const char* empty) {
    ml::ManagedList list{ui_kit::ElementId(id)};
    list.with_label(text(label)).with_empty_text(text(empty));
    for (const ListLine& line : lines) {
        ml::ManagedListItem item;
        item.key = line.id;
        item.name = line.title;
        // An empty detail is left unset, so the item has no detail instead of an empty one.
        if (!line.detail.empty())
            item.detail = line.detail;
        list.child(std::move(item));
    }
    return list;
}

QLabel* heading(QWidget* parent, const char* id) {
    auto* label = new QLabel(parent);
    label->setObjectName(id);
    // Plain text keeps Qt from reading markup into a translated heading.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Builds the menu and the entry to mark in it. The first choice carries no address and stands for
// "nothing stored"; the accounts follow in their given order. With two accounts and a stored
// address that matches neither, the result has four choices, the last being the stored one.
AccountChoices account_choices(const AccountList& accounts,
                               const std::optional<std::string>& stored) {
    AccountChoices out;
    out.choices.push_back({text("options-mapi-account-first"), std::nullopt});
    for (const AccountListItem& account : accounts)
        out.choices.push_back({account.label, account.address});
    // A view into `stored`, so whatever leaves this function is copied into a string. A value of
    // blanks only counts as nothing stored.
    const std::string_view trimmed = stored ? ostrel_core::text::trim(*stored) : std::string_view();
    if (trimmed.empty())
        return out;
    for (const AccountListItem& account : accounts)
        if (same_address(account.address, trimmed)) {
            // Takes the account's own spelling, not the stored one, so that `current` equals the
            // value of a choice exactly even when case or outer blanks differ. With duplicate
            // addresses the first account wins.
            out.current = account.address;
            return out;
        }
    // The stored account is not in the list. It gets an entry of its own, so the menu shows what
    // is really stored and not the first choice.
    out.choices.push_back(
        {ostrel_i18n::tr_args("options-mapi-account-missing", {{"name", std::string(trimmed)}}),
         std::string(trimmed)});
    out.current = std::string(trimmed);
    return out;
}

// One account and nothing stored leaves nothing to choose, so the row is hidden. A stored value
// shows it even with one account or none, so that the user can still see and reset it.
bool shows_account_row(const AccountList& accounts, const std::optional<std::string>& stored) {
    return accounts.size() >= 2 || stored.has_value();
}

PrivacyRows::PrivacyRows(ui_kit::Handle<MapiPage> page, QObject* parent)
    : QObject(parent), page_(std::move(page)) {
    // The log arrives after the click, from the background: the lists follow the page alone.
    watch_ = ui_kit::observe(page_, [this] {
        // Before the first fill there is no column, and `lists` would create one that belongs to
        // no section; the check prevents that.
        if (column_)
            (void)lists(page_.read().settings().read().settings);
        if (log_button_)
            log_button_->set_label(
                text(page_.read().log() ? "options-mapi-log-hide" : "options-mapi-log-show"));
    });
}

// Returns the switch held in `slot`, creating and connecting it on first use or after its widget
// was destroyed. State and name are set on every call, so a reused switch follows the settings and
// the language.
platform::SwitchButton* PrivacyRows::flag_switch(QPointer<platform::SwitchButton>& slot,
                                                 const char* id, const std::string& label,
                                                 Flag flag, bool on) {
    if (!slot) {
        slot = new platform::SwitchButton;
        slot->setObjectName(id);
        auto store_flag = [this, flag](bool value) {
            page_.read().settings().update(
                [&](SettingsStore& s, SettingsStore::Context& ctx) { s.set_flag(ctx, flag, value); });
        };
        // A click leaves the switch as it is (the copy decides): it stores the other state.
        connect(slot, &QAbstractButton::clicked, this,
                [store_flag, target = QPointer<platform::SwitchButton>(slot)] {
                    // At a click `isChecked` still gives the shown state: a switch that is off
                    // stores true, and turns on when a later fill passes that value to `set_on`.
                    if (target)
                        store_flag(!target->isChecked());
                });
        // A screen reader's toggle changes the state without a click and says which state it
        // set; `set_on` blocks this.
        connect(slot, &QAbstractButton::toggled, this, store_flag);
    }
    slot->set_on(on);
    if (slot->accessibleName() != qstring(label))
        slot->setAccessibleName(qstring(label));
    return slot.data();
}

void PrivacyRows::fill(sv::SettingsSection& section) {
    const MapiPage& page = page_.read();
    const Settings& settings = page.settings().read().settings;
    const UserAccess& access = settings.mapi;

    const std::string read_label = text("options-mapi-read-access");
    section.row(sv::SettingsRow::row(read_label, text("options-mapi-read-access-note"),
                                     flag_switch(read_, "opt-mapi-read", read_label,
                                                 Flag::MapiReadAccess, access.read_access)));
    // The prompt, account and allowed rows only matter while read access is on; without it the
    // section goes straight to the log row.
    if (access.read_access) {
        const std::string prompt_label = text("options-mapi-prompt");
        section.row(sv::SettingsRow::row(prompt_label, text("options-mapi-prompt-note"),
                                         flag_switch(prompt_, "opt-mapi-prompt", prompt_label,
                                                     Flag::MapiPrompt, access.prompt)));
        if (shows_account_row(page.accounts(), access.account)) {
            AccountChoices choices = account_choices(page.accounts(), access.account);
            // The menu callback holds the store weakly, so it doesn't keep the store alive; a
            // choice made after the store is gone is dropped.
            auto store = page.settings().downgrade();
            auto on_change = std::make_shared<const std::function<void(
                const std::optional<std::string>&, const kit::WindowHandle&)>>(
                [store](const std::optional<std::string>& value, const kit::WindowHandle&) {
                    if (auto handle = store.upgrade())
                        handle->update([&](SettingsStore& s, SettingsStore::Context& ctx) {
                            // The first choice passes no value here, which clears the stored
                            // account.
                            s.set_mapi_account(ctx, value);
                        });
                });
            // An existing button is given the fresh choices and callback, since accounts or the
            // stored value may have changed since the last fill.
            if (account_)
                set_choices(account_.data(), std::move(choices.choices), choices.current,
                            std::move(on_change));
            else
                account_ = choice_button(ui_kit::ElementId("opt-mapi-account"),
                                         std::move(choices.choices), choices.current,
                                         std::move(on_change));
            section.row(sv::SettingsRow::row(text("options-mapi-account"),
                                             text("options-mapi-account-note"), account_.data()));
        }
        section.row(sv::SettingsRow::row(text("options-mapi-allowed"),
                                         text("options-mapi-allowed-note")));
    }
    if (!log_button_) {
        log_button_ = new kit::Button;
        log_button_->setObjectName("opt-mapi-log");
        connect(log_button_, &QAbstractButton::clicked, this, [this] {
            page_.update([](MapiPage& p, MapiPage::Ctx& ctx) { p.toggle_log(ctx); });
        });
    }
    log_button_->set_label(text(page.log() ? "options-mapi-log-hide" : "options-mapi-log-show"));
    section.row(sv::SettingsRow::row(text("options-mapi-log"), std::nullopt, log_button_.data()));
    section.with_extra({lists(settings)});
}

// Creates the column on first use, then brings both lists up to date in place. Called from `fill`
// and from the observer, so it must give the same result however often it runs.
QWidget* PrivacyRows::lists(const Settings& settings) {
    if (!column_) {
        column_ = new QWidget;
        column_->setObjectName("opt-mapi-lists");
        auto* layout = ostrel_ui::detail::bare(new QVBoxLayout(column_), ostrel_ui::detail::px(8));
        allowed_heading_ = heading(column_, "opt-mapi-list-heading");
        allowed_ = managed("opt-mapi-list", {}, "options-mapi-allowed", "options-mapi-allowed-empty")
                       .render(column_);
        log_heading_ = heading(column_, "opt-mapi-log-heading");
        log_ = managed("opt-mapi-log-list", {}, "options-mapi-log", "options-mapi-log-empty")
                   .render(column_);
        // The layout makes all four widgets children of the column, so they live and die with it
        // and checking `column_` alone covers them.
        for (QWidget* w : std::initializer_list<QWidget*>{allowed_heading_, allowed_, log_heading_, log_})
            layout->addWidget(w);
    }
    const MapiPage& page = page_.read();
    const bool allowed = settings.mapi.read_access;
    allowed_heading_->setVisible(allowed);
    allowed_->setVisible(allowed);
    // A hidden list is not updated; it is filled again from the current settings before it next
    // appears.
    if (allowed) {
        allowed_heading_->setText(qstring(text("options-mapi-allowed")));
        allowed_->apply(managed("opt-mapi-list", allow_list_lines(settings.mapi),
                                "options-mapi-allowed", "options-mapi-allowed-empty"));
    }
    const bool shown = page.log().has_value();
    log_heading_->setVisible(shown);
    log_->setVisible(shown);
    if (shown) {
        log_heading_->setText(qstring(text("options-mapi-log")));
        const SettingsStore& store = page.settings().read();
        // The log lines are formatted with the system formats after the user's week preferences
        // are applied, worked out on each refresh so that a changed preference shows.
        const auto formats = ostrel_i18n::Formats::for_settings(
            settings_follow::apply_week_prefs(store.system_formats, store.settings));
        log_->apply(managed("opt-mapi-log-list", log_lines(*page.log(), *formats),
                            "options-mapi-log", "options-mapi-log-empty"));
    }
    for (QLabel* label : {allowed_heading_, log_heading_}) {
        // Starts from the column's font, not the label's own, so repeated calls don't scale the
        // size again and again. The colour is also read each time and so follows the theme.
        label->setFont(ostrel_ui::detail::sized(column_->font(), 0.875, QFont::DemiBold));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kit::theme_color("foreground"));
        label->setPalette(palette);
    }
    // With read access off and no log, both lists are hidden and the column goes too, so it takes
    // no space under the rows.
    column_->setVisible(allowed || shown);
    return column_.data();
}

} // namespace ostrel::shell::options::mapi
