/*
 * Carries an appointment from a stored event to an editable form and back. Loading goes through an
 * EventDraft into an EventForm; the field entities then report changes through weak subscriptions
 * to handlers that update the form, move dependent values and ask for a redraw. A save commits the
 * fields, pulls them into the form, builds and checks an event, and only then writes to the
 * calendar source, by occurrence patch, series split, update or create. Problems end up under the
 * rows, other errors in a dialog, and in both cases the window stays open. `saved` is the form
 * that closing compares with, and `closing` marks a close already decided. Dates and minutes in
 * the form are wall-clock values in the form's own zone.
 */
#include "ostrel_calendar_ui/event_window.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/context.hpp"
#include "ostrel_calendar_ui/convert.hpp"
#include "ostrel_calendar_ui/description_editor.hpp"
#include "ostrel_calendar_ui/dialogs.hpp"
#include "ostrel_calendar_ui/series.hpp"
#include "ostrel_calendar_ui/shared.hpp"
#include "ostrel_calendar_ui/source.hpp"
#include "ostrel_calendar_ui/texts.hpp"

#include <algorithm>
#include <chrono>
#include <ostrel_calendar_model/meeting.hpp>
#include <ostrel_calendar_model/recurrence.hpp>
#include <ostrel_core/text.hpp>
#include <tuple>
#include <type_traits>
#include <ui_kit/widgets/dialog.hpp>
#include <utility>
#include <variant>

namespace ostrel_calendar_ui::event_window {

namespace time = model::time;
namespace recurrence = model::recurrence;
namespace ev = model::event;
namespace rf = ostrel_ui::recipient_field;
namespace kit = ui_kit::widgets;
using Kind = CalendarError::Kind;

namespace {

// 23:59. Midnight at the end of a day is not 1440 but minute 0 of the next date.
constexpr std::int32_t last_minute = 1439;

// Takes 64 bits so that callers can pass sums before narrowing; -5 becomes 0 and 1500 becomes
// 1439.
std::int32_t clamp_minute(std::int64_t minute) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(minute, 0, last_minute));
}

// Days from `a` to `b`, negative when `b` lies before.
std::int64_t days_between(const time::Date& a, const time::Date& b) {
    using namespace std::chrono;
    // Going through sys_days counts real calendar days, so month lengths and leap years come out
    // right: 28 February to 1 March 2024 is 2.
    const auto to_days = [](const time::Date& d) {
        return sys_days(year_month_day(year(d.year), month(d.month), day(d.day)));
    };
    return (to_days(b) - to_days(a)).count();
}

// When the addition has no result, the date stays where it was, so callers always have a date to
// work with.
time::Date plus_days(const time::Date& d, std::int64_t days) {
    return time::add_days(d, days).value_or(d);
}

// Minute 570 becomes 9:30. After the clamp the hour is at most 23 and the minute at most 59, so
// the narrowing casts lose nothing.
time::CivilDateTime at_minute(const time::Date& d, std::int32_t minute) {
    const std::int32_t m = clamp_minute(minute);
    return time::CivilDateTime::at(d, static_cast<std::uint8_t>(m / 60),
                                   static_cast<std::uint8_t>(m % 60));
}

// Wall-clock minutes, without regard to a change of the zone's offset in between. From 23:30 to
// 00:30 on the next date it is 1440 + 30 - 1410 = 60; an end before the start gives a negative
// number.
std::int64_t duration_minutes(const EventForm& form) {
    return days_between(form.start_date, form.end_date) * 1440 + form.end_minute -
           form.start_minute;
}

// The start moves to (date, minute); the end keeps the duration, or meets the new start when
// there was none.
void move_start(EventForm& form, const time::Date& date, std::int64_t minute) {
    // Has to be read before the start is overwritten, since it is computed from the old start.
    const std::int64_t duration = duration_minutes(form);
    form.start_date = date;
    form.start_minute = clamp_minute(minute);
    if (duration <= 0) {
        form.end_date = form.start_date;
        form.end_minute = form.start_minute;
        return;
    }
    // Start 23:00 (1380) with 90 minutes gives 1470: one day further, minute 30. The start is at
    // least 0 and the duration positive here, so quotient and remainder are never negative.
    const std::int64_t end = form.start_minute + duration;
    form.end_date = plus_days(form.start_date, end / 1440);
    form.end_minute = static_cast<std::int32_t>(end % 1440);
}

// An unsigned decimal with at most one leading "+", within 1 … 999.
std::optional<std::uint32_t> repeat_count(std::string_view text) {
    // " +12 " is read as 12; a second plus sign fails the digit test below.
    std::string_view digits = ostrel_core::text::trim(text);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Tested after each digit, so the value never passes 9999 before it is refused and a long
        // text cannot overflow. Leading zeros are accepted: "007" is 7.
        if (value > 999)
            return std::nullopt;
    }
    // Reached by "0" and "000", which consist of digits but lie below the range.
    if (value < 1)
        return std::nullopt;
    return value;
}

std::vector<FormProblem> model_problems(const std::vector<model::validate::EventProblem>& codes) {
    std::vector<FormProblem> out;
    for (const auto code : codes)
        out.push_back({FormProblem::Model{code}});
    return out;
}

// Position 0 in the select is "no repetition", and frequencies 0 … 3 take positions 1 … 4. A finer
// frequency has no position; the caller then picks an index outside the list, which
// pull_select_fields ignores. The table there is the inverse of this mapping, so the two have to
// change together.
std::optional<std::size_t> frequency_select_index(std::uint8_t frequency) {
    if (frequency == no_frequency)
        return 0;
    if (frequency <= 3)
        return static_cast<std::size_t>(frequency) + 1;
    return std::nullopt;
}

std::string meeting_label() {
    return texts::text("calendar-meeting-prefix");
}

// Null once the handle no longer leads to a window; can_close and confirm_delete give up in that
// case because there is nothing to put a dialog on.
QWidget* dialog_anchor(const kit::WindowHandle& window) {
    if (auto* w = window.window())
        return &w->root();
    return nullptr;
}

} // namespace

