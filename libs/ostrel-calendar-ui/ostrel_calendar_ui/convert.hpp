#pragma once

// Between the event model and the calendar widgets: the widgets' label set in the language in
// effect, the two date types, and the calendar's date and time fields. A model date spans years
// −9999 … 9999, a widget date more; a widget date beyond the model's years converts to none, and
// callers ignore it.

#include "ostrel_calendar_ui/format.hpp"

#include <optional>
#include <ostrel_calendar_model/time.hpp>
#include <scheduler/date_field.hpp>
#include <scheduler/labels.hpp>
#include <scheduler/time_field.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>

namespace ostrel_calendar_ui::convert {

// The month names, the two-letter weekdays Monday first (whatever the first weekday), and the
// week column's header.
scheduler::labels::SchedulerLabels scheduler_labels(const WeekConfig& config);

// None for a year outside −9999 … 9999 or a day the month does not have.
std::optional<ostrel_calendar_model::time::Date>
date_from_widget(const scheduler::labels::Date& date);
scheduler::labels::Date date_to_widget(const ostrel_calendar_model::time::Date& date);

// The month view's day label of a widget date (`texts::month_day_label`); empty beyond the
// model's years.
std::string month_day_label(const scheduler::labels::Date& date, const WeekConfig& config);

// A date field in the calendar's texts and formats: short dates shown and typed as the locale
// writes them, week numbers and the first weekday of the configuration, a clear button when
// `clearable`. Its functions keep their own copy of `config`, so a later change of the module's
// configuration does not reach a field already built. The caller subscribes to its change event.
ui_kit::Handle<scheduler::views::date_field::DateFieldState>
new_date_field(ui_kit::App& app, std::string id,
               const std::optional<ostrel_calendar_model::time::Date>& initial,
               const ostrel_calendar_model::time::Date& today, const WeekConfig& config,
               bool clearable);

// A time field on a half-hour grid, times shown and typed in the configuration's clock; its
// functions keep their own copy of `config`. The caller subscribes to its change event.
ui_kit::Handle<scheduler::views::time_field::TimeFieldState>
new_time_field(ui_kit::App& app, std::string id, std::int32_t initial, const WeekConfig& config);

} // namespace ostrel_calendar_ui::convert
