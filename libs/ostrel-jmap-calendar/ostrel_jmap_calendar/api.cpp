#include "ostrel_jmap_calendar/api.hpp"

#include <fmt/format.h>

namespace ostrel_jmap_calendar::api {

namespace client = ostrel_jmap::client;
using Kind = ApiError::Kind;

ApiError ApiError::from_client_error(const client::ClientError& error) {
    if (error.is<client::ClientError::Transport>())
        return {Kind::Offline, {}, std::nullopt};
    if (error.is<client::ClientError::Auth>() || error.is<client::ClientError::Unauthorized>() ||
        error.is<client::ClientError::NotSignedIn>())
        return {Kind::NeedsSignIn, {}, std::nullopt};
    // A timeout, a rate limit or the server's own trouble passes; other 4xx refuse the request.
    const auto passing_status = [](std::uint16_t status) {
        return status >= 500 || status == 408 || status == 429;
    };
    if (const auto* http = error.get<client::ClientError::Http>()) {
        if (passing_status(http->status))
            return {Kind::Offline, {}, std::nullopt};
        return {Kind::Other, client::to_string(error), std::nullopt};
    }
    if (const auto* request = error.get<client::ClientError::Request>();
        request && passing_status(request->status))
        return {Kind::Offline, {}, std::nullopt};
    if (const auto* method = error.get<client::ClientError::Method>()) {
        switch (method->error.kind.kind) {
        case client::MethodErrorKind::Kind::CannotCalculateChanges:
            return {Kind::CannotCalculateChanges, {}, std::nullopt};
        case client::MethodErrorKind::Kind::ServerFail:
            return {Kind::Offline, {}, std::nullopt};
        default:
            return {Kind::Method, client::to_string(method->error), method->error.kind.kind};
        }
    }
    return {Kind::Other, client::to_string(error), std::nullopt};
}

namespace {

std::unexpected<ApiError> failed(const client::ClientError& error) {
    return std::unexpected(ApiError::from_client_error(error));
}

client::Request new_request() {
    return client::Request(
        std::vector<std::string_view>(std::begin(CAPABILITIES), std::end(CAPABILITIES)));
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::vector<Json> list_of(const Json& arguments, std::string_view key = "list") {
    const Json* list = member(arguments, key);
    if (!list || !list->is_array())
        return {};
    return list->get<std::vector<Json>>();
}

Json arguments(std::string_view account) {
    Json out = Json::object();
    out["accountId"] = account;
    return out;
}

ApiResult<client::RawResponse> send(const Client& c, const client::Request& request) {
    auto response = c.execute(request);
    if (!response)
        return failed(response.error());
    return std::move(*response);
}

ApiResult<Json> take(client::RawResponse& response, const std::string& call) {
    auto value = client::take_arguments(response, call);
    if (!value)
        return failed(value.error());
    return std::move(*value);
}

// One method call in a request of its own; its answer's arguments.
ApiResult<Json> call_one(const Client& c, std::string_view method, Json args) {
    auto request = new_request();
    const auto call = request.add_call(method, std::move(args));
    auto response = send(c, request);
    if (!response)
        return std::unexpected(response.error());
    return take(*response, call);
}

// One /set call: the first refused object fails it; the created id, when one was given.
ApiResult<std::optional<std::string>> run_set(const Client& c, std::string_view method,
                                              std::string_view account, Json args) {
    args["accountId"] = account;
    auto answer = call_one(c, method, std::move(args));
    if (!answer)
        return std::unexpected(answer.error());
    for (const char* key : {"notCreated", "notUpdated", "notDestroyed"}) {
        const Json* refused = member(*answer, key);
        if (refused && refused->is_object() && !refused->empty()) {
            const auto error = client::MethodError::from_arguments(refused->begin().value());
            return std::unexpected(
                ApiError{Kind::Method, client::to_string(error), error.kind.kind});
        }
    }
    const Json* created = member(*answer, "created");
    if (created && created->is_object() && !created->empty()) {
        const Json* id = member(created->begin().value(), "id");
        if (id && id->is_string())
            return std::optional(id->get<std::string>());
    }
    return std::optional<std::string>{};
}

struct Paged {
    std::vector<Json> list;
    std::string state; // the first page's get state
};

// Every object of `type`, a page of "<type>/query" and "<type>/get" per request; `properties`
// (null for all) is passed to each get.
ApiResult<Paged> query_and_get_all(const Client& c, std::string_view account, std::string_view type,
                                   const Json& properties) {
    const std::string query_method = fmt::format("{}/query", type);
    const std::string get_method = fmt::format("{}/get", type);
    const std::uint64_t page = max_objects_in_get(c);
    Paged all;
    bool first = true;
    for (std::uint64_t position = 0;;) {
        auto request = new_request();
        Json query = arguments(account);
        query["position"] = position;
        query["limit"] = page;
        query["calculateTotal"] = true;
        const auto q = request.add_call(query_method, std::move(query));
        Json get = arguments(account);
        get["#ids"] = client::Request::result_reference(q, query_method, "/ids");
        if (!properties.is_null())
            get["properties"] = properties;
        const auto g = request.add_call(get_method, std::move(get));
        auto response = send(c, request);
        if (!response)
            return std::unexpected(response.error());
        auto ids = take(*response, q);
        if (!ids)
            return std::unexpected(ids.error());
        auto got = take(*response, g);
        if (!got)
            return std::unexpected(got.error());
        if (first) {
            // Changes from this state on are asked for later, so nothing after it is missed.
            const Json* state = member(*got, "state");
            all.state = state && state->is_string() ? state->get<std::string>() : std::string();
            first = false;
        }
        auto list = list_of(*got);
        const std::size_t found = list_of(*ids, "ids").size();
        all.list.insert(all.list.end(), std::make_move_iterator(list.begin()),
                        std::make_move_iterator(list.end()));
        position += found;
        // A server may cap the page below the asked limit; the total tells whether more follow.
        const Json* total = member(*ids, "total");
        const bool more = total && total->is_number_unsigned()
                              ? position < total->get<std::uint64_t>()
                              : found >= page;
        if (found == 0 || !more)
            break;
    }
    return all;
}

} // namespace

std::uint64_t max_objects_in_get(const Client& c) {
    const auto& capabilities = c.session().capabilities;
    const auto core = capabilities.find("urn:ietf:params:jmap:core");
    if (core != capabilities.end())
        if (const Json* max = member(core->second, "maxObjectsInGet");
            max && max->is_number_unsigned())
            return std::max<std::uint64_t>(1, max->get<std::uint64_t>());
    return 500;
}

ApiResult<std::vector<Json>> get_calendars(const Client& c, std::string_view account) {
    Json args = arguments(account);
    args["ids"] = nullptr;
    args["properties"] = {"id",           "name",      "color",    "sortOrder", "isVisible",
                          "isSubscribed", "isDefault", "myRights", "shareWith"};
    auto answer = call_one(c, "Calendar/get", std::move(args));
    if (!answer)
        return std::unexpected(answer.error());
    return list_of(*answer);
}

ApiResult<void> set_calendars(const Client& c, std::string_view account, std::string_view id,
                              const Json& patch) {
    Json args = Json::object();
    args["update"] = {{std::string(id), patch}};
    auto result = run_set(c, "Calendar/set", account, std::move(args));
    if (!result)
        return std::unexpected(result.error());
    return {};
}

ApiResult<std::optional<std::string>> query_events(const Client& c, std::string_view account,
                                                   std::string_view uid) {
    Json args = arguments(account);
    args["filter"] = {{"uid", uid}};
    auto answer = call_one(c, "CalendarEvent/query", std::move(args));
    if (!answer)
        return std::unexpected(answer.error());
    const auto ids = list_of(*answer, "ids");
    if (ids.empty() || !ids[0].is_string())
        return std::optional<std::string>{};
    return std::optional(ids[0].get<std::string>());
}

ApiResult<std::optional<Json>> get_events(const Client& c, std::string_view account,
                                          std::string_view id) {
    Json args = arguments(account);
    args["ids"] = {id};
    auto answer = call_one(c, "CalendarEvent/get", std::move(args));
    if (!answer)
        return std::unexpected(answer.error());
    auto list = list_of(*answer);
    if (list.empty())
        return std::optional<Json>{};
    return std::optional(std::move(list.front()));
}

ApiResult<AllEvents> get_all_events(const Client& c, std::string_view account) {
    auto paged = query_and_get_all(c, account, "CalendarEvent", nullptr);
    if (!paged)
        return std::unexpected(paged.error());
    return AllEvents{std::move(paged->list), std::move(paged->state)};
}

ApiResult<EventChanges> event_changes(const Client& c, std::string_view account,
                                      std::string_view since) {
    auto request = new_request();
    Json changes = arguments(account);
    changes["sinceState"] = since;
    changes["maxChanges"] = max_objects_in_get(c);
    const auto c0 = request.add_call("CalendarEvent/changes", std::move(changes));
    std::string calls[2];
    const char* paths[2] = {"/created", "/updated"};
    for (int i = 0; i < 2; ++i) {
        Json get = arguments(account);
        get["#ids"] = client::Request::result_reference(c0, "CalendarEvent/changes", paths[i]);
        calls[i] = request.add_call("CalendarEvent/get", std::move(get));
    }
    auto response = send(c, request);
    if (!response)
        return std::unexpected(response.error());
    auto head = take(*response, c0);
    if (!head)
        return std::unexpected(head.error());
    EventChanges out;
    for (const auto& call : calls) {
        auto got = take(*response, call);
        if (!got)
            return std::unexpected(got.error());
        auto list = list_of(*got);
        out.events.insert(out.events.end(), std::make_move_iterator(list.begin()),
                          std::make_move_iterator(list.end()));
    }
    const Json* state = member(*head, "newState");
    out.new_state = state && state->is_string() ? state->get<std::string>() : std::string(since);
    out.destroyed = mapping::string_values(list_of(*head, "destroyed"));
    const Json* more = member(*head, "hasMoreChanges");
    out.has_more_changes = more && more->is_boolean() && more->get<bool>();
    return out;
}

ApiResult<std::string> create_event(const Client& c, std::string_view account, const Json& event,
                                    bool send_flag) {
    Json args = Json::object();
    args["create"] = {{"new", event}};
    args["sendSchedulingMessages"] = send_flag;
    auto result = run_set(c, "CalendarEvent/set", account, std::move(args));
    if (!result)
        return std::unexpected(result.error());
    if (!*result)
        return std::unexpected(ApiError{Kind::Other, "CalendarEvent/set ohne Id", std::nullopt});
    return std::move(**result);
}

ApiResult<void> update_event(const Client& c, std::string_view account, std::string_view id,
                             const Json& patch, bool send_flag) {
    Json args = Json::object();
    args["update"] = {{std::string(id), patch}};
    args["sendSchedulingMessages"] = send_flag;
    auto result = run_set(c, "CalendarEvent/set", account, std::move(args));
    if (!result)
        return std::unexpected(result.error());
    return {};
}

ApiResult<void> destroy_event(const Client& c, std::string_view account, std::string_view id,
                              bool send_flag) {
    Json args = Json::object();
    args["destroy"] = {id};
    args["sendSchedulingMessages"] = send_flag;
    auto result = run_set(c, "CalendarEvent/set", account, std::move(args));
    if (!result)
        return std::unexpected(result.error());
    return {};
}

ApiResult<std::vector<Json>> query_principals(const Client& c, std::string_view account) {
    auto paged =
        query_and_get_all(c, account, "Principal", {"id", "name", "email", "description", "type"});
    if (!paged)
        return std::unexpected(paged.error());
    return std::move(paged->list);
}

ApiResult<std::vector<Json>> get_availability(const Client& c, std::string_view account,
                                              std::string_view principal, std::string_view start,
                                              std::string_view end) {
    Json args = arguments(account);
    args["id"] = principal;
    args["utcStart"] = start;
    args["utcEnd"] = end;
    auto answer = call_one(c, "Principal/getAvailability", std::move(args));
    if (!answer)
        return std::unexpected(answer.error());
    return list_of(*answer);
}

model::event::CalendarUser identity(const Client& c) {
    return {"", c.session().username};
}

std::vector<mapping::CalendarAccount> calendar_accounts(const Client& c) {
    return mapping::calendar_accounts(c.session());
}

} // namespace ostrel_jmap_calendar::api
