/*
 * Replays one queued mail operation as JMAP calls and reports a single success or error for it.
 * replay_outbox_operation picks the handler by the operation's type: plain changes become one
 * Email/set built by email_patch, while receipts, canceling, drafts and copies build their own
 * requests. A handler first splits the scoped local ids it needs, then sends, then checks for
 * failure in layers: the request, the call, and finally the entry for the single object.
 * Canceling, copying and rewriting a keyword set take two requests, because the second is built
 * from what the first one read.
 */
#include "ostrel_jmap/mail/replay.hpp"

#include "ostrel_jmap/mail/api.hpp"
#include "ostrel_jmap/mail/creation.hpp"
#include "ostrel_jmap/mail/folders.hpp"
#include "ostrel_jmap/mail/fragments.hpp"
#include "ostrel_jmap/mail/mapping.hpp"
#include "ostrel_jmap/mail/receipts.hpp"
#include "ostrel_jmap/mail/send.hpp"

namespace ostrel_jmap::mail::extras {

// The server applies onSuccessUpdateEmail only for submissions whose update went through, so a
// message whose submission could not be canceled is not turned back into a draft. Its keys are
// submission ids, not Email ids, which is why the id of the message is not needed here. The
// mailbox id is the server's own, without the account part.
client::json::Value cancel_submissions_arguments(std::string_view account_id,
                                                 std::span<const std::string> submission_ids,
                                                 std::string_view drafts_mailbox_id) {
    client::json::Value arguments = client::json::Value::object();
    arguments["accountId"] = std::string(account_id);
    arguments["update"] = cancel_submission_updates(submission_ids);
    arguments["onSuccessUpdateEmail"] = return_to_drafts_updates(submission_ids, drafts_mailbox_id);
    return arguments;
}

} // namespace ostrel_jmap::mail::extras

