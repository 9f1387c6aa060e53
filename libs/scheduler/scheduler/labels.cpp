/*
 * Builds checked label sets and does the calendar arithmetic on them and on civil dates. Day
 * arithmetic goes through a day count since 1970-01-01, while month arithmetic uses one running
 * index of twelve months per year. Both test the target against the date library's range and hand
 * back an unmoved value instead of failing. The functions share no mutable state, so they can be
 * called in any order.
 */
#include <fmt/format.h>
#include <ostrel_core/check.hpp>
#include <scheduler/labels.hpp>

namespace scheduler::labels {

namespace {

constexpr std::int64_t min_year = static_cast<int>(date::year::min());
constexpr std::int64_t max_year = static_cast<int>(date::year::max());

// The first and last day the date library can name, as days since 1970-01-01.
std::int64_t first_day() {
    return date::sys_days{date::year{static_cast<int>(min_year)} / 1 / 1}
        .time_since_epoch()
        .count();
}
std::int64_t last_day() {
    return date::sys_days{date::year{static_cast<int>(max_year)} / 12 / 31}
        .time_since_epoch()
        .count();
}

} // namespace

std::string to_string(const LabelsError& error) {
    switch (error.kind) {
    case LabelsError::Kind::MonthCount:
        return fmt::format("{} month names instead of 12", error.given);
    case LabelsError::Kind::WeekdayCount:
        return fmt::format("{} weekday texts instead of 7", error.given);
    }
    // Each kind returns above, so control gets here only with a value outside the enumeration.
    ostrel_core::check::unreachable("unknown label error kind");
}

SchedulerLabels SchedulerLabels::english() {
    return SchedulerLabels{
        .months = {"January", "February", "March", "April", "May", "June", "July", "August",
                   "September", "October", "November", "December"},
        .weekdays = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"},
        .week = "Wk",
    };
}

std::expected<SchedulerLabels, LabelsError>
SchedulerLabels::from_texts(std::span<const std::string> months,
                            std::span<const std::string> weekdays, std::string_view week) {
    SchedulerLabels labels;
    // Both counts are checked before any copying because the loops below run to the caller's sizes
    // and index fixed arrays; a longer list would write past their end.
    if (months.size() != labels.months.size())
        return std::unexpected(LabelsError{LabelsError::Kind::MonthCount, months.size()});
    if (weekdays.size() != labels.weekdays.size())
        return std::unexpected(LabelsError{LabelsError::Kind::WeekdayCount, weekdays.size()});
    for (std::size_t i = 0; i < months.size(); ++i)
        labels.months[i] = SharedString(months[i]);
    for (std::size_t i = 0; i < weekdays.size(); ++i)
        labels.weekdays[i] = SharedString(weekdays[i]);
    labels.week = SharedString(week);
    return labels;
}

SharedString month_name(const SchedulerLabels& labels, std::uint32_t month) {
    // Zero must be caught here, since the unsigned month - 1 would wrap to a huge index.
    if (month < 1 || month > labels.months.size())
        return {};
    return labels.months[month - 1];
}

std::array<SharedString, 7> weekday_header(const SchedulerLabels& labels,
                                           std::uint32_t first_weekday) {
    std::array<SharedString, 7> header;
    // The sum is taken in 64 bits so that a very large first_weekday cannot wrap before the modulo
    // and shift the columns. With first_weekday 6, column 1 gives 7 % 7 = 0, Monday.
    for (std::uint32_t c = 0; c < header.size(); ++c)
        header[c] = labels.weekdays[(std::uint64_t{c} + first_weekday) % 7];
    return header;
}

std::uint8_t weekday_number(Date date) {
    return static_cast<std::uint8_t>(date::weekday{date::sys_days{date}}.iso_encoding() - 1);
}

std::uint32_t iso_week_number(Date date) {
    const date::sys_days day{date};
    // The offset is negative from Friday on. Friday 2021-01-01 has number 4, so its Thursday is
    // 2020-12-31, 365 days after that year's start: 365 / 7 + 1 = week 53.
    const date::sys_days thursday = day + date::days{3 - weekday_number(date)};
    // The Thursday's year is the ISO year; its first Thursday lies in week 1.
    const date::sys_days new_year{date::year_month_day{thursday}.year() / 1 / 1};
    return static_cast<std::uint32_t>((thursday - new_year).count() / 7 + 1);
}

Date first_of_month(Date date) {
    return date.year() / date.month() / 1;
}

Date shift_month(Date date, std::int64_t months) {
    const Date first = first_of_month(date);
    const std::int64_t span = (max_year - min_year + 1) * 12;
    // A shift longer than the whole range cannot land inside it; refusing it first also keeps the
    // sum below from overflowing.
    if (months > span || months < -span)
        return first;
    const std::int64_t index = std::int64_t{static_cast<int>(first.year())} * 12 +
                               (static_cast<unsigned>(first.month()) - 1) + months;
    // Floor division: month index −1 is December of the year before.
    std::int64_t year = index / 12;
    std::int64_t month0 = index % 12;
    // C++ division truncates towards zero: index −13 gives year −1 and remainder −1, corrected
    // here to year −2 and month0 11.
    if (month0 < 0) {
        month0 += 12;
        --year;
    }
    if (year < min_year || year > max_year)
        return first;
    return date::year{static_cast<int>(year)} / date::month{static_cast<unsigned>(month0 + 1)} / 1;
}

Date add_days(Date date, std::int64_t days) {
    if (!date.ok())
        return date;
    const std::int64_t from = date::sys_days{date}.time_since_epoch().count();
    // Comparing with the distance left to each end avoids adding a huge `days` to `from`, and
    // ensures the sum fits the int cast below.
    if (days > last_day() - from || days < first_day() - from)
        return date;
    return Date{date::sys_days{date::days{static_cast<int>(from + days)}}};
}

} // namespace scheduler::labels
