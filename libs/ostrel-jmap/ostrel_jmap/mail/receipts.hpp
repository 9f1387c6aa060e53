#pragma once
// Read receipts: through the server's MDN/send where it offers one, otherwise as a receipt
// message built here, uploaded, imported and submitted, which the server deletes again once it
// is submitted.
#include "ostrel_jmap/mail/creation.hpp"
#include "ostrel_jmap/mail/send.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::mail::extras {

using api::MailClient;

inline constexpr std::string_view kReportingUa = "velkMail 0.0.0";

// Whether both the session and the account announce the MDN capability.
bool has_mdn_capability(const MailClient& mail, std::string_view account_id);

// The arguments of one MDN/send for the received Email, which the server then marks
// "$mdnsent".
client::json::Value mdn_send_arguments(std::string_view account_id, std::string_view identity_id,
                                       std::string_view email_id, model::ReceiptMode mode,
                                       const model::ReceiptText& text);

// The receipt built, uploaded, imported and submitted here. A refused import or submission
// takes the "$mdnsent" keyword off again and removes the imported copy.
api::ReplayResult send_receipt_by_hand(MailClient& mail, std::string_view account_id,
                                       std::string_view email_id, model::ReceiptMode mode,
                                       const model::ReceiptText& text);

// The mailbox the receipt is imported into: sent, else drafts, else inbox.
std::optional<std::string> receipt_folder(const std::vector<client::json::Value>& mailboxes);

client::json::Value receipt_submission_arguments(std::string_view account_id,
                                                 std::string_view identity_id,
                                                 std::string_view sender_address,
                                                 std::string_view receipt_address);

// "Tue, 05 Mar 2024 07:08:09 +0000".
std::string receipt_date(model::Instant time);

} // namespace ostrel_jmap::mail::extras
