#include "ostrel_calendar_ui/convert.hpp"

#include "ostrel_calendar_ui/texts.hpp"

#include <ostrel_core/check.hpp>
#include <string>
#include <vector>

namespace ostrel_calendar_ui::convert {

namespace time = ostrel_calendar_model::time;

scheduler::labels::SchedulerLabels scheduler_labels(const WeekConfig& config) {
    std::vector<std::string> months;
    for (int month = 1; month <= 12; ++month)
        months.push_back(texts::month_name(month, config));
    std::vector<std::string> weekdays;
    for (int weekday = 1; weekday <= 7; ++weekday)
        weekdays.push_back(texts::weekday_two_letter(weekday, config));
    auto labels = scheduler::labels::SchedulerLabels::from_texts(
        months, weekdays, texts::text("calendar-week-column"));
    ostrel_core::check::that(labels.has_value(), "zwölf Monate und sieben Wochentage");
    return std::move(*labels);
}

std::optional<time::Date> date_from_widget(const scheduler::labels::Date& date) {
    const int year = static_cast<int>(date.year());
    if (!date.ok() || year < time::min_year || year > time::max_year)
        return std::nullopt;
    return time::Date{static_cast<std::int16_t>(year),
                      static_cast<std::uint8_t>(unsigned(date.month())),
                      static_cast<std::uint8_t>(unsigned(date.day()))};
}

scheduler::labels::Date date_to_widget(const time::Date& date) {
    const scheduler::labels::Date widget =
        date::year{date.year} / date::month{date.month} / date::day{date.day};
    ostrel_core::check::that(widget.ok(), "Kalenderdatum außerhalb der Widget-Daten");
    return widget;
}

} // namespace ostrel_calendar_ui::convert
