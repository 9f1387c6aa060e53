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

const json::RecordSpec<ChangesResponse>& json::Record<ChangesResponse>::spec() {
    static const RecordSpec<ChangesResponse> spec{
        "ChangesResponse",
        {
            required("newState", &ChangesResponse::new_state),
            field("hasMoreChanges", &ChangesResponse::has_more_changes),
            field("created", &ChangesResponse::created),
            field("updated", &ChangesResponse::updated),
            field("destroyed", &ChangesResponse::destroyed),
        }};
    return spec;
}

const json::RecordSpec<QueryResponse>& json::Record<QueryResponse>::spec() {
    static const RecordSpec<QueryResponse> spec{
        "QueryResponse",
        {required("ids", &QueryResponse::ids), field("total", &QueryResponse::total)}};
    return spec;
}

const json::RecordSpec<SetResponse>& json::Record<SetResponse>::spec() {
    static const RecordSpec<SetResponse> spec{
        "SetResponse",
        {
            field("created", &SetResponse::created),
            field("notCreated", &SetResponse::not_created),
            field("notUpdated", &SetResponse::not_updated),
            field("notDestroyed", &SetResponse::not_destroyed),
        }};
    return spec;
}

} // namespace ostrel_jmap::client
