#pragma once
// The server search: the search text as an Email/query filter, and the newest matching
// messages of a folder or account in one request.
#include "ostrel_jmap/mail/frame.hpp"
#include "ostrel_jmap/model/records.hpp"

#include <cstdint>
#include <optional>
#include <ostrel_core/store/source.hpp>
#include <string_view>
#include <vector>

namespace ostrel_jmap::sync {

// A folder (its local id) or a whole account.
using SearchScope = ostrel_core::store::SearchScope;

} // namespace ostrel_jmap::sync

namespace ostrel_jmap::mail::api {

// Newest first, at most `limit`; nothing is sent when the text gives no condition.
MailResult<std::vector<model::Message>> search_messages(const MailClient& mail,
                                                        const sync::SearchScope& scope,
                                                        std::string_view text, std::uint64_t limit);

// The filter of the text in the account, restricted to the mailbox when one is given; none when
// the text gives no condition the server can be asked. Folder and category names are not known
// to the server: a category is asked for by its own keywords, a folder name gives nothing.
std::optional<client::json::Value> search_filter(std::string_view text, std::string_view account_id,
                                                 std::optional<std::string_view> mailbox_id);

} // namespace ostrel_jmap::mail::api
