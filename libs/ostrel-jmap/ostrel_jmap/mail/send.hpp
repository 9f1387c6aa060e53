#pragma once
// Sending one queued draft, now or at a later time: one request creates the message in the
// drafts mailbox and submits it, and the server moves it to the sent mailbox once it accepts
// the submission. Every attempt of one queued send carries the same Message-ID and first looks
// for it on the server, so a retried send never sends twice.
#include "ostrel_jmap/mail/creation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::mail::submit {

// "<now ns>.<FNV-1a of the local message id>.ostrel@<domain>", numbers in lowercase hexadecimal.
std::string send_message_id(std::string_view message, model::Instant now,
                            std::string_view sender_address);

// 64-bit FNV-1a.
std::uint64_t fnv1a(std::string_view bytes);

// Sends the draft queued as `message` at `now`; its blind copies go to the envelope, not into
// the message. `drafts` and `sent` are local folder ids; `replaces` is an earlier saved version
// of the draft, destroyed with the creation. Success carries the local id of the sent Email.
api::ReplayResult send_message(MailClient& mail, std::string_view message,
                               const model::Draft& draft, std::optional<std::string_view> replaces,
                               std::string_view drafts, std::string_view sent, model::Instant now);

// {"emailId": "#e", "identityId", "envelope"}. The envelope, with every recipient, only for a
// send at a later time (with the time to hold the message until) or with blind copies, which
// the message sent does not name.
client::json::Value submission_object(const model::Draft& draft, std::string_view sender_address,
                                      std::string_view identity_id);

// The "onSuccessUpdateEmail" patch: out of drafts `d` into sent `s` (when they differ), no longer
// a draft, seen.
client::json::Value sent_patch(std::string_view d, std::string_view s);

// Destroys the submission created as "s" unless the server still holds it as "pending".
void tidy_up_submission(MailClient& mail, std::string_view account_id,
                        const client::SetResponse& answer);

MailResult<void> destroy_message(MailClient& mail, std::string_view message);

// Marks the message answered or forwarded; without `in_reply_to` nothing is sent.
MailResult<void> mark_original(MailClient& mail, const model::Draft& draft);

// The first Email whose "messageId" holds `message_id`.
std::optional<client::json::Value>
find_by_message_id(const std::vector<client::json::Value>& emails, std::string_view message_id);

// Whether the answer's "ids" is a non-empty array; none when it is not an array.
std::optional<bool> has_ids(const client::json::Value& answer);

// A refused sender or account gives SenderNotAllowed; the rest as every client error.
api::MailError classify_submission_error(client::ClientError error);
api::MailError classify_set_error(const client::json::Value& set_error);

} // namespace ostrel_jmap::mail::submit