// Decides whether closing the window asks about unsaved changes. A field added to EventForm has to
// be added here too, or a change to it would be dropped without a question. The attendee lists are
// compared through same_attendees instead of ==.
bool same_form(const EventForm& a, const EventForm& b) {
    const auto rest = [](const EventForm& f) {
        return std::tie(f.start_minute, f.end_minute, f.all_day, f.title, f.location, f.description,
                        f.description_html, f.calendar_id, f.start_date, f.end_date, f.show_as,
                        f.privacy, f.reminder, f.categories, f.frequency, f.repeat_end,
                        f.repeat_count_text, f.until, f.zone, f.uid, f.meeting_link);
    };
    return rest(a) == rest(b) && same_attendees(a.required, b.required) &&
           same_attendees(a.optional, b.optional);
}

// A new appointment lasts half an hour, also when that takes it past midnight.
EventForm new_draft(std::string calendar_id, const time::Date& date, std::int32_t minute,
                    const time::TimeZone& zone) {
    EventForm form;
    form.calendar_id = std::move(calendar_id);
    form.zone = zone;
    form.start_date = date;
    form.start_minute = clamp_minute(minute);
    // From 23:30 on the end falls on the next date: 23:40 is minute 1420 and ends at minute 10
    // there, and 23:30 itself ends at minute 0. Before that, adding 30 stays within the day.
    if (minute >= 1410) {
        form.end_date = plus_days(date, 1);
        form.end_minute = form.start_minute - 1410;
    } else {
        form.end_date = date;
        form.end_minute = form.start_minute + 30;
    }
    return form;
}

// Reads the event through EventDraft, the same type form_to_draft produces, so loading and saving
// go by the same set of values. What the form has no place for, such as overrides and the
// organizer, is taken from the loaded event again on saving.
EventForm draft_from_event(const ev::Event& event, const time::TimeZone& display_zone) {
    const ev::EventDraft draft = ev::EventDraft::from_event(event);
    EventForm form;
    form.title = draft.title;
    form.location = draft.location;
    form.description = draft.description;
    form.description_html = draft.description_html;
    form.calendar_id = draft.calendar_id;
    form.categories = draft.keywords;
    form.uid = draft.uid;
    form.meeting_link = draft.meeting_link;
    form.reminder = draft.alert_minutes;
    form.privacy = draft.privacy;
    form.show_as = draft.show_as;
    form.all_day = draft.all_day;
    form.start_date = draft.start.date();
    form.end_date = draft.end.date();
    for (const auto& p : draft.participants) {
        // An empty name becomes no name at all; form_to_draft turns it back into an empty string.
        rf::Recipient r{p.address, p.name.empty() ? std::nullopt : std::optional(p.name)};
        (p.optional ? form.optional : form.required).push_back(std::move(r));
    }
    // An event without a zone of its own is edited in the display zone, so the form's minutes
    // always have a zone to be read in.
    form.zone = draft.time_zone.value_or(display_zone);
    if (draft.all_day) {
        // An all-day event has no times to show, so the form's time values are set to 9:00 and
        // 9:30.
        form.start_minute = 540;
        form.end_minute = 570;
    } else {
        form.start_minute = draft.start.hour * 60 + draft.start.minute;
        form.end_minute = draft.end.hour * 60 + draft.end.minute;
    }
    if (const auto& rule = draft.recurrence) {
        // Hourly and finer rules of other clients keep their value, so a save keeps the rule.
        form.frequency = static_cast<std::uint8_t>(rule->frequency);
        // Only the end of the rule is spread over form fields. An endless rule has nothing to
        // copy, so the form keeps its initial values for the end.
        switch (rule->end.kind) {
        case recurrence::RecurrenceEnd::Kind::Count:
            form.repeat_end = RepeatEnd::Count;
            // Kept as text because it is the content of an input; repeat_count reads and checks it
            // on saving.
            form.repeat_count_text = std::to_string(rule->end.count);
            break;
        case recurrence::RecurrenceEnd::Kind::Until:
            form.repeat_end = RepeatEnd::Until;
            // The form knows only the last date; the time of day of the rule's end goes no further
            // than this.
            form.until = rule->end.until.date();
            break;
        case recurrence::RecurrenceEnd::Kind::Never:
            break;
        }
    }
    return form;
}

// The form for "this and all following". It shows the part of the series that a save would split
// off, not the series as a whole.
EventForm draft_from_following(const ev::Event& series, const time::CivilDateTime& recurrence_id,
                               const time::TimeZone& display_zone) {
    // The pair holds the series ended before the occurrence and the part from there on. Without a
    // pair there is nothing to split and the form covers the whole series; save falls back in the
    // same way.
    auto parts = recurrence::end_series_before(series, recurrence_id);
    if (!parts)
        return draft_from_event(series, display_zone);
    EventForm form = draft_from_event(parts->second, display_zone);
    // The zone passed for the new start is the form's own, so the occurrence's time is taken over
    // unconverted and the end moves along with it.
    if (parts->second.start != recurrence_id) {
        // A date added to the series comes before the rule's next date: the form starts at it,
        // and a count counts it too.
        set_draft_start(form, recurrence_id, form.zone);
        // If the rule after the split still counts 4 dates, the form says 5, because the added
        // date comes on top. A Count end exists only where the part has a recurrence, so the
        // access to it holds.
        if (form.repeat_end == RepeatEnd::Count)
            form.repeat_count_text = std::to_string(parts->second.recurrence->end.count + 1);
    }
    return form;
}

