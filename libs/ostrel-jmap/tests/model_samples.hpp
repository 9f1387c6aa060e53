#pragma once

// Sample model records for the codec tests: every field set to a value that differs from its
// default, so that a round trip that drops a field shows.

#include <ostrel_jmap/model.hpp>
#include <ostrel_jmap/sync/records.hpp>
#include <string>
#include <vector>

namespace samples {

namespace m = ostrel_jmap::model;

inline std::vector<std::string> keys(const m::Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) {
        out.push_back(key);
    }
    return out;
}

inline m::Json parse(std::string_view text) {
    auto v = m::parse_text(text);
    return v ? *v : m::Json();
}

inline m::Folder folder() {
    m::Folder f;
    f.name = "Projekte";
    f.id = "acc/mb2";
    f.account = "acc";
    f.parent = m::Id("acc/mb1");
    f.unread = 3;
    f.total = 4294967295u;
    f.role = m::FolderRole::Archive;
    return f;
}

inline m::FolderEntry folder_entry() {
    return m::FolderEntry{folder(), 7, m::FolderRights{true, false, true, false, true}};
}

inline m::Message message() {
    m::Message msg;
    msg.from = m::Address{"anna@example.com", "Anna \"A\" Ähm"};
    msg.to = {m::Address{"bob@example.com", std::nullopt}, m::Address{"c@example.com", ""}};
    msg.cc = {m::Address{"d@example.com", "D"}};
    msg.subject = "Grüße\n\"zitiert\"\\";
    msg.preview = "Vorschau";
    msg.categories = {"Rot", "Blau"};
    msg.id = "acc/e1";
    msg.folder = "acc/mb1";
    msg.date = m::Instant{1718810565, 123456789};
    msg.unread = true;
    msg.flagged = true;
    msg.has_attachment = true;
    msg.receipt_answered = true;
    msg.importance = m::Importance::High;
    return msg;
}

inline m::Attachment attachment() {
    m::Attachment a;
    a.id = "blob1";
    a.name = "bild.png";
    a.mime_type = "image/png";
    a.content_id = "cid1@x";
    a.size = 18446744073709551615ull;
    a.inline_ = true;
    return a;
}

inline m::MessageBody body() {
    m::MessageBody b;
    b.text = "Hallo";
    b.attachments = {attachment(), m::Attachment{"@raw-message", "message.eml", "message/rfc822",
                                                 std::nullopt, 10, false}};
    b.html = "<p>Hallo</p>";
    b.receipt_to = m::Address{"anna@example.com", "Anna"};
    b.return_path = "bounce@example.com";
    b.signature =
        m::SignatureStatus::signed_with(m::SignatureVerdict::SignedValid, m::SignatureKind::Pgp);
    b.truncated = true;
    b.encoding_problem = true;
    b.arrival = m::Arrival::External;
    b.sender_auth =
        m::SenderAuth{m::AuthResult::Pass, m::AuthResult::SoftFail, m::AuthResult::PermError};
    return b;
}

inline m::Draft draft() {
    m::Draft d;
    d.send_at = m::Instant{1718900000, 500000000};
    d.to = {m::Address{"bob@example.com", "Bob"}};
    d.cc = {m::Address{"c@example.com", std::nullopt}};
    d.bcc = {m::Address{"d@example.com", "D"}};
    d.subject = "Betreff";
    d.html = "<p>x</p>";
    d.text = "x";
    d.attachments = {
        m::DraftAttachment{"a.txt", "text/plain", 3, m::attachment_source::File{"/tmp/a.txt"}},
        m::DraftAttachment{"b.pdf", "application/pdf", 9,
                           m::attachment_source::Existing{"acc/e1", "blob9"}},
        m::DraftAttachment{"logo.png", "image/png", 4,
                           m::attachment_source::Existing{"acc/e7", "blob-logo"}, "logo@x"}};
    d.inline_images = {m::InlineImage{
        "img1", "image/png", "img.png", {std::byte{0}, std::byte{0xFF}, std::byte{0x10}}}};
    d.account = "acc";
    d.identity = m::Id("ident1");
    d.in_reply_to = m::Id("acc/e1");
    d.draft = m::Id("acc/e7");
    d.relation = m::Relation::Forward;
    d.request_read_receipt = true;
    d.importance = m::Importance::Low;
    return d;
}

} // namespace samples
