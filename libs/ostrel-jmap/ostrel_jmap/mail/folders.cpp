#include "ostrel_jmap/mail/folders.hpp"

#include "ostrel_jmap/mail/mapping.hpp"

#include <functional>

namespace ostrel_jmap::mail::api {

std::string pointer_token(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out.push_back(c);
    }
    return out;
}

std::vector<std::pair<std::string, client::json::Value>>
keyword_patch_entries(std::span<const std::pair<std::string, bool>> changes) {
    std::vector<std::pair<std::string, client::json::Value>> entries;
    entries.reserve(changes.size());
    for (const auto& [keyword, set] : changes)
        entries.emplace_back("keywords/" + pointer_token(keyword),
                             set ? client::json::Value(true) : client::json::Value(nullptr));
    return entries;
}

std::string mailbox_patch_path(std::string_view mailbox_id) {
    return "mailboxIds/" + pointer_token(mailbox_id);
}

} // namespace ostrel_jmap::mail::api

namespace ostrel_jmap::mail::folders {

namespace {

using api::MailError;
using api::MailResult;
using api::ReplayResult;
using api::ReplaySuccess;
using client::json::Value;
namespace op = model::folder_op;

struct Split {
    std::string_view account;
    std::string_view id;
};

std::optional<Split> split(std::string_view local_id) {
    const auto parts = mapping::split_scoped_id(local_id);
    if (!parts)
        return std::nullopt;
    return Split{parts->first, parts->second};
}

MailError not_found() {
    return MailError::of(MailError::Kind::NotFound);
}

Value parent_value(const std::optional<Split>& parent) {
    return parent ? Value(std::string(parent->id)) : Value(nullptr);
}

// Splits an optional id; false when it is present and malformed.
bool split_optional(const std::optional<model::Id>& id, std::optional<Split>& out) {
    if (!id)
        return true;
    out = split(id->view());
    return out.has_value();
}

template <class T> std::unexpected<MailError> classified(client::ClientResult<T>&& failed) {
    return std::unexpected(api::classify_error(std::move(failed.error())));
}

// Finds a folder's messages by `filter`, 250 at a time, and hands each batch's ids to
// `set_arguments` for one Email/set, until a query finds none; at most 400 rounds.
MailResult<void>
in_rounds(const api::MailClient& mail, std::string_view account_id, const Value& filter,
          const std::function<Value(const std::vector<std::string>&)>& set_arguments) {
    for (std::size_t round = 0;;) {
        auto request = api::new_request(api::kMailCapabilities);
        Value query = Value::object();
        query["accountId"] = std::string(account_id);
        query["filter"] = filter;
        query["limit"] = kIdsPerRound;
        const auto query_call = request.add_call("Email/query", std::move(query));
        auto response = api::execute(mail, request);
        if (!response)
            return std::unexpected(response.error());
        auto found = client::decode_query(*response, query_call);
        if (!found)
            return classified(std::move(found));
        if (found->ids.empty())
            return {};

        auto set_request = api::new_request(api::kMailCapabilities);
        Value arguments = set_arguments(found->ids);
        arguments["accountId"] = std::string(account_id);
        const auto set_call = set_request.add_call("Email/set", std::move(arguments));
        auto set_response = api::execute(mail, set_request);
        if (!set_response)
            return std::unexpected(set_response.error());
        auto set = api::decode_set_response(*set_response, set_call);
        if (!set)
            return std::unexpected(set.error());
        ++round;
        // Refusals beside one success are not reported: those messages come back next round.
        std::optional<Value> first_error;
        bool any_succeeded = false;
        for (const auto& id : found->ids) {
            auto error = set->error_for(id);
            if (!error) {
                any_succeeded = true;
                break;
            }
            if (!first_error)
                first_error = std::move(error);
        }
        if (!any_succeeded)
            return std::unexpected(set_error(*first_error));
        if (round == kMaxRounds)
            return std::unexpected(MailError::failed("zu viele Runden"));
    }
}

template <class T> ReplayResult done(MailResult<T> outcome) {
    if (!outcome)
        return outcome.error();
    return ReplaySuccess{};
}

Value update_of(std::string_view id, Value patch) {
    Value update = Value::object();
    update[std::string(id)] = std::move(patch);
    Value arguments = Value::object();
    arguments["update"] = std::move(update);
    return arguments;
}

ReplayResult create(const api::MailClient& mail, const op::Create& c) {
    const auto folder = split(c.folder.view());
    std::optional<Split> parent;
    if (!folder || !split_optional(c.parent, parent))
        return not_found();
    Value mailbox = Value::object();
    mailbox["name"] = c.name;
    mailbox["parentId"] = parent_value(parent);
    Value create = Value::object();
    create[std::string(kCreationId)] = std::move(mailbox);
    Value arguments = Value::object();
    arguments["create"] = std::move(create);
    auto set = send_mailbox_set(mail, folder->account, std::move(arguments), kCreationId);
    if (!set)
        return set.error();
    if (set->created) {
        const auto entry = set->created->find(std::string(kCreationId));
        if (entry != set->created->end())
            if (auto id = api::object_id(entry->second))
                return ReplaySuccess{std::nullopt, mapping::scoped_id(folder->account, *id).str()};
    }
    return MailError::failed("Mailbox/set ohne created");
}

ReplayResult rename(const api::MailClient& mail, const op::Rename& r) {
    const auto folder = split(r.folder.view());
    if (!folder)
        return not_found();
    Value patch = Value::object();
    patch["name"] = r.name;
    return done(send_mailbox_set(mail, folder->account, update_of(folder->id, std::move(patch)),
                                 folder->id));
}

ReplayResult move(const api::MailClient& mail, const op::Move& m) {
    const auto folder = split(m.folder.view());
    std::optional<Split> parent;
    if (!folder || !split_optional(m.parent, parent))
        return not_found();
    Value patch = Value::object();
    patch["parentId"] = parent_value(parent);
    return done(send_mailbox_set(mail, folder->account, update_of(folder->id, std::move(patch)),
                                 folder->id));
}

ReplayResult remove(const api::MailClient& mail, const op::Delete& d) {
    // Last first: the engine lists a folder before its descendants.
    for (auto it = d.folders.rbegin(); it != d.folders.rend(); ++it) {
        const auto folder = split(it->view());
        std::optional<Split> trash;
        if (!folder || !split_optional(d.trash, trash))
            return not_found();
        if (trash) {
            const std::string from = api::mailbox_patch_path(folder->id);
            const std::string to = api::mailbox_patch_path(trash->id);
            auto moved = in_rounds(mail, folder->account, Value{{"inMailbox", folder->id}},
                                   [&](const std::vector<std::string>& ids) {
                                       Value patch = Value::object();
                                       patch[from] = nullptr;
                                       patch[to] = true;
                                       Value update = Value::object();
                                       for (const auto& id : ids)
                                           update[id] = patch;
                                       Value arguments = Value::object();
                                       arguments["update"] = std::move(update);
                                       return arguments;
                                   });
            if (!moved)
                return moved.error();
        }
        Value arguments = Value::object();
        arguments["destroy"] = Value::array({std::string(folder->id)});
        arguments["onDestroyRemoveEmails"] = !trash.has_value();
        auto destroyed = send_mailbox_set(mail, folder->account, std::move(arguments), folder->id);
        if (!destroyed)
            return destroyed.error();
    }
    return ReplaySuccess{};
}

ReplayResult mark_read(const api::MailClient& mail, const op::MarkRead& m) {
    const auto folder = split(m.folder.view());
    if (!folder)
        return not_found();
    Value filter = Value::object();
    filter["inMailbox"] = std::string(folder->id);
    filter["notKeyword"] = "$seen";
    return done(in_rounds(mail, folder->account, filter, [](const std::vector<std::string>& ids) {
        Value patch = Value::object();
        patch["keywords/$seen"] = true;
        Value update = Value::object();
        for (const auto& id : ids)
            update[id] = patch;
        Value arguments = Value::object();
        arguments["update"] = std::move(update);
        return arguments;
    }));
}

ReplayResult empty(const api::MailClient& mail, const op::Empty& e) {
    const auto folder = split(e.folder.view());
    if (!folder)
        return not_found();
    return done(in_rounds(mail, folder->account, Value{{"inMailbox", folder->id}},
                          [](const std::vector<std::string>& ids) {
                              Value arguments = Value::object();
                              arguments["destroy"] = ids;
                              return arguments;
                          }));
}

} // namespace

api::MailError set_error(const Value& error) {
    return api::classify_error(client::ClientError(
        client::ClientError::Method{client::MethodError::from_arguments(error)}));
}

MailResult<client::SetResponse> send_mailbox_set(const api::MailClient& mail,
                                                 std::string_view account_id, Value arguments,
                                                 std::string_view checked_id) {
    arguments["accountId"] = std::string(account_id);
    auto request = api::new_request(api::kMailCapabilities);
    const auto call = request.add_call("Mailbox/set", std::move(arguments));
    auto response = api::execute(mail, request);
    if (!response)
        return std::unexpected(response.error());
    auto set = api::decode_set_response(*response, call);
    if (!set)
        return std::unexpected(set.error());
    if (auto error = set->error_for(checked_id))
        return std::unexpected(set_error(*error));
    return set;
}

ReplayResult apply_folder_operation(const api::MailClient& mail, const model::FolderOp& op) {
    return std::visit(
        [&](const auto& o) -> ReplayResult {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, op::Create>)
                return create(mail, o);
            else if constexpr (std::is_same_v<T, op::Rename>)
                return rename(mail, o);
            else if constexpr (std::is_same_v<T, op::Move>)
                return move(mail, o);
            else if constexpr (std::is_same_v<T, op::Delete>)
                return remove(mail, o);
            else if constexpr (std::is_same_v<T, op::MarkRead>)
                return mark_read(mail, o);
            else
                return empty(mail, o);
        },
        op);
}

} // namespace ostrel_jmap::mail::folders
