/*
 * Wraps the calendar's week, day-set and time functions in shared closures that the widgets call
 * with their own date and hour types. Widget dates go through date_from_widget first, and a failed
 * conversion gives a neutral result.
 */
#include "ostrel_calendar_ui/widget_callbacks.hpp"

#include "ostrel_calendar_ui/convert.hpp"

#include <utility>

namespace ostrel_calendar_ui::convert {

namespace mini_month = scheduler::views::mini_month;
namespace availability_grid = scheduler::views::availability_grid;

std::shared_ptr<const mini_month::MiniMonth::WeekNumberFn>
mini_month_week_number(const WeekConfig& config) {
    return std::make_shared<const mini_month::MiniMonth::WeekNumberFn>(
        [config](const scheduler::month::Week& week) -> std::uint32_t {
            // The first day stands for the whole week, so a week spanning New Year gets one
            // number.
            const auto first = date_from_widget(week.days[0]);
            return first ? texts::week_number(*first, config) : 0;
        });
}

std::shared_ptr<const mini_month::MiniMonth::MarkedFn>
mini_month_marked(std::set<ostrel_calendar_model::time::Date> days) {
    return std::make_shared<const mini_month::MiniMonth::MarkedFn>(
        [days = std::move(days)](scheduler::labels::Date date) {
            // The conversion is tested before it is dereferenced in the lookup.
            const auto converted = date_from_widget(date);
            return converted && days.contains(*converted);
        });
}

std::shared_ptr<const availability_grid::AvailabilityGrid::HourLabelFn>
availability_hour_label(const WeekConfig& config) {
    return std::make_shared<const availability_grid::AvailabilityGrid::HourLabelFn>(
        [config](int hour) {
            // The formatter takes minutes since midnight, so hour 13 is passed as 780.
            return ostrel_core::SharedString(texts::format_time_of_day(hour * 60, config));
        });
}

} // namespace ostrel_calendar_ui::convert
