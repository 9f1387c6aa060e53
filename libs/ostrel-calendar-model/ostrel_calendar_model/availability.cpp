/*
 * Tells whether an attendee is free in a time slot and proposes slots that suit the required
 * attendees. Both answers rest on the same overlap test. The search walks day by day over a grid
 * of minutes that starts at work_start, and returns its suggestions in order of time, none
 * overlapping another.
 */
#include "ostrel_calendar_model/availability.hpp"

#include <algorithm>

namespace ostrel_calendar_model::availability {

namespace {

// Ends are exclusive: a period from 9:00 to 10:00 does not block a slot starting at 10:00. A
// period that is empty or ends before it starts blocks nothing.
bool overlaps(const BusyPeriod& p, const time::CivilDateTime& start,
              const time::CivilDateTime& end) {
    return p.start < p.end && p.start < end && start < p.end;
}

bool any_overlap(const std::vector<BusyPeriod>& busy, const time::CivilDateTime& start,
                 const time::CivilDateTime& end) {
    return std::any_of(busy.begin(), busy.end(),
                       [&](const BusyPeriod& p) { return overlaps(p, start, end); });
}

// Needs a positive b. Division truncates toward zero, which already rounds a negative quotient up,
// so only a positive remainder adds one: 50 / 15 gives 4.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
    return a / b + (a % b > 0 ? 1 : 0);
}

} // namespace

AttendeeAvailability attendee_availability(const std::optional<std::vector<BusyPeriod>>& busy,
                                           const time::CivilDateTime& start,
                                           const time::CivilDateTime& end) {
    // No list means unknown; an empty list means free.
    if (!busy)
        return AttendeeAvailability::Unknown;
    return any_overlap(*busy, start, end) ? AttendeeAvailability::Busy : AttendeeAvailability::Free;
}

std::vector<Suggestion> suggest_times(const std::vector<Attendee>& attendees,
                                      const SuggestionRequest& request) {
    std::vector<Suggestion> out;
    // The limit below is tested after a slot is added, so zero would otherwise still yield one.
    if (request.max_count == 0)
        return out;
    const std::int64_t step = request.step == 0 ? 1 : request.step;
    const std::int64_t length = std::max<std::int64_t>(request.duration, step);
    // Rounded up to whole steps to stay on the grid: with step 30 and length 45, the start after
    // 9:00 is 10:00.
    const std::int64_t advance = ceil_div(length, step) * step;
    const std::int64_t now_minute = request.now.hour * 60 + request.now.minute;

    for (std::uint32_t d = 0; d < request.days; ++d) {
        const auto date = time::add_days(request.now.date(), d);
        if (!date)
            break;
        const int iso_weekday = *time::weekday(*date) + 1;
        if (std::find(request.weekdays.begin(), request.weekdays.end(), iso_weekday) ==
            request.weekdays.end())
            continue;
        std::int64_t candidate = request.work_start;
        // Today begins at the first grid point not before the current minute: with work from 9:00,
        // step 30 and 10:07 now, 67 minutes round up to 90, so 10:30.
        if (d == 0)
            candidate +=
                ceil_div(std::max<std::int64_t>(now_minute - request.work_start, 0), step) * step;
        const time::CivilDateTime midnight = time::CivilDateTime::at(*date);
        while (candidate + length <= request.work_end) {
            const time::CivilDateTime start = time::add_minutes(midnight, candidate);
            const time::CivilDateTime end = time::add_minutes(start, length);
            const bool blocked =
                std::any_of(attendees.begin(), attendees.end(), [&](const Attendee& a) {
                    // Optional attendees and those whose busy times are unknown never block a
                    // slot.
                    return !a.optional && a.busy && any_overlap(*a.busy, start, end);
                });
            if (blocked) {
                // A blocked slot moves on by a single step, not by the full length, so the first
                // gap on the grid is found.
                candidate += step;
                continue;
            }
            out.emplace_back(start, end);
            if (out.size() >= request.max_count)
                return out;
            candidate += advance;
        }
    }
    return out;
}

} // namespace ostrel_calendar_model::availability
