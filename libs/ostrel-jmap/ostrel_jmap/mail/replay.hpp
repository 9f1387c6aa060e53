#pragma once
// Replaying one queued local change on the server: keywords, moves and deletes with one
// Email/set, read receipts, taking back a scheduled send, saving a draft, copying by import, and
// the hand-overs to folder operations and sending. The local model is never touched here.
#include "ostrel_jmap/mail/frame.hpp"
#include "ostrel_jmap/model/operations.hpp"

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_jmap::mail::api {

inline constexpr std::string_view kImportCreationId = "k";

namespace email_change {
// Members named by patch paths.
struct Patch {
    client::json::Value members;
    bool operator==(const Patch&) const = default;
};
struct Destroy {
    bool operator==(const Destroy&) const = default;
};
} // namespace email_change

using EmailChange = std::variant<email_change::Patch, email_change::Destroy>;

ReplayResult replay_outbox_operation(MailClient& mail, const model::MessageOp& operation);

// The Email/set change of a keyword, mailbox or delete operation; NotFound for a malformed
// folder id of a move. Other kinds give an empty patch.
MailResult<EmailChange> email_patch(const model::MessageOp& operation);

} // namespace ostrel_jmap::mail::api

namespace ostrel_jmap::mail::extras {

// {"accountId", "update": every pending submission canceled, "onSuccessUpdateEmail": the
// message back in the drafts mailbox alone, as a draft}.
client::json::Value cancel_submissions_arguments(std::string_view account_id,
                                                 std::span<const std::string> submission_ids,
                                                 std::string_view drafts_mailbox_id);

} // namespace ostrel_jmap::mail::extras
