#include <ostrel_core/expected.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/model/base64.hpp>
#include <ostrel_jmap/model/records.hpp>

namespace ostrel_jmap::model {
namespace {

// Path bytes as text: each invalid UTF-8 sequence becomes U+FFFD.
std::string path_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (ostrel_core::text::is_valid_utf8(bytes)) {
        return bytes;
    }
    return ostrel_core::text::encode_utf8(ostrel_core::text::decode_utf8_lossy(bytes));
}

} // namespace

// ---- Address, Identity, Account ----

template <> Json to_json_map<Address>(const Address& v) {
    Json out = Json::object();
    out["name"] = optional_text_to_json(v.name);
    out["email"] = v.email;
    return out;
}

template <> std::optional<Address> from_json_map<Address>(const Json& v) {
    OSTREL_TRY(name, read_optional_text(v, "name"));
    OSTREL_TRY(email, read_required_text(v, "email"));
    return Address{std::move(*email), std::move(*name)};
}

template <> Json to_json_map<Identity>(const Identity& v) {
    Json out = Json::object();
    out["id"] = id_to_json(v.id);
    out["name"] = v.name;
    out["address"] = v.address;
    return out;
}

template <> std::optional<Identity> from_json_map<Identity>(const Json& v) {
    OSTREL_TRY(id, read_required_id(v, "id"));
    OSTREL_TRY(name, read_required_text(v, "name"));
    OSTREL_TRY(address, read_required_text(v, "address"));
    return Identity{std::move(*name), std::move(*address), std::move(*id)};
}

template <> Json to_json_map<Account>(const Account& v) {
    Json out = Json::object();
    out["id"] = id_to_json(v.id);
    out["name"] = v.name;
    out["address"] = v.email;
    return out;
}

template <> std::optional<Account> from_json_map<Account>(const Json& v) {
    OSTREL_TRY(id, read_required_id(v, "id"));
    OSTREL_TRY(name, read_required_text(v, "name"));
    OSTREL_TRY(address, read_required_text(v, "address"));
    return Account{std::move(*name), std::move(*address), std::move(*id)};
}

// ---- folders ----

template <> Json to_json_map<Folder>(const Folder& v) {
    Json out = Json::object();
    out["id"] = id_to_json(v.id);
    out["account"] = id_to_json(v.account);
    out["parent"] = optional_id_to_json(v.parent);
    out["name"] = v.name;
    out["role"] = to_json_map(v.role);
    out["unread"] = v.unread;
    out["total"] = v.total;
    return out;
}

template <> std::optional<Folder> from_json_map<Folder>(const Json& v) {
    OSTREL_TRY(id, read_required_id(v, "id"));
    OSTREL_TRY(account, read_required_id(v, "account"));
    OSTREL_TRY(parent, read_optional_shared_string(v, "parent"));
    OSTREL_TRY(name, read_required_text(v, "name"));
    OSTREL_TRY(role, read_folder_role_field(v, "role"));
    OSTREL_TRY(unread, read_count(v, "unread"));
    OSTREL_TRY(total, read_count(v, "total"));
    Folder f;
    f.name = std::move(*name);
    f.id = std::move(*id);
    f.account = std::move(*account);
    f.parent = std::move(*parent);
    f.unread = *unread;
    f.total = *total;
    f.role = *role;
    return f;
}

template <> Json to_json_map<FolderRights>(const FolderRights& v) {
    Json out = Json::object();
    out["rename"] = v.rename;
    out["delete"] = v.delete_;
    out["create_child"] = v.create_child;
    out["add_items"] = v.add_items;
    out["remove_items"] = v.remove_items;
    return out;
}

template <> std::optional<FolderRights> from_json_map<FolderRights>(const Json& v) {
    OSTREL_TRY(rename, read_flag(v, "rename"));
    OSTREL_TRY(delete_, read_flag(v, "delete"));
    OSTREL_TRY(create_child, read_flag(v, "create_child"));
    OSTREL_TRY(add_items, read_flag(v, "add_items"));
    OSTREL_TRY(remove_items, read_flag(v, "remove_items"));
    return FolderRights{*rename, *delete_, *create_child, *add_items, *remove_items};
}

template <> Json to_json_map<FolderEntry>(const FolderEntry& v) {
    Json out = Json::object();
    out["folder"] = to_json_map(v.folder);
    out["sort_order"] = v.sort_order;
    out["rights"] = to_json_map(v.rights);
    return out;
}

