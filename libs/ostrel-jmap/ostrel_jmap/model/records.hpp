#pragma once

// Folder, message, body, attachment and draft records and their JSON forms.
//
// The records are the core's records; the names below are aliases, never second types. Only
// FolderRights and FolderEntry are the model's own.
//
// Member order as written (every member always written, an absent optional value as null):
//   Address         name, email
//   Identity        id, name, address
//   Account         id, name, address      (the account's `email` in "address")
//   Folder          id, account, parent, name, role, unread, total
//   FolderRights    rename, delete, create_child, add_items, remove_items
//   FolderEntry     folder, sort_order, rights
//   Message         id, folder, from, to, cc, subject, preview, date, unread, flagged,
//                   has_attachment, categories, importance, receipt_answered
//   Attachment      id, name, size, mime_type, content_id, inline
//   MessageBody     html, text, attachments, receipt_to, return_path, sender_auth, arrival,
//                   signature, truncated, encoding_problem
//   AttachmentSource  Existing: message, attachment, art;  File: path, art
//   DraftAttachment name, mime_type, size, source
//   InlineImage     content_id, mime_type, name, data (base64)
//   Draft           account, identity, to, cc, bcc, subject, html, text, in_reply_to, relation,
//                   attachments, inline_images, draft, importance, request_read_receipt, send_at
//
// Readers look members up by name, ignore unknown ones and give the whole record or nothing.

#include <cstdint>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_jmap/model/json.hpp>
#include <ostrel_jmap/model/values.hpp>
#include <span>
#include <vector>

namespace ostrel_jmap::model {

using ostrel_core::store::Account;
using ostrel_core::store::Address;
using ostrel_core::store::Attachment;
using ostrel_core::store::AttachmentSource;
using ostrel_core::store::Draft;
using ostrel_core::store::DraftAttachment;
using ostrel_core::store::Folder;
using ostrel_core::store::Identity;
using ostrel_core::store::InlineImage;
using ostrel_core::store::Message;
using ostrel_core::store::MessageBody;
namespace attachment_source = ostrel_core::store::attachment_source;

// What the user may do with a folder, as the server's rights say.
struct FolderRights {
    bool rename = false;
    bool delete_ = false; // JSON "delete"
    bool create_child = false;
    bool add_items = false;
    bool remove_items = false;
    bool operator==(const FolderRights&) const = default;
};

// One line of the engine's folder list.
struct FolderEntry {
    Folder folder;
    std::uint32_t sort_order = 0; // position among its siblings, as the server gave it
    FolderRights rights;
    bool operator==(const FolderEntry&) const = default;
};

template <> Json to_json_map<Address>(const Address& v);
template <> std::optional<Address> from_json_map<Address>(const Json& v);
template <> Json to_json_map<Identity>(const Identity& v);
template <> std::optional<Identity> from_json_map<Identity>(const Json& v);
template <> Json to_json_map<Account>(const Account& v);
template <> std::optional<Account> from_json_map<Account>(const Json& v);
template <> Json to_json_map<Folder>(const Folder& v);
template <> std::optional<Folder> from_json_map<Folder>(const Json& v);
template <> Json to_json_map<FolderRights>(const FolderRights& v);
template <> std::optional<FolderRights> from_json_map<FolderRights>(const Json& v);
template <> Json to_json_map<FolderEntry>(const FolderEntry& v);
template <> std::optional<FolderEntry> from_json_map<FolderEntry>(const Json& v);
template <> Json to_json_map<Message>(const Message& v);
template <> std::optional<Message> from_json_map<Message>(const Json& v);
template <> Json to_json_map<Attachment>(const Attachment& v);
template <> std::optional<Attachment> from_json_map<Attachment>(const Json& v);
template <> Json to_json_map<MessageBody>(const MessageBody& v);
template <> std::optional<MessageBody> from_json_map<MessageBody>(const Json& v);
template <> Json to_json_map<AttachmentSource>(const AttachmentSource& v);
template <> std::optional<AttachmentSource> from_json_map<AttachmentSource>(const Json& v);
template <> Json to_json_map<DraftAttachment>(const DraftAttachment& v);
template <> std::optional<DraftAttachment> from_json_map<DraftAttachment>(const Json& v);
template <> Json to_json_map<InlineImage>(const InlineImage& v);
template <> std::optional<InlineImage> from_json_map<InlineImage>(const Json& v);
template <> Json to_json_map<Draft>(const Draft& v);
template <> std::optional<Draft> from_json_map<Draft>(const Json& v);

// ---- list readers and writers ----

// A value that is not null: an array whose elements all read as attachments, else nothing.
// The caller treats a missing or null member as an empty list.
std::optional<std::vector<Attachment>> read_attachment_list(const Json& v);
Json attachments_to_json(std::span<const Attachment> attachments);
Json addresses_to_json(std::span<const Address> addresses);
// Missing or null: empty; an array of readable elements; anything else nothing.
std::optional<std::vector<Address>> read_address_list_field(const Json& v, std::string_view name);
std::optional<std::vector<DraftAttachment>> read_draft_attachment_list_field(const Json& v,
                                                                             std::string_view name);
std::optional<std::vector<InlineImage>> read_inline_image_list_field(const Json& v,
                                                                     std::string_view name);

// The draft member of SaveDraft and Send: present, not null and readable, else nothing.
std::optional<Draft> read_draft_field(const Json& v, std::string_view name);

} // namespace ostrel_jmap::model