// Moves the whole appointment so that it starts at `at`, a wall-clock time in `zone`, and keeps
// its length.
void set_draft_start(EventForm& form, const time::CivilDateTime& at, const time::TimeZone& zone) {
    // All-day dates are not moments in a zone, so they are not converted; only the number of days
    // is kept. A three-day appointment moved to 10 May ends on 12 May, and an end before the start
    // counts as the same day.
    if (form.all_day) {
        const std::int64_t span =
            std::max<std::int64_t>(0, days_between(form.start_date, form.end_date));
        form.start_date = at.date();
        form.end_date = plus_days(form.start_date, span);
        return;
    }
    // The form's minutes are read in form.zone, so the target time has to be converted before it
    // is stored. The date can change with it.
    const time::CivilDateTime local = time::convert_zone(at, zone, form.zone);
    move_start(form, local.date(), local.hour * 60 + local.minute);
}

// Collects all problems of attendees and repetition before giving up, so the user sees them
// together. Title and times are not judged here; EventWindow::build hands the draft to the model's
// own check next. `loaded` supplies the parts of an existing event that the form does not show.
std::expected<ev::EventDraft, std::vector<FormProblem>>
form_to_draft(const EventForm& form, const std::optional<ev::Event>& loaded) {
    std::vector<FormProblem> problems;
    std::vector<ev::Participant> participants;
    const auto add = [&](const std::vector<rf::Recipient>& list, bool optional) {
        for (const auto& r : list) {
            // The trimmed address is the one that is checked, compared and stored, so spaces
            // around it never make two people of one.
            const std::string address(ostrel_core::text::trim(r.address));
            if (!model::validate::is_plausible_address(address)) {
                problems.push_back({FormProblem::Address{address}});
                continue;
            }
            // The first entry wins and later ones are left out without a problem line.
            const bool listed = std::any_of(
                participants.begin(), participants.end(),
                [&](const ev::Participant& p) { return ev::same_address(p.address, address); });
            if (listed)
                continue;
            ev::Participant p;
            p.name = r.name.value_or("");
            p.address = address;
            p.optional = optional;
            // Replies already given stay with their attendee; without this every edit would lose
            // them. Someone who was not on the loaded event starts as not having answered.
            if (loaded)
                p.status = loaded->participation_of(address).value_or(
                    ev::ParticipationStatus::NeedsAction);
            participants.push_back(std::move(p));
        }
    };
    // Required attendees go first, so a person entered in both lists stays required.
    add(form.required, false);
    add(form.optional, true);

    std::optional<recurrence::RecurrenceRule> rule;
    if (form.frequency != no_frequency) {
        rule.emplace();
        // Set before the comparison with the loaded rule, which reads it. If the loaded rule then
        // replaces this one, its end is overwritten by the switch below, because the end is
        // something the form does show.
        rule->frequency = static_cast<recurrence::Frequency>(form.frequency);
        // The same frequency keeps the rest of the loaded rule: interval, weekdays and the parts
        // of another client's rule the form does not show.
        if (loaded && loaded->recurrence && loaded->recurrence->frequency == rule->frequency)
            rule = *loaded->recurrence;
        switch (form.repeat_end) {
        case RepeatEnd::Never:
            rule->end = recurrence::RecurrenceEnd::never();
            break;
        case RepeatEnd::Count:
            // A text that is no number from 1 to 999 becomes a problem line instead of falling
            // back to some default count.
            if (const auto count = repeat_count(form.repeat_count_text))
                rule->end = recurrence::RecurrenceEnd::after(*count);
            else
                problems.push_back({FormProblem::RepeatCount{}});
            break;
        case RepeatEnd::Until:
            if (form.until)
                rule->end = recurrence::RecurrenceEnd::until_date(*form.until);
            else
                problems.push_back({FormProblem::UntilMissing{}});
            break;
        }
    }
    // Past this point each attendee is plausible and the rule, if there is one, is complete.
    if (!problems.empty())
        return std::unexpected(std::move(problems));

    ev::EventDraft draft;
    draft.time_zone = form.zone;
    draft.calendar_id = form.calendar_id;
    draft.title = form.title;
    draft.location = form.location;
    draft.description = form.description;
    draft.description_html = form.description_html;
    draft.keywords = form.categories;
    draft.participants = std::move(participants);
    draft.uid = form.uid;
    draft.meeting_link = form.meeting_link;
    draft.alert_minutes = form.reminder;
    draft.recurrence = std::move(rule);
    // Written as they stand, without conversion, because the draft carries form.zone as its zone.
    draft.start = at_minute(form.start_date, form.start_minute);
    draft.end = at_minute(form.end_date, form.end_minute);
    draft.all_day = form.all_day;
    draft.privacy = form.privacy;
    draft.show_as = form.show_as;
    // The form has no fields for these, so without the copy a save would drop the series' changed
    // occurrences and its organizer.
    if (loaded) {
        draft.overrides = loaded->overrides;
        draft.organizer = loaded->organizer;
    }
    return draft;
}

// Start and exclusive end of the appointment as seen in `zone`. The end is never before the start,
// even while the user is halfway through entering the dates.
std::pair<time::CivilDateTime, time::CivilDateTime> form_span(const EventForm& form,
                                                              const time::TimeZone& zone) {
    if (form.all_day) {
        // 3 to 4 May gives 3 May 0:00 to 5 May 0:00, the midnight after the last day. An end date
        // before the start is read as a single day. No zone enters into it.
        const time::Date last = std::max(form.start_date, form.end_date);
        return {time::CivilDateTime::at(form.start_date),
                time::CivilDateTime::at(plus_days(last, 1))};
    }
    // Start and end are converted one by one, since the offset between the zones can differ at the
    // two times.
    const time::CivilDateTime start =
        time::convert_zone(at_minute(form.start_date, form.start_minute), form.zone, zone);
    time::CivilDateTime end =
        time::convert_zone(at_minute(form.end_date, form.end_minute), form.zone, zone);
    // An end before the start gives an empty span at the start instead of a negative one.
    if (end < start)
        end = start;
    return {start, end};
}

// --- The entity

