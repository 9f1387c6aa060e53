/*
 * Lets the calendar's event window manage meetings through the sources' meetings adapter, whose
 * types differ from its own. A request passes through `client_request` to the wrapped adapter; the
 * meeting it answers with comes back through `room`, an error through `window_error`. Each call
 * returns the adapter's answer directly, so it takes as long as the adapter does, and nothing is
 * cached or retried here.
 */
#include "ostrel/sources/meetings/calendar_meetings.hpp"

#include <date/date.h>
#include <type_traits>
#include <utility>
#include <variant>

namespace ostrel::sources::meetings {

namespace ew = ostrel_calendar_ui::event_window;

namespace {

// Builds a local time without a zone: 14:30:00 becomes the day plus 14 hours and 30 minutes, with
// no shift to UTC. The zone goes separately in the request's `time_zone`, and both are needed to
// fix the moment.
ostrel_core::meeting::CivilDateTime wall(const ostrel_calendar_model::time::CivilDateTime& t) {
    const date::local_days day{date::year(t.year) / date::month(t.month) / date::day(t.day)};
    return day + std::chrono::hours(t.hour) + std::chrono::minutes(t.minute) +
           std::chrono::seconds(t.second);
}

// Taken by value so that the join link can be moved out; callers hand over a meeting they no
// longer need.
ew::MeetingRoom room(jm::Meeting meeting) {
    ew::MeetingRoom out;
    out.join_link = std::move(meeting.join_url);
    switch (meeting.guests) {
    case jm::GuestAccess::Lobby:
        out.guests = ew::GuestMode::Lobby;
        break;
    case jm::GuestAccess::Off:
        out.guests = ew::GuestMode::Off;
        break;
    // Kept apart as Other, so an unknown setting is not passed off as Lobby or Off.
    case jm::GuestAccess::Unknown:
        out.guests = ew::GuestMode::Other;
        break;
    }
    return out;
}

class CalendarMeetings final : public ew::MeetingsAdapter {
public:
    // The namespace is needed: inside this class the bare name `MeetingsAdapter` means the base
    // class from the event window, not the adapter being wrapped.
    explicit CalendarMeetings(std::shared_ptr<meetings::MeetingsAdapter> adapter)
        : adapter_(std::move(adapter)) {}

    bool available() override { return adapter_->is_available(); }
    bool is_own_link(std::string_view link) override { return adapter_->is_meeting_link(link); }

    ew::MeetingResult<ew::MeetingRoom> create(const ew::MeetingRequest& request) override {
        auto made = adapter_->create_meeting(client_request(request));
        if (!made)
            return std::unexpected(window_error(made.error()));
        return room(std::move(*made));
    }

    ew::MeetingResult<ew::MeetingRoom> update(const ew::MeetingRequest& request) override {
        auto changed = adapter_->update_meeting(client_request(request));
        if (!changed)
            return std::unexpected(window_error(changed.error()));
        return room(std::move(*changed));
    }

    ew::MeetingResult<void> remove(std::string_view uid) override {
        auto done = adapter_->delete_meeting(uid);
        if (!done)
            return std::unexpected(window_error(done.error()));
        return {};
    }

    // Has three outcomes: an error, a success holding an empty optional when there is no such
    // meeting, and a success holding the room. A missing meeting is thus not reported as an error
    // here.
    ew::MeetingResult<std::optional<ew::MeetingRoom>> get(std::string_view uid) override {
        auto found = adapter_->get_meeting(uid);
        if (!found)
            return std::unexpected(window_error(found.error()));
        if (!*found)
            return std::optional<ew::MeetingRoom>();
        return std::optional<ew::MeetingRoom>(room(std::move(**found)));
    }

private:
    // Shared, so the adapter lives at least as long as this object. It must not be null, as the
    // methods use it unchecked.
    const std::shared_ptr<meetings::MeetingsAdapter> adapter_;
};

} // namespace

jm::MeetingRequest client_request(const ew::MeetingRequest& request) {
    jm::MeetingRequest out;
    out.uid = request.uid;
    out.title = request.title;
    out.start = wall(request.start);
    out.end = wall(request.end);
    out.time_zone = request.time_zone;
    out.attendees = request.attendees;
    out.guests = request.guests;
    // Without an end of recurrence the field stays unset. The narrowing keeps the value as long as
    // the nanoseconds are a fraction of a second: at most 999,999,999, which fits into 32 bits.
    if (request.recurrence_until)
        out.recurrence_until = ostrel_jmap::client::Instant{
            request.recurrence_until->seconds,
            static_cast<std::int32_t>(request.recurrence_until->nanoseconds)};
    return out;
}

// Fills in the kind, a reason and a status number. Only Rejected passes on a reason; the number is
// fixed for the kinds that stand for one HTTP status, taken from the error for Status, and 0 for
// the rest.
ew::MeetingError window_error(const jm::MeetingError& error) {
    using Kind = ew::MeetingError::Kind;
    using E = jm::MeetingError;
    // The last branch's assertion depends on `T`, so it fails only when a type reaches it: an
    // error type added to the variant without a branch here stops the build.
    return std::visit(
        [](const auto& e) -> ew::MeetingError {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::NotAvailable>)
                return {Kind::Forbidden, {}, 0};
            else if constexpr (std::is_same_v<T, E::SignIn>)
                return {Kind::SignIn, {}, 0};
            else if constexpr (std::is_same_v<T, E::Rejected>)
                return {Kind::BadRequest, e.reason, 400};
            else if constexpr (std::is_same_v<T, E::NotFound>)
                return {Kind::NotFound, {}, 404};
            else if constexpr (std::is_same_v<T, E::Conflict>)
                return {Kind::Conflict, {}, 409};
            else if constexpr (std::is_same_v<T, E::RateLimited>)
                return {Kind::RateLimited, {}, 429};
            else if constexpr (std::is_same_v<T, E::Unreachable>)
                return {Kind::Unreachable, {}, 0};
            else if constexpr (std::is_same_v<T, E::BadAnswer>)
                return {Kind::InvalidAnswer, {}, 0};
            else if constexpr (std::is_same_v<T, E::LinkUnchecked>)
                return {Kind::ForeignLink, {}, 0};
            else if constexpr (std::is_same_v<T, E::Status>)
                return {Kind::OtherStatus, {}, e.status};
            else
                static_assert(sizeof(T) == 0, "a meeting error the window has no kind for");
        },
        error.value);
}

// The result shares ownership of `adapter`, so the caller may let go of its own reference.
std::shared_ptr<ew::MeetingsAdapter> calendar_meetings(std::shared_ptr<MeetingsAdapter> adapter) {
    return std::make_shared<CalendarMeetings>(std::move(adapter));
}

} // namespace ostrel::sources::meetings
