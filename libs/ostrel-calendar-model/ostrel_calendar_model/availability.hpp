#pragma once

// Whether an attendee is free at a time, and meeting times at which all required attendees are
// free, over busy periods in the viewer's zone.

#include "ostrel_calendar_model/time.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ostrel_calendar_model::availability {

enum class BusyStatus : std::uint8_t { Tentative = 0, Busy = 1, Unavailable = 2 };

struct BusyPeriod {
    time::CivilDateTime start;
    time::CivilDateTime end;
    BusyStatus status = BusyStatus::Busy;

    bool operator==(const BusyPeriod&) const = default;
};

enum class AttendeeAvailability : std::uint8_t { Busy = 0, Free = 1, Unknown = 2 };

// No list means nothing is known about the attendee.
AttendeeAvailability attendee_availability(const std::optional<std::vector<BusyPeriod>>& busy,
                                           const time::CivilDateTime& start,
                                           const time::CivilDateTime& end);

struct SuggestionRequest {
    std::vector<std::uint8_t> weekdays; // ISO: 1 Monday … 7 Sunday
    std::uint32_t max_count = 5;
    std::uint32_t duration = 0;  // minutes
    std::int32_t work_start = 0; // minutes after midnight
    std::int32_t work_end = 0;   // minutes after midnight
    std::uint32_t step = 30;     // minutes, counted from work_start
    time::CivilDateTime now;
    std::uint32_t days = 14; // today included
};

struct Attendee {
    bool optional = false;
    std::optional<std::vector<BusyPeriod>> busy;
};

using Suggestion = std::pair<time::CivilDateTime, time::CivilDateTime>;

// Up to `max_count` times on the grid at which no required attendee is busy, in time order.
std::vector<Suggestion> suggest_times(const std::vector<Attendee>& attendees,
                                      const SuggestionRequest& request);

} // namespace ostrel_calendar_model::availability
