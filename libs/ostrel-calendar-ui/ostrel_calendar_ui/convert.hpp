#pragma once

// Between the event model and the calendar widgets: the widgets' label set in the language in
// effect, and the two date types. A model date spans years −9999 … 9999, a widget date more; a
// widget date beyond the model's years converts to none, and callers ignore it.

#include "ostrel_calendar_ui/format.hpp"

#include <optional>
#include <ostrel_calendar_model/time.hpp>
#include <scheduler/labels.hpp>

namespace ostrel_calendar_ui::convert {

// The month names, the two-letter weekdays Monday first (whatever the first weekday), and the
// week column's header.
scheduler::labels::SchedulerLabels scheduler_labels(const WeekConfig& config);

// None for a year outside −9999 … 9999 or a day the month does not have.
std::optional<ostrel_calendar_model::time::Date>
date_from_widget(const scheduler::labels::Date& date);
scheduler::labels::Date date_to_widget(const ostrel_calendar_model::time::Date& date);

} // namespace ostrel_calendar_ui::convert
