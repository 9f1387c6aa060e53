#pragma once

// Between a task and the VTODO that holds it on the server and in the cache: reading a VTODO
// into a task, writing a task back with the smallest change (everything the task does not
// describe keeps its text and place), and the VCALENDAR of a new task. Besides the standard
// properties the program keeps its own: "X-OSTREL-IMPORTANT", "X-OSTREL-STEP" (parameter
// "DONE") and "X-OSTREL-SOURCE". Reading and writing never fail.

#include "ostrel_caldav_tasks/ical.hpp"
#include "ostrel_caldav_tasks/task.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ostrel_caldav_tasks::mapping {

inline constexpr std::string_view kProductId = "-//hovrin//Aufgaben//DE";

// The task a VTODO describes; what cannot be read takes the field's default.
Task task_from_vtodo(const ical::Component& vtodo, std::string_view href, std::string_view list,
                     const TimeZone& zone);

// Writes `task` onto `vtodo`, touching only the properties whose task field differs from what
// the VTODO reads as now.
void apply_task(ical::Component& vtodo, const Task& task, const TimeZone& zone);

// The VCALENDAR of a new task with `uid` (written as given).
ical::Component new_calendar(const Task& task, std::string_view uid, const TimeZone& zone);

// Value forms. A date is YYYYMMDD from the first eight characters (the rest ignored); a
// date-time needs 15 characters (YYYYMMDD?HHMMSS), UTC when it ends in "Z", else local time in
// `zone` (a gap moves it forward by the gap's length, a fold takes the earlier offset).
std::optional<Date> parse_date(std::string_view value);
std::optional<Instant> parse_date_time(std::string_view value, const TimeZone& zone);
std::string format_date(const Date& d);
std::string format_utc(const Instant& at);

// The local wall time of an instant; none outside the supported range.
std::optional<CivilDateTime> local_time(const Instant& at, const TimeZone& zone);

} // namespace ostrel_caldav_tasks::mapping
