#include "ostrel_jmap/client/email.hpp"

namespace ostrel_jmap::client {

using json::field;
using json::required;

const json::RecordLayout<EmailAddress>& json::Record<EmailAddress>::layout() {
    static const RecordLayout<EmailAddress> layout{
        "EmailAddress", {field("name", &EmailAddress::name), field("email", &EmailAddress::email)}};
    return layout;
}

const json::RecordLayout<Email>& json::Record<Email>::layout() {
    static const RecordLayout<Email> layout{
        "Email",
        {
            required("id", &Email::id),
            field("mailboxIds", &Email::mailbox_ids),
            field("keywords", &Email::keywords),
            field("from", &Email::from),
            field("to", &Email::to),
            field("cc", &Email::cc),
            field("subject", &Email::subject),
            required("receivedAt", &Email::received_at),
            field("preview", &Email::preview),
            field("hasAttachment", &Email::has_attachment),
            field("size", &Email::size),
            field("header:Importance:asText", &Email::importance),
            field("header:X-Priority:asText", &Email::x_priority),
            field("header:Priority:asText", &Email::priority),
        }};
    return layout;
}

} // namespace ostrel_jmap::client
