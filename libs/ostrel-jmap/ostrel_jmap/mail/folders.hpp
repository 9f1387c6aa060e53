#pragma once
// Queued folder operations carried out on the server: create, rename, move and delete with
// Mailbox/set, and marking read, emptying and moving a folder's messages to the trash in rounds
// of Email/query and Email/set. Also the patch paths that name keywords and mailboxes.
#include "ostrel_jmap/mail/frame.hpp"
#include "ostrel_jmap/model/operations.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap::mail::api {

// One reference token of a patch path: "~" as "~0" and "/" as "~1", so that a keyword or id
// holding "/" names one member and not a path below it.
std::string pointer_token(std::string_view text);

// "keywords/<keyword>": true for a set keyword, null for a cleared one, in list order.
std::vector<std::pair<std::string, client::json::Value>>
keyword_patch_entries(std::span<const std::pair<std::string, bool>> changes);

// "mailboxIds/<mailbox id>" with the id escaped.
std::string mailbox_patch_path(std::string_view mailbox_id);

} // namespace ostrel_jmap::mail::api

namespace ostrel_jmap::mail::folders {

inline constexpr std::string_view kCreationId = "o";
inline constexpr std::size_t kIdsPerRound = 250;
inline constexpr std::size_t kMaxRounds = 400;

api::ReplayResult apply_folder_operation(const api::MailClient& mail, const model::FolderOp& op);

// One Mailbox/set in the account (its "accountId" added after the given members); a SetError
// for `checked_id` fails it.
api::MailResult<client::SetResponse> send_mailbox_set(const api::MailClient& mail,
                                                      std::string_view account_id,
                                                      client::json::Value arguments,
                                                      std::string_view checked_id);

// A SetError object as the mail error of its type and description.
api::MailError set_error(const client::json::Value& error);

} // namespace ostrel_jmap::mail::folders
