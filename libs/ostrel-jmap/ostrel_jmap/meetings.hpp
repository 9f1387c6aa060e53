#pragma once
// The client of the meeting service: one online meeting per appointment under
// "<base>/meetings", created, changed, read and deleted with the account's token; join links
// that do not belong to the service are refused.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap/client/oidc.hpp"
#include "ostrel_jmap/http.hpp"
#include "ostrel_jmap/services/meeting_records.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostrel_core/meeting.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_jmap::meetings {

struct MeetingRequest {
    std::string uid;
    std::string title;
    ostrel_core::meeting::CivilDateTime start;
    ostrel_core::meeting::CivilDateTime end;
    std::string time_zone; // IANA name; start and end are meant there
    std::vector<std::string> attendees;
    bool guests = false;
    std::optional<client::Instant> recurrence_until;
    bool operator==(const MeetingRequest&) const = default;
};

enum class GuestAccess { Lobby, Off, Unknown };

struct Meeting {
    std::string id;
    std::string uid;
    std::string display_name;
    std::string room_id;
    std::string join_url; // trimmed, never empty, on the service's host
    GuestAccess guests = GuestAccess::Unknown;
    bool operator==(const Meeting&) const = default;
};

struct MeetingError {
    struct NotAvailable {
        bool operator==(const NotAvailable&) const = default;
    };
    struct SignIn {
        bool operator==(const SignIn&) const = default;
    };
    struct Rejected {
        std::string reason;
        bool operator==(const Rejected&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    struct Conflict {
        bool operator==(const Conflict&) const = default;
    };
    struct RateLimited {
        bool operator==(const RateLimited&) const = default;
    };
    struct Unreachable {
        bool operator==(const Unreachable&) const = default;
    };
    struct BadAnswer {
        bool operator==(const BadAnswer&) const = default;
    };
    struct LinkUnchecked {
        bool operator==(const LinkUnchecked&) const = default;
    };
    struct Status {
        std::uint16_t status = 0;
        bool operator==(const Status&) const = default;
    };
    using Variant = std::variant<NotAvailable, SignIn, Rejected, NotFound, Conflict, RateLimited,
                                 Unreachable, BadAnswer, LinkUnchecked, Status>;
    Variant value;

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    bool operator==(const MeetingError&) const = default;
};

template <class T> using MeetingResult = std::expected<T, MeetingError>;

// The compact JSON body, members in the service's order; `uid` only when creating.
std::string request_body(const MeetingRequest& request, bool with_uid);

class MeetingsClient {
public:
    MeetingsClient(std::shared_ptr<http::Transport> transport,
                   std::shared_ptr<client::TokenSource> tokens, std::string_view base_url);

    MeetingResult<Meeting> create_meeting(const MeetingRequest& request) const;
    MeetingResult<Meeting> update_meeting(const MeetingRequest& request) const;
    // None when the service has no such meeting.
    MeetingResult<std::optional<Meeting>> get_meeting(std::string_view id) const;
    // A meeting that is already gone counts as deleted.
    MeetingResult<void> delete_meeting(std::string_view id) const;

    const std::string& base() const { return base_; }
    const std::string& service_url() const { return service_url_; }
    std::string collection_url() const { return base_ + "/meetings"; }
    std::string item_url(std::string_view id) const;

private:
    MeetingResult<http::HttpAnswer> exchange(const http::HttpRequest& request) const;
    MeetingResult<Meeting> read_meeting(std::string_view body) const;

    std::string base_;        // trimmed, without trailing "/"
    std::string service_url_; // trimmed only; join links are checked against it
    std::shared_ptr<http::Transport> transport_;
    std::shared_ptr<client::TokenSource> tokens_;
};

} // namespace ostrel_jmap::meetings
