#pragma once
// The per-account extras besides mail: the storage quota shown to the user and the out-of-office
// reply (read, converted both ways, saved). The sender identities live in identities.hpp.
#include "ostrel_jmap/client/session_resource.hpp"
#include "ostrel_jmap/mail/frame.hpp"

#include <optional>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>

namespace ostrel_jmap::sync {

// The engine's out-of-office record; `until` is the end date.
using VacationReply = ostrel_core::store::Vacation;

} // namespace ostrel_jmap::sync

namespace ostrel_jmap::mail::api {

// (used, hard limit) of the account's mail quota; none without the capability or without a
// storage quota.
MailResult<std::optional<client::QuotaUsage>> get_quota(const MailClient& mail,
                                                        std::string_view account_id);

} // namespace ostrel_jmap::mail::api

namespace ostrel_jmap::mail::mailbox {

// None without the vacation capability; the default record when the server has no singleton.
api::MailResult<std::optional<sync::VacationReply>>
get_vacation_response(const api::MailClient& mail, std::string_view account_id);

api::MailResult<void> set_vacation_response(const api::MailClient& mail,
                                            std::string_view account_id,
                                            const sync::VacationReply& reply);

// The local record of the server's reply; an HTML-only reply gives its text.
sync::VacationReply vacation_from_server(const client::Vacation& vacation);

// The update of "singleton"; the reply is always saved as plain text.
client::json::Value vacation_patch(const sync::VacationReply& reply);

// The text of an HTML reply: tags dropped, a line break for paragraphs, divisions, list items
// and line-break tags, five entities decoded, trimmed.
std::string vacation_html_text(std::string_view html);

} // namespace ostrel_jmap::mail::mailbox
