#pragma once
// What must be settled before an outgoing message exists on the server: its sender, whether its
// attachments fit the server's limits, the blobs of its attachments and inline images (uploaded
// once per mail client) and the references of a reply; then the "Email/set" arguments that
// create it under the creation id "e". Also the two Message-ID forms shared by drafts, sends
// and receipts.
#include "ostrel_jmap/mail/frame.hpp"
#include "ostrel_jmap/mail/outgoing.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::mail::submit {

using api::MailClient;
using api::MailResult;

struct Sender {
    model::Address address;                   // the From address
    std::optional<client::Identity> identity; // none when the account has no matching identity
    friend bool operator==(const Sender&, const Sender&) = default;
};

// The account's own address: the session's user name for a personal account when it holds an
// "@", else the account's name; empty for an account the session does not list.
std::string account_address(const MailClient& mail, std::string_view account_id);

// The cached identity list of the account, else a fresh Identity/get.
MailResult<std::vector<client::Identity>> account_identities(MailClient& mail,
                                                             std::string_view account_id);

// The first identity whose address equals the account's address, ASCII case ignored.
MailResult<std::optional<client::Identity>> default_identity(MailClient& mail,
                                                             std::string_view account_id);

// The identity's address, its name trimmed (absent when blank).
model::Address identity_address(const client::Identity& identity);

// With an identity id: that identity, looked up afresh once when the cached list lacks it, else
// SenderNotAllowed. Without one: the default identity, else the account's address alone.
MailResult<Sender> resolve_sender(MailClient& mail, std::string_view account_id,
                                  std::optional<std::string_view> identity_id);

// The blob id of the file's bytes in the account, uploaded unless this client already uploaded
// the same bytes from the same unchanged file. A file larger than the upload limit is refused
// ("tooLarge") without being read whole.
MailResult<std::string> upload_attachment_file(MailClient& mail, std::string_view account_id,
                                               const std::filesystem::path& path);
// The same for an inline image, keyed by its content id, length and bytes.
MailResult<std::string> upload_attachment_bytes(MailClient& mail, std::string_view account_id,
                                                const model::InlineImage& image);

// {"accountId", "create": {"e": creation object}, "destroy": [replaced]}: checks the limits,
// looks up the reply references, uploads what must be uploaded. `target_folder` and `replaces`
// are local ids; a malformed `replaces` is left out.
MailResult<client::json::Value>
create_message_arguments(MailClient& mail, std::string_view account_id, const model::Draft& draft,
                         const model::Address& sender, std::string_view message_id,
                         std::optional<std::string_view> replaces, std::string_view target_folder,
                         model::Instant sent_at);

// None when the draft fits the limits as it is, else copies of the attachments that fit, in
// draft order.
std::optional<std::vector<model::DraftAttachment>>
fit_attachments(const model::Draft& draft, const api::AccountLimits& limits);

// The local id of the Email created as "e", or the refusal.
MailResult<ostrel_core::SharedString> created_message_id(std::string_view account_id,
                                                         const client::SetResponse& answer);

// The SetError object as a mail error (its "type" and "description").
api::MailError set_error_as_mail_error(const client::json::Value& set_error);

// The domain after the address's last "@" when it is a plain host name, else "localhost".
std::string message_id_domain(std::string_view address);

// "<time ns>.<process id>.<counter>@<domain>", numbers in lowercase hexadecimal.
std::string counter_message_id(model::Instant time, std::uint64_t counter,
                               std::string_view address);
std::string counter_message_id(model::Instant time, std::uint64_t process_id, std::uint64_t counter,
                               std::string_view address);

// Nanoseconds since the epoch in lowercase hexadecimal ("-" before a negative value).
std::string nanoseconds_hex(model::Instant time);

} // namespace ostrel_jmap::mail::submit
