#pragma once

// Read receipts: the check whether a receipt may be sent automatically, and the message
// disposition notification (RFC 8098) as complete message text with CR LF line ends.

#include <optional>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::mdn {

struct ReceiptRequest {
    std::string notification_to;            // Disposition-Notification-To
    std::string sender;                     // From
    std::optional<std::string> return_path; // Return-Path
    std::vector<Address> recipients;        // To and Cc
    std::vector<std::string> own_addresses; // the user's identities
    store::FolderRole folder_role = store::FolderRole::Inbox;
    bool operator==(const ReceiptRequest&) const = default;
};

enum class ReceiptCheck {
    Allowed,       // a receipt may be sent automatically
    Junk,          // the message lies in the junk folder
    ForeignDomain, // the domains differ, or one is missing
    // A return path is given and names another address than the request (RFC 8098 section 2.1:
    // the user is asked).
    ForeignAddress,
    NotAddressed, // not addressed to an own address in To or Cc
};

struct MdnMessage {
    Address from;                                   // the user's identity
    std::string to;                                 // bare address the receipt goes to
    std::string subject;                            // already worded
    std::string text;                               // already worded, any line ends
    std::string date;                               // Date header value, already formatted
    std::string message_id;                         // without angle brackets
    std::optional<std::string> original_message_id; // without angle brackets
    std::string reporting_ua;
    std::optional<std::string> original_recipient; // with or without "rfc822;"
    std::string final_recipient;
    std::string boundary;
    bool automatic = false;
    bool operator==(const MdnMessage&) const = default;
};

ReceiptCheck request_matches_sender(const ReceiptRequest& request);

std::string build_mdn(const MdnMessage& message);

// The lower-cased domain after the last "@", trailing dots removed.
std::optional<std::string> address_domain(std::string_view address);

// Controls removed; pure ASCII unchanged, otherwise RFC 2047 "B" words of at most 45 bytes of
// text each, folded with CR LF and a space.
std::string encode_header_text(std::string_view text);

// Printable ASCII only, trimmed.
std::string ascii_header_value(std::string_view text);

// "name" <address>, =?UTF-8?B?…?= <address>, or <address>.
std::string format_mailbox(const Address& address);

// RFC 4648 base64 with padding, no line breaks.
std::string base64_encode(std::string_view bytes);

} // namespace ostrel_core::mdn
