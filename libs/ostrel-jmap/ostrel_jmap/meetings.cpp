// The meeting service client.
#include "ostrel_jmap/meetings.hpp"

#include <date/date.h>
#include <fmt/format.h>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::meetings {

namespace text = ostrel_core::text;
using client::json::Value;

namespace {

constexpr std::string_view kJson = "application/json";

std::string civil(ostrel_core::meeting::CivilDateTime t) {
    return date::format("%Y-%m-%dT%H:%M:%S", t);
}

std::string utc(const client::Instant& at) {
    const date::sys_seconds s{std::chrono::seconds(at.seconds)};
    std::string out = date::format("%Y-%m-%dT%H:%M:%S", s);
    if (at.nanos > 0) {
        std::string fraction = fmt::format("{:09}", at.nanos);
        while (fraction.ends_with('0')) {
            fraction.pop_back();
        }
        out += '.';
        out += fraction;
    }
    return out + "Z";
}

MeetingError error(MeetingError::Variant v) {
    return MeetingError{std::move(v)};
}

// The error of an answer outside an operation's success statuses; 404 is the operation's own.
MeetingError status_error(const http::HttpAnswer& answer, MeetingError not_found) {
    switch (answer.status) {
    case 400: {
        auto problem = client::json::from_text<Problem>(answer.body);
        return error(MeetingError::Rejected{problem ? problem->reason : std::string()});
    }
    case 401:
        return error(MeetingError::SignIn{});
    case 403:
        return error(MeetingError::NotAvailable{});
    case 404:
        return not_found;
    case 409:
        return error(MeetingError::Conflict{});
    case 429:
        return error(MeetingError::RateLimited{});
    default:
        return error(MeetingError::Status{answer.status});
    }
}

} // namespace

std::string request_body(const MeetingRequest& request, bool with_uid) {
    Value body = Value::object();
    body["title"] = request.title;
    body["start"] = civil(request.start);
    body["end"] = civil(request.end);
    body["time_zone"] = request.time_zone;
    body["attendees"] = request.attendees;
    body["guests"] = request.guests;
    if (with_uid) {
        body["uid"] = request.uid;
    }
    if (request.recurrence_until) {
        body["recurrence_until"] = utc(*request.recurrence_until);
    }
    return body.dump(-1, ' ', false, Value::error_handler_t::replace);
}

MeetingsClient::MeetingsClient(std::shared_ptr<http::Transport> transport,
                               std::shared_ptr<client::TokenSource> tokens,
                               std::string_view base_url)
    : service_url_(text::trim(base_url)), transport_(std::move(transport)),
      tokens_(std::move(tokens)) {
    std::string_view base = service_url_;
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    base_ = std::string(base);
}

std::string MeetingsClient::item_url(std::string_view id) const {
    std::string url = collection_url();
    url += '/';
    http::percent_encode(id, url);
    return url;
}

MeetingResult<http::HttpAnswer> MeetingsClient::exchange(const http::HttpRequest& request) const {
    auto token = tokens_->access_token();
    if (!token) {
        return std::unexpected(error(MeetingError::SignIn{}));
    }
    auto answer = transport_->send(request.with_bearer(*token));
    if (!answer) {
        return std::unexpected(error(MeetingError::Unreachable{}));
    }
    if (answer->status != 401) {
        return std::move(*answer);
    }
    tokens_->invalidate();
    token = tokens_->access_token();
    if (!token) {
        return std::unexpected(error(MeetingError::SignIn{}));
    }
    answer = transport_->send(request.with_bearer(*token));
    if (!answer) {
        return std::unexpected(error(MeetingError::Unreachable{}));
    }
    if (answer->status == 401) {
        tokens_->invalidate();
    }
    return std::move(*answer);
}

MeetingResult<Meeting> MeetingsClient::read_meeting(std::string_view body) const {
    auto answer = client::json::from_text<Answer>(body);
    if (!answer) {
        return std::unexpected(error(MeetingError::BadAnswer{}));
    }
    const std::string_view join = text::trim(answer->join_url);
    if (join.empty()) {
        return std::unexpected(error(MeetingError::BadAnswer{}));
    }
    if (!ostrel_core::meeting::is_meeting_link(join, service_url_)) {
        return std::unexpected(error(MeetingError::LinkUnchecked{}));
    }
    Meeting m;
    m.id = std::move(answer->id);
    m.uid = std::move(answer->uid);
    m.display_name = std::move(answer->display_name);
    m.room_id = std::move(answer->room_id);
    m.join_url = std::string(join);
    m.guests = answer->guests == "lobby" ? GuestAccess::Lobby
               : answer->guests == "off" ? GuestAccess::Off
                                         : GuestAccess::Unknown;
    return m;
}

MeetingResult<Meeting> MeetingsClient::create_meeting(const MeetingRequest& request) const {
    auto answer =
        exchange(http::HttpRequest::post(collection_url(), kJson, request_body(request, true)));
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (answer->status == 200 || answer->status == 201) {
        return read_meeting(answer->body);
    }
    return std::unexpected(status_error(*answer, error(MeetingError::NotAvailable{})));
}

MeetingResult<Meeting> MeetingsClient::update_meeting(const MeetingRequest& request) const {
    auto put = http::HttpRequest::post(item_url(request.uid), kJson, request_body(request, false));
    put.method = http::Method::Put;
    auto answer = exchange(put);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (answer->status == 200) {
        return read_meeting(answer->body);
    }
    return std::unexpected(status_error(*answer, error(MeetingError::NotFound{})));
}

MeetingResult<std::optional<Meeting>> MeetingsClient::get_meeting(std::string_view id) const {
    auto answer = exchange(http::HttpRequest::get(item_url(id)));
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (answer->status == 404) {
        return std::optional<Meeting>();
    }
    if (answer->status == 200) {
        auto m = read_meeting(answer->body);
        if (!m) {
            return std::unexpected(m.error());
        }
        return std::optional<Meeting>(std::move(*m));
    }
    return std::unexpected(status_error(*answer, error(MeetingError::NotFound{})));
}

MeetingResult<void> MeetingsClient::delete_meeting(std::string_view id) const {
    auto del = http::HttpRequest::get(item_url(id));
    del.method = http::Method::Delete;
    auto answer = exchange(del);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (answer->status == 200 || answer->status == 204 || answer->status == 404) {
        return {};
    }
    return std::unexpected(status_error(*answer, error(MeetingError::NotFound{})));
}

} // namespace ostrel_jmap::meetings
