#pragma once

// The date texts of task rows and the details pane, from the module's Fluent texts and the
// locale's formatters: a date of today's year without its year, any other with it; today,
// tomorrow and yesterday as words.

#include "ostrel_tasks_ui/module.hpp"

#include <cstdint>
#include <optional>
#include <ostrel_caldav_tasks/task.hpp>
#include <string>

namespace ostrel_tasks_ui::format {

using ostrel_caldav_tasks::Date;
using ostrel_caldav_tasks::Instant;

// Day and month in today's year, the long date with its year in any other.
std::string date_text(Date date, Date today, const module::DateContext& dates);

// "Heute", "Morgen", "Gestern" or the date text; wrapped in the overdue message when the
// caller says the task is overdue.
std::string due_text(Date due, Date today, bool overdue, const module::DateContext& dates);

// The civil date of an instant in `zone`; none outside years -9999 to 9999.
std::optional<Date> date_in_zone(std::int64_t seconds, std::uint32_t nanoseconds,
                                 const ostrel_caldav_tasks::TimeZone& zone);

// "Erstellt am …" and "Erledigt am …" with the date text of the instant's day in the display
// zone; "" for an instant the date library cannot place.
std::string created_on_text(Instant created, Date today, const module::DateContext& dates);
std::string completed_on_text(Instant completed, Date today, const module::DateContext& dates);

} // namespace ostrel_tasks_ui::format
