#include "ostrel_jmap/client/email_body.hpp"

namespace ostrel_jmap::client {

using json::field;
using json::required;

const json::RecordLayout<BodyPart>& json::Record<BodyPart>::layout() {
    static const RecordLayout<BodyPart> layout{"BodyPart",
                                               {
                                                   field("partId", &BodyPart::part_id),
                                                   field("blobId", &BodyPart::blob_id),
                                                   field("size", &BodyPart::size),
                                                   field("name", &BodyPart::name),
                                                   field("type", &BodyPart::type),
                                                   field("disposition", &BodyPart::disposition),
                                                   field("cid", &BodyPart::cid),
                                                   field("subParts", &BodyPart::sub_parts),
                                               }};
    return layout;
}

const json::RecordLayout<BodyValue>& json::Record<BodyValue>::layout() {
    static const RecordLayout<BodyValue> layout{
        "BodyValue",
        {
            field("value", &BodyValue::value),
            field("isEncodingProblem", &BodyValue::is_encoding_problem),
            field("isTruncated", &BodyValue::is_truncated),
        }};
    return layout;
}

const json::RecordLayout<EmailBody>& json::Record<EmailBody>::layout() {
    static const RecordLayout<EmailBody> layout{
        "EmailBody",
        {
            required("id", &EmailBody::id),
            field("bodyValues", &EmailBody::body_values),
            field("htmlBody", &EmailBody::html_body),
            field("textBody", &EmailBody::text_body),
            field("attachments", &EmailBody::attachments),
            field("keywords", &EmailBody::keywords),
            field("bcc", &EmailBody::bcc),
            field("header:X-Ostrel-Related:asText", &EmailBody::related),
            field("bodyStructure", &EmailBody::body_structure),
            field("header:Disposition-Notification-To:asText",
                  &EmailBody::disposition_notification_to),
            field("header:Return-Path:asText", &EmailBody::return_path),
            field("header:Authentication-Results:asRaw:all", &EmailBody::authentication_results),
            field("header:Content-Type:asRaw", &EmailBody::content_type),
        }};
    return layout;
}

} // namespace ostrel_jmap::client
