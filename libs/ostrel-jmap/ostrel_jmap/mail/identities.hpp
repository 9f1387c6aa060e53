#pragma once
// The sender identities of an account, fetched with Identity/get and kept in the mail client.
#include "ostrel_jmap/mail/frame.hpp"

#include <string_view>
#include <vector>

namespace ostrel_jmap::mail::api {

// One Identity/get for the account; a decoded answer replaces the account's entry in the mail
// client, a failure leaves the entry as it was.
MailResult<std::vector<client::Identity>> get_identities(MailClient& mail,
                                                         std::string_view account_id);

} // namespace ostrel_jmap::mail::api
