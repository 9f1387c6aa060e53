#pragma once
// Small pieces of mail requests read from or built as JSON values: the cancellable submissions of
// a scheduled send and the conditions of a server search.
#include "ostrel_jmap/client/json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