ui_kit::Handle<rf::RecipientFieldState> new_recipient_field(std::shared_ptr<CalendarSource> source,
                                                            std::string label,
                                                            const std::vector<rf::Recipient>& list,
                                                            ui_kit::App& app) {
    auto h = rf::RecipientFieldState::create(app);
    h.update([&](rf::RecipientFieldState& s, auto&) {
        s.with_recipients(list);
        s.set_texts({std::move(label), texts::text("calendar-recipient-remove"),
                     texts::text("calendar-recipient-invalid")});
        // Without a source the field works as a plain address input. The test has to come before
        // the capture below, which moves the pointer away.
        if (!source)
            return;
        // The source merges the server's directory with the address book.
        s.suggest_with([source = std::move(source)](std::string_view typed) {
            // The closure holds a shared pointer, so the source lives at least as long as the
            // field can ask it.
            std::vector<rf::Recipient> out;
            for (auto& person : source->search_people(typed)) {
                out.push_back(
                    {std::move(person.address),
                     person.name.empty() ? std::nullopt : std::optional(std::move(person.name))});
            }
            return out;
        });
    });
    return h;
}

// Makes all field entities, already filled from the form, before the window entity exists. Nothing
// listens to them yet, so filling them does not reach the window's handlers.
EventWindowFields EventWindowFields::create(ui_kit::App& app, const EventForm& form,
                                            const time::Date& today, const WeekConfig& settings,
                                            std::shared_ptr<CalendarSource> source) {
    // An empty `placeholder` means the input has none, as for the repeat count.
    auto input = [&](const std::string& text, std::string_view placeholder) {
        auto h = ui_kit::Handle<kit::TextInputState>::create_in(app);
        h.update([&](kit::TextInputState& s, auto& ctx) {
            s.set_text(text, ctx);
            if (!placeholder.empty())
                s.placeholder = texts::text(placeholder);
        });
        return h;
    };
    // `source` is copied for each field, so both attendee fields ask the same one.
    auto recipients = [&](const std::vector<rf::Recipient>& list, std::string_view label,
                          std::string_view placeholder) {
        auto h = new_recipient_field(source, texts::text(label), list, app);
        h.read().input.update(
            [&](kit::TextInputState& s, auto&) { s.placeholder = texts::text(placeholder); });
        return h;
    };
    // The panes start with the default widths; EventWindow::create puts the remembered ones in
    // their place when it is given any.
    return {
        .panes = app.make<ostrel_ui::split_panes::SplitPanesState>(context::availability_panes()),
        .title = input(form.title, "calendar-placeholder-title"),
        .location = input(form.location, "calendar-placeholder-location"),
        .repeat_count = input(form.repeat_count_text, {}),
        .required =
            recipients(form.required, "calendar-field-required", "calendar-placeholder-required"),
        .optional =
            recipients(form.optional, "calendar-field-optional", "calendar-placeholder-optional"),
        .description = new_description_editor(app, form.description, form.description_html),
        .start_date = convert::new_date_field(app, "event-start-date", form.start_date, today,
                                              settings, false),
        .end_date =
            convert::new_date_field(app, "event-end-date", form.end_date, today, settings, false),
        .until =
            convert::new_date_field(app, "event-repeat-until", form.until, today, settings, true),
        .start_time = convert::new_time_field(app, "event-start-time", form.start_minute, settings),
        .end_time = convert::new_time_field(app, "event-end-time", form.end_minute, settings),
    };
}

// Only takes over the field handles. The form, the source and the subscriptions follow in create,
// because the subscriptions need the window's own handle.
EventWindow::EventWindow(EventWindowFields fields)
    : title_input(std::move(fields.title)), location_input(std::move(fields.location)),
      repeat_count_input(std::move(fields.repeat_count)),
      required_field(std::move(fields.required)), optional_field(std::move(fields.optional)),
      description_editor(std::move(fields.description)),
      start_date_field(std::move(fields.start_date)), end_date_field(std::move(fields.end_date)),
      until_field(std::move(fields.until)), start_time_field(std::move(fields.start_time)),
      end_time_field(std::move(fields.end_time)), panes(std::move(fields.panes)) {}

