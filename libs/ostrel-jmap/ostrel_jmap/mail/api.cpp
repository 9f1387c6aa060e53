#include "ostrel_jmap/mail/api.hpp"

#include <ostrel_core/text.hpp>

namespace ostrel_jmap::mail::api {

using client::json::Value;

std::vector<std::string> pending_submission_ids(const std::vector<Value>& entries) {
    std::vector<std::string> ids;
    for (const auto& entry : entries) {
        if (!entry.is_object())
            continue;
        const auto status = entry.find("undoStatus");
        if (status == entry.end() || !status->is_string() || *status != "pending")
            continue;
        const auto id = entry.find("id");
        if (id != entry.end() && id->is_string())
            ids.push_back(id->get<std::string>());
    }
    return ids;
}

std::optional<Value> mailbox_condition(std::string_view folder_id, std::string_view account_id) {
    const auto slash = folder_id.find('/');
    if (slash == std::string_view::npos || slash == 0 || folder_id.substr(0, slash) != account_id ||
        slash + 1 == folder_id.size())
        return std::nullopt;
    Value condition = Value::object();
    condition["inMailbox"] = std::string(folder_id.substr(slash + 1));
    return condition;
}

std::optional<Value> keyword_condition(std::string_view keyword) {
    // An empty keyword would make servers refuse the whole query.
    if (keyword.empty())
        return std::nullopt;
    for (char32_t c : ostrel_core::text::decode_utf8_lossy(keyword))
        if (ostrel_core::text::is_white_space(c))
            return std::nullopt;
    Value condition = Value::object();
    condition["hasKeyword"] = std::string(keyword);
    return condition;
}

} // namespace ostrel_jmap::mail::api
