/*
 * Builds the JSON for an outgoing message in one pass: address and threading fields first, then
 * the optional headers, then the body. The body starts as a single text part and is wrapped from
 * the inside out, as HTML, inline images and ordinary attachments call for it. Text parts carry
 * just a part id, whose content goes into "bodyValues" at the end, while images and attachments
 * point to blobs by id, so the bytes must be uploaded before this runs.
 */
#include "ostrel_jmap/mail/outgoing.hpp"

#include "ostrel_jmap/client/client.hpp"
#include "ostrel_jmap/mail/fragments.hpp"
#include "ostrel_jmap/mail/mapping.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::mail::submit {

namespace {

using client::json::Value;
using ostrel_core::store::Importance;
using ostrel_core::store::Relation;

// Starts from an explicit array, so an empty list becomes [] and not null.
Value strings(std::span<const std::string> texts) {
    Value out = Value::array();
    for (const auto& t : texts)
        out.push_back(t);
    return out;
}

// A text part holds no content itself: `part_id` must reappear as a key of "bodyValues".
Value leaf(std::string_view type, std::string_view part_id) {
    return Value{{"type", type}, {"partId", part_id}};
}

// Unlike a leaf, this part names uploaded bytes through "blobId" and needs no entry in
// "bodyValues".
Value blob_part(std::string_view type, std::string_view blob_id, std::string_view name,
                std::string_view disposition) {
    return Value{{"type", type}, {"blobId", blob_id}, {"name", name}, {"disposition", disposition}};
}

Value container(std::string_view type, Value sub_parts) {
    return Value{{"type", type}, {"subParts", std::move(sub_parts)}};
}

bool blank(std::string_view text) {
    return ostrel_core::text::trim(text).empty();
}

} // namespace

Value email_create_object(const model::Draft& draft, const model::Address& sender,
                          std::string_view mailbox_id, std::string_view message_id,
                          const std::optional<ReplyReferences>& references,
                          std::span<const std::string> attachment_blob_ids,
                          std::span<const std::string> inline_blob_ids, model::Instant sent_at) {
    Value o = Value::object();
    o["mailboxIds"] = Value{{mailbox_id, true}};
    o["keywords"] = Value{{"$draft", true}, {"$seen", true}};
    o["from"] = address_objects(std::span(&sender, 1));
    if (!draft.to.empty())
        o["to"] = address_objects(draft.to);
    if (!draft.cc.empty())
        o["cc"] = address_objects(draft.cc);
    if (!draft.bcc.empty())
        o["bcc"] = address_objects(draft.bcc);
    o["subject"] = draft.subject;
    o["sentAt"] = client::utc_timestamp_value(sent_at.seconds);
    o["messageId"] = Value::array({std::string(message_id)});
    // Both threading fields hang on `in_reply_to`: when it is empty, `references` is left out too,
    // even if it has entries.
    if (references && !references->in_reply_to.empty()) {
        o["inReplyTo"] = strings(references->in_reply_to);
        o["references"] = strings(references->references);
    }
    // The local id is cut down to its server part: a reply to "A1/M42" stores "reply M42", a
    // forward "forward M42". An id that does not split leaves the header out.
    if (draft.in_reply_to) {
        if (const auto split = mapping::split_scoped_id(*draft.in_reply_to)) {
            const char* word = draft.relation == Relation::Forward ? "forward " : "reply ";
            o["header:X-Ostrel-Related:asText"] = word + std::string(split->second);
        }
    }
    // Normal importance writes neither header; high gives "high" and "1", low gives "low" and "5".
    if (draft.importance != Importance::Normal) {
        const bool high = draft.importance == Importance::High;
        o["header:Importance:asText"] = high ? "high" : "low";
        o["header:X-Priority:asText"] = high ? "1" : "5";
    }
    if (draft.request_read_receipt && !sender.email.empty())
        o["header:Disposition-Notification-To:asText"] = "<" + sender.email + ">";

    // HTML of nothing but white space counts as none, which leaves text/plain as the only text
    // part.
    const bool with_html = !blank(draft.html);
    // The shorter list sets the bound, since the loops below index both lists with the same `i`.
    const std::size_t attachment_count =
        std::min(draft.attachments.size(), attachment_blob_ids.size());
    // An attachment with a content id is an image the HTML shows: it goes beside the HTML, so
    // that its "cid:" reference still finds it. Without HTML nothing refers to it.
    auto shown_inline = [&](std::size_t i) {
        return with_html && draft.attachments[i].content_id.has_value();
    };
    std::size_t inline_attachments = 0;
    for (std::size_t i = 0; i < attachment_count; ++i) {
        inline_attachments += shown_inline(i);
    }
    // `content` is always the outermost part so far. Text, HTML, one image with a content id and
    // one PDF end up as mixed(alternative(text, related(html, image)), pdf).
    Value content = leaf("text/plain", "text");
    if (with_html) {
        Value html = leaf("text/html", "html");
        if (!inline_blob_ids.empty() || inline_attachments > 0) {
            Value parts = Value::array({std::move(html)});
            // Inline images pair by position as attachments do, so a surplus on either side is
            // ignored.
            const std::size_t n = std::min(draft.inline_images.size(), inline_blob_ids.size());
            for (std::size_t i = 0; i < n; ++i) {
                const auto& image = draft.inline_images[i];
                Value part = blob_part(image.mime_type, inline_blob_ids[i], image.name, "inline");
                part["cid"] = image.content_id;
                parts.push_back(std::move(part));
            }
            for (std::size_t i = 0; i < attachment_count; ++i) {
                if (shown_inline(i)) {
                    const auto& a = draft.attachments[i];
                    Value part = blob_part(a.mime_type, attachment_blob_ids[i], a.name, "inline");
                    // Dereferencing is sound because `shown_inline` has already checked that the
                    // content id is present.
                    part["cid"] = *a.content_id;
                    parts.push_back(std::move(part));
                }
            }
            html = container("multipart/related", std::move(parts));
        }
        // Plain text goes first: in multipart/alternative the last form a reader can display is
        // the preferred one.
        content =
            container("multipart/alternative", Value::array({std::move(content), std::move(html)}));
    }
    // With two attachments that both went beside the HTML, the counts are equal and no mixed
    // wrapper is added.
    if (!attachment_blob_ids.empty() &&
        (attachment_count == 0 || inline_attachments < attachment_count)) {
        Value parts = Value::array({std::move(content)});
        for (std::size_t i = 0; i < attachment_count; ++i) {
            if (!shown_inline(i)) {
                const auto& a = draft.attachments[i];
                parts.push_back(
                    blob_part(a.mime_type, attachment_blob_ids[i], a.name, "attachment"));
            }
        }
        content = container("multipart/mixed", std::move(parts));
    }
    o["bodyStructure"] = std::move(content);

    // The keys "text" and "html" must match the part ids given to `leaf` above; "html" is added
    // under the same condition as its part.
    Value values = Value{{"text", Value{{"value", draft.text}}}};
    if (with_html)
        values["html"] = Value{{"value", draft.html}};
    o["bodyValues"] = std::move(values);
    return o;
}

std::optional<Value> hold_until_parameters(std::optional<model::Instant> send_at) {
    if (!send_at)
        return std::nullopt;
    return Value{{"HOLDUNTIL", client::utc_timestamp_value(send_at->seconds)}};
}

} // namespace ostrel_jmap::mail::submit