// The order matters: fill the window, subscribe to its fields, pull the fields into the form, take
// the `saved` copy, and only then set the focus and turn to the meeting.
ui_kit::Handle<EventWindow> EventWindow::create(ui_kit::App& app, EventWindowSetup setup) {
    // A reference into `setup`, read up to the end of the first update; setup.form therefore has
    // to stay unmoved although other members are moved out.
    const EventForm& form = setup.form;
    auto handle = ui_kit::Handle<EventWindow>::create_in(
        app, EventWindowFields::create(app, form, setup.now.date(), setup.settings, setup.source));

    handle.update([&](EventWindow& w, Ctx&) {
        w.event = std::move(setup.event);
        w.form = form;
        // An occurrence with `following` edits from that date on, an occurrence without it edits
        // that date alone, and no occurrence means the whole event. Both flags are never set
        // together.
        w.editing_following = setup.following && setup.occurrence.has_value();
        w.editing_occurrence = !setup.following && setup.occurrence.has_value();
        if (setup.occurrence)
            w.occurrence = *setup.occurrence;
        w.source = std::move(setup.source);
        w.calendars = std::move(setup.calendars);
        w.zones = std::move(setup.zones);
        // An index outside the list leaves the form's value as it is until the user chooses.
        const auto calendar = std::find_if(w.calendars.begin(), w.calendars.end(),
                                           [&](const auto& c) { return c.id == form.calendar_id; });
        // A calendar that is not in the list gives an index equal to the list's size, which
        // pull_select_fields skips.
        w.calendar_index = static_cast<std::size_t>(calendar - w.calendars.begin());
        // The select has five entries, so 5 lies just outside and a frequency without an entry
        // survives a save.
        w.frequency_index = frequency_select_index(form.frequency).value_or(5);
        // The numeric value of RepeatEnd serves as the select position, so it has to match the
        // order of `ends` in pull_select_fields.
        w.repeat_end_index = static_cast<std::size_t>(form.repeat_end);
        w.zone_index = static_cast<std::size_t>(
            std::find(w.zones.begin(), w.zones.end(), form.zone) - w.zones.begin());
        w.on_done = std::move(setup.on_done);
        w.settings = std::move(setup.settings);
        w.now = setup.now;
        w.invitation = setup.invitation;
        w.read_only = setup.read_only;
        w.meeting_first = setup.meeting_first;
        w.meetings = std::move(setup.meetings);
        // Reads the window's own settings, so it has to come after they were moved in above. The
        // zone row is open from the start only where the times would otherwise be misread.
        w.show_zone = !form.all_day && form.zone != w.settings.display_zone;
        w.show_recurrence = form.frequency != no_frequency;
        if (setup.panes)
            w.panes.update(
                [&](auto& p, auto& c) { p.restore_sizes(setup.panes->read().sizes(), c); });
    });

    // The window keeps these subscriptions itself; a strong handle inside them would keep the
    // window alive forever.
    const auto weak = handle.downgrade();
    // Wraps a handler so that it does nothing once the window is gone and otherwise runs inside an
    // update with a context.
    const auto with = [weak](auto fn) {
        return [weak, fn](const auto& event) {
            if (auto h = weak.upgrade())
                h->update([&](EventWindow& w, Ctx& ctx) { fn(w, event, ctx); });
        };
    };
    // Other events of the inputs are passed over; only a changed text reaches the form.
    const auto text_changed = with([](EventWindow& w, const kit::TextInputEvent& e, Ctx& ctx) {
        if (std::holds_alternative<kit::TextChanged>(e))
            w.on_text_changed(ctx);
    });
    // `slot` is captured by value because the handler lives on after this function. An emptied
    // field is passed on as no date, and on_date_changed decides per slot what that means.
    const auto date_changed = [&](DateSlot slot) {
        return with([slot](EventWindow& w, const scheduler::views::date_field::DateFieldChanged& e,
                           Ctx& ctx) {
            w.on_date_changed(slot, e.date ? convert::date_from_widget(*e.date) : std::nullopt,
                              ctx);
        });
    };
    const auto time_changed = [&](TimeSlot slot) {
        return with([slot](EventWindow& w, const scheduler::views::time_field::TimeFieldChanged& e,
                           Ctx& ctx) { w.on_time_changed(slot, e.minutes, ctx); });
    };
    // The event's content is not needed; the handler reads both attendee fields afresh.
    const auto recipients_changed = with([](EventWindow& w, const rf::RecipientsChanged&,
                                            Ctx& ctx) { w.on_recipients_changed(ctx); });

    const EventWindow& w = handle.read();
    std::vector<ui_kit::Subscription> subs;
    if (setup.panes) {
        // Only a width that differs reaches the module, which keeps it for the next window and
        // the next start.
        subs.push_back(ui_kit::subscribe<ostrel_ui::split_panes::SizesChanged>(
            w.panes, [own = w.panes.downgrade(), module = *setup.panes](const auto&) {
                const auto h = own.upgrade();
                if (!h)
                    return;
                const std::vector<float> sizes = h->read().sizes();
                if (module.read().sizes() != sizes)
                    module.update([&](auto& p, auto& c) { p.set_sizes(sizes, c); });
            }));
    }
    // One handler serves all three inputs, since it pulls all of their texts each time.
    for (const auto& in : {w.title_input, w.location_input, w.repeat_count_input})
        subs.push_back(ui_kit::subscribe<kit::TextInputEvent>(in, text_changed));
    using scheduler::views::date_field::DateFieldChanged;
    using scheduler::views::time_field::TimeFieldChanged;
    subs.push_back(
        ui_kit::subscribe<DateFieldChanged>(w.start_date_field, date_changed(DateSlot::Start)));
    subs.push_back(
        ui_kit::subscribe<DateFieldChanged>(w.end_date_field, date_changed(DateSlot::End)));
    subs.push_back(
        ui_kit::subscribe<DateFieldChanged>(w.until_field, date_changed(DateSlot::Until)));
    subs.push_back(
        ui_kit::subscribe<TimeFieldChanged>(w.start_time_field, time_changed(TimeSlot::Start)));
    subs.push_back(
        ui_kit::subscribe<TimeFieldChanged>(w.end_time_field, time_changed(TimeSlot::End)));
    subs.push_back(ui_kit::subscribe<rf::RecipientsChanged>(w.required_field, recipients_changed));
    subs.push_back(ui_kit::subscribe<rf::RecipientsChanged>(w.optional_field, recipients_changed));

    handle.update([&](EventWindow& win, Ctx&) {
        win.subscriptions = std::move(subs);
        // Brings the form to exactly what the fields give back, for instance a description that
        // has been through the editor. Taking `saved` before this could make an untouched window
        // look changed.
        win.pull_fields();
        win.saved = win.form;
    });
    handle.read().focus_first();
    handle.update([](EventWindow& win, Ctx& ctx) { win.fetch_meeting(ctx); });
    return handle;
}

// Read-only wins over everything else. Editing the following occurrences leaves all parts open, as
// they are saved as a series and not as a patch.
bool EventWindow::editable(FormPart part) const {
    if (read_only)
        return false;
    if (!editing_occurrence)
        return true;
    // One occurrence is changed through its patch, which carries only these.
    return part == FormPart::Title || part == FormPart::Location || part == FormPart::Times;
}

// A window opened to set up a meeting starts at the required attendees, any other at the title.
void EventWindow::focus_first() const {
    if (meeting_first)
        required_field.read().input.read().focus.focus();
    else
        title_input.read().focus.focus();
}

// The day comes from the start in the display zone and can differ from the form's date: 23:00 in a
// zone two hours behind the display zone is 1:00 on the next day. The offset counts days from
// there and goes back to 0 when dates, times or selects change.
time::Date EventWindow::availability_day() const {
    const time::Date start = form_span(form, settings.display_zone).first.date();
    return time::add_days(start, availability_offset).value_or(start);
}

