#pragma once

// The day columns of the calendar's time grid: for each visible day its header label, the today
// and off-day marks, the timed appointments placed by minutes of that day and the all-day row.
// An appointment crossing midnight is cut at the day's edges in each column it touches, while
// its detail line keeps its own times. Main thread, no side effects.

#include "ostrel_calendar_ui/format.hpp"

#include <ostrel_calendar_model/calendar.hpp>
#include <ostrel_calendar_model/event.hpp>
#include <scheduler/time_grid.hpp>
#include <string>
#include <vector>

namespace ostrel_calendar_ui::event_view {

namespace model = ostrel_calendar_model;

struct DayColumn {
    std::string label;
    std::string spoken; // what assistive technology reads: the full date, and today
    std::vector<std::string> short_labels; // for a column too narrow for `label`, longest first
    model::time::Date date;
    bool is_today = false;
    bool off_day = false; // not a working day
    std::vector<scheduler::views::time_grid::TimedItem> timed;
    std::vector<scheduler::views::time_grid::AllDayItem> all_day;
};

// One column per day, in day order; each holds the occurrences that touch it, in input order.
std::vector<DayColumn> day_columns(const std::vector<model::time::Date>& days,
                                   const std::vector<model::recurrence::Occurrence>& occurrences,
                                   const std::vector<model::calendar::Calendar>& calendars,
                                   const WeekConfig& config, const model::time::Date& today);

} // namespace ostrel_calendar_ui::event_view
