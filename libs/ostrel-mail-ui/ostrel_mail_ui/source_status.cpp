/*
 * Describes the connection state of a mail source as text, icons and account cards. Everything
 * starts from `state_variant`, the position of the state in its variant: it selects the text key,
 * decides whether a line and a retry are shown, and picks the icon and tone on the cards. The
 * order of the variant's alternatives is therefore a contract, and reordering them changes all of
 * these together.
 */
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/source_status.hpp>
#include <ostrel_mail_ui/storage_label.hpp>
#include <variant>

namespace ostrel_mail_ui::source {

namespace ls = ostrel_core::store::link_state;
using ostrel_ui::icons::AppIcon;

namespace {

// Indexed by `state_variant`, so the entries must follow the variant's order and there must be one
// for each alternative.
constexpr const char* kKeys[] = {
    "mail-source-ready",   "mail-source-connecting", "mail-source-syncing",
    "mail-source-offline", "mail-source-signed-out", "mail-source-not-configured",
    "mail-source-failing",
};

// Both public texts share this and differ only in how they format a time. Offline is handled
// before the table because its text needs the time since when it holds; `format_time` is not
// called for other states.
template <class Format> std::string text_of(const SourceState& state, Format format_time) {
    if (const auto* offline = std::get_if<ls::Offline>(&state))
        return ostrel_i18n::tr_args("mail-source-offline", {{"time", format_time(offline->since)}});
    return ostrel_i18n::tr(kKeys[state_variant(state)]);
}

} // namespace

std::uint8_t state_variant(const SourceState& state) {
    return static_cast<std::uint8_t>(state.index());
}

std::string state_text(const SourceState& state, const list::DisplaySettings& display,
                       list::CivilDate today) {
    return text_of(state, [&](ostrel_core::store::Instant since) {
        return list::row_date_text(display, today, since);
    });
}

std::string state_text_full(const SourceState& state, const list::DisplaySettings& display) {
    return text_of(state, [&](ostrel_core::store::Instant since) {
        return list::format_date_time(display, since);
    });
}

bool shows_state_line(const SourceState& state) {
    // 0 is the ready state, which needs no line.
    return state_variant(state) != 0;
}

bool offers_retry(const SourceState& state) {
    // Variants 1 and 2 are work in progress, so a retry starts at 3: syncing (2) gives false,
    // offline (3) gives true.
    return state_variant(state) >= 3;
}

AppIcon state_line_icon(const SourceState& state) {
    return offers_retry(state) ? AppIcon::CloudOff : AppIcon::Refresh;
}

} // namespace ostrel_mail_ui::source

namespace ostrel_mail_ui::module {

namespace card = ostrel_ui::account_card;
using ostrel_ui::icons::AppIcon;

card::AccountStatus connection_status(const source::SourceState& state,
                                      const list::DisplaySettings& display) {
    card::AccountStatus out;
    out.text = source::state_text_full(state, display);
    // Finer than `state_line_icon`, which has one icon for everything from 3 up: here 3 gets the
    // cloud, 4 the lock, and 5, 6 and later ones fall to the general warning.
    switch (source::state_variant(state)) {
    case 0:
        out.icon = AppIcon::CircleCheck;
        out.tone = card::AccountStatusTone::Success;
        break;
    case 1:
    case 2:
        out.icon = AppIcon::Refresh;
        out.tone = card::AccountStatusTone::Muted;
        break;
    case 3:
        out.icon = AppIcon::CloudOff;
        out.tone = card::AccountStatusTone::Warning;
        break;
    case 4:
        out.icon = AppIcon::Lock;
        out.tone = card::AccountStatusTone::Warning;
        break;
    default:
        out.icon = AppIcon::Warning;
        out.tone = card::AccountStatusTone::Warning;
        break;
    }
    return out;
}

std::vector<card::AccountCard>
account_cards(const source::MailSource& source,
              const std::vector<ostrel_core::store::Account>& accounts,
              const list::DisplaySettings& display) {
    // The link state belongs to the source and not to an account, so it is computed once and
    // copied to every card.
    const card::AccountStatus status = connection_status(source.link_state(), display);
    std::vector<card::AccountCard> out;
    out.reserve(accounts.size());
    for (const ostrel_core::store::Account& account : accounts) {
        const bool nameless = ostrel_core::text::trim(account.name).empty();
        // `out.size()` is the index of the card being built, since it is added only at the end of
        // the loop. A name that is blank after trimming is replaced by the address as title.
        card::AccountCard value(ui_kit::ElementId("bs-account", out.size()),
                                nameless ? account.email : account.name, account.email);
        value.status = status;
        // The list is not empty from the second account on, so with three accounts the cards 1 and
        // 2 get the badge and card 0 does not. The order of `accounts` matters for this.
        if (!out.empty())
            value.badge = ostrel_i18n::tr("mail-account-shared");
        // An account without a quota keeps `storage` as the card was constructed.
        if (std::optional<source::Quota> quota = source.quota(account.id)) {
            StorageLabel label = storage_label(quota->used, quota->limit, display);
            value.storage =
                card::AccountStorage{std::move(label.text), label.fill, label.nearly_full};
        }
        out.push_back(std::move(value));
    }
    return out;
}

} // namespace ostrel_mail_ui::module
