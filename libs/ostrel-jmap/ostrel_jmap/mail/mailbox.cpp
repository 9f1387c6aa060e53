#include "ostrel_jmap/mail/mailbox.hpp"

#include "ostrel_jmap/mail/mapping.hpp"

namespace ostrel_jmap::mail::api {

namespace {

using client::json::Value;

Value properties_value(std::span<const std::string_view> properties) {
    Value list = Value::array();
    for (const auto p : properties)
        list.push_back(std::string(p));
    return list;
}

template <class T> std::unexpected<MailError> classified(client::ClientResult<T>&& failed) {
    return std::unexpected(classify_error(std::move(failed.error())));
}

std::vector<std::string> local_ids(std::string_view account_id,
                                   const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (const auto& id : ids)
        out.push_back(mapping::scoped_id(account_id, id).str());
    return out;
}

// A changes answer; "invalidArguments" there means the state is one the server cannot use.
MailResult<client::ChangesResponse> changes_answer(client::RawResponse& response,
                                                   std::string_view call_id) {
    auto changes = client::decode_changes(response, call_id);
    if (changes)
        return std::move(*changes);
    if (const auto* m = changes.error().get<client::ClientError::Method>();
        m && m->error.kind.kind == client::MethodErrorKind::Kind::InvalidArguments)
        return std::unexpected(MailError::of(MailError::Kind::CannotCalculateChanges));
    return classified(std::move(changes));
}

MailResult<FolderChanges> mailbox_part(client::RawResponse& response, std::string_view account_id,
                                       const ChangeCalls& calls) {
    auto changes = changes_answer(response, calls.changes);
    if (!changes)
        return std::unexpected(changes.error());
    auto created = client::decode_mailboxes(response, calls.created);
    if (!created)
        return classified(std::move(created));
    auto updated = client::decode_mailboxes(response, calls.updated);
    if (!updated)
        return classified(std::move(updated));
    FolderChanges out;
    out.new_state = std::move(changes->new_state);
    out.has_more_changes = changes->has_more_changes;
    for (const auto* list : {&created->list, &updated->list})
        for (const auto& mailbox : *list)
            out.folders.push_back(mapping::folder_from_mailbox(account_id, mailbox));
    out.destroyed = local_ids(account_id, changes->destroyed);
    return out;
}

MailResult<MessageChanges> email_part(client::RawResponse& response, std::string_view account_id,
                                      const ChangeCalls& calls) {
    auto changes = changes_answer(response, calls.changes);
    if (!changes)
        return std::unexpected(changes.error());
    auto created = client::decode_email_summaries(response, calls.created);
    if (!created)
        return classified(std::move(created));
    auto updated = client::decode_email_summaries(response, calls.updated);
    if (!updated)
        return classified(std::move(updated));
    auto& summaries = created->list;
    summaries.insert(summaries.end(), std::make_move_iterator(updated->list.begin()),
                     std::make_move_iterator(updated->list.end()));
    auto messages = map_emails(account_id, summaries);
    if (!messages)
        return std::unexpected(messages.error());
    MessageChanges out;
    out.new_state = std::move(changes->new_state);
    out.has_more_changes = changes->has_more_changes;
    out.messages = std::move(*messages);
    out.destroyed = local_ids(account_id, changes->destroyed);
    return out;
}

} // namespace

MailResult<std::vector<model::Message>> map_emails(std::string_view account_id,
                                                   const std::vector<client::Email>& emails) {
    std::vector<model::Message> messages;
    messages.reserve(emails.size());
    for (const auto& email : emails) {
        auto message = mapping::message_from_email(account_id, email);
        if (!message)
            return std::unexpected(MailError::failed(mapping::to_string(message.error())));
        messages.push_back(std::move(*message));
    }
    return messages;
}

MailResult<FolderList> get_mailboxes(const MailClient& mail, std::string_view account_id) {
    auto request = new_request(kMailCapabilities);
    Value arguments = Value::object();
    arguments["accountId"] = std::string(account_id);
    arguments["ids"] = nullptr;
    arguments["properties"] = properties_value(client::MAILBOX_PROPERTIES);
    const auto call = request.add_call("Mailbox/get", std::move(arguments));
    auto response = execute(mail, request);
    if (!response)
        return std::unexpected(response.error());
    auto mailboxes = client::decode_mailboxes(*response, call);
    if (!mailboxes)
        return classified(std::move(mailboxes));
    FolderList out;
    out.state = std::move(mailboxes->state);
    for (const auto& mailbox : mailboxes->list)
        out.folders.push_back(mapping::folder_from_mailbox(account_id, mailbox));
    return out;
}

MailResult<FolderPage> list_folder(const MailClient& mail, std::string_view folder_id,
                                   std::uint64_t position, std::uint64_t limit) {
    const auto parts = mapping::split_scoped_id(folder_id);
    if (!parts)
        return std::unexpected(MailError::of(MailError::Kind::NotFound));
    const auto [account_id, mailbox_id] = *parts;
    auto request = new_request(kMailCapabilities);
    Value query = Value::object();
    query["accountId"] = std::string(account_id);
    query["filter"] = Value{{"inMailbox", std::string(mailbox_id)}};
    Value sort = Value::object();
    sort["property"] = "receivedAt";
    sort["isAscending"] = false;
    query["sort"] = Value::array({sort});
    query["position"] = position;
    query["limit"] = limit;
    query["calculateTotal"] = true;
    const auto query_call = request.add_call("Email/query", std::move(query));
    const auto get_call =
        add_get_by_reference(request, "Email", account_id, query_call, "Email/query", "/ids",
                             client::EMAIL_LIST_PROPERTIES);
    auto response = execute(mail, request);
    if (!response)
        return std::unexpected(response.error());
    auto ids = client::decode_query(*response, query_call);
    if (!ids)
        return classified(std::move(ids));
    auto summaries = client::decode_email_summaries(*response, get_call);
    if (!summaries)
        return classified(std::move(summaries));
    auto messages = map_emails(account_id, summaries->list);
    if (!messages)
        return std::unexpected(messages.error());
    return FolderPage{std::move(summaries->state), std::move(*messages),
                      ids->total.value_or(ids->ids.size())};
}

ChangeCalls add_changes_calls(client::Request& request, std::string_view type,
                              std::string_view account_id, std::string_view since_state) {
    const std::string method = std::string(type) + "/changes";
    Value arguments = Value::object();
    arguments["accountId"] = std::string(account_id);
    arguments["sinceState"] = std::string(since_state);
    arguments["maxChanges"] = 200;
    ChangeCalls calls;
    calls.changes = request.add_call(method, std::move(arguments));
    const std::span<const std::string_view> properties =
        type == "Mailbox" ? std::span<const std::string_view>(client::MAILBOX_PROPERTIES)
                          : std::span<const std::string_view>(client::EMAIL_LIST_PROPERTIES);
    calls.created = add_get_by_reference(request, type, account_id, calls.changes, method,
                                         "/created", properties);
    calls.updated = add_get_by_reference(request, type, account_id, calls.changes, method,
                                         "/updated", properties);
    return calls;
}

std::string add_get_by_reference(client::Request& request, std::string_view type,
                                 std::string_view account_id, std::string_view call_id,
                                 std::string_view method, std::string_view path,
                                 std::span<const std::string_view> properties) {
    Value arguments = Value::object();
    arguments["accountId"] = std::string(account_id);
    arguments["#ids"] = client::Request::result_reference(call_id, method, path);
    arguments["properties"] = properties_value(properties);
    return request.add_call(std::string(type) + "/get", std::move(arguments));
}

MailResult<ServerChanges> fetch_changes(const MailClient& mail, std::string_view account_id,
                                        std::optional<std::string_view> mailbox_state,
                                        std::optional<std::string_view> email_state) {
    ServerChanges out;
    if (!mailbox_state && !email_state)
        return out;
    auto request = new_request(kMailCapabilities);
    std::optional<ChangeCalls> mailbox_calls;
    std::optional<ChangeCalls> email_calls;
    if (mailbox_state)
        mailbox_calls = add_changes_calls(request, "Mailbox", account_id, *mailbox_state);
    if (email_state)
        email_calls = add_changes_calls(request, "Email", account_id, *email_state);
    auto response = execute(mail, request);
    if (!response)
        return std::unexpected(response.error());
    // Each part stands alone: one failing does not hide the other.
    if (mailbox_calls)
        out.mailboxes = mailbox_part(*response, account_id, *mailbox_calls);
    if (email_calls)
        out.emails = email_part(*response, account_id, *email_calls);
    return out;
}

} // namespace ostrel_jmap::mail::api