// Writes all four fields at once, because a moved start can move the end's time and date as well.
// The until field is not touched by such a move.
void EventWindow::push_date_time_fields(const EventForm& values) {
    start_time_field.update([&](auto& f, auto& c) { f.set_minutes(values.start_minute, c); });
    end_time_field.update([&](auto& f, auto& c) { f.set_minutes(values.end_minute, c); });
    start_date_field.update(
        [&](auto& f, auto& c) { f.set_date(convert::date_to_widget(values.start_date), c); });
    end_date_field.update(
        [&](auto& f, auto& c) { f.set_date(convert::date_to_widget(values.end_date), c); });
}

// The way from select positions to form values. Each index is checked against its list, and one
// outside leaves the form's value alone, so a calendar, zone or frequency that is not offered
// stays as loaded.
void EventWindow::pull_select_fields(Ctx& ctx) {
    if (calendar_index < calendars.size())
        form.calendar_id = calendars[calendar_index].id;
    // The inverse of frequency_select_index: position 1 is frequency 0, position 4 is frequency 3.
    constexpr std::uint8_t frequencies[] = {no_frequency, 0, 1, 2, 3};
    if (frequency_index < std::size(frequencies))
        form.frequency = frequencies[frequency_index];
    constexpr RepeatEnd ends[] = {RepeatEnd::Never, RepeatEnd::Count, RepeatEnd::Until};
    if (repeat_end_index < std::size(ends))
        form.repeat_end = ends[repeat_end_index];
    if (zone_index < zones.size())
        form.zone = zones[zone_index];
    availability_offset = 0;
    ctx.notify();
}

void EventWindow::pull_text_fields() {
    form.title = title_input.read().text;
    form.location = location_input.read().text;
    form.repeat_count_text = repeat_count_input.read().text;
}

void EventWindow::pull_attendee_fields() {
    form.required = required_field.read().recipients;
    form.optional = optional_field.read().recipients;
}

// Also reads the description, which the handlers for text and attendees leave out. The form's
// description is current only after this call, so it has to come before a form is built or
// compared.
void EventWindow::pull_fields() {
    pull_text_fields();
    pull_attendee_fields();
    DescriptionValues values = pull_description(description_editor.read().state.document());
    form.description = std::move(values.text);
    form.description_html = std::move(values.html);
}

void EventWindow::on_date_changed(DateSlot slot, const std::optional<time::Date>& date, Ctx& ctx) {
    switch (slot) {
    case DateSlot::Start: {
        if (!date)
            return;
        // Taken from the old dates, before the new start replaces them: 3 to 5 May moved to 10 May
        // ends on 12 May. An emptied start field has already been ignored, so the last valid date
        // stays in force.
        const std::int64_t span =
            std::max<std::int64_t>(0, days_between(form.start_date, form.end_date));
        form.start_date = *date;
        form.end_date = plus_days(*date, span);
        push_date_time_fields(form);
        break;
    }
    case DateSlot::End:
        if (!date)
            return;
        // Taken as entered, even if it lies before the start; form_span and move_start cope with
        // such a form.
        form.end_date = *date;
        break;
    case DateSlot::Until:
        // Here an empty date is a value of its own. If the repetition is to end on a date,
        // form_to_draft reports it as missing.
        form.until = date;
        break;
    }
    // A grid that was paged to another day returns to the appointment's day.
    availability_offset = 0;
    ctx.notify();
}

void EventWindow::on_time_changed(TimeSlot slot, std::int32_t minutes, Ctx& ctx) {
    if (slot == TimeSlot::Start) {
        // The end moves along and may pass midnight, which is why the date fields are written back
        // together with the times.
        move_start(form, form.start_date, minutes);
        push_date_time_fields(form);
    } else {
        // Changing the end changes the duration; the start and both dates stay.
        form.end_minute = clamp_minute(minutes);
    }
    availability_offset = 0;
    ctx.notify();
}

void EventWindow::on_text_changed(Ctx& ctx) {
    pull_text_fields();
    // Typing takes away only the complaint about a missing title. Problems of other rows stay,
    // since this says nothing about them.
    std::erase_if(problems, [](const FormProblem& p) {
        const auto* m = std::get_if<FormProblem::Model>(&p.value);
        return m && m->problem == model::validate::EventProblem::TitleMissing;
    });
    (void)window.set_title(texts::window_title(form.title));
    ctx.notify();
}

// Leaves the availability offset alone, unlike the handlers for dates and selects: who takes part
// does not change the day being looked at.
void EventWindow::on_recipients_changed(Ctx& ctx) {
    pull_attendee_fields();
    ctx.notify();
}

// Only the index is stored here; pull_select_fields then derives all four values again, which
// leaves the three untouched ones as they were.
void EventWindow::on_select_changed(SelectSlot slot, std::size_t index, Ctx& ctx) {
    switch (slot) {
    case SelectSlot::Calendar:
        calendar_index = index;
        break;
    case SelectSlot::Frequency:
        frequency_index = index;
        break;
    case SelectSlot::RepeatEnd:
        repeat_end_index = index;
        break;
    case SelectSlot::Zone:
        zone_index = index;
        break;
    }
    pull_select_fields(ctx);
}

// --- Saving

namespace {

// What a save attempt ends in, besides success.
using SaveFailure = std::variant<std::vector<FormProblem>, CalendarError>;
using SaveResult = std::expected<void, SaveFailure>;

// Sorts a refusal of the source by where it is shown. An InvalidEvent without a list of problems
// has nothing to put under a row and goes to the dialog like any other error.
std::unexpected<SaveFailure> failed(CalendarError error) {
    // The store checks again; what it refuses is shown under the rows like the form's own.
    if (error.kind == Kind::InvalidEvent && !error.problems.empty())
        return std::unexpected(SaveFailure(model_problems(error.problems)));
    return std::unexpected(SaveFailure(std::move(error)));
}

// For an event that the source no longer has when the window comes to save it.
std::unexpected<SaveFailure> gone() {
    return std::unexpected(SaveFailure(CalendarError::of(Kind::UnknownEvent)));
}

} // namespace

