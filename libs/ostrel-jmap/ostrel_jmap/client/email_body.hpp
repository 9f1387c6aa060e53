#pragma once
// The content form of a JMAP Email: its part tree, the decoded text of its text parts, its
// keywords and Bcc addresses, and the header properties the program evaluates.
#include "ostrel_jmap/client/email.hpp"
#include "ostrel_jmap/client/json.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::client {

// One node of the MIME part tree; owns its children.
struct BodyPart {
    std::optional<std::string> part_id; // absent for multipart parts
    std::optional<std::string> blob_id; // absent for multipart parts
    std::uint64_t size = 0;
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> disposition;
    std::optional<std::string> cid; // Content-Id without angle brackets
    std::optional<std::vector<BodyPart>> sub_parts;

    bool operator==(const BodyPart&) const = default;
};

struct BodyValue {
    std::string value;
    bool is_encoding_problem = false;
    bool is_truncated = false;

    bool operator==(const BodyValue&) const = default;
};

struct EmailBody {
    std::string id;
    std::map<std::string, BodyValue> body_values; // keyed by part id
    std::vector<BodyPart> html_body;
    std::vector<BodyPart> text_body;
    std::vector<BodyPart> attachments;
    std::map<std::string, bool> keywords;
    std::optional<std::vector<EmailAddress>> bcc;
    // Our own relation header on replies and forwards: "reply <id>" or "forward <id>".
    std::optional<std::string> related;
    std::optional<BodyPart> body_structure;
    std::optional<std::string> disposition_notification_to;
    std::optional<std::string> return_path;
    std::optional<std::vector<std::string>> authentication_results; // raw, in message order
    std::optional<std::string> content_type;                        // raw top-level value

    bool operator==(const EmailBody&) const = default;
};

// The content properties, in the order of the record's fields.
inline constexpr std::array<std::string_view, 13> EMAIL_BODY_PROPERTIES = {
    "id",
    "bodyValues",
    "htmlBody",
    "textBody",
    "attachments",
    "keywords",
    "bcc",
    "header:X-Ostrel-Related:asText",
    "bodyStructure",
    "header:Disposition-Notification-To:asText",
    "header:Return-Path:asText",
    "header:Authentication-Results:asRaw:all",
    "header:Content-Type:asRaw"};

// For servers that refuse the full list: its first eight names, sent without body properties.
inline constexpr std::array<std::string_view, 8> EMAIL_BODY_SHORT_PROPERTIES = {
    "id",          "bodyValues", "htmlBody", "textBody",
    "attachments", "keywords",   "bcc",      "header:X-Ostrel-Related:asText"};

// Sent as bodyProperties with the full list; "charset" is asked for and not kept.
inline constexpr std::array<std::string_view, 9> BODY_PART_PROPERTIES = {
    "partId", "blobId", "size", "name", "type", "charset", "disposition", "cid", "subParts"};

template <> struct json::Record<BodyPart> { static const RecordLayout<BodyPart>& layout(); };
template <> struct json::Record<BodyValue> { static const RecordLayout<BodyValue>& layout(); };
template <> struct json::Record<EmailBody> { static const RecordLayout<EmailBody>& layout(); };

} // namespace ostrel_jmap::client
