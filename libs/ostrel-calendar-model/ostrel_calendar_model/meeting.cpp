/*
 * Writes an event's online meeting into its location and descriptions, takes it out again, and
 * checks whether the event's times allow a meeting. Adding text begins by stripping the old text,
 * so repeated calls do not pile up copies. Events are taken by value and handed back changed.
 */
#include "ostrel_calendar_model/meeting.hpp"

#include <date/date.h>
#include <ostrel_core/meeting.hpp>
#include <ostrel_core/time.hpp>

namespace ostrel_calendar_model::meeting {

namespace core = ostrel_core::meeting;

namespace {

// Validity is tested first because the date library would count 31 April on into 1 May instead of
// failing.
std::optional<core::CivilDateTime> to_core(const time::CivilDateTime& t) {
    if (!time::is_valid(t))
        return std::nullopt;
    const date::local_days day{date::year(t.year) / date::month(t.month) / date::day(t.day)};
    return day + std::chrono::hours(t.hour) + std::chrono::minutes(t.minute) +
           std::chrono::seconds(t.second);
}

} // namespace

event::Event strip_meeting_text(event::Event event, std::string_view label) {
    std::optional<std::string_view> link;
    // This view points into the event's own link, which stays untouched while the texts are
    // rewritten.
    if (event.meeting_link)
        link = *event.meeting_link;
    event.location = core::strip_meeting_location(event.location, label, link);
    event.description = core::strip_meeting_lines(event.description, label);
    if (event.description_html)
        event.description_html = core::strip_meeting_html(*event.description_html, label);
    return event;
}

event::Event apply_meeting_text(event::Event event, std::string_view label) {
    event = strip_meeting_text(std::move(event), label);
    if (!event.meeting_link)
        return event;
    const std::string& link = *event.meeting_link;
    event.location = core::trimmed_or(event.location, link);
    event.description = core::with_line(event.description, core::label_line(label, link));
    if (event.description_html)
        event.description_html =
            core::add_meeting_to_description(*event.description_html, label, link);
    return event;
}

event::Event attach_meeting(event::Event event, std::string_view link) {
    // The old link must still be in the event here, since the strip passes it on to clean the
    // location. Setting the new link first would hide the old one from it.
    event = strip_meeting_text(std::move(event), core::label);
    event.meeting_link = std::string(link);
    return apply_meeting_text(std::move(event), core::label);
}

std::uint8_t meeting_time_problem(bool all_day, const time::CivilDateTime& start,
                                  const time::CivilDateTime& end,
                                  const std::optional<time::TimeZone>& zone) {
    if (all_day)
        return 3;
    const auto name = zone ? zone->database_name() : std::nullopt;
    if (!name)
        return 5;
    const auto s = to_core(start);
    const auto e = to_core(end);
    // An impossible start or end shares code 5 with a zone that has no name.
    if (!s || !e)
        return 5;
    return ostrel_core::time::check_meeting_window(*s, *e, *name);
}

} // namespace ostrel_calendar_model::meeting