template <> std::optional<FolderEntry> from_json_map<FolderEntry>(const Json& v) {
    OSTREL_TRY(folder, read_required_record<Folder>(v, "folder"));
    OSTREL_TRY(sort_order, read_count(v, "sort_order"));
    OSTREL_TRY(rights, read_required_record<FolderRights>(v, "rights"));
    return FolderEntry{std::move(*folder), *sort_order, *rights};
}

// ---- messages ----

Json addresses_to_json(std::span<const Address> addresses) {
    return list_to_json<Address>(addresses);
}

std::optional<std::vector<Address>> read_address_list_field(const Json& v, std::string_view name) {
    return read_list_field_with<Address>(v, name,
                                         [](const Json& e) { return from_json_map<Address>(e); });
}

template <> Json to_json_map<Message>(const Message& v) {
    Json out = Json::object();
    out["id"] = id_to_json(v.id);
    out["folder"] = id_to_json(v.folder);
    out["from"] = to_json_map(v.from);
    out["to"] = addresses_to_json(v.to);
    out["cc"] = addresses_to_json(v.cc);
    out["subject"] = v.subject;
    out["preview"] = v.preview;
    out["date"] = timestamp_to_json(v.date);
    out["unread"] = v.unread;
    out["flagged"] = v.flagged;
    out["has_attachment"] = v.has_attachment;
    out["categories"] = texts_to_json(v.categories);
    out["importance"] = to_json_map(v.importance);
    out["receipt_answered"] = v.receipt_answered;
    return out;
}

template <> std::optional<Message> from_json_map<Message>(const Json& v) {
    OSTREL_TRY(id, read_required_id(v, "id"));
    OSTREL_TRY(folder, read_required_id(v, "folder"));
    OSTREL_TRY(from, read_required_record<Address>(v, "from"));
    OSTREL_TRY(to, read_address_list_field(v, "to"));
    OSTREL_TRY(cc, read_address_list_field(v, "cc"));
    OSTREL_TRY(subject, read_required_text(v, "subject"));
    OSTREL_TRY(preview, read_required_text(v, "preview"));
    OSTREL_TRY(date, read_timestamp(v, "date"));
    OSTREL_TRY(unread, read_flag(v, "unread"));
    OSTREL_TRY(flagged, read_flag(v, "flagged"));
    OSTREL_TRY(has_attachment, read_flag(v, "has_attachment"));
    OSTREL_TRY(categories, read_list_field(v, "categories"));
    OSTREL_TRY(importance, read_importance_field(v, "importance"));
    OSTREL_TRY(receipt_answered, read_flag(v, "receipt_answered"));
    Message m;
    m.from = std::move(*from);
    m.to = std::move(*to);
    m.cc = std::move(*cc);
    m.subject = std::move(*subject);
    m.preview = std::move(*preview);
    m.categories = std::move(*categories);
    m.id = std::move(*id);
    m.folder = std::move(*folder);
    m.date = *date;
    m.unread = *unread;
    m.flagged = *flagged;
    m.has_attachment = *has_attachment;
    m.receipt_answered = *receipt_answered;
    m.importance = *importance;
    return m;
}

// ---- bodies ----

template <> Json to_json_map<Attachment>(const Attachment& v) {
    Json out = Json::object();
    out["id"] = v.id;
    out["name"] = v.name;
    out["size"] = v.size;
    out["mime_type"] = v.mime_type;
    out["content_id"] = optional_text_to_json(v.content_id);
    out["inline"] = v.inline_;
    return out;
}

template <> std::optional<Attachment> from_json_map<Attachment>(const Json& v) {
    OSTREL_TRY(id, read_required_text(v, "id"));
    OSTREL_TRY(name, read_required_text(v, "name"));
    OSTREL_TRY(size, read_size(v, "size"));
    OSTREL_TRY(mime_type, read_required_text(v, "mime_type"));
    OSTREL_TRY(content_id, read_optional_text(v, "content_id"));
    OSTREL_TRY(inline_, read_flag(v, "inline"));
    Attachment a;
    a.id = std::move(*id);
    a.name = std::move(*name);
    a.mime_type = std::move(*mime_type);
    a.content_id = std::move(*content_id);
    a.size = *size;
    a.inline_ = *inline_;
    return a;
}

std::optional<std::vector<Attachment>> read_attachment_list(const Json& v) {
    if (!v.is_array()) {
        return std::nullopt;
    }
    std::vector<Attachment> out;
    out.reserve(v.size());
    for (const Json& e : v) {
        auto a = from_json_map<Attachment>(e);
        if (!a) {
            return std::nullopt;
        }
        out.push_back(std::move(*a));
    }
    return out;
}

