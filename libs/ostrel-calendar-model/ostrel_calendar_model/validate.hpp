#pragma once

// The one check every created or changed event passes before it is stored, the address
// plausibility test of attendee fields, and the draft the appointment window edits.

#include "ostrel_calendar_model/event.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_calendar_model::validate {

// Values and order are fixed: the calendar module looks its messages up by value.
enum class EventProblem : std::uint8_t {
    TitleMissing = 0,
    EndBeforeStart = 1,
    RecurrenceWithoutOccurrence = 2,
    RecurrenceEndsBeforeStart = 3,
    TimeZoneMissing = 4,
    AttendeeAddressInvalid = 5,
};

// The problems in the order found, each kind at most once; success when there are none.
std::expected<void, std::vector<EventProblem>> validate_event(const event::Event& event);

bool is_plausible_address(std::string_view text);

} // namespace ostrel_calendar_model::validate

namespace ostrel_calendar_model::event {

// The user-editable fields of an event. For an all-day draft the end is the last day covered
// (inclusive) and both times are ignored.
struct EventDraft {
    std::optional<time::TimeZone> time_zone;
    std::string calendar_id;
    std::string title;
    std::string location;
    std::string description;
    std::optional<std::string> description_html;
    std::vector<std::string> keywords;
    std::vector<Participant> participants;
    std::vector<recurrence::RecurrenceOverride> overrides;
    std::string uid;
    std::optional<CalendarUser> organizer;
    std::optional<std::string> meeting_link;
    std::optional<std::uint32_t> alert_minutes;
    std::optional<recurrence::RecurrenceRule> recurrence;
    time::CivilDateTime start;
    time::CivilDateTime end;
    bool all_day = false;
    Privacy privacy = Privacy::Public;
    ShowAs show_as = ShowAs::Busy;

    bool operator==(const EventDraft&) const = default;

    static EventDraft from_event(const Event& event);
    // The event of the draft, or the problems that keep it from being stored.
    static std::expected<Event, std::vector<validate::EventProblem>> build(EventDraft draft);
};

} // namespace ostrel_calendar_model::event
