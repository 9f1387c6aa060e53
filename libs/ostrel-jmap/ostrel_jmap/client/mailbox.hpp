#pragma once
// The JMAP objects besides messages that the mail synchronisation reads: mailboxes with the
// user's rights, sender identities, storage quotas, the vacation response and the blob
// reference of an exported message.
#include "ostrel_jmap/client/json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::client {

// Five of the nine rights; the others are not read.
struct MailboxRights {
    bool may_rename = false;
    bool may_delete = false;
    bool may_create_child = false;
    bool may_add_items = false;
    bool may_remove_items = false;

    bool operator==(const MailboxRights&) const = default;
};

struct Mailbox {
    std::string id;
    std::string name;
    std::optional<std::string> parent_id; // absent for a top-level mailbox
    std::optional<std::string> role;      // the server's text, unchanged
    std::uint32_t sort_order = 0;
    std::uint64_t total_emails = 0;
    std::uint64_t unread_emails = 0;
    std::optional<MailboxRights> my_rights;

    bool operator==(const Mailbox&) const = default;
};

struct Identity {
    std::string id;
    std::string name;
    std::string email;

    bool operator==(const Identity&) const = default;
};

struct Quota {
    std::string resource_type; // "count" or "octets", unchanged
    std::string scope;         // "account", "domain" or "global", unchanged
    std::uint64_t used = 0;
    std::uint64_t hard_limit = 0;
    std::vector<std::string> types;

    bool operator==(const Quota&) const = default;
};

// The VacationResponse singleton. Dates are the server's UTCDate texts, not parsed.
struct Vacation {
    bool is_enabled = false;
    std::optional<std::string> from_date;
    std::optional<std::string> to_date;
    std::optional<std::string> subject;
    std::optional<std::string> text_body;
    std::optional<std::string> html_body;

    bool operator==(const Vacation&) const = default;
};

// The blob id of a message, for exporting it whole.
struct Blob {
    std::string blob_id;

    bool operator==(const Blob&) const = default;
};

// The Mailbox/get properties, in the order of the record's fields.
inline constexpr std::array<std::string_view, 8> MAILBOX_PROPERTIES = {
    "id", "name", "parentId", "role", "sortOrder", "totalEmails", "unreadEmails", "myRights"};

// The quotas that limit stored octets: resource type "octets" and a hard limit.
std::vector<Quota> storage_quotas(const std::vector<Quota>& quotas);

template <> struct json::Record<MailboxRights> {
    static const RecordLayout<MailboxRights>& layout();
};
template <> struct json::Record<Mailbox> { static const RecordLayout<Mailbox>& layout(); };
template <> struct json::Record<Identity> { static const RecordLayout<Identity>& layout(); };
template <> struct json::Record<Quota> { static const RecordLayout<Quota>& layout(); };
template <> struct json::Record<Vacation> { static const RecordLayout<Vacation>& layout(); };
template <> struct json::Record<Blob> { static const RecordLayout<Blob>& layout(); };

} // namespace ostrel_jmap::client