Json attachments_to_json(std::span<const Attachment> attachments) {
    return list_to_json<Attachment>(attachments);
}

template <> Json to_json_map<MessageBody>(const MessageBody& v) {
    Json out = Json::object();
    out["html"] = optional_text_to_json(v.html);
    out["text"] = v.text;
    out["attachments"] = attachments_to_json(v.attachments);
    out["receipt_to"] = optional_record_to_json(v.receipt_to);
    out["return_path"] = optional_text_to_json(v.return_path);
    out["sender_auth"] = to_json_map(v.sender_auth);
    out["arrival"] = to_json_map(v.arrival);
    out["signature"] = to_json_map(v.signature);
    out["truncated"] = v.truncated;
    out["encoding_problem"] = v.encoding_problem;
    return out;
}

template <> std::optional<MessageBody> from_json_map<MessageBody>(const Json& v) {
    OSTREL_TRY(html, read_optional_text(v, "html"));
    OSTREL_TRY(text, read_required_text(v, "text"));
    std::vector<Attachment> attachments;
    if (const Json* m = member(v, "attachments")) {
        OSTREL_TRY(list, read_attachment_list(*m));
        attachments = std::move(*list);
    }
    OSTREL_TRY(receipt_to, read_optional_record<Address>(v, "receipt_to"));
    OSTREL_TRY(return_path, read_optional_text(v, "return_path"));
    SenderAuth sender_auth;
    if (const Json* m = member(v, "sender_auth")) {
        OSTREL_TRY(auth, from_json_map<SenderAuth>(*m));
        sender_auth = *auth;
    }
    OSTREL_TRY(arrival, read_arrival_field(v, "arrival"));
    OSTREL_TRY(signature, read_signature_field(v, "signature"));
    OSTREL_TRY(truncated, read_flag(v, "truncated"));
    OSTREL_TRY(encoding_problem, read_flag(v, "encoding_problem"));
    MessageBody b;
    b.text = std::move(*text);
    b.attachments = std::move(attachments);
    b.html = std::move(*html);
    b.receipt_to = std::move(*receipt_to);
    b.return_path = std::move(*return_path);
    b.signature = *signature;
    b.truncated = *truncated;
    b.encoding_problem = *encoding_problem;
    b.arrival = *arrival;
    b.sender_auth = sender_auth;
    return b;
}

// ---- drafts ----

template <> Json to_json_map<AttachmentSource>(const AttachmentSource& v) {
    Json out = Json::object();
    if (const auto* existing = std::get_if<attachment_source::Existing>(&v)) {
        out["message"] = id_to_json(existing->message);
        out["attachment"] = existing->attachment;
        out["art"] = "Existing";
    } else {
        out["path"] = path_text(std::get<attachment_source::File>(v).path);
        out["art"] = "File";
    }
    return out;
}

template <> std::optional<AttachmentSource> from_json_map<AttachmentSource>(const Json& v) {
    static constexpr std::string_view names[] = {"Existing", "File"};
    OSTREL_TRY(tag, read_tag(v, names));
    if (*tag == 0) {
        OSTREL_TRY(message, read_required_id(v, "message"));
        OSTREL_TRY(attachment, read_required_text(v, "attachment"));
        return attachment_source::Existing{std::move(*message), std::move(*attachment)};
    }
    OSTREL_TRY(path, read_required_text(v, "path"));
    return attachment_source::File{std::filesystem::path(std::move(*path))};
}

template <> Json to_json_map<DraftAttachment>(const DraftAttachment& v) {
    Json out = Json::object();
    out["name"] = v.name;
    out["mime_type"] = v.mime_type;
    out["size"] = v.size;
    out["source"] = to_json_map(v.source);
    out["content_id"] = optional_text_to_json(v.content_id);
    return out;
}

template <> std::optional<DraftAttachment> from_json_map<DraftAttachment>(const Json& v) {
    OSTREL_TRY(name, read_required_text(v, "name"));
    OSTREL_TRY(mime_type, read_required_text(v, "mime_type"));
    OSTREL_TRY(size, read_size(v, "size"));
    OSTREL_TRY(source, read_required_record<AttachmentSource>(v, "source"));
    OSTREL_TRY(content_id, read_optional_text(v, "content_id"));
    return DraftAttachment{std::move(*name), std::move(*mime_type), *size, std::move(*source),
                           std::move(*content_id)};
}

