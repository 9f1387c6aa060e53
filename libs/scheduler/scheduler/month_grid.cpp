/*
 * Turns a year and month into whole week rows by stepping back from the 1st to the grid's first
 * weekday, then adding rows until one starts after the month.
 */
#include <scheduler/labels.hpp>
#include <scheduler/month_grid.hpp>

namespace scheduler::month {

std::vector<Week> month_weeks(std::int32_t year, std::uint32_t month, std::uint32_t first_weekday) {
    if (year < -32767 || year > 32767 || month < 1 || month > 12)
        return {};
    const Date first{date::year{year}, date::month{month}, date::day{1}};
    if (!first.ok())
        return {};
    const date::sys_days first_day{first};
    // Days from the row's start to the 1st: a Sunday 1st (6) in a Monday grid (0) gives (6 + 7 -
    // 0) % 7 = 6.
    const std::uint32_t back = (labels::weekday_number(first) + 7 - first_weekday % 7) % 7;
    const date::sys_days start = first_day - date::days{back};
    // Six rows reach at most 41 days past the grid's start; both ends must stay valid dates.
    if (!Date{start}.ok() || !Date{start + date::days{41}}.ok())
        return {};

    std::vector<Week> weeks;
    weeks.reserve(6);
    for (date::sys_days s = start;; s += date::days{7}) {
        const Date s_date{s};
        // The first row may start in the previous month, so the month test applies only from the
        // 1st on.
        if (s >= first_day && (s_date.month() != first.month() || s_date.year() != first.year()))
            break;
        Week week;
        for (int i = 0; i < 7; ++i) {
            week.days[i] = Date{s + date::days{i}};
            if (labels::weekday_number(week.days[i]) == 3)
                week.iso_week = labels::iso_week_number(week.days[i]);
        }
        weeks.push_back(week);
    }
    return weeks;
}

} // namespace scheduler::month
