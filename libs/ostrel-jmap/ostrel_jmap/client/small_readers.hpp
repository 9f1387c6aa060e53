#pragma once
// Small readers over parsed values and decoded records: the mail accounts of a session, the
// cancellable submissions of a scheduled send, the conditions of a server search and the list
// fields of stored records.
#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap/client/session.hpp"

#include <optional>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap::client {

// The session's mail accounts in account-id order, without the organisation's central
// collection.
std::vector<std::pair<std::string, SessionAccount>> filter_mail_accounts(const Session& session);

} // namespace ostrel_jmap::client

namespace ostrel_jmap::mail::api {

// Ids of the EmailSubmission/get entries whose undoStatus is "pending", in entry order.
std::vector<std::string> pending_submission_ids(const std::vector<client::json::Value>& entries);

// {"inMailbox": mailbox} for a local folder id "<account>/<mailbox>" of this account.
std::optional<client::json::Value> mailbox_condition(std::string_view folder_id,
                                                     std::string_view account_id);

// {"hasKeyword": keyword} for a keyword that is not empty and holds no white space.
std::optional<client::json::Value> keyword_condition(std::string_view keyword);

// The conditions of every folder id (any range of texts), in order; other ids are left out.
template <class Range>
std::vector<client::json::Value> mailbox_conditions(const Range& folder_ids,
                                                    std::string_view account_id) {
    std::vector<client::json::Value> conditions;
    for (std::string_view id : folder_ids)
        if (auto condition = mailbox_condition(id, account_id))
            conditions.push_back(std::move(*condition));
    return conditions;
}

// The conditions of every keyword, in order; empty and blank keywords are left out.
template <class Range> std::vector<client::json::Value> keyword_conditions(const Range& keywords) {
    std::vector<client::json::Value> conditions;
    for (std::string_view keyword : keywords)
        if (auto condition = keyword_condition(keyword))
            conditions.push_back(std::move(*condition));
    return conditions;
}

} // namespace ostrel_jmap::mail::api

namespace ostrel_jmap::model {

// A list member of a stored record: missing or null gives an empty list, an array gives its
// elements read by `element` (a callable from a value to std::optional<T>); anything else, or
// one unreadable element, makes the field unreadable (nothing).
template <class T, class F>
std::optional<std::vector<T>> read_list_field_with(const client::json::Value& object,
                                                   std::string_view key, F element) {
    std::vector<T> list;
    if (!object.is_object())
        return list;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return list;
    if (!found->is_array())
        return std::nullopt;
    list.reserve(found->size());
    for (const auto& value : *found) {
        std::optional<T> item = element(value);
        if (!item)
            return std::nullopt;
        list.push_back(std::move(*item));
    }
    return list;
}

// Lists of JSON strings, as owned and as shared strings.
std::optional<std::vector<std::string>> read_list_field(const client::json::Value& object,
                                                        std::string_view key);
std::optional<std::vector<ostrel_core::SharedString>>
read_id_list_field(const client::json::Value& object, std::string_view key);

} // namespace ostrel_jmap::model
