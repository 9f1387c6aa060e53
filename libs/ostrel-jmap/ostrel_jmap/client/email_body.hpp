#pragma once
// The content form of a JMAP Email: its part tree, the decoded text of its text parts, its
// keywords and Bcc addresses, and the header properties the program evaluates.
#include "ostrel_jmap/client/email.hpp"
#include "ostrel_jmap/client/email_fields.hpp"
#include "ostrel_jmap/client/json.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::client {

// One node of the MIME part tree; owns its children. Its texts are compact optional texts: an
// answer holds several part records per message, most of their texts short or absent.
struct BodyPart {
    OptionalText part_id; // absent for multipart parts
    OptionalText blob_id; // absent for multipart parts
    std::uint64_t size = 0;
    OptionalText name;
    OptionalText type;
    OptionalText disposition;
    OptionalText cid;                             // Content-Id without angle brackets
    OptionalBox<std::vector<BodyPart>> sub_parts; // only multipart parts have them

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
    FlatMap<BodyValue> body_values; // keyed by part id
    std::vector<BodyPart> html_body;
    std::vector<BodyPart> text_body;
    std::vector<BodyPart> attachments;
    FlatMap<bool> keywords;
    OptionalBox<std::vector<EmailAddress>> bcc;
    // Our own relation header on replies and forwards: "reply <id>" or "forward <id>".
    OptionalText related;
    OptionalBox<BodyPart> body_structure;
    OptionalText disposition_notification_to;
    OptionalText return_path;
    OptionalBox<std::vector<std::string>> authentication_results; // raw, in message order
    OptionalText content_type;                                    // raw top-level value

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
