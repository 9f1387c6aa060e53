#pragma once

// The appointment window's online meeting: the service it reaches through the application's
// meetings adapter (an interface here, since the calendar cannot link the program), the request
// it builds from the form, the texts of the service's refusals, and the fire-and-forget delete
// of a room nobody needs. The window's own meeting state and its operations (add, remove, the
// guests switch, the fetch at opening) are members of `EventWindow`, defined beside these.
//
// The types keep the window's namespace: they are the window's records, only kept in their own
// file.

#include "ostrel_calendar_ui/format.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostrel_calendar_model/event.hpp>
#include <ostrel_calendar_model/time.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <vector>

namespace ostrel_calendar_ui::event_window {

struct EventForm;

// What the window sends to create or update a room; the room is known by `uid`.
struct MeetingRequest {
    std::string uid;   // trimmed, 1 … 255 characters
    std::string title; // trimmed, at most 200 characters, not empty
    model::time::CivilDateTime start;
    model::time::CivilDateTime end;
    std::string time_zone;              // the IANA name, or "UTC"; start and end are meant there
    std::vector<std::string> attendees; // each once, at most 250
    std::optional<model::time::Instant> recurrence_until; // the end of a finite series
    bool guests = false;                                  // guests with the link wait in the lobby

    bool operator==(const MeetingRequest&) const = default;
};

// Why no request could be made; the codes index `texts::meeting_problem_text`.
enum class MeetingProblem : std::uint8_t {
    UidInvalid = 0,       // empty or longer than 255 characters
    TitleMissing = 1,     // blank after trimming
    EndNotAfterStart = 2, // less than a second
    TooLong = 3,          // more than 24 hours, or all-day
    TooManyAttendees = 4, // more than 250 addresses
    ZoneUnusable = 5,     // a fixed offset, unknown to the zone database, or a time not in it
};

// How the service lets people without an account in.
enum class GuestMode : std::uint8_t { Lobby, Off, Other };

// The service's answer for one appointment's room.
struct MeetingRoom {
    std::string join_link; // trimmed, never empty, on the service's own host
    GuestMode guests = GuestMode::Other;

    bool operator==(const MeetingRoom&) const = default;
};

struct MeetingError {
    enum class Kind : std::uint8_t {
        Forbidden,     // no service configured, or refused (403; on create also 404)
        SignIn,        // no access token, or the service answered 401
        BadRequest,    // 400, with the service's `message`
        NotFound,      // 404 of an update
        Conflict,      // 409: another organiser's room
        RateLimited,   // 429
        Unreachable,   // the request could not be sent
        InvalidAnswer, // unreadable, or without a join link
        ForeignLink,   // the join link is not on the service's host
        OtherStatus,   // any other status, in `status`
    };
    Kind kind = Kind::OtherStatus;
    std::string message;
    std::uint16_t status = 0;

    bool operator==(const MeetingError&) const = default;
};

template <class T> using MeetingResult = std::expected<T, MeetingError>;

// The application's meeting service as the appointment windows use it. One adapter is shared by
// every window of the program: its operations may be called from several threads at once.
// `available` and `is_own_link` answer at once from what the adapter knows and are asked while
// a window draws; the other four perform network requests and block, so the windows call them
// only from background tasks.
class MeetingsAdapter {
public:
    virtual ~MeetingsAdapter() = default;

    // A meeting service is configured for the signed-in user.
    virtual bool available() = 0;
    // The link belongs to the service's host; only such links are opened.
    virtual bool is_own_link(std::string_view link) = 0;
    // Errors: all kinds but NotFound (a missing collection counts as Forbidden).
    virtual MeetingResult<MeetingRoom> create(const MeetingRequest& request) = 0;
    // The room of `request.uid`. Errors: all kinds.
    virtual MeetingResult<MeetingRoom> update(const MeetingRequest& request) = 0;
    // A room that is already gone counts as deleted.
    virtual MeetingResult<void> remove(std::string_view uid) = 0;
    // None when the service has no room for `uid`.
    virtual MeetingResult<std::optional<MeetingRoom>> get(std::string_view uid) = 0;
};

// The request for the form's appointment, or the first problem in this order of checking: the
// zone's name, the UID, the title, the times in the zone, the number of attendees. `loaded`
// lends the exceptions of a series to the search for its end; `guests` is the switch's value
// as the service may take it.
std::expected<MeetingRequest, MeetingProblem>
meeting_request(const EventForm& form, const std::optional<model::event::Event>& loaded,
                bool guests);

// The problem the ribbon's add command shows before anything is asked: the times the model
// refuses for a meeting (all-day, an unusable zone, no length, more than 24 hours); none when a
// meeting may take them.
std::optional<MeetingProblem> meeting_time_problem(const EventForm& form);

// The text the meeting area shows after a failed create or update. Forbidden has none: after a
// create the command goes away, after an update the earlier text goes.
std::optional<std::string> meeting_error_text(const MeetingError& error);

// Deletes the room of `uid` on a background task and looks at nothing it answers; nothing
// without an adapter.
void delete_meeting_room(const std::shared_ptr<MeetingsAdapter>& meetings, std::string uid,
                         ui_kit::App& app);

} // namespace ostrel_calendar_ui::event_window