// Two checks in a row: the form's own, then the model's, whose codes are turned into the same kind
// of problem. `loaded` has to be the event that will be replaced, since hidden parts and attendee
// replies come from it. Where save updates a stored event, it sets the id on the result itself.
std::expected<ev::Event, std::vector<FormProblem>>
EventWindow::build(const std::optional<ev::Event>& loaded) const {
    auto draft = form_to_draft(form, loaded);
    if (!draft)
        return std::unexpected(std::move(draft.error()));
    auto built = ev::EventDraft::build(std::move(*draft));
    if (!built)
        return std::unexpected(model_problems(built.error()));
    return model::meeting::apply_meeting_text(std::move(*built), meeting_label());
}

// Goes through the dates first and then the times, focuses the first invalid field and reports
// whether there was one.
bool EventWindow::focus_invalid_field() {
    for (const DateField* f : {&start_date_field, &end_date_field, &until_field}) {
        if (f->read().invalid) {
            f->read().input.read().focus.focus();
            return true;
        }
    }
    for (const TimeField* f : {&start_time_field, &end_time_field}) {
        if (f->read().invalid) {
            f->read().input.read().focus.focus();
            return true;
        }
    }
    return false;
}

void EventWindow::save(Ctx& ctx) {
    if (read_only)
        return;
    // A save can come while a field still holds text being typed. Committing all of them first
    // lets the test for invalid fields judge what the user sees.
    for (const DateField* f : {&start_date_field, &end_date_field, &until_field})
        f->update([](auto& field, auto& c) { field.commit(c); });
    for (const TimeField* f : {&start_time_field, &end_time_field})
        f->update([](auto& field, auto& c) { field.commit(c); });
    if (focus_invalid_field())
        return;
    // The fields' change events arrive after this update; what they carry is taken now, in the
    // order the handlers would take it (taking it again later changes nothing).
    const auto field_date = [](const DateField& f) -> std::optional<time::Date> {
        const auto& d = f.read().date;
        return d ? convert::date_from_widget(*d) : std::nullopt;
    };
    // The start goes first because it shifts the end and writes it back to the fields; the
    // comparison of the end then runs against the shifted value.
    if (const auto d = field_date(start_date_field); d && *d != form.start_date)
        on_date_changed(DateSlot::Start, d, ctx);
    if (const auto d = field_date(end_date_field); d && *d != form.end_date)
        on_date_changed(DateSlot::End, d, ctx);
    // Compared as optionals, so a cleared date counts as a change too.
    if (const auto d = field_date(until_field); d != form.until)
        on_date_changed(DateSlot::Until, d, ctx);
    // After the dates, because moving the start time works from the form's start date.
    if (const auto m = start_time_field.read().minutes; m != form.start_minute)
        on_time_changed(TimeSlot::Start, m, ctx);
    if (const auto m = end_time_field.read().minutes; m != form.end_minute)
        on_time_changed(TimeSlot::End, m, ctx);

    // An address typed but not yet turned into an entry is taken in now, so the pull below
    // includes it.
    for (const Recipients* f : {&required_field, &optional_field})
        f->update([](auto& field, auto& c) { field.commit_input(c); });
    pull_fields();

    // Starts out as success; the branches below only ever write a failure into it.
    SaveResult result;
    if (editing_occurrence && event) {
        // One occurrence: its patch goes to the series.
        const auto series = source->event(event->id);
        if (!series) {
            result = gone();
        } else {
            // Built on the occurrence as it stands, not on the series, so that whatever the form
            // does not show comes from this date.
            const ev::Event loaded = recurrence::occurrence_event(*series, occurrence);
            auto built = build(loaded);
            if (!built) {
                result = std::unexpected(SaveFailure(std::move(built.error())));
            } else {
                // Against the series: the patch replaces an earlier override of this occurrence
                // whole, so what that one had changed has to travel along.
                const auto patch = recurrence::occurrence_patch(*series, *built);
                if (auto done = source->update_occurrence(series->id, occurrence, patch); !done)
                    result = failed(std::move(done.error()));
            }
        }
    } else if (editing_following && event) {
        // Read again from the source instead of using the window's copy, which may have aged while
        // the window was open.
        const auto series = source->event(event->id);
        if (!series) {
            result = gone();
        } else {
            // Checked against the part that will be split off, before anything is split.
            auto parts = recurrence::end_series_before(*series, occurrence);
            const ev::Event part = parts ? std::move(parts->second) : *series;
            // On the ordinary path this result serves only as a check; the event that is stored
            // there is built again after the split. Only the path for an added date stores this
            // one.
            if (auto checked = build(part); !checked) {
                result = std::unexpected(SaveFailure(std::move(checked.error())));
            } else if (parts && parts->second.start != occurrence) {
                // A date added to the series: the form starts the new series there, not at
                // the rule's next date, so it is created from the form as it stands.
                if (auto ended = source->update_event(std::move(parts->first)); !ended)
                    result = failed(std::move(ended.error()));
                else if (auto created = source->create_event(std::move(*checked)); !created)
                    result = failed(std::move(created.error()));
            } else {
                auto split = module::split_series(*source, series->id, occurrence);
                if (!split) {
                    result = failed(std::move(split.error()));
                } else {
                    // Without an id from the split, the original series is the one to update.
                    const std::string id = split->value_or(series->id);
                    // The split part now stands in the source in its own right, so it is fetched
                    // and the form is applied to it as stored.
                    const auto current = source->event(id);
                    if (!current) {
                        result = gone();
                    } else if (auto built = build(current); !built) {
                        result = std::unexpected(SaveFailure(std::move(built.error())));
                    } else {
                        built->id = id;
                        if (auto done = source->update_event(std::move(*built)); !done)
                            result = failed(std::move(done.error()));
                    }
                }
            }
        }
    } else {
        std::optional<ev::Event> current;
        if (event)
            current = source->event(event->id);
        // An event that has vanished is reported, not quietly created anew. For a new appointment
        // `current` is empty as well, but then `event` is empty too and build simply gets nothing
        // loaded.
        if (event && !current) {
            result = gone();
        } else if (auto built = build(current); !built) {
            result = std::unexpected(SaveFailure(std::move(built.error())));
        } else if (!event) {
            if (auto created = source->create_event(std::move(*built)); !created)
                result = failed(std::move(created.error()));
        } else {
            built->id = event->id;
            if (auto done = source->update_event(std::move(*built)); !done)
                result = failed(std::move(done.error()));
        }
    }

    // On failure the window stays open with all input, and `saved` keeps its old value, so closing
    // still asks.
    if (!result) {
        if (auto* list = std::get_if<std::vector<FormProblem>>(&result.error()))
            problems = std::move(*list);
        else
            show_error(std::get<CalendarError>(result.error()));
        ctx.notify();
        return;
    }
    // From here on the form counts as stored and no longer as a pending change.
    saved = form;
    // The stored event carries the room now.
    pending_meeting_uid.reset();
    close_window(true, ctx);
}

