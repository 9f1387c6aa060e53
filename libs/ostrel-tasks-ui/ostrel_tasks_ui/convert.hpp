#pragma once

// Between the task records' civil dates and the calendar widgets' dates, and the callbacks the
// date and time fields call to format and read what the user sees. The one place the module
// converts: every civil date is a widget date; a widget date outside years -9999 to 9999 (or
// not a real day) is no civil date. Each callback owns a copy of the date context and takes
// the formatter set of its settings from the thread's cache on every call.

#include "ostrel_tasks_ui/module.hpp"

#include <cstdint>
#include <date/date.h>
#include <functional>
#include <optional>
#include <ostrel_caldav_tasks/task.hpp>
#include <string>
#include <string_view>

namespace ostrel_tasks_ui::convert {

using CivilDate = ostrel_caldav_tasks::Date;
// The calendar widgets' date.
using WidgetDate = date::year_month_day;

std::optional<CivilDate> from_widget_date(WidgetDate date);
WidgetDate to_widget_date(CivilDate date);

using FormatDate = std::function<std::string(WidgetDate)>;
using ParseDate = std::function<std::optional<WidgetDate>(std::string_view text, WidgetDate)>;
using WeekNumber = std::function<std::optional<std::uint32_t>(WidgetDate)>;
// Minutes since midnight, 0 … 1439.
using FormatTime = std::function<std::string(std::uint32_t minutes)>;
using ParseTime = std::function<std::optional<std::uint32_t>(std::string_view text)>;

// The short date (or the user's own pattern); "" for a date that is no civil date.
FormatDate format_date_callback(module::DateContext dates);
// The typed text read against the reference date, the parts left out taken from it; none when
// the reference or the result is no civil date, or the text is no date.
ParseDate parse_date_callback(module::DateContext dates);
// The locale's (or ISO) week number; none for a date that is no civil date.
WeekNumber week_number_callback(module::DateContext dates);
FormatTime format_time_callback(module::DateContext dates);
// Hour × 60 + minute; none when the text is no time.
ParseTime parse_time_callback(module::DateContext dates);

} // namespace ostrel_tasks_ui::convert
