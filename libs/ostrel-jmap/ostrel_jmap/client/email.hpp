#pragma once
// The summary form of a JMAP Email: what a row of the message list needs.
#include "ostrel_jmap/client/json.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::client {

struct EmailAddress {
    std::optional<std::string> name;
    std::optional<std::string> email;

    bool operator==(const EmailAddress&) const = default;
};

struct Email {
    std::string id;
    std::map<std::string, bool> mailbox_ids; // every member kept, false ones too
    std::map<std::string, bool> keywords;    // as sent, case unchanged
    std::optional<std::vector<EmailAddress>> from;
    std::optional<std::vector<EmailAddress>> to;
    std::optional<std::vector<EmailAddress>> cc;
    std::optional<std::string> subject;
    std::string received_at; // the server's UTCDate text, not parsed
    std::optional<std::string> preview;
    bool has_attachment = false;
    std::uint64_t size = 0;
    // Last Importance, X-Priority and Priority header fields as text.
    std::optional<std::string> importance;
    std::optional<std::string> x_priority;
    std::optional<std::string> priority;

    bool operator==(const Email&) const = default;
};

// The Email/get properties of a message listing, in the order of the record's fields.
inline constexpr std::array<std::string_view, 14> EMAIL_LIST_PROPERTIES = {
    "id",
    "mailboxIds",
    "keywords",
    "from",
    "to",
    "cc",
    "subject",
    "receivedAt",
    "preview",
    "hasAttachment",
    "size",
    "header:Importance:asText",
    "header:X-Priority:asText",
    "header:Priority:asText"};

template <> struct json::Record<EmailAddress> {
    static const RecordLayout<EmailAddress>& layout();
};
template <> struct json::Record<Email> { static const RecordLayout<Email>& layout(); };

} // namespace ostrel_jmap::client
