#pragma once

// The one place where a recurrence rule is evaluated: a bounded walk over candidates counted
// from the series start, each computed directly from the start, so no rule can make the walk
// run away and a view can start it near its range with the earlier occurrences counted. Rules
// with parts the walk does not hold are computed period by period in full_rule, which skips to
// the view the same way for the common ones and leaves the rest to libical's iterator under the
// same bound, walked from the start. Also the operations on one occurrence of a series and the
// split of a series.

#include "ostrel_calendar_model/event.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ostrel_calendar_model::recurrence {

// Candidates 0 to 19,999 are examined at most.
inline constexpr std::uint32_t candidate_limit = 20'000;
// The date library's span limits, as counts of days and of weeks.
inline constexpr std::uint64_t max_days = 7'304'484;
inline constexpr std::uint64_t max_weeks = 1'043'497;

struct Candidate {
    time::CivilDateTime at; // in the event's zone
    bool occurs = false;    // the candidate is an occurrence of the rule
    time::Date check;       // for the stop test: the first of the month for monthly and yearly

    bool operator==(const Candidate&) const = default;
};

// Candidate number n of `rule` for a series starting at `start`; candidate 0 always occurs. None
// outside the supported date range or the library's span limits, and for a rule the walk does
// not hold.
std::optional<Candidate> occurrence_n(const time::CivilDateTime& start, const RecurrenceRule& rule,
                                      std::uint32_t n);

// The occurrences of `event` from `first` 00:00 up to `end` 00:00 (exclusive) in `viewer`,
// sorted by start (stable), sharing one copy of the series.
std::vector<Occurrence> expand(const event::Event& event, const time::Date& first,
                               const time::Date& end, const time::TimeZone& viewer);

// The end of the last occurrence of a finite series, in the event's zone; none for a single
// event, a never-ending rule, or one whose end lies beyond the candidate limit.
std::optional<time::CivilDateTime> series_end(const event::Event& event);

// One occurrence as a stand-alone event without rule and overrides.
event::Event occurrence_event(const event::Event& series, const time::CivilDateTime& recurrence_id);

// The change of one occurrence, from the series and the edited stand-alone event.
OccurrencePatch occurrence_patch(const event::Event& series, const event::Event& edited);

// The series up to the occurrence and a new series from it on; none when the event does not
// recur, `recurrence_id` is not an occurrence, or it is the first one. A date added to the
// series is an occurrence too: the new series holds it as an added date and starts at the
// rule's next date after it (or is that date alone when the rule gives none).
std::optional<std::pair<event::Event, event::Event>>
end_series_before(const event::Event& series, const time::CivilDateTime& recurrence_id);

// After the series itself was moved or its rule changed (`changed`, from `previous`): moves its
// overrides along, drops those the new rule no longer produces. Dates added to the series (ids
// the old rule does not produce) move along and stay.
void carry_overrides(event::Event& changed, const event::Event& previous);

} // namespace ostrel_calendar_model::recurrence
