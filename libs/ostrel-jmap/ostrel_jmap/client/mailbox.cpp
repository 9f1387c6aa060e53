#include "ostrel_jmap/client/mailbox.hpp"

namespace ostrel_jmap::client {

using json::field;
using json::required;

std::vector<Quota> storage_quotas(const std::vector<Quota>& quotas) {
    std::vector<Quota> kept;
    for (const auto& quota : quotas)
        if (quota.resource_type == "octets" && quota.hard_limit != 0)
            kept.push_back(quota);
    return kept;
}

const json::RecordLayout<MailboxRights>& json::Record<MailboxRights>::layout() {
    static const RecordLayout<MailboxRights> layout{
        "MailboxRights",
        {
            field("mayRename", &MailboxRights::may_rename),
            field("mayDelete", &MailboxRights::may_delete),
            field("mayCreateChild", &MailboxRights::may_create_child),
            field("mayAddItems", &MailboxRights::may_add_items),
            field("mayRemoveItems", &MailboxRights::may_remove_items),
        }};
    return layout;
}

const json::RecordLayout<Mailbox>& json::Record<Mailbox>::layout() {
    static const RecordLayout<Mailbox> layout{"Mailbox",
                                              {
                                                  required("id", &Mailbox::id),
                                                  field("name", &Mailbox::name),
                                                  field("parentId", &Mailbox::parent_id),
                                                  field("role", &Mailbox::role),
                                                  field("sortOrder", &Mailbox::sort_order),
                                                  field("totalEmails", &Mailbox::total_emails),
                                                  field("unreadEmails", &Mailbox::unread_emails),
                                                  field("myRights", &Mailbox::my_rights),
                                              }};
    return layout;
}

const json::RecordLayout<Identity>& json::Record<Identity>::layout() {
    static const RecordLayout<Identity> layout{"Identity",
                                               {
                                                   required("id", &Identity::id),
                                                   field("name", &Identity::name),
                                                   field("email", &Identity::email),
                                               }};
    return layout;
}

const json::RecordLayout<Quota>& json::Record<Quota>::layout() {
    static const RecordLayout<Quota> layout{"Quota",
                                            {
                                                field("resourceType", &Quota::resource_type),
                                                field("scope", &Quota::scope),
                                                field("used", &Quota::used),
                                                field("hardLimit", &Quota::hard_limit),
                                                field("types", &Quota::types),
                                            }};
    return layout;
}

const json::RecordLayout<Vacation>& json::Record<Vacation>::layout() {
    static const RecordLayout<Vacation> layout{"Vacation",
                                               {
                                                   field("isEnabled", &Vacation::is_enabled),
                                                   field("fromDate", &Vacation::from_date),
                                                   field("toDate", &Vacation::to_date),
                                                   field("subject", &Vacation::subject),
                                                   field("textBody", &Vacation::text_body),
                                                   field("htmlBody", &Vacation::html_body),
                                               }};
    return layout;
}

const json::RecordLayout<Blob>& json::Record<Blob>::layout() {
    static const RecordLayout<Blob> layout{"Blob", {required("blobId", &Blob::blob_id)}};
    return layout;
}

} // namespace ostrel_jmap::client
