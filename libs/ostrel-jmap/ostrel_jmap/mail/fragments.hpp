#pragma once

// Mail request fragments: recurring JSON parts of the requests that the mail
// methods build. Objects keep their members in the order given here.
//
// Not here yet: `upload_attachments` and `upload_inline_images`, which need the uploads of
// `ostrel_jmap::mail::submit`.

#include <nlohmann/json.hpp>
#include <ostrel_core/store.hpp>
#include <span>
#include <string>
#include <string_view>

namespace ostrel_jmap::mail {

using Json = nlohmann::ordered_json;

// [{"name": name or null, "email": address}, …] in list order; an empty name stays "".
Json address_objects(std::span<const ostrel_core::Address> addresses);

// [{"email": address}, …] for To, then Cc, then Bcc (`recipients_iter`); duplicates kept. The
// "rcptTo" of a submission's envelope.
Json envelope_recipients(const ostrel_core::store::Draft& draft);

// Inserts id → a copy of `patch` into `update` for each id in order (a later equal id replaces
// the earlier entry's value).
void same_patch_for_all(Json& update, std::span<const ostrel_core::SharedString> ids,
                        const Json& patch);
void same_patch_for_all(Json& update, std::span<const std::string> ids, const Json& patch);

// The "update" of EmailSubmission/set that cancels scheduled sends:
// {submission id: {"undoStatus": "canceled"}, …}.
Json cancel_submission_updates(std::span<const std::string> submission_ids);

// Its "onSuccessUpdateEmail": {submission id: {"mailboxIds": {folder: true},
// "keywords/$draft": true}, …} — the message ends in exactly that one folder, as a draft.
Json return_to_drafts_updates(std::span<const std::string> submission_ids,
                              std::string_view folder_id);

} // namespace ostrel_jmap::mail
