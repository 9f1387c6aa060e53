#pragma once

// The due and reminder date fields and the reminder time field of the details pane: the
// calendar widgets' fields built with the module's texts, month and weekday names and its date
// callbacks, and the one setter that shows a task's date in a date field.

#include "ostrel_tasks_ui/module.hpp"

#include <cstdint>
#include <optional>
#include <ostrel_caldav_tasks/task.hpp>
#include <scheduler/date_field.hpp>
#include <scheduler/time_field.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>

namespace ostrel_tasks_ui::convert {

using DateFieldHandle = ui_kit::Handle<scheduler::views::date_field::DateFieldState>;
using TimeFieldHandle = ui_kit::Handle<scheduler::views::time_field::TimeFieldState>;

// An empty, clearable field with `today` as its reference, its calendar opening on today's
// month with the context's first weekday in the first column.
DateFieldHandle date_field(ui_kit::App& app, std::string id, ostrel_caldav_tasks::Date today,
                           const module::DateContext& dates);

// The calendar's first weekday and week numbers of the field follow `dates`.
void follow_week(const DateFieldHandle& field, const module::DateContext& dates);

// A field at `minutes` clamped to 0 … 1439, its list in steps of 30 minutes.
TimeFieldHandle time_field(ui_kit::App& app, std::string id, std::int64_t minutes,
                           const module::DateContext& dates);

// Shows the date (none empties the field); the calendar moves to its month. Sends nothing.
void set_date_field_value(const DateFieldHandle& field,
                          std::optional<ostrel_caldav_tasks::Date> date);

} // namespace ostrel_tasks_ui::convert
