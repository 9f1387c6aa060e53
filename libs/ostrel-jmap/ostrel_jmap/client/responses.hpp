#pragma once
// The argument records of the standard /get, /changes, /query and /set answers.
#include "ostrel_jmap/client/json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::client {

template <class E> struct GetResponse {
    std::string state;
    std::vector<E> list; // in the server's order
    std::vector<std::string> not_found;

    bool operator==(const GetResponse&) const = default;
};

struct ChangesResponse {
    std::string new_state;
    bool has_more_changes = false;
    std::vector<std::string> created;
    std::vector<std::string> updated;
    std::vector<std::string> destroyed;

    bool operator==(const ChangesResponse&) const = default;
};

struct QueryResponse {
    std::vector<std::string> ids;
    std::optional<std::uint64_t> total;

    bool operator==(const QueryResponse&) const = default;
};

struct SetResponse {
    using Objects = std::map<std::string, json::Value>;
    std::optional<Objects> created;
    // SetError objects, kept as the server sent them.
    std::optional<Objects> not_created;
    std::optional<Objects> not_updated;
    std::optional<Objects> not_destroyed;

    // The SetError for `id` from notCreated, then notUpdated, then notDestroyed.
    std::optional<json::Value> error_for(std::string_view id) const;

    bool operator==(const SetResponse&) const = default;
};

template <class E> struct json::Record<GetResponse<E>> {
    static const RecordLayout<GetResponse<E>>& layout() {
        static const RecordLayout<GetResponse<E>> layout{
            "GetResponse",
            {
                required("state", &GetResponse<E>::state),
                required("list", &GetResponse<E>::list),
                field("notFound", &GetResponse<E>::not_found),
            }};
        return layout;
    }
};
template <> struct json::Record<ChangesResponse> {
    static const RecordLayout<ChangesResponse>& layout();
};
template <> struct json::Record<QueryResponse> {
    static const RecordLayout<QueryResponse>& layout();
};
template <> struct json::Record<SetResponse> { static const RecordLayout<SetResponse>& layout(); };

} // namespace ostrel_jmap::client
