#include "ostrel_jmap/mail/send.hpp"

#include "ostrel_jmap/mail/mapping.hpp"

#include <fmt/format.h>
#include <ostrel_core/store.hpp>

namespace ostrel_jmap::mail::submit {

namespace {

using api::MailError;
using client::json::Value;
using K = MailError::Kind;

api::ReplayResult failure(MailError e) {
    return api::ReplayResult(std::move(e));
}

// After the send request, a missing submission is the submission's own failure, not a
// missing message.
MailError submission_failure(MailError e) {
    return e.kind == K::NotFound ? MailError::method("EmailSubmission") : std::move(e);
}

// What the lookup of earlier attempts found.
struct Earlier {
    enum class State { None, Unsubmitted, Sent } state = State::None;
    std::string email_id;
};

MailResult<Earlier> find_earlier_attempt(MailClient& mail, std::string_view account,
                                         std::string_view d, std::string_view s,
                                         std::string_view message_id) {
    auto lookup = api::new_request(api::kMailCapabilities);
    const auto query = lookup.add_call(
        "Email/query",
        Value{{"accountId", account},
              {"filter", Value{{"operator", "OR"},
                               {"conditions",
                                Value::array({Value{{"inMailbox", d}}, Value{{"inMailbox", s}}})}}},
              {"sort", Value::array({Value{{"property", "receivedAt"}, {"isAscending", false}}})},
              {"limit", 50}});
    const auto get = lookup.add_call(
        "Email/get",
        Value{{"accountId", account},
              {"#ids", client::Request::result_reference(query, "Email/query", "/ids")},
              {"properties", Value::array({"messageId", "keywords"})}});
    auto response = api::execute(mail, lookup);
    if (!response)
        return std::unexpected(std::move(response.error()));
    auto emails = client::decode_emails(*response, get);
    if (!emails)
        return Earlier{}; // an unreadable answer counts as no earlier attempt
    const auto found = find_by_message_id(emails->list, message_id);
    if (!found)
        return Earlier{};
    const auto id = api::object_id(*found);
    if (!id)
        return Earlier{};
    const auto keywords = found->find("keywords");
    bool draft = false;
    if (keywords != found->end() && keywords->is_object()) {
        const auto flag = keywords->find("$draft");
        draft = flag != keywords->end() && flag->is_boolean() && flag->get<bool>();
    }
    if (!draft)
        return Earlier{Earlier::State::Sent, *id};

    // Still a draft: sent only when a submission of it exists.
    auto check = api::new_request(api::kSubmissionCapabilities);
    const auto call = check.add_call(
        "EmailSubmission/query",
        Value{{"accountId", account}, {"filter", Value{{"emailIds", Value::array({*id})}}}});
    auto answer = api::execute(mail, check);
    if (!answer)
        return std::unexpected(std::move(answer.error()));
    const auto submissions = api::decode_submission_result(*answer, call);
    if (submissions && has_ids(*submissions).value_or(false))
        return Earlier{Earlier::State::Sent, *id};
    return Earlier{Earlier::State::Unsubmitted, *id};
}

std::string hex(std::uint64_t n) {
    return fmt::format("{:x}", n);
}

} // namespace

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string send_message_id(std::string_view message, model::Instant now,
                            std::string_view sender_address) {
    return fmt::format("{}.{}.ostrel@{}", nanoseconds_hex(now), hex(fnv1a(message)),
                       message_id_domain(sender_address));
}

Value submission_object(const model::Draft& draft, std::string_view sender_address,
                        std::string_view identity_id) {
    Value o{{"emailId", "#e"}, {"identityId", identity_id}};
    if (draft.send_at || !draft.bcc.empty()) {
        Value from{{"email", sender_address}};
        if (auto parameters = hold_until_parameters(draft.send_at))
            from["parameters"] = std::move(*parameters);
        Value to = Value::array();
        for (const auto& r : ostrel_core::store::recipients_iter(draft))
            to.push_back(Value{{"email", r.email}});
        o["envelope"] = Value{{"mailFrom", std::move(from)}, {"rcptTo", std::move(to)}};
    }
    return o;
}

Value sent_patch(std::string_view d, std::string_view s) {
    Value patch = Value::object();
    if (d != s) {
        patch[fmt::format("mailboxIds/{}", d)] = nullptr;
        patch[fmt::format("mailboxIds/{}", s)] = true;
    }
    patch[fmt::format("keywords/{}", "$draft")] = nullptr;
    patch[fmt::format("keywords/{}", "$seen")] = true;
    return patch;
}

void tidy_up_submission(MailClient& mail, std::string_view account_id,
                        const client::SetResponse& answer) {
    if (!answer.created)
        return;
    const auto s = answer.created->find("s");
    if (s == answer.created->end() || !s->second.is_object())
        return;
    // A pending submission can still be taken back by the user (or waits for its time).
    const auto status = s->second.find("undoStatus");
    if (status != s->second.end() && status->is_string() && status->get<std::string>() == "pending")
        return;
    const auto id = api::object_id(s->second);
    if (!id)
        return;
    auto request = api::new_request(api::kSubmissionCapabilities);
    request.add_call("EmailSubmission/set",
                     Value{{"accountId", account_id}, {"destroy", Value::array({*id})}});
    (void)api::execute(mail, request);
}

MailResult<void> destroy_message(MailClient& mail, std::string_view message) {
    const auto split = mapping::split_scoped_id(message);
    if (!split)
        return std::unexpected(MailError::of(K::NotFound));
    auto request = api::new_request(api::kMailCapabilities);
    const auto call = request.add_call(
        "Email/set", Value{{"accountId", split->first},
                           {"destroy", Value::array({std::string(split->second)})}});
    auto response = api::execute(mail, request);
    if (!response)
        return std::unexpected(std::move(response.error()));
    auto answer = api::decode_set_response(*response, call);
    if (!answer)
        return std::unexpected(std::move(answer.error()));
    return {};
}

MailResult<void> mark_original(MailClient& mail, const model::Draft& draft) {
    if (!draft.in_reply_to)
        return {};
    const auto split = mapping::split_scoped_id(*draft.in_reply_to);
    if (!split)
        return std::unexpected(MailError::of(K::NotFound));
    const char* keyword = draft.relation == model::Relation::Forward ? "$forwarded" : "$answered";
    auto request = api::new_request(api::kMailCapabilities);
    const auto call = request.add_call(
        "Email/set",
        Value{{"accountId", split->first},
              {"update", Value{{std::string(split->second),
                                Value{{fmt::format("keywords/{}", keyword), true}}}}}});
    auto response = api::execute(mail, request);
    if (!response)
        return std::unexpected(std::move(response.error()));
    auto answer = api::decode_set_response(*response, call);
    if (!answer)
        return std::unexpected(std::move(answer.error()));
    return {};
}

std::optional<Value> find_by_message_id(const std::vector<Value>& emails,
                                        std::string_view message_id) {
    for (const auto& email : emails) {
        if (!email.is_object())
            continue;
        const auto ids = email.find("messageId");
        if (ids == email.end() || !ids->is_array())
            continue;
        for (const auto& id : *ids)
            if (id.is_string() && id.get_ref<const std::string&>() == message_id)
                return email;
    }
    return std::nullopt;
}

std::optional<bool> has_ids(const Value& answer) {
    if (!answer.is_object())
        return std::nullopt;
    const auto ids = answer.find("ids");
    if (ids == answer.end() || !ids->is_array())
        return std::nullopt;
    return !ids->empty();
}

MailError classify_submission_error(client::ClientError error) {
    if (const auto* m = error.get<client::ClientError::Method>()) {
        using MK = client::MethodErrorKind::Kind;
        const auto& kind = m->error.kind;
        if (kind.kind == MK::AccountReadOnly || kind.kind == MK::Forbidden ||
            (kind.kind == MK::Other &&
             (kind.other == "forbiddenMailFrom" || kind.other == "forbiddenFrom")))
            return MailError::of(K::SenderNotAllowed);
    }
    return api::classify_error(std::move(error));
}

MailError classify_set_error(const Value& set_error) {
    if (set_error.is_object()) {
        const auto type = set_error.find("type");
        if (type != set_error.end() && type->is_string()) {
            const auto& t = type->get_ref<const std::string&>();
            if (t == "forbidden" || t == "forbiddenFrom" || t == "accountReadOnly" ||
                t == "forbiddenMailFrom")
                return MailError::of(K::SenderNotAllowed);
        }
    }
    return set_error_as_mail_error(set_error);
}

api::ReplayResult send_message(MailClient& mail, std::string_view message,
                               const model::Draft& draft, std::optional<std::string_view> replaces,
                               std::string_view drafts, std::string_view sent, model::Instant now) {
    const std::string account(draft.account.view());
    std::optional<std::string_view> chosen;
    if (draft.identity)
        chosen = draft.identity->view();
    auto sender = resolve_sender(mail, account, chosen);
    if (!sender)
        return failure(std::move(sender.error()));
    if (!sender->identity)
        return failure(MailError::method("keine Identität"));
    const std::string message_id = send_message_id(message, now, sender->address.email);

    const auto d = mapping::split_scoped_id(drafts);
    const auto s = mapping::split_scoped_id(sent);
    if (!d || !s)
        return failure(MailError::of(K::NotFound));

    auto earlier = find_earlier_attempt(mail, account, d->second, s->second, message_id);
    if (!earlier)
        return failure(std::move(earlier.error()));
    if (earlier->state == Earlier::State::Sent) {
        (void)mark_original(mail, draft);
        return api::ReplaySuccess{mapping::scoped_id(account, earlier->email_id).str(),
                                  std::nullopt};
    }
    if (earlier->state == Earlier::State::Unsubmitted) {
        // An attempt that stopped between creation and submission: start over.
        (void)destroy_message(mail, mapping::scoped_id(account, earlier->email_id));
    }

    // Blind copies travel in the envelope only: a server that composes the message from its
    // headers would otherwise show them to every recipient.
    std::optional<model::Draft> without_bcc;
    if (!draft.bcc.empty()) {
        without_bcc = draft;
        without_bcc->bcc.clear();
    }
    auto arguments = create_message_arguments(mail, account, without_bcc ? *without_bcc : draft,
                                              sender->address, message_id, replaces, drafts, now);
    if (!arguments)
        return failure(std::move(arguments.error()));
    auto request = api::new_request(api::kSubmissionCapabilities);
    const auto create = request.add_call("Email/set", std::move(*arguments));
    const auto submit = request.add_call(
        "EmailSubmission/set",
        Value{{"accountId", account},
              {"create",
               Value{{"s", submission_object(draft, sender->address.email, sender->identity->id)}}},
              {"onSuccessUpdateEmail", Value{{"#s", sent_patch(d->second, s->second)}}}});
    auto response = mail.client().execute(request);
    if (!response)
        return failure(api::classify_error(std::move(response.error())));

    auto created = client::decode_set(*response, create);
    if (!created)
        return failure(classify_submission_error(std::move(created.error())));
    if (const auto refused = created->error_for("e"))
        return failure(classify_set_error(*refused));
    auto new_id = created_message_id(account, *created);
    if (!new_id)
        return failure(std::move(new_id.error()));

    auto submitted = client::decode_set(*response, submit);
    std::optional<MailError> refused;
    if (!submitted)
        refused = classify_submission_error(std::move(submitted.error()));
    else if (const auto error = submitted->error_for("s"))
        refused = classify_set_error(*error);
    if (refused) {
        (void)destroy_message(mail, *new_id);
        return failure(submission_failure(std::move(*refused)));
    }
    if (!draft.send_at)
        tidy_up_submission(mail, account, *submitted);
    (void)mark_original(mail, draft);
    return api::ReplaySuccess{new_id->str(), std::nullopt};
}

} // namespace ostrel_jmap::mail::submit
