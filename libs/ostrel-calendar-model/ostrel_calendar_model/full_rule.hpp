#pragma once

// Rules the candidate walk cannot hold (ordinal weekdays, month-day and month lists, set
// positions, hourly rules …) expanded by libical's recurrence iterator, bounded like the walk:
// at most as many periods of the rule from the start as the walk has candidates. The rules other
// clients write most (monthly and yearly ones on weekdays, month days and months with set
// positions; daily ones and weekly ones of every week on plain weekdays from any week start) are
// also computed here period by period, each straight from the start, so that a view of a series
// begun long ago starts at its own range. They give what libical gives. Yearly rules with week
// numbers on plain weekdays are computed here year by year too: libical numbers the weeks from
// Monday whatever the rule's week start.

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

// True when every occurrence `occurrences` can give, the start among them, lies before `from`:
// the rule's until or the walk's bound comes first.
bool over_before(const time::CivilDateTime& start, const recurrence::RecurrenceRule& rule,
                 const time::Date& from);

struct Tail {
    std::uint32_t before = 0;            // occurrences of the rule left out, the start among them
    std::vector<time::CivilDateTime> at; // the occurrences after those, ascending
};

// True for the rules `occurrences_from` computes: monthly and yearly rules whose parts are only
// weekdays, month days, months and set positions, none repeated; daily rules and weekly rules
// without a longer step whose parts are only plain weekdays and a week start; yearly rules with
// week numbers whose weekdays have no ordinals.
bool jumps(const recurrence::RecurrenceRule& rule);

// What `occurrences` gives for a rule `jumps` holds, without the occurrences of the periods (days,
// weeks, months or years) that end before `from`: those are only counted.
Tail occurrences_from(const time::CivilDateTime& start, const recurrence::RecurrenceRule& rule,
                      const time::Date& from, const time::CivilDateTime& through,
                      std::uint32_t limit);

} // namespace ostrel_calendar_model::full_rule
