/*
 * Converts dates both ways between the widgets and the task records, and builds the closures that
 * date and time fields call. from_widget_date is the gate: the date closures pass their input
 * through it before they touch a formatter, and the parser passes its result through it too. The
 * time closures work on plain minutes and have no such gate.
 */
#include "ostrel_tasks_ui/convert.hpp"

#include <ostrel_calendar_model/time.hpp>
#include <ostrel_i18n/format.hpp>

namespace ostrel_tasks_ui::convert {

namespace time = ostrel_calendar_model::time;

std::optional<CivilDate> from_widget_date(WidgetDate date) {
    const int year = static_cast<int>(date.year());
    // The checks come before the narrowing casts below. 30 February fails ok(), and a year within
    // the limits fits the 16-bit field.
    if (!date.ok() || year < time::min_year || year > time::max_year)
        return std::nullopt;
    return CivilDate{static_cast<std::int16_t>(year),
                     static_cast<std::uint8_t>(static_cast<unsigned>(date.month())),
                     static_cast<std::uint8_t>(static_cast<unsigned>(date.day()))};
}

WidgetDate to_widget_date(CivilDate date) {
    return date::year{date.year} / date::month{date.month} / date::day{date.day};
}

FormatDate format_date_callback(module::DateContext dates) {
    return [dates = std::move(dates)](WidgetDate date) -> std::string {
        if (!from_widget_date(date))
            return {};
        return ostrel_i18n::Formats::for_settings(dates.formats)->format_date(date);
    };
}

ParseDate parse_date_callback(module::DateContext dates) {
    return [dates = std::move(dates)](std::string_view text,
                                      WidgetDate reference) -> std::optional<WidgetDate> {
        if (!from_widget_date(reference))
            return std::nullopt;
        const auto parsed =
            ostrel_i18n::Formats::for_settings(dates.formats)->parse_date(text, reference);
        if (!parsed)
            return std::nullopt;
        // A field never holds a date the task records cannot.
        const auto civil = from_widget_date(*parsed);
        if (!civil)
            return std::nullopt;
        return to_widget_date(*civil);
    };
}

WeekNumber week_number_callback(module::DateContext dates) {
    return [dates = std::move(dates)](WidgetDate date) -> std::optional<std::uint32_t> {
        if (!from_widget_date(date))
            return std::nullopt;
        return ostrel_i18n::Formats::for_settings(dates.formats)->week_number(date);
    };
}

FormatTime format_time_callback(module::DateContext dates) {
    return [dates = std::move(dates)](std::uint32_t minutes) {
        // The minutes go to the formatter as they come, so keeping them within 0 … 1439 is the
        // caller's part.
        return ostrel_i18n::Formats::for_settings(dates.formats)->format_minutes(minutes);
    };
}

ParseTime parse_time_callback(module::DateContext dates) {
    return [dates = std::move(dates)](std::string_view text) -> std::optional<std::uint32_t> {
        const auto time = ostrel_i18n::Formats::for_settings(dates.formats)->parse_time(text);
        if (!time)
            return std::nullopt;
        // 14:30 becomes 14 * 60 + 30 = 870.
        return std::uint32_t{time->hour} * 60 + time->minute;
    };
}

} // namespace ostrel_tasks_ui::convert