namespace ostrel_jmap::mail::api {

namespace {

using client::json::Value;
namespace op = model::message_op;

// Holds views, not copies, so the id string they point into has to outlive it. The handlers split
// ids that belong to the operation, which stays alive until the replay returns.
struct Split {
    std::string_view account;
    std::string_view id;
};

// Gives nullopt for an id that does not split into account and object. The handlers turn that into
// NotFound before any request goes out.
std::optional<Split> split(const ostrel_core::SharedString& local_id) {
    const auto parts = mapping::split_scoped_id(local_id.view());
    if (!parts)
        return std::nullopt;
    return Split{parts->first, parts->second};
}

MailError not_found() {
    return MailError::of(MailError::Kind::NotFound);
}

// A JMAP patch removes a member by null, so clearing a keyword writes null and not false: clearing
// "$seen" gives {"keywords/$seen": null}. The key is a JSON pointer path, in which "/" and "~"
// have a meaning of their own, hence pointer_token. Keywords not named in the patch stay as they
// are.
Value keyword_patch(std::string_view keyword, bool set) {
    Value patch = Value::object();
    patch["keywords/" + pointer_token(keyword)] = set ? Value(true) : Value(nullptr);
    return patch;
}

// One request with one call; the answer's set response for it.
MailResult<client::SetResponse> send_set(MailClient& mail, std::string_view method,
                                         Value arguments) {
    // Email/import goes through here too, as its answer reports created and refused entries the
    // way a set response does. An error from here means that the request or the whole call failed.
    // A refusal of a single object still comes back as a success, so callers have to ask error_for
    // with the id they sent.
    auto request = new_request(kMailCapabilities);
    const auto call = request.add_call(method, std::move(arguments));
    auto response = execute(mail, request);
    if (!response)
        return std::unexpected(response.error());
    return decode_set_response(*response, call);
}

ReplayResult replay_email_change(MailClient& mail, const ostrel_core::SharedString& message,
                                 const model::MessageOp& operation) {
    const auto email = split(message);
    if (!email)
        return not_found();
    // The change is worked out before anything is sent, so a move with a malformed folder id ends
    // here with NotFound and leaves the server untouched.
    auto change = email_patch(operation);
    if (!change)
        return change.error();
    Value arguments = Value::object();
    arguments["accountId"] = std::string(email->account);
    if (auto* patch = std::get_if<email_change::Patch>(&*change)) {
        Value update = Value::object();
        update[std::string(email->id)] = std::move(patch->members);
        arguments["update"] = std::move(update);
    } else {
        // Destroying removes the Email from the account altogether, whatever mailboxes it is in;
        // it is not a move to a trash folder.
        arguments["destroy"] = Value::array({std::string(email->id)});
    }
    auto set = send_set(mail, "Email/set", std::move(arguments));
    if (!set)
        return set.error();
    if (const auto error = set->error_for(email->id))
        return folders::set_error(*error);
    return ReplaySuccess{};
}

// These are the two characters a JSON pointer has to escape, "~" as "~0" and "/" as "~1". A
// keyword "a/b" would need the path "keywords/a~1b".
bool needs_escaping(std::string_view keyword) {
    return keyword.find_first_of("/~") != std::string_view::npos;
}

// Category keywords holding "/" or "~" are not put into patch paths: servers differ in whether
// they unescape them (Cyrus 3.6 keeps "~1" as written). The message's whole keyword set is
// written instead, guarded by the state it was read in and read again when another change came
// first. The state covers every Email of the account, so a busy account can move it on each
// time; the last attempt writes unguarded, from a fresh read.
ReplayResult replace_keywords(MailClient& mail, const Split& email,
                              const std::vector<std::pair<std::string, bool>>& changes) {
    constexpr int kGuardedAttempts = 3;
    for (int attempt = 0;; ++attempt) {
        // Attempts 0, 1 and 2 are guarded and attempt 3 is not. Only a guarded attempt can reach
        // the continue below, so the loop ends after at most four reads and four writes.
        const bool guarded = attempt < kGuardedAttempts;
        auto request = new_request(kMailCapabilities);
        Value get = Value::object();
        get["accountId"] = std::string(email.account);
        get["ids"] = Value::array({std::string(email.id)});
        get["properties"] = Value::array({"keywords"});
        const auto get_call = request.add_call("Email/get", std::move(get));
        auto response = execute(mail, request);
        if (!response)
            return response.error();
        auto found = client::decode_emails(*response, get_call);
        if (!found)
            return classify_error(std::move(found.error()));
        if (found->list.empty() || !found->list.front().is_object())
            return not_found();
        // Missing keywords, or a value that is not an object, count as an empty set; the write
        // then holds just the keywords added below.
        Value keywords = found->list.front().value("keywords", Value::object());
        if (!keywords.is_object())
            keywords = Value::object();
        // The changes are applied on top of the set just read, since the write replaces all
        // keywords: whatever is not carried over here would be lost on the server. Erasing a
        // keyword the message does not have changes nothing, and a keyword listed twice ends up as
        // its last entry says.
        for (const auto& [keyword, set] : changes) {
            if (set)
                keywords[keyword] = true;
            else
                keywords.erase(keyword);
        }
        Value patch = Value::object();
        patch["keywords"] = std::move(keywords);
        Value update = Value::object();
        update[std::string(email.id)] = std::move(patch);
        Value arguments = Value::object();
        arguments["accountId"] = std::string(email.account);
        // With ifInState the server refuses the whole call when the account's Email state is no
        // longer the one the get returned, so a change made in between is not overwritten.
        if (guarded)
            arguments["ifInState"] = found->state;
        arguments["update"] = std::move(update);
        auto set_request = new_request(kMailCapabilities);
        const auto set_call = set_request.add_call("Email/set", std::move(arguments));
        auto answer = execute(mail, set_request);
        if (!answer)
            return answer.error();
        // Decoded with client::decode_set and not decode_set_response, because the client error
        // still tells which method error came back. A stateMismatch on a guarded attempt starts
        // over with a fresh read; every other error ends the replay.
        auto set = client::decode_set(*answer, set_call);
        if (!set) {
            const auto* m = set.error().get<client::ClientError::Method>();
            if (guarded && m != nullptr &&
                m->error.kind.kind == client::MethodErrorKind::Kind::StateMismatch)
                continue;
            return classify_error(std::move(set.error()));
        }
        if (const auto error = set->error_for(email.id))
            return folders::set_error(*error);
        return ReplaySuccess{};
    }
}

// One keyword that needs escaping sends all the changes through replace_keywords, so additions and
// removals still land in a single write. With none, the changes go out as patch paths, which need
// no read first and leave the other keywords alone.
ReplayResult set_categories(MailClient& mail, const op::SetCategories& c,
                            const model::MessageOp& operation) {
    const auto email = split(c.message);
    if (!email)
        return not_found();
    const auto changes = mapping::category_keyword_changes(c.add, c.remove);
    for (const auto& [keyword, set] : changes)
        if (needs_escaping(keyword))
            return replace_keywords(mail, *email, changes);
    return replay_email_change(mail, c.message, operation);
}

// Asks the capabilities of this one account, not those of the session as a whole; an account the
// session does not list counts as not offering submission.
bool offers_submission(const MailClient& mail, std::string_view account) {
    const auto& accounts = mail.client().session().accounts;
    const auto it = accounts.find(std::string(account));
    return it != accounts.end() &&
           it->second.account_capabilities.contains(std::string("urn:ietf:params:jmap:submission"));
}

// Chooses between MDN/send and a receipt built by hand. An account without receipt support is
// turned away before either way is tried. The identity is looked up here only for MDN/send, as the
// call made by hand is not given one.
ReplayResult send_receipt(MailClient& mail, const op::SendReceipt& r) {
    const auto email = split(r.message);
    if (!email)
        return not_found();
    if (!account_capabilities(mail, email->account).receipts_supported)
        return MailError::method("keine Lesebestätigungen");
    if (!extras::has_mdn_capability(mail, email->account))
        return extras::send_receipt_by_hand(mail, email->account, email->id, r.sending, r.text);
    const auto identity = submit::default_identity(mail, email->account);
    if (!identity)
        return identity.error();
    // Two layers: the outer result fails when the lookup itself failed, the inner one is empty
    // when the lookup worked but found no identity.
    if (!*identity)
        return MailError::method("keine Identität");
    auto request = new_request(kReceiptCapabilities);
    const auto call =
        request.add_call("MDN/send", extras::mdn_send_arguments(email->account, (*identity)->id,
                                                                email->id, r.sending, r.text));
    auto response = execute(mail, request);
    if (!response)
        return response.error();
    auto decoded = client::decode_submission_response(*response, call);
    if (!decoded) {
        // A server that announces MDN/send but refuses its arguments (Cyrus 3.6) can still take
        // the receipt as a message of our own, when it offers submission.
        const auto* refused = decoded.error().get<client::ClientError::Method>();
        // Falling back is limited to invalidArguments because a call refused that way has not been
        // carried out, so the message made by hand cannot become a second receipt. Other errors
        // say nothing about the arguments and are returned.
        if (refused != nullptr &&
            refused->error.kind.kind == client::MethodErrorKind::Kind::InvalidArguments &&
            offers_submission(mail, email->account))
            return extras::send_receipt_by_hand(mail, email->account, email->id, r.sending,
                                                r.text);
        return classify_error(std::move(decoded.error()));
    }
    const Value* answer = &*decoded;
    // The call can succeed although the receipt was refused; the refusal then stands in notSent
    // under the creation id. The lookup finds it only if mdn_send_arguments used kImportCreationId
    // as well, so the two have to stay in step. A missing or null notSent counts as sent.
    if (answer->is_object()) {
        const auto not_sent = answer->find("notSent");
        if (not_sent != answer->end() && not_sent->is_object()) {
            const auto refused = not_sent->find(std::string(kImportCreationId));
            if (refused != not_sent->end())
                return folders::set_error(*refused);
        }
    }
    return ReplaySuccess{};
}

// First finds the submissions of the message, then cancels those still pending. Both requests run
// in the message's account, and only the id part of the drafts folder is used, so that folder has
// to belong to the same account.
ReplayResult cancel_scheduled(MailClient& mail, const op::CancelScheduled& c) {
    const auto email = split(c.message);
    const auto drafts = split(c.drafts);
    if (!email || !drafts)
        return not_found();
    auto request = new_request(kSubmissionCapabilities);
    Value query = Value::object();
    query["accountId"] = std::string(email->account);
    query["filter"] = Value{{"emailIds", Value::array({std::string(email->id)})}};
    const auto query_call = request.add_call("EmailSubmission/query", std::move(query));
    Value get = Value::object();
    get["accountId"] = std::string(email->account);
    // A result reference: the server fills in ids from the query's answer, so finding the
    // submissions and reading their undoStatus takes one round trip.
    get["#ids"] = client::Request::result_reference(query_call, "EmailSubmission/query", "/ids");
    get["properties"] = Value::array({"id", "undoStatus", "sendAt"});
    const auto get_call = request.add_call("EmailSubmission/get", std::move(get));
    auto response = execute(mail, request);
    if (!response)
        return response.error();
    // The query is checked before the get, because a failed query also makes the get fail on its
    // unresolved reference, and that error would hide the real cause.
    if (auto ids = client::decode_query(*response, query_call); !ids)
        return classify_error(std::move(ids.error()));
    auto submissions = client::decode_emails(*response, get_call);
    if (!submissions)
        return classify_error(std::move(submissions.error()));
    // decode_emails is used here for its generic list; the entries are submissions. When none of
    // them is pending, the operation fails before anything has been written.
    const auto pending = pending_submission_ids(submissions->list);
    if (pending.empty())
        return MailError::method("cannotUnsend");

    auto cancel = new_request(kSubmissionCapabilities);
    const auto cancel_call =
        cancel.add_call("EmailSubmission/set",
                        extras::cancel_submissions_arguments(email->account, pending, drafts->id));
    auto cancelled = execute(mail, cancel);
    if (!cancelled)
        return cancelled.error();
    const auto set = decode_set_response(*cancelled, cancel_call);
    if (!set)
        return set.error();
    // The first refused submission decides the result. Others in the same call may have been
    // canceled all the same, since a set call treats each object on its own.
    for (const auto& id : pending)
        if (const auto error = set->error_for(id))
            return folders::set_error(*error);
    return ReplaySuccess{};
}

// Stores the draft as a new message through one Email/set. The id of an earlier saved version,
// when there is one, goes into the same arguments, so nothing else has to be sent for it.
ReplayResult save_draft(MailClient& mail, const op::SaveDraft& s) {
    const std::string_view account = s.draft.account.view();
    std::optional<std::string_view> identity;
    if (s.draft.identity)
        identity = s.draft.identity->view();
    // Only SenderNotAllowed leads to the second try without an identity; any other error is
    // returned as it came.
    auto sender = submit::resolve_sender(mail, account, identity);
    // A draft whose identity was removed on the server is kept under the default sender.
    if (!sender && sender.error().kind == MailError::Kind::SenderNotAllowed)
        sender = submit::resolve_sender(mail, account, std::nullopt);
    if (!sender)
        return sender.error();

    // A value means that the attachment list has to be replaced. The operation is const, so only
    // then is the draft copied; otherwise the reference below binds to the operation's own draft.
    // The copy lives in trimmed, which therefore has to stay in scope until the arguments are
    // built.
    const auto fitted = submit::fit_attachments(s.draft, account_capabilities(mail, account));
    std::optional<model::Draft> trimmed;
    if (fitted) {
        trimmed = s.draft;
        trimmed->attachments = *fitted;
    }
    const model::Draft& draft = trimmed ? *trimmed : s.draft;
    // The sequence number is there to keep apart drafts of one sender that carry the same s.now.
    const std::string message_id =
        submit::counter_message_id(s.now, mail.next_sequence(), sender->address.email);
    std::optional<std::string_view> replaces;
    if (s.replaces)
        replaces = s.replaces->view();
    auto arguments = submit::create_message_arguments(mail, account, draft, sender->address,
                                                      message_id, replaces, s.drafts.view(), s.now);
    if (!arguments)
        return arguments.error();
    auto set = send_set(mail, "Email/set", std::move(*arguments));
    if (!set)
        return set.error();
    auto created = submit::created_message_id(account, *set);
    if (!created)
        return created.error();
    // The success carries the id of the created message, as it does in copy. Email changes,
    // receipts and canceling return it empty.
    return ReplaySuccess{created->str(), std::nullopt};
}

// Turns a missing member into an explicit null, so callers can pass on or compare the result
// without testing for presence first.
Value member_or_null(const Value& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? Value(nullptr) : *it;
}

// Copies by importing the blob the source message already has, so its content is neither
// downloaded nor uploaded. The copy is made in the source's account and only the id part of the
// target is used, so both have to belong to one account.
ReplayResult copy(MailClient& mail, const op::Copy& c) {
    const auto source = split(c.source);
    const auto target = split(c.target);
    if (!source || !target)
        return not_found();
    auto request = new_request(kMailCapabilities);
    Value get = Value::object();
    get["accountId"] = std::string(source->account);
    get["ids"] = Value::array({std::string(source->id)});
    get["properties"] = Value::array({"blobId", "keywords", "receivedAt"});
    const auto get_call = request.add_call("Email/get", std::move(get));
    auto response = execute(mail, request);
    if (!response)
        return response.error();
    auto found = client::decode_emails(*response, get_call);
    if (!found)
        return classify_error(std::move(found.error()));
    if (found->list.empty())
        return not_found();
    // Mixing the list entry with a fresh object makes this a temporary, whose life the reference
    // extends to the end of the function. An entry that is not an object gives null for all three
    // members.
    const Value& original = found->list.front().is_object() ? found->list.front() : Value::object();

    Value email = Value::object();
    email["blobId"] = member_or_null(original, "blobId");
    // The target is the only mailbox of the copy. Keywords and receivedAt are taken over, so the
    // copy keeps marks such as "$seen" and its place when sorted by date.
    email["mailboxIds"] = Value{{std::string(target->id), true}};
    email["keywords"] = member_or_null(original, "keywords");
    email["receivedAt"] = member_or_null(original, "receivedAt");
    Value emails = Value::object();
    emails[std::string(kImportCreationId)] = std::move(email);
    Value arguments = Value::object();
    arguments["accountId"] = std::string(source->account);
    arguments["emails"] = std::move(emails);
    auto imported = send_set(mail, "Email/import", std::move(arguments));
    if (!imported)
        return imported.error();

    if (const auto error = imported->error_for(kImportCreationId)) {
        // Servers that derive ids from the content refuse the same bytes again and name the
        // Email that holds them: the copy is then that Email in the target mailbox as well.
        const Value existing_id = member_or_null(*error, "existingId");
        // Only alreadyExists together with a string existingId can be resolved; any other refusal
        // is the result of the copy.
        if (member_or_null(*error, "type") != "alreadyExists" || !existing_id.is_string())
            return folders::set_error(*error);
        const auto existing = std::optional(existing_id.get<std::string>());
        Value patch = Value::object();
        // Patching one membership path keeps the mailboxes the Email is already in. If it is in A
        // and the target is B, it is in both afterwards, as one Email with one set of keywords.
        patch[mailbox_patch_path(target->id)] = true;
        Value update = Value::object();
        update[*existing] = std::move(patch);
        Value add = Value::object();
        add["accountId"] = std::string(source->account);
        add["update"] = std::move(update);
        auto added = send_set(mail, "Email/set", std::move(add));
        if (!added)
            return added.error();
        if (const auto refused = added->error_for(*existing))
            return folders::set_error(*refused);
        return ReplaySuccess{mapping::scoped_id(source->account, *existing).str(), std::nullopt};
    }
    if (imported->created) {
        const auto entry = imported->created->find(std::string(kImportCreationId));
        if (entry != imported->created->end())
            if (auto id = object_id(entry->second))
                return ReplaySuccess{mapping::scoped_id(source->account, *id).str(), std::nullopt};
    }
    // Neither a refusal nor a created entry with an id: without an id there is nothing to report
    // the copy under, so this counts as a failure.
    return MailError::failed("Email/import ohne created");
}

} // namespace

MailResult<EmailChange> email_patch(const model::MessageOp& operation) {
    using Result = MailResult<EmailChange>;
    // The branches have to be if constexpr, because each one reads fields that other kinds of
    // operation do not have.
    return std::visit(
        [](const auto& o) -> Result {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, op::SetUnread>) {
                // The server stores "seen", the operation says "unread", so the value is inverted:
                // unread = true removes "$seen", unread = false sets it.
                return email_change::Patch{keyword_patch("$seen", !o.unread)};
            } else if constexpr (std::is_same_v<T, op::SetFlagged>) {
                return email_change::Patch{keyword_patch("$flagged", o.flagged)};
            } else if constexpr (std::is_same_v<T, op::SetCategories>) {
                Value patch = Value::object();
                const auto changes = mapping::category_keyword_changes(o.add, o.remove);
                // When the outbox replays categories, set_categories has already taken out the
                // keywords with "/" or "~", so they do not reach these paths from there. A direct
                // caller of email_patch gets them as paths.
                for (auto& [path, value] : keyword_patch_entries(changes))
                    patch[path] = std::move(value);
                return email_change::Patch{std::move(patch)};
            } else if constexpr (std::is_same_v<T, op::SetReceiptAnswered>) {
                return email_change::Patch{keyword_patch("$mdnsent", true)};
            } else if constexpr (std::is_same_v<T, op::Move>) {
                const auto from = split(o.from);
                const auto to = split(o.to);
                if (!from || !to)
                    return std::unexpected(not_found());
                Value patch = Value::object();
                // Only these two memberships change; a message that is also in a third mailbox
                // stays there. The order matters when both folders are the same: true is written
                // last and replaces the null under the same key, so the message stays in its
                // folder instead of losing it.
                patch[mailbox_patch_path(from->id)] = nullptr;
                patch[mailbox_patch_path(to->id)] = true;
                return email_change::Patch{std::move(patch)};
            } else if constexpr (std::is_same_v<T, op::Delete>) {
                return email_change::Destroy{};
            } else {
                // Kinds with handlers of their own land here. A kind added later would also
                // compile into this empty patch without notice, so it needs a branch above if it
                // is to change the Email.
                return email_change::Patch{Value::object()};
            }
        },
        operation);
}

