#pragma once

// The state of the mail source's connection as the module shows it: the short text of the list
// pane's line and the full one of the shell, whether the line shows and offers "Try again", and
// the account cards with that state and each account's storage.

#include <cstdint>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_ui/account_card/account_card.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <vector>

namespace ostrel_mail_ui::source {

// 0 connected, 1 connecting, 2 synchronising, 3 offline, 4 signed out, 5 not configured,
// 6 failing.
std::uint8_t state_variant(const SourceState& state);

// The list line's text: an offline time as the message list's date column shows it against
// `today` (the time alone today).
std::string state_text(const SourceState& state, const list::DisplaySettings& display,
                       list::CivilDate today);
// The shell's text: an offline time with weekday, date and time.
std::string state_text_full(const SourceState& state, const list::DisplaySettings& display);

// The list pane shows the line unless the source is connected.
bool shows_state_line(const SourceState& state);
// Offline, signed out, not configured and failing offer "Try again".
bool offers_retry(const SourceState& state);

// The line's icon: one for work in progress, one for trouble.
ostrel_ui::icons::AppIcon state_line_icon(const SourceState& state);

} // namespace ostrel_mail_ui::source

namespace ostrel_mail_ui::module {

// The card's status for the source's state, with the full text.
ostrel_ui::account_card::AccountStatus connection_status(const source::SourceState& state,
                                                         const list::DisplaySettings& display);

// One card per account in order ("bs-account" n): the name (the address when it has none), the
// address, the connection status, "Shared" on every card but the first, and the storage when
// the source reports a quota.
std::vector<ostrel_ui::account_card::AccountCard>
account_cards(const source::MailSource& source,
              const std::vector<ostrel_core::store::Account>& accounts,
              const list::DisplaySettings& display);

} // namespace ostrel_mail_ui::module
