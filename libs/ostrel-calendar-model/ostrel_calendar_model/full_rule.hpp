#pragma once

// Rules the candidate walk cannot hold (ordinal weekdays, month-day and month lists, set
// positions, hourly rules …) expanded by libical's recurrence iterator, bounded like the walk:
// at most as many periods of the rule from the start as the walk has candidates.

#include "ostrel_calendar_model/event.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel_calendar_model::full_rule {

// True when the rule has parts the walk does not hold or repeats more often than daily.
bool needed(const recurrence::RecurrenceRule& rule);

struct Dates {
    std::vector<time::CivilDateTime> at; // the series start first, then ascending
    bool complete = false;               // nothing of the rule up to `through` was cut off
};

// The occurrences from `start` up to `through` and the rule's until, both inclusive, at most
// `limit` of them. The start is always the first one, matching the rule or not.
Dates occurrences(const time::CivilDateTime& start, const recurrence::RecurrenceRule& rule,
                  const time::CivilDateTime& through, std::uint32_t limit);

} // namespace ostrel_calendar_model::full_rule
