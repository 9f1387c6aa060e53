#include "ostrel_jmap/client/responses.hpp"

namespace ostrel_jmap::client {

using json::field;
using json::required;

std::optional<json::Value> SetResponse::error_for(std::string_view id) const {
    for (const auto* failures : {&not_created, &not_updated, &not_destroyed}) {
        if (!*failures)
            continue;
        if (auto found = (*failures)->find(std::string(id)); found != (*failures)->end())
            return found->second;
    }
    return std::nullopt;
}

const json::RecordLayout<ChangesResponse>& json::Record<ChangesResponse>::layout() {
    static const RecordLayout<ChangesResponse> layout{
        "ChangesResponse",
        {
            required("newState", &ChangesResponse::new_state),
            field("hasMoreChanges", &ChangesResponse::has_more_changes),
            field("created", &ChangesResponse::created),
            field("updated", &ChangesResponse::updated),
            field("destroyed", &ChangesResponse::destroyed),
        }};
    return layout;
}

const json::RecordLayout<QueryResponse>& json::Record<QueryResponse>::layout() {
    static const RecordLayout<QueryResponse> layout{
        "QueryResponse",
        {required("ids", &QueryResponse::ids), field("total", &QueryResponse::total)}};
    return layout;
}

const json::RecordLayout<SetResponse>& json::Record<SetResponse>::layout() {
    static const RecordLayout<SetResponse> layout{
        "SetResponse",
        {
            field("created", &SetResponse::created),
            field("notCreated", &SetResponse::not_created),
            field("notUpdated", &SetResponse::not_updated),
            field("notDestroyed", &SetResponse::not_destroyed),
        }};
    return layout;
}

} // namespace ostrel_jmap::client