template <> Json to_json_map<InlineImage>(const InlineImage& v) {
    Json out = Json::object();
    out["content_id"] = v.content_id;
    out["mime_type"] = v.mime_type;
    out["name"] = v.name;
    out["data"] = base64_encode(v.data);
    return out;
}

template <> std::optional<InlineImage> from_json_map<InlineImage>(const Json& v) {
    OSTREL_TRY(content_id, read_required_text(v, "content_id"));
    OSTREL_TRY(mime_type, read_required_text(v, "mime_type"));
    OSTREL_TRY(name, read_required_text(v, "name"));
    OSTREL_TRY(data_text, read_required_text(v, "data"));
    OSTREL_TRY(data, base64_decode(*data_text));
    return InlineImage{std::move(*content_id), std::move(*mime_type), std::move(*name),
                       std::move(*data)};
}

std::optional<std::vector<DraftAttachment>>
read_draft_attachment_list_field(const Json& v, std::string_view name) {
    return read_list_field_with<DraftAttachment>(
        v, name, [](const Json& e) { return from_json_map<DraftAttachment>(e); });
}

std::optional<std::vector<InlineImage>> read_inline_image_list_field(const Json& v,
                                                                     std::string_view name) {
    return read_list_field_with<InlineImage>(
        v, name, [](const Json& e) { return from_json_map<InlineImage>(e); });
}

template <> Json to_json_map<Draft>(const Draft& v) {
    Json out = Json::object();
    out["account"] = id_to_json(v.account);
    out["identity"] = optional_id_to_json(v.identity);
    out["to"] = addresses_to_json(v.to);
    out["cc"] = addresses_to_json(v.cc);
    out["bcc"] = addresses_to_json(v.bcc);
    out["subject"] = v.subject;
    out["html"] = v.html;
    out["text"] = v.text;
    out["in_reply_to"] = optional_id_to_json(v.in_reply_to);
    out["relation"] = to_json_map(v.relation);
    out["attachments"] = list_to_json<DraftAttachment>(v.attachments);
    out["inline_images"] = list_to_json<InlineImage>(v.inline_images);
    out["draft"] = optional_id_to_json(v.draft);
    out["importance"] = to_json_map(v.importance);
    out["request_read_receipt"] = v.request_read_receipt;
    out["send_at"] = optional_timestamp_to_json(v.send_at);
    return out;
}

template <> std::optional<Draft> from_json_map<Draft>(const Json& v) {
    OSTREL_TRY(account, read_required_id(v, "account"));
    OSTREL_TRY(identity, read_optional_shared_string(v, "identity"));
    OSTREL_TRY(to, read_address_list_field(v, "to"));
    OSTREL_TRY(cc, read_address_list_field(v, "cc"));
    OSTREL_TRY(bcc, read_address_list_field(v, "bcc"));
    OSTREL_TRY(subject, read_required_text(v, "subject"));
    OSTREL_TRY(html, read_required_text(v, "html"));
    OSTREL_TRY(text, read_required_text(v, "text"));
    OSTREL_TRY(in_reply_to, read_optional_shared_string(v, "in_reply_to"));
    OSTREL_TRY(relation, read_relation_field(v, "relation"));
    OSTREL_TRY(attachments, read_draft_attachment_list_field(v, "attachments"));
    OSTREL_TRY(inline_images, read_inline_image_list_field(v, "inline_images"));
    OSTREL_TRY(draft, read_optional_shared_string(v, "draft"));
    OSTREL_TRY(importance, read_importance_field(v, "importance"));
    OSTREL_TRY(request_read_receipt, read_flag(v, "request_read_receipt"));
    OSTREL_TRY(send_at, read_optional_time(v, "send_at"));
    Draft d;
    d.send_at = *send_at;
    d.to = std::move(*to);
    d.cc = std::move(*cc);
    d.bcc = std::move(*bcc);
    d.subject = std::move(*subject);
    d.html = std::move(*html);
    d.text = std::move(*text);
    d.attachments = std::move(*attachments);
    d.inline_images = std::move(*inline_images);
    d.account = std::move(*account);
    d.identity = std::move(*identity);
    d.in_reply_to = std::move(*in_reply_to);
    d.draft = std::move(*draft);
    d.relation = *relation;
    d.request_read_receipt = *request_read_receipt;
    d.importance = *importance;
    return d;
}

std::optional<Draft> read_draft_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::nullopt;
    }
    return from_json_map<Draft>(*m);
}

} // namespace ostrel_jmap::model
