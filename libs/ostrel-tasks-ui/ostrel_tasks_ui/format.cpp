/*
 * Turns dates and instants into the texts shown for tasks. Instants first go through
 * `date_in_zone` to become a civil day in the display zone, and from there they share `date_text`
 * with due dates. `today` is passed in by the caller throughout, so no function here reads a
 * clock, and an instant without a usable day ends as an empty text.
 */
#include "ostrel_tasks_ui/format.hpp"

#include "ostrel_tasks_ui/convert.hpp"

#include <ostrel_caldav_tasks/mapping.hpp>
#include <ostrel_calendar_model/time.hpp>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel_tasks_ui::format {

namespace {

std::string on_date_text(std::string_view key, Instant at, Date today,
                         const module::DateContext& dates) {
    // The day depends on the zone: 23:30 UTC already belongs to the next day in a zone one hour
    // ahead.
    const auto day = date_in_zone(at.seconds, at.nanoseconds, dates.time_zone);
    if (!day)
        return {};
    return ostrel_i18n::tr_args(key, {{"date", date_text(*day, today, dates)}});
}

} // namespace

std::string date_text(Date date, Date today, const module::DateContext& dates) {
    const auto formats = ostrel_i18n::Formats::for_settings(dates.formats);
    const auto day = convert::to_widget_date(date);
    return date.year == today.year ? formats->format_date_medium(day)
                                   : formats->format_date_with_year(day);
}

// `overdue` is taken as given and not checked against `today`, so the flag alone decides whether
// the word or date is wrapped in the overdue message.
std::string due_text(Date due, Date today, bool overdue, const module::DateContext& dates) {
    using ostrel_i18n::format::RelativeDay;
    std::string text;
    switch (ostrel_i18n::format::relative_day(convert::to_widget_date(due),
                                              convert::to_widget_date(today))) {
    case RelativeDay::Today:
        text = ostrel_i18n::tr("tasks-date-today");
        break;
    case RelativeDay::Tomorrow:
        text = ostrel_i18n::tr("tasks-date-tomorrow");
        break;
    case RelativeDay::Yesterday:
        text = ostrel_i18n::tr("tasks-date-yesterday");
        break;
    case RelativeDay::Other:
        text = date_text(due, today, dates);
        break;
    }
    if (!overdue)
        return text;
    return ostrel_i18n::tr_args("tasks-list-overdue", {{"date", std::move(text)}});
}

std::optional<Date> date_in_zone(std::int64_t seconds, std::uint32_t nanoseconds,
                                 const ostrel_caldav_tasks::TimeZone& zone) {
    const auto local =
        ostrel_caldav_tasks::mapping::local_time(Instant{seconds, nanoseconds}, zone);
    if (!local)
        return std::nullopt;
    // The conversion can succeed and still give a year beyond the calendar model's range, so both
    // bounds are checked before the day is handed on.
    const Date day = local->date();
    if (day.year < ostrel_calendar_model::time::min_year ||
        day.year > ostrel_calendar_model::time::max_year)
        return std::nullopt;
    return day;
}

std::string created_on_text(Instant created, Date today, const module::DateContext& dates) {
    return on_date_text("tasks-details-created-on", created, today, dates);
}

std::string completed_on_text(Instant completed, Date today, const module::DateContext& dates) {
    return on_date_text("tasks-details-completed-on", completed, today, dates);
}

} // namespace ostrel_tasks_ui::format
