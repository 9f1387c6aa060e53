#pragma once

// The read receipt of a shown message: its worded subject and body, and whether a request may be
// answered without asking the user. The message disposition notification itself is built by the
// core when the source sends it.

#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <string>

namespace ostrel_mail_ui::reading {

// The worded receipt as the source's send command takes it: one type, so it passes unchanged.
using ReadReceipt = ostrel_core::store::ReceiptText;

// "mail-receipt-mdn-subject" and "mail-receipt-mdn-body" in the current language, with the
// message's subject, its date and `now` formatted by the display settings, and the address of
// the account that holds the message's folder (empty when the folder or the account is unknown).
// An unknown message gives an empty subject and body.
ReadReceipt build_read_receipt(const source::MailSource& source,
                               const list::DisplaySettings& settings,
                               const ostrel_core::store::MessageId& message,
                               ostrel_core::store::Instant now);

// "mail-reading-receipt-requested" naming the address the receipt would go to (the body's
// `receipt_to`, trimmed; empty without one), so that the user sees where it goes before sending.
std::string receipt_notice_text(const std::optional<ostrel_core::store::MessageBody>& body);

// True only when the core's check allows an automatic receipt for the message: the request goes
// to the sender's domain, the message reached one of the user's account addresses in To or Cc,
// and it does not lie in Junk. A missing message, body or request is never plausible.
bool receipt_request_plausible(const source::MailSource& source,
                               const ostrel_core::store::MessageId& message);

} // namespace ostrel_mail_ui::reading
