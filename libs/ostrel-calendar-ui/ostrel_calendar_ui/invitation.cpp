/*
 * Turns the calendar part of a mail into a bar with text and buttons, and carries out the button
 * the user presses. The message supplies the UID and the method, while the title and time shown
 * are read from the stored event. The bar hands out the stored event's id and an action code per
 * button; answer_invitation takes both back and either moves the calendar or sends the answer
 * through the source. No state is shared between the two steps, so the event is looked up again.
 */
#include "ostrel_calendar_ui/invitation.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/source.hpp"
#include "ostrel_calendar_ui/texts.hpp"

#include <ostrel_calendar_model/invitation.hpp>
#include <ui_kit/widgets/notifications.hpp>

namespace ostrel_calendar_ui::module {

namespace time = model::time;
using model::event::Event;
using model::event::ParticipationStatus;
using model::invitation::ItipMethod;

namespace {

// Start and end as the display zone sees them; all-day and floating times stay as stored.
std::pair<CivilDateTime, CivilDateTime> shown_times(const Event& event, const WeekConfig& week) {
    if (!event.time_zone)
        return {event.start, event.end};
    // Both ends are converted from the event's own zone, so the day can change: 23:30 in UTC is
    // 01:30 on the next day in a display zone two hours ahead.
    return {time::convert_zone(event.start, event.time_zone, week.display_zone),
            time::convert_zone(event.end, event.time_zone, week.display_zone)};
}

std::string when_text(const Event& event, const WeekConfig& week) {
    const auto [start, end] = shown_times(event, week);
    return texts::day_and_time_range(start.date(), {start.hour, start.minute},
                                     {end.hour, end.minute}, week);
}

// 0 none yet, else the status's code.
std::uint8_t answer_code(const Event& event, std::string_view address) {
    const std::optional<ParticipationStatus> status = event.participation_of(address);
    return status ? static_cast<std::uint8_t>(*status) : 0;
}

// The result of update is discarded: a notice that cannot be delivered is lost silently and the
// caller carries on.
void push(const ui_kit::widgets::WindowHandle& window, ui_kit::widgets::Notification notice) {
    (void)window.update([&](ui_kit::widgets::Window& w) {
        // `notice` is captured by reference and moved from, so the callback has to run before
        // update returns, and only once.
        w.root().notifications().push(std::move(notice));
    });
}

} // namespace

std::optional<InvitationBar> render_invitation_bar(const CalendarModule& module,
                                                   std::string_view ical, std::string_view sender) {
    const std::optional<model::invitation::ItipSummary> scan = model::invitation::scan_itip(ical);
    if (!scan)
        return std::nullopt;
    CalendarSource& source = module.source();
    const std::optional<std::string> id = source.event_id_for_uid(scan->uid);
    if (!id)
        return std::nullopt;
    // The id was found a moment ago, but reading the event can still yield nothing; that counts as
    // no bar, like an unknown UID.
    const std::optional<Event> event = source.event(*id);
    if (!event)
        return std::nullopt;

    InvitationBar bar{*id, {}, {}};
    // Has to stay ahead of the text below: returning here is what keeps the title, the time and
    // the buttons out of the bar.
    if (!model::invitation::speaks_for(*scan, *event, sender)) {
        bar.text = texts::invitation_not_speaking(scan->method == ItipMethod::Reply, sender);
        return bar;
    }
    const std::string when = when_text(*event, module.week());
    const std::string address = source.identity().address;
    // Answers are offered only for a request whose stored event someone else organises and which
    // is not cancelled. A request that fails either test gets the general text further down.
    if (scan->method == ItipMethod::Request && event->organized_by_other(address) &&
        !event->cancelled) {
        bar.text = texts::invitation_request(event->title, when, answer_code(*event, address));
        bar.buttons = {{texts::text("calendar-respond-accept"), kInvitationAccept},
                       {texts::text("calendar-respond-tentative"), kInvitationTentative},
                       {texts::text("calendar-respond-decline"), kInvitationDecline}};
    } else if (scan->method == ItipMethod::Cancel) {
        bar.text = texts::invitation_cancelled(event->title, when);
    } else {
        bar.text = texts::invitation_other(event->title, when);
    }
    // Appended after the branches, so it comes last, behind the answers if there are some.
    bar.buttons.push_back({texts::text("calendar-invitation-show"), kInvitationShow});
    return bar;
}

void answer_invitation(CalendarModule& module, std::string_view event_id, std::uint8_t action,
                       const ui_kit::widgets::WindowHandle& window, CalendarModule::Ctx& ctx) {
    if (action == kInvitationShow) {
        if (const std::optional<Event> event = module.source().event(event_id))
            module.set_anchor(shown_times(*event, module.week()).first.date(), ctx);
        return;
    }
    // The range test relies on the three answer codes being consecutive, 1 to 3. A new answer code
    // has to adjoin them or be tested separately.
    if (action < kInvitationAccept || action > kInvitationDecline)
        return;
    // The button's code goes to the source unchanged, so the constants must agree with the codes
    // respond_to_invitation takes.
    const std::expected<void, CalendarError> result =
        module.source().respond_to_invitation(event_id, action);
    if (!result) {
        push(window, source::error_notification(result.error()));
        return;
    }
    push(window, ui_kit::widgets::Notification::success(texts::text("calendar-invitation-sent")));
    // Reached only after a successful answer; a failure has returned above and leaves the module's
    // data as it was.
    module.on_source_changed(ctx);
}

} // namespace ostrel_calendar_ui::module