// Answers whether the window may close right now. If changes are pending it asks the user and says
// no; the answer then closes the window through discard or save.
bool EventWindow::can_close(Ctx& ctx) {
    // Without this a change made only in the description would not be noticed.
    pull_fields();
    if (closing || read_only || same_form(form, saved))
        return true;
    QWidget* anchor = dialog_anchor(window);
    // With a dialog already open, a second attempt to close does not stack another question on it.
    if (!anchor || kit::Dialog::open_in(anchor))
        return false;
    // Turns a member function into a dialog answer. The weak handle makes the answer do nothing if
    // the window has gone in the meantime.
    const auto with = [weak = ctx.weak()](void (EventWindow::*answer)(Ctx&)) {
        return [weak, answer] {
            if (auto h = weak.upgrade())
                h->update([answer](EventWindow& w, Ctx& c) { (w.*answer)(c); });
        };
    };
    dialogs::open_unsaved_changes(anchor, {with(&EventWindow::discard), with(&EventWindow::save)});
    return false;
}

void EventWindow::confirm_delete(Ctx& ctx) {
    // A read-only event can be deleted only when it is an invitation.
    if (!event || (read_only && !invitation))
        return;
    // Starts with the text for a whole series and narrows it: one occurrence, the following ones,
    // or an event that does not repeat.
    std::string_view key = "calendar-delete-series-text";
    if (editing_occurrence)
        key = "calendar-delete-occurrence-text";
    else if (editing_following)
        key = "calendar-delete-following-text";
    else if (!event->recurrence)
        key = "calendar-delete-text";
    QWidget* anchor = dialog_anchor(window);
    if (!anchor)
        return;
    dialogs::open_window_delete_confirmation(anchor, texts::text(key), [weak = ctx.weak()] {
        if (auto h = weak.upgrade())
            h->update([](EventWindow& w, Ctx& c) { w.delete_event(c); });
    });
}

void EventWindow::delete_event(Ctx& ctx) {
    if (!event)
        return;
    std::expected<void, CalendarError> done;
    if (editing_occurrence) {
        // The series itself stays; the patch only marks this one date as excluded.
        recurrence::OccurrencePatch patch;
        patch.excluded = true;
        done = source->update_occurrence(event->id, occurrence, patch);
    } else if (editing_following) {
        done = module::delete_following(*source, event->id, occurrence);
    } else {
        done = source->delete_event(event->id);
    }
    // The window stays open after a failed deletion, so the form is not lost with it.
    if (!done) {
        show_error(done.error());
        ctx.notify();
        return;
    }
    saved = form;
    close_window(true, ctx);
}

// Sends the reply only; the form is not saved. The window closes once the source has accepted it.
void EventWindow::respond(std::uint8_t status, Ctx& ctx) {
    if (!event)
        return;
    if (auto done = source->respond_to_invitation(event->id, status); !done) {
        show_error(done.error());
        ctx.notify();
        return;
    }
    close_window(true, ctx);
}

void EventWindow::show_error(const CalendarError& error) {
    source::show_error(dialog_anchor(window), error);
}

void EventWindow::discard(Ctx& ctx) {
    // A room made for changes that are thrown away belongs to nothing.
    if (auto uid = std::exchange(pending_meeting_uid, std::nullopt))
        delete_meeting_room(meetings, std::move(*uid), ctx.app());
    // Passing false leaves the completion callback uncalled, since nothing was stored.
    close_window(false, ctx);
}

void EventWindow::on_source_changed(Ctx& ctx) {
    // The view keeps this number in the keys of its cached availability answers, so raising it
    // makes the same question be asked again.
    ++source_changes;
    ctx.notify();
}

void EventWindow::close_window(bool done, Ctx& ctx) {
    // Set at once, while the close itself runs later; should_close_hook then lets it through
    // without asking about changes.
    closing = true;
    // After this update: the completion callback may look at the window, and closing asks it.
    ctx.app().enqueue_effect([done = done ? on_done : nullptr, window = window] {
        // The callback runs before the window closes. It and the window handle were copied into
        // the effect, which therefore does not depend on the entity still being there.
        if (done)
            done();
        if (auto* w = window.window())
            w->close();
    });
}

std::function<bool()> EventWindow::should_close_hook(ui_kit::Weak<EventWindow> window) {
    return [window = std::move(window)] {
        const auto h = window.upgrade();
        // A window whose entity is gone, or whose close is already decided, closes without a
        // question; can_close is reached only for a close the user asked for directly.
        if (!h || h->read().closing)
            return true;
        return h->update([](EventWindow& w, Ctx& ctx) { return w.can_close(ctx); });
    };
}

} // namespace ostrel_calendar_ui::event_window