// The last branch has no type test: whatever is not named before it is sent as a message. A new
// kind without the fields used there fails to compile, which shows that it still needs a branch.
// Every kind that is passed to replay_email_change here also needs its own branch in email_patch,
// or an empty patch would be sent and reported as success.
ReplayResult replay_outbox_operation(MailClient& mail, const model::MessageOp& operation) {
    return std::visit(
        [&](const auto& o) -> ReplayResult {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, op::SetCategories>)
                return set_categories(mail, o, operation);
            else if constexpr (std::is_same_v<T, op::SetUnread> ||
                               std::is_same_v<T, op::SetFlagged> ||
                               std::is_same_v<T, op::SetReceiptAnswered> ||
                               std::is_same_v<T, op::Move> || std::is_same_v<T, op::Delete>)
                return replay_email_change(mail, o.message, operation);
            else if constexpr (std::is_same_v<T, op::SendReceipt>)
                return send_receipt(mail, o);
            else if constexpr (std::is_same_v<T, op::CancelScheduled>)
                return cancel_scheduled(mail, o);
            else if constexpr (std::is_same_v<T, op::SaveDraft>)
                return save_draft(mail, o);
            else if constexpr (std::is_same_v<T, op::Copy>)
                return copy(mail, o);
            else if constexpr (std::is_same_v<T, op::Folder>)
                return folders::apply_folder_operation(mail, o.write);
            else
                return submit::send_message(
                    mail, o.message.view(), o.draft,
                    o.replaces ? std::optional<std::string_view>(o.replaces->view()) : std::nullopt,
                    o.drafts.view(), o.sent.view(), o.now);
        },
        operation);
}

} // namespace ostrel_jmap::mail::api
