/*
 * Runs the online meeting of the appointment window: it checks the form, asks the meeting service
 * for a room and keeps the window's state in step with the answers. The free function
 * `meeting_request` turns the form into a checked request or the first problem found, and both
 * creating and updating a room go through it. Service calls run in the background, and their
 * continuations receive the window to store the result. `meeting_busy` bars a second create or
 * update until the first has answered, and `pending_meeting_uid` marks a room that no stored event
 * names yet.
 */
#include "ostrel_calendar_ui/event_meeting.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/event_window.hpp"
#include "ostrel_calendar_ui/texts.hpp"

#include <ostrel_calendar_model/meeting.hpp>
#include <ostrel_calendar_model/recurrence.hpp>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_core/uuid.hpp>
#include <unordered_set>
#include <utility>

namespace ostrel_calendar_ui::event_window {

namespace time = model::time;
namespace text = ostrel_core::text;

namespace {

// A title over its limit is cut, while exceeding any of the other three limits refuses the
// request. `kMaxSeconds` is 24 hours.
constexpr std::size_t kMaxUid = 255;
constexpr std::size_t kMaxTitle = 200;
constexpr std::size_t kMaxAttendees = 250;
constexpr std::int64_t kMaxSeconds = 86'400;

// 875 becomes 14:35. The check also protects the narrowing casts, and it ends the process on a
// value such as 1440 instead of making an hour 24.
time::CivilDateTime at_minute(const time::Date& d, std::int32_t minute) {
    ostrel_core::check::that(minute >= 0 && minute <= 1439, "form minute outside the day");
    return time::CivilDateTime::at(d, static_cast<std::uint8_t>(minute / 60),
                                   static_cast<std::uint8_t>(minute % 60));
}

// The enum's number is used as the code for the text lookup, and `meeting_time_problem` casts the
// model's code back to the enum. The numbers must therefore agree in all three places.
std::string problem_text(MeetingProblem problem) {
    return texts::meeting_problem_text(static_cast<std::uint8_t>(problem));
}

// The end of the form's series as an instant; none for a single appointment, a series without
// end, or a form that is no event yet.
std::optional<time::Instant> series_until(const EventForm& form,
                                          const std::optional<model::event::Event>& loaded,
                                          const time::TimeZone& zone) {
    if (form.frequency == no_frequency)
        return std::nullopt;
    // The end of a series is computed from a built event, not from the form, so a provisional one
    // is made here and thrown away. A failure at any step gives none instead of a problem, so it
    // does not stop the request.
    auto draft = form_to_draft(form, loaded);
    if (!draft || !draft->recurrence)
        return std::nullopt;
    auto provisional = model::event::EventDraft::build(std::move(*draft));
    if (!provisional)
        return std::nullopt;
    const auto end = model::recurrence::series_end(*provisional);
    if (!end)
        return std::nullopt;
    return time::to_timestamp(*end, zone);
}

} // namespace

// The first failure is returned, so a form with several problems reports one at a time: zone name,
// UID, title, times, then the number of attendees.
std::expected<MeetingRequest, MeetingProblem>
meeting_request(const EventForm& form, const std::optional<model::event::Event>& loaded,
                bool guests) {
    const auto unexpected = [](MeetingProblem p) { return std::unexpected(p); };
    const auto name = form.zone.database_name();
    if (!name)
        return unexpected(MeetingProblem::ZoneUnusable);
    MeetingRequest request;
    request.time_zone = std::string(*name);
    request.start = at_minute(form.start_date, form.start_minute);
    request.end = at_minute(form.end_date, form.end_minute);

    request.uid = std::string(text::trim(form.uid));
    if (request.uid.empty() || text::char_count(request.uid) > kMaxUid)
        return unexpected(MeetingProblem::UidInvalid);
    const std::string_view title = text::trim(form.title);
    if (title.empty())
        return unexpected(MeetingProblem::TitleMissing);
    request.title = std::string(text::truncate_chars(title, kMaxTitle));

    const auto zone = time::TimeZone::named(request.time_zone);
    if (!zone)
        return unexpected(MeetingProblem::ZoneUnusable);
    const auto start = time::to_timestamp(request.start, *zone);
    const auto end = time::to_timestamp(request.end, *zone);
    // A local time that cannot be turned into an instant is reported as a zone problem as well.
    if (!start || !end)
        return unexpected(MeetingProblem::ZoneUnusable);
    // Whole minutes on both sides, so the seconds decide.
    const std::int64_t seconds = end->seconds - start->seconds;
    if (seconds < 1)
        return unexpected(MeetingProblem::EndNotAfterStart);
    // Real elapsed time counts, not the clock: midnight to midnight on a 25-hour day is 90,000
    // seconds and too long, while exactly 86,400 passes.
    if (seconds > kMaxSeconds)
        return unexpected(MeetingProblem::TooLong);

    // ASCII case folded, so one person typed twice counts once; the first spelling is sent.
    std::unordered_set<std::string> seen;
    // Required people come first, so an address in both lists keeps its place among them.
    for (const auto* list : {&form.required, &form.optional}) {
        for (const auto& r : *list) {
            const std::string_view address = text::trim(r.address);
            // Entries without an @ are skipped silently; they neither fail the request nor count
            // towards the limit.
            if (address.find('@') == std::string_view::npos)
                continue;
            if (!seen.insert(text::ascii_lower(address)).second)
                continue;
            // Tested after the duplicate check and before adding, so 250 different addresses pass,
            // the 251st fails and repeated ones do no harm.
            if (request.attendees.size() == kMaxAttendees)
                return unexpected(MeetingProblem::TooManyAttendees);
            request.attendees.emplace_back(address);
        }
    }
    request.recurrence_until = series_until(form, loaded, *zone);
    request.guests = guests;
    return request;
}

// Looks at the times alone, so it can answer while UID or title are still missing. Both minutes
// must lie in 0 to 1439 even for an all-day form, as `at_minute` checks them before the model is
// asked.
std::optional<MeetingProblem> meeting_time_problem(const EventForm& form) {
    const std::uint8_t code = model::meeting::meeting_time_problem(
        form.all_day, at_minute(form.start_date, form.start_minute),
        at_minute(form.end_date, form.end_minute), form.zone);
    if (code == model::meeting::no_problem)
        return std::nullopt;
    return static_cast<MeetingProblem>(code);
}

// None means there is no text to show, which is the case for `Forbidden` alone.
std::optional<std::string> meeting_error_text(const MeetingError& error) {
    using Kind = MeetingError::Kind;
    switch (error.kind) {
    case Kind::Forbidden:
        return std::nullopt;
    case Kind::SignIn:
        return texts::text("calendar-meeting-sign-in");
    case Kind::BadRequest:
    case Kind::NotFound:
    case Kind::InvalidAnswer:
    case Kind::OtherStatus:
        return texts::text("calendar-meeting-failed");
    case Kind::Conflict:
        return texts::text("calendar-meeting-conflict");
    case Kind::RateLimited:
        return texts::text("calendar-meeting-rate-limited");
    case Kind::Unreachable:
        return texts::text("calendar-meeting-unreachable");
    case Kind::ForeignLink:
        return texts::text("calendar-meeting-link-unchecked");
    }
    // The switch has no default, so a compiler can warn about a kind without a case; a value
    // outside the enum ends up here.
    ostrel_core::check::unreachable("meeting error kind");
}

void delete_meeting_room(const std::shared_ptr<MeetingsAdapter>& meetings, std::string uid,
                         ui_kit::App& app) {
    if (!meetings)
        return;
    // The result is discarded, so a failed removal goes unnoticed. The task shares ownership of
    // the adapter and can finish after the window is gone.
    app.executor().run_background(
        [meetings, uid = std::move(uid)] { (void)meetings->remove(uid); });
}

// --- The window's meeting

namespace {

// Guests were asked for: the service's mode "off" means that guests without an account cannot
// join after all, which the window says.
void take_guest_mode(EventWindow& w, GuestMode mode) {
    w.guests_off = mode == GuestMode::Off;
    w.guests_allowed = mode != GuestMode::Off;
}

} // namespace

std::expected<MeetingRequest, MeetingProblem> EventWindow::meeting_request() const {
    // Once the service has reported guests as off, requests ask for a room without them, whatever
    // `guests_allowed` says.
    return event_window::meeting_request(form, event, guests_allowed && !guests_off);
}

bool EventWindow::meeting_offered() const {
    // The null test on `meetings` has to stay before the call through it.
    return !meetings_unavailable && !invitation && !editing_occurrence && meetings &&
           meetings->available();
}

bool EventWindow::meeting_guests_shown() const {
    return !read_only && meeting_offered();
}

void EventWindow::toggle_online_meeting(Ctx& ctx) {
    // The link in the form is the switch: if there is one, this call removes the meeting,
    // otherwise it asks for a room.
    if (form.meeting_link) {
        if (read_only)
            return;
        form.meeting_link.reset();
        meeting_error.reset();
        // A room of this window that no stored event names is not needed any more; the room of
        // the stored event is closed by the program once the event is stored without it.
        if (auto uid = std::exchange(pending_meeting_uid, std::nullopt))
            delete_meeting_room(meetings, std::move(*uid), ctx.app());
        ctx.notify();
        return;
    }
    if (read_only || meeting_busy || !meetings)
        return;
    pull_fields();
    // The same UID later names the stored event and its room.
    if (text::trim(form.uid).empty())
        form.uid = ostrel_core::new_uuid();
    auto request = meeting_request();
    if (!request) {
        meeting_error = problem_text(request.error());
        ctx.notify();
        return;
    }
    // Set before the task starts and cleared first in its continuation, on success and failure
    // alike. A path that left it set would block later create and update calls.
    meeting_busy = true;
    meeting_error.reset();
    ctx.notify();
    // The task gets its own adapter pointer and a finished request, because it runs in the
    // background and must not read the window.
    ctx.background(
           [adapter = meetings, request = std::move(*request)] { return adapter->create(request); },
           [](EventWindow& w, Ctx& c, MeetingResult<MeetingRoom> answer) {
               w.meeting_busy = false;
               if (!answer) {
                   // The user may not create meetings at all, so the offer is withdrawn through
                   // `meeting_offered` instead of showing an error.
                   if (answer.error().kind == MeetingError::Kind::Forbidden)
                       w.meetings_unavailable = true;
                   else
                       w.meeting_error = meeting_error_text(answer.error());
                   c.notify();
                   return;
               }
               // A room is pending only while the stored event has no link. If it has one,
               // switching the meeting off must not delete the room at once, since the stored
               // event still names it.
               if (!w.event || !w.event->meeting_link)
                   w.pending_meeting_uid = w.form.uid;
               if (w.guests_allowed && !w.guests_off)
                   take_guest_mode(w, answer->guests);
               w.form.meeting_link = std::move(answer->join_link);
               c.notify();
           })
        .detach();
}

void EventWindow::set_meeting_guests(bool allowed, Ctx& ctx) {
    if (read_only || meeting_busy || !form.meeting_link || !meetings)
        return;
    pull_fields();
    const bool previous = guests_allowed;
    // Changed before the request is built, because `meeting_request` reads it. `previous` brings
    // the old value back if the form is refused or the service fails.
    guests_allowed = allowed;
    auto request = meeting_request();
    if (!request) {
        guests_allowed = previous;
        meeting_error = problem_text(request.error());
        ctx.notify();
        return;
    }
    meeting_busy = true;
    meeting_error.reset();
    ctx.notify();
    ctx.background(
           [adapter = meetings, request = std::move(*request)] { return adapter->update(request); },
           [allowed, previous](EventWindow& w, Ctx& c, MeetingResult<MeetingRoom> answer) {
               w.meeting_busy = false;
               if (!answer) {
                   w.guests_allowed = previous;
                   w.meeting_error = meeting_error_text(answer.error());
               } else if (allowed) {
                   // The service can overrule only a wish for guests. After turning them off,
                   // `guests_allowed` is already false and the answer's mode is not needed.
                   take_guest_mode(w, answer->guests);
               }
               c.notify();
           })
        .detach();
}

void EventWindow::fetch_meeting(Ctx& ctx) {
    // Asks only for a stored event whose link belongs to this service. `meeting_busy` is neither
    // tested nor set, so this lookup does not block the user's own actions.
    if (!event || !form.meeting_link || read_only || invitation || editing_occurrence ||
        meetings_unavailable || !meetings || !meetings->available() ||
        !meetings->is_own_link(*form.meeting_link))
        return;
    ctx.background([adapter = meetings, uid = form.uid] { return adapter->get(uid); },
                   [](EventWindow& w, Ctx& c, MeetingResult<std::optional<MeetingRoom>> answer) {
                       // The outer level is a failed call, the inner one an answer without a room.
                       // Both leave the window as it was and show no error.
                       if (!answer || !*answer)
                           return;
                       // Only `Lobby` counts as allowed here, while `take_guest_mode` accepts any
                       // mode but `Off`. `guests_off` stays untouched, since reading the room is
                       // no request for guests.
                       w.guests_allowed = (*answer)->guests == GuestMode::Lobby;
                       c.notify();
                   })
        .detach();
}

} // namespace ostrel_calendar_ui::event_window
