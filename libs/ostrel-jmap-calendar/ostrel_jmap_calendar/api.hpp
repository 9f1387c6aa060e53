#pragma once

// The only place where the calendar code speaks JMAP: each operation builds one request of one to
// three method calls, sends it through the connected client and returns the server's objects as
// they came, or one error kind the sync loop acts on.

#include "ostrel_calendar_model/event.hpp"
#include "ostrel_jmap/client/client.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap_calendar::api {

using mapping::Json;
namespace model = ostrel_calendar_model;
using ostrel_jmap::client::Client;

struct ApiError {
    enum class Kind : std::uint8_t { Offline, NeedsSignIn, Method, CannotCalculateChanges, Other };
    Kind kind = Kind::Other;
    std::string text; // Method and Other
    // The type of a Method error or a refused object.
    std::optional<ostrel_jmap::client::MethodErrorKind::Kind> method;

    // Passing failures (unreachable, 5xx, 408, 429, the server's own failures) are Offline: the
    // operation stays queued and is sent again. Method is a refusal of the change; Other (any
    // other 4xx, a request refused whole, an answer that cannot be read) is met again on a retry.
    static ApiError from_client_error(const ostrel_jmap::client::ClientError& error);
    bool operator==(const ApiError&) const = default;
};

template <class T> using ApiResult = std::expected<T, ApiError>;

inline constexpr std::string_view CAPABILITIES[] = {
    "urn:ietf:params:jmap:core", "urn:ietf:params:jmap:calendars",
    "urn:ietf:params:jmap:principals", "urn:ietf:params:jmap:principals:availability"};

struct EventChanges {
    std::string new_state;
    std::vector<Json> events; // created, then updated
    std::vector<std::string> destroyed;
    bool has_more_changes = false;

    bool operator==(const EventChanges&) const = default;
};

struct AllEvents {
    std::vector<Json> events;
    std::string state;

    bool operator==(const AllEvents&) const = default;
};

// The session's "maxObjectsInGet", at least 1; 500 when the session names none.
std::uint64_t max_objects_in_get(const Client& client);

ApiResult<std::vector<Json>> get_calendars(const Client& client, std::string_view account);
ApiResult<void> set_calendars(const Client& client, std::string_view account, std::string_view id,
                              const Json& patch);
ApiResult<std::optional<std::string>> query_events(const Client& client, std::string_view account,
                                                   std::string_view uid);
ApiResult<std::optional<Json>> get_events(const Client& client, std::string_view account,
                                          std::string_view id);
// Pages through the query, at most `max_objects_in_get` objects per call; the state is the
// first page's.
ApiResult<AllEvents> get_all_events(const Client& client, std::string_view account);
ApiResult<EventChanges> event_changes(const Client& client, std::string_view account,
                                      std::string_view since);
ApiResult<std::string> create_event(const Client& client, std::string_view account,
                                    const Json& event, bool send);
ApiResult<void> update_event(const Client& client, std::string_view account, std::string_view id,
                             const Json& patch, bool send);
ApiResult<void> destroy_event(const Client& client, std::string_view account, std::string_view id,
                              bool send);
ApiResult<std::vector<Json>> query_principals(const Client& client, std::string_view account);
ApiResult<std::vector<Json>> get_availability(const Client& client, std::string_view account,
                                              std::string_view principal, std::string_view start,
                                              std::string_view end);
model::event::CalendarUser identity(const Client& client);
std::vector<mapping::CalendarAccount> calendar_accounts(const Client& client);

} // namespace ostrel_jmap_calendar::api
