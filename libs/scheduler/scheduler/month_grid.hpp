#pragma once

// The weeks a month grid shows: every week that holds at least one day of the month, each with
// its seven dates and a week number. The month view and the small month both lay out these rows.

#include <array>
#include <cstdint>
#include <date/date.h>
#include <vector>

namespace scheduler::month {

using Date = date::year_month_day;

struct Week {
    std::array<Date, 7> days;   // consecutive, days[0] on the grid's first weekday
    std::uint32_t iso_week = 0; // ISO 8601 week of the Thursday among the seven days

    bool operator==(const Week&) const = default;
};

// The 4 … 6 weeks of `year`/`month` starting on `first_weekday` (Monday 0 … Sunday 6; taken
// modulo 7). Empty when year and month do not name a month, or when the grid would reach past
// the date library's years.
std::vector<Week> month_weeks(std::int32_t year, std::uint32_t month, std::uint32_t first_weekday);

} // namespace scheduler::month
