// The calendar section's choices: the first day of the week and the numbering of the weeks.
// Both are read by the modules when they are built, so they take effect at the next start.
#pragma once

#include "ostrel/shell/options/choice_menu.hpp"
#include "ostrel/shell/options/settings.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel::shell::options {

using Weekday = std::optional<std::uint8_t>; // 1 Monday … 7 Sunday; none: the region's

// As usual in the region, Monday, Saturday, Sunday.
std::vector<Weekday> week_start_values();
// Labels none, and any day other than 1, 6 and 7, as the region's; 1 Monday, 6 Saturday,
// 7 Sunday.
std::vector<Choice<Weekday>> week_start_choices(const std::vector<Weekday>& values);
// As usual in the region, ISO 8601, the week of 1 January.
std::vector<Choice<std::optional<WeekNumbering>>> week_numbering_choices();

} // namespace ostrel::shell::options
