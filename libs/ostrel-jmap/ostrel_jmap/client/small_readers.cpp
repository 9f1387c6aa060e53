#include "ostrel_jmap/client/small_readers.hpp"

#include <ostrel_core/collections.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::client {

namespace {
constexpr std::string_view mail_capability = "urn:ietf:params:jmap:mail";
}

std::vector<std::pair<std::string, SessionAccount>> filter_mail_accounts(const Session& session) {
    const auto primary = session.primary_accounts.find(std::string(mail_capability));
    std::vector<std::pair<std::string, SessionAccount>> kept;
    for (const auto& [id, account] : session.accounts) {
        if (!account.account_capabilities.contains(std::string(mail_capability)))
            continue;
        const bool own = (primary != session.primary_accounts.end() && primary->second == id) ||
                         account.is_personal;
        if (ostrel_core::collections::is_central_collection(own, account.name))
            continue;
        kept.emplace_back(id, account);
    }
    return kept;
}

} // namespace ostrel_jmap::client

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

namespace ostrel_jmap::model {

namespace {

template <class T> std::optional<T> read_text(const client::json::Value& value) {
    if (!value.is_string())
        return std::nullopt;
    return T(value.get_ref<const std::string&>());
}

} // namespace

std::optional<std::vector<std::string>> read_list_field(const client::json::Value& object,
                                                        std::string_view key) {
    return read_list_field_with<std::string>(object, key, read_text<std::string>);
}

std::optional<std::vector<ostrel_core::SharedString>>
read_id_list_field(const client::json::Value& object, std::string_view key) {
    return read_list_field_with<ostrel_core::SharedString>(object, key,
                                                           read_text<ostrel_core::SharedString>);
}

} // namespace ostrel_jmap::model
