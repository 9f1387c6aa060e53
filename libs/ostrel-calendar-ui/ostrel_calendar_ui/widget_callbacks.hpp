#pragma once

// The callbacks the calendar hands to its widgets that need nothing of their owner: the mini
// month's week numbers and marked days, and the availability grid's hour labels. Each keeps its
// own copy of what it was built with; the owner builds them anew with each widget record.

#include "ostrel_calendar_ui/format.hpp"

#include <memory>
#include <ostrel_calendar_model/time.hpp>
#include <scheduler/availability_grid.hpp>
#include <scheduler/mini_month.hpp>
#include <set>

namespace ostrel_calendar_ui::convert {

// The calendar's week number of the week's first date. The widget takes a number, so a week
// whose first date the calendar cannot hold shows 0.
std::shared_ptr<const scheduler::views::mini_month::MiniMonth::WeekNumberFn>
mini_month_week_number(const WeekConfig& config);

// Whether a day is one of `days`; false for a date the calendar cannot hold.
std::shared_ptr<const scheduler::views::mini_month::MiniMonth::MarkedFn>
mini_month_marked(std::set<ostrel_calendar_model::time::Date> days);

// The time text of the full hour in the configuration's clock.
std::shared_ptr<const scheduler::views::availability_grid::AvailabilityGrid::HourLabelFn>
availability_hour_label(const WeekConfig& config);

} // namespace ostrel_calendar_ui::convert
