/*
 * Email bodies are fetched over JMAP in two shapes: a capped batch, where each id gets its own
 * outcome, and a single uncapped message. Both build Email/get arguments, send them through one
 * helper and run under a fallback that retries with shorter property lists, the refusal being
 * remembered in the MailClient. Mapped bodies then go through a second request that names attached
 * messages by their subjects, and `related` is turned into a local id last. Errors stay client
 * errors until the fallback has inspected them, and are classified only afterwards. Attachment
 * download goes its own way and needs an extra lookup when the whole message is wanted.
 */
#include "ostrel_jmap/mail/bodies.hpp"

#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>
#include <unordered_map>
#include <unordered_set>

namespace ostrel_jmap::mail::api {

namespace {

using client::json::Value;
using EmailBodies = client::GetResponse<client::EmailBody>;

// Each view is copied into a string so that the JSON value owns its text. The length is a template
// parameter because the property lists are arrays of differing types.
template <std::size_t N> Value string_list(const std::array<std::string_view, N>& items) {
    Value list = Value::array();
    for (const auto item : items)
        list.push_back(std::string(item));
    return list;
}

Value properties(bool extended) {
    return extended ? string_list(BODY_PROPERTIES_EXTENDED) : string_list(BODY_PROPERTIES_BASIC);
}

// `get` yields null when the error is of another kind than a method error, so a transport or
// decoding failure never counts as a refusal of the property lists.
bool refused_as_invalid_arguments(const client::ClientError& error) {
    const auto* m = error.get<client::ClientError::Method>();
    return m != nullptr && m->error.kind.kind == client::MethodErrorKind::Kind::InvalidArguments;
}

// Runs `get(extended)` with the extended lists unless the server refused them before; a refusal
// now is remembered and answered at once with the basic lists.
template <class Get> client::ClientResult<EmailBodies> with_fallback(MailClient& mail, Get&& get) {
    if (mail.extended_headers_refused())
        return get(false);
    auto answer = get(true);
    // Only an invalidArguments refusal goes on to the basic lists. Any other error is returned as
    // it is, so a passing failure does not cost later fetches the extended headers.
    if (answer || !refused_as_invalid_arguments(answer.error()))
        return answer;
    // Remembered before the second try, so the refusal stays noted even if the basic request fails
    // too. `get` may thus run twice in one call and must not use up what it captures.
    mail.refuse_extended_headers();
    return get(false);
}

// Sends one Email/get and decodes the answer belonging to `call`. The error stays a ClientError
// here, because with_fallback has to see the method error kind before a caller classifies it.
client::ClientResult<EmailBodies> send_get(const MailClient& mail, Value arguments) {
    auto request = new_request(kMailCapabilities);
    const auto call = request.add_call("Email/get", std::move(arguments));
    auto body = mail.client().post_request(request);
    if (!body)
        return std::unexpected(std::move(body.error()));
    auto response = client::parse_response(*body);
    if (!response)
        return std::unexpected(std::move(response.error()));
    return client::decode_full_emails(*response, call);
}

// One cut value is enough: a message with a whole text part and a cut HTML part counts as
// truncated.
bool any_truncated(const client::EmailBody& email) {
    for (const auto& [part, value] : email.body_values)
        if (value.is_truncated)
            return true;
    return false;
}

// True for an attached message that has a usable blob id and whose name has nothing left after
// sanitizing. The empty fallback passed to sanitize_file_name makes that case show up as an empty
// result. An id of 255 bytes still passes, one of 256 does not.
bool unnamed_message(const model::Attachment& a) {
    const std::string_view type = ostrel_core::text::trim(a.mime_type);
    return !a.id.empty() && a.id.size() <= MAX_PARSED_BLOB_ID_BYTES &&
           (ostrel_core::text::ascii_iequals(type, "message/rfc822") ||
            ostrel_core::text::ascii_iequals(type, "message/global")) &&
           ostrel_core::headers::sanitize_file_name(a.name, "").empty();
}

} // namespace

// Works in three passes: collect distinct blob ids, ask for all subjects in one call, then write
// the names back into the bodies. It has no error result, since each early return simply leaves
// the names as they were.
void name_attached_messages(const MailClient& mail, std::string_view account_id,
                            std::span<mapping::FetchedBody* const> bodies) {
    std::vector<std::string> blobs;
    // Holds views into the attachments' own ids, which this function never changes. The cap is
    // tested before the insert, and a blob attached twice takes only one of the places.
    std::unordered_set<std::string_view> asked;
    for (const mapping::FetchedBody* fetched : bodies)
        for (const model::Attachment& a : fetched->body.attachments)
            if (blobs.size() < MAX_PARSED_MESSAGES && unnamed_message(a) &&
                asked.insert(a.id).second)
                blobs.push_back(a.id);
    if (blobs.empty())
        return;
    auto request = new_request(kMailCapabilities);
    Value arguments = Value::object();
    arguments["accountId"] = std::string(account_id);
    Value ids = Value::array();
    for (const std::string& blob : blobs)
        ids.push_back(blob);
    arguments["blobIds"] = std::move(ids);
    arguments["properties"] = Value::array({"subject"});
    const auto call = request.add_call("Email/parse", std::move(arguments));
    // Any failure leaves the generic name; the body itself has arrived.
    auto response = execute(mail, request);
    if (!response)
        return;
    const auto answer = client::take_arguments(*response, call);
    if (!answer || !answer->is_object())
        return;
    const auto parsed = answer->find("parsed");
    if (parsed == answer->end() || !parsed->is_object())
        return;
    // The keys are views into `blobs`, so that vector must neither change nor go away while this
    // map is in use.
    std::unordered_map<std::string_view, std::string> names;
    // Looks up the ids that were asked for instead of walking the answer. A blob that is absent,
    // or whose subject is not a string, is passed over without affecting the others.
    for (const std::string& blob : blobs) {
        const auto email = parsed->find(blob);
        if (email == parsed->end() || !email->is_object())
            continue;
        const auto subject = email->find("subject");
        if (subject == email->end() || !subject->is_string())
            continue;
        std::string name =
            ostrel_core::headers::subject_eml_name(subject->get_ref<const std::string&>());
        if (!name.empty())
            names.emplace(blob, std::move(name));
    }
    // Goes over the attachments again because several may share one blob. unnamed_message is
    // tested once more so that an attachment with its own file name keeps it, even when the same
    // blob is unnamed elsewhere.
    for (mapping::FetchedBody* fetched : bodies)
        for (model::Attachment& a : fetched->body.attachments)
            if (const auto found = names.find(a.id); found != names.end() && unnamed_message(a))
                a.name = found->second;
}

// Builds the batch request. HTML and text body values are both asked for under the byte cap: a
// value of 300000 bytes comes back cut to at most 262144 and flagged, which fetch_bodies reports
// as Truncated.
client::ClientResult<EmailBodies> get_email_bodies(const MailClient& mail,
                                                   std::string_view account_id,
                                                   const std::vector<std::string_view>& email_ids,
                                                   bool extended) {
    Value arguments = Value::object();
    arguments["accountId"] = std::string(account_id);
    Value ids = Value::array();
    for (const auto id : email_ids)
        ids.push_back(std::string(id));
    arguments["ids"] = std::move(ids);
    arguments["properties"] = properties(extended);
    arguments["fetchHTMLBodyValues"] = true;
    arguments["fetchTextBodyValues"] = true;
    arguments["maxBodyValueBytes"] = MAX_BODY_VALUE_BYTES;
    // Left out in the basic form, so the server falls back to its default part properties.
    if (extended)
        arguments["bodyProperties"] = string_list(BODY_PART_PROPERTIES);
    return send_get(mail, std::move(arguments));
}

// Differs from the batch in asking for all body values and sending no maxBodyValueBytes, which in
// JMAP means that nothing is cut.
Value full_body_arguments(std::string_view account_id, std::string_view email_id, bool extended) {
    Value arguments = Value::object();
    arguments["accountId"] = std::string(account_id);
    arguments["ids"] = Value::array({std::string(email_id)});
    arguments["properties"] = properties(extended);
    if (extended)
        arguments["bodyProperties"] = string_list(BODY_PART_PROPERTIES);
    arguments["fetchAllBodyValues"] = true;
    return arguments;
}

client::ClientResult<EmailBodies> get_email_full(const MailClient& mail,
                                                 std::string_view account_id,
                                                 std::string_view email_id, bool extended) {
    return send_get(mail, full_body_arguments(account_id, email_id, extended));
}

// Must run only once per body: it expects the server's Email id in `related->second`, and a second
// pass would scope an id that is already local.
mapping::FetchedBody localize_related(std::string_view account_id, mapping::FetchedBody body) {
    if (body.draft && body.related)
        body.related->second = mapping::scoped_id(account_id, body.related->second).str();
    else
        body.related.reset();
    return body;
}

// The result follows the order of `ids`, not that of the server's answer. An error in the
// Email/get fails the whole batch, while a missing or truncated message is an outcome of its own
// entry.
MailResult<std::vector<std::pair<ostrel_core::SharedString, BodyFetch>>>
fetch_bodies(MailClient& mail, const std::vector<ostrel_core::SharedString>& ids) {
    std::vector<std::pair<ostrel_core::SharedString, BodyFetch>> out;
    if (ids.empty())
        return out;
    const auto first = mapping::split_scoped_id(ids.front().view());
    if (!first)
        return std::unexpected(MailError::of(MailError::Kind::NotFound));
    const std::string account_id(first->first);

    // `kept` points at the caller's ids and grows in step with `email_ids`. The first id always
    // passes the filter below, so the request never goes out with an empty list.
    std::vector<std::pair<const ostrel_core::SharedString*, std::string_view>> kept;
    std::vector<std::string_view> email_ids;
    for (const auto& id : ids) {
        const auto parts = mapping::split_scoped_id(id.view());
        if (!parts || parts->first != account_id)
            continue;
        kept.emplace_back(&id, parts->second);
        email_ids.push_back(parts->second);
    }

    auto answer = with_fallback(mail, [&](bool extended) {
        return get_email_bodies(mail, account_id, email_ids, extended);
    });
    if (!answer)
        return std::unexpected(classify_error(std::move(answer.error())));

    // Points into `answer->list`, which stays unchanged until the end of the function. An id given
    // twice in `ids` finds the same Email both times and yields two entries.
    std::unordered_map<std::string_view, const client::EmailBody*> by_id;
    for (const auto& email : answer->list)
        by_id.emplace(email.id, &email);
    out.reserve(kept.size());
    for (const auto& [local, email_id] : kept) {
        const auto found = by_id.find(email_id);
        if (found == by_id.end())
            out.emplace_back(*local, body_fetch::Missing{});
        else if (any_truncated(*found->second))
            out.emplace_back(*local, body_fetch::Truncated{});
        else
            out.emplace_back(
                *local, body_fetch::Body{localize_related(
                            account_id, mapping::body_from_email(*found->second,
                                                                 mail.trusted_authserv_ids()))});
    }
    // Pointers are taken only now that `out` is complete, since growing the vector could move its
    // elements and leave them dangling.
    std::vector<mapping::FetchedBody*> bodies;
    for (auto& [local, fetch] : out)
        if (auto* body = std::get_if<body_fetch::Body>(&fetch))
            bodies.push_back(&body->body);
    name_attached_messages(mail, account_id, bodies);
    return out;
}

// A malformed id is a NotFound error, whereas an Email the server does not have is a success
// without a value.
MailResult<std::optional<mapping::FetchedBody>> get_body(MailClient& mail,
                                                         std::string_view message_id) {
    const auto parts = mapping::split_scoped_id(message_id);
    if (!parts)
        return std::unexpected(MailError::of(MailError::Kind::NotFound));
    const auto [account_id, email_id] = *parts;
    auto answer = with_fallback(
        mail, [&](bool extended) { return get_email_full(mail, account_id, email_id, extended); });
    if (!answer)
        return std::unexpected(classify_error(std::move(answer.error())));
    if (answer->list.empty())
        return std::optional<mapping::FetchedBody>();
    mapping::FetchedBody body =
        mapping::body_from_email(answer->list.front(), mail.trusted_authserv_ids());
    mapping::FetchedBody* const named[] = {&body};
    name_attached_messages(mail, account_id, named);
    return body;
}

MailResult<std::optional<mapping::FetchedBody>> fetch_body(MailClient& mail,
                                                           std::string_view message_id) {
    auto body = get_body(mail, message_id);
    if (!body || !*body)
        return body;
    // get_body has already split the same id successfully; it is split again only to get the
    // account id.
    const auto parts = mapping::split_scoped_id(message_id);
    if (!parts)
        return std::unexpected(MailError::of(MailError::Kind::NotFound));
    return localize_related(parts->first, std::move(**body));
}

// An ordinary attachment is downloaded directly by its blob id. The whole message first needs an
// Email/get for its blobId, then a download of that blob.
MailResult<std::string> download_attachment(const MailClient& mail, std::string_view message_id,
                                            const model::Attachment& attachment) {
    const auto parts = mapping::split_scoped_id(message_id);
    if (!parts)
        return std::unexpected(MailError::of(MailError::Kind::NotFound));
    const auto [account_id, email_id] = *parts;
    client::ClientResult<std::string> bytes;
    if (attachment.id == RAW_MESSAGE_ATTACHMENT) {
        auto request = new_request(kMailCapabilities);
        Value arguments = Value::object();
        arguments["accountId"] = std::string(account_id);
        arguments["ids"] = Value::array({std::string(email_id)});
        arguments["properties"] = Value::array({"blobId"});
        const auto call = request.add_call("Email/get", std::move(arguments));
        auto response = execute(mail, request);
        if (!response)
            return std::unexpected(response.error());
        // Read as plain values: a record without a blob id is a missing message, not a
        // malformed answer.
        auto emails = client::decode_emails(*response, call);
        if (!emails)
            return std::unexpected(classify_error(std::move(emails.error())));
        // Points into `emails->list`, so the download has to happen while `emails` is in scope. It
        // stays null for an empty list, a record that is no object, or a blobId that is missing,
        // not a string or empty.
        const Value* blob = nullptr;
        if (!emails->list.empty() && emails->list.front().is_object()) {
            const auto it = emails->list.front().find("blobId");
            if (it != emails->list.front().end() && it->is_string() &&
                !it->get_ref<const std::string&>().empty())
                blob = &*it;
        }
        if (blob == nullptr)
            return std::unexpected(MailError::of(MailError::Kind::NotFound));
        bytes = mail.client().download(account_id, blob->get_ref<const std::string&>(),
                                       "message.eml", "message/rfc822");
    } else {
        bytes = mail.client().download(account_id, attachment.id,
                                       attachment.name.empty() ? "anhang" : attachment.name,
                                       attachment.mime_type);
    }
    // Both branches leave their result in `bytes`, so download errors are classified in one place.
    if (!bytes)
        return std::unexpected(classify_error(std::move(bytes.error())));
    return std::move(*bytes);
}

} // namespace ostrel_jmap::mail::api
