#pragma once

// The online meeting repeated in an event's own text, so that a reader of the text alone finds
// it: the location falls back to the link, the description ends with a labelled line and the
// HTML description with a linking paragraph.

#include "ostrel_calendar_model/event.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel_calendar_model::meeting {

// The event without meeting text for `label`; the meeting link itself stays.
event::Event strip_meeting_text(event::Event event, std::string_view label);

// The event with exactly one copy of the meeting text for its link, or none without a link.
event::Event apply_meeting_text(event::Event event, std::string_view label);

// The event carrying `link` and its text under the service's fixed label.
event::Event attach_meeting(event::Event event, std::string_view link);

inline constexpr std::uint8_t no_problem = 255;

// 255 when an online meeting can be attached; 2 the end is not after the start; 3 all-day or
// longer than 24 hours; 5 the zone has no name in the zone database.
std::uint8_t meeting_time_problem(bool all_day, const time::CivilDateTime& start,
                                  const time::CivilDateTime& end,
                                  const std::optional<time::TimeZone>& zone);

} // namespace ostrel_calendar_model::meeting
