#pragma once

// The texts the calendar widgets show without looking anything up (month names, weekday
// abbreviations, the week-number column's header) and the date conventions the widgets share.
// The owner hands a label set in; a widget given none shows the English defaults.
//
// Conventions: a date is a civil date of the date library (proleptic Gregorian, no time of day,
// no zone); weekdays are numbered Monday 0 … Sunday 6 wherever a widget takes a first weekday;
// a time of day is minutes since midnight, 0 … 1439. Day and month steps that would leave the
// date library's years (−32767 … 32767) keep the previous value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <date/date.h>
#include <expected>
#include <optional>
#include <ostrel_core/store.hpp>
#include <span>
#include <string>
#include <string_view>

namespace scheduler::labels {

using ostrel_core::SharedString;

using Date = date::year_month_day;
using OptionalDate = std::optional<Date>;
using MinuteOfDay = std::int32_t;

// A label set that could not be built: the caller's list had the wrong number of texts.
struct LabelsError {
    enum class Kind : std::uint8_t {
        MonthCount,   // not twelve month names
        WeekdayCount, // not seven weekday texts
    };
    Kind kind = Kind::MonthCount;
    std::size_t given = 0;

    bool operator==(const LabelsError&) const = default;
};

std::string to_string(const LabelsError& error);

// Copying a set copies 19 references, not the texts, so many widgets may hold one.
struct SchedulerLabels {
    std::array<SharedString, 12> months;  // 0 January … 11 December
    std::array<SharedString, 7> weekdays; // 0 Monday … 6 Sunday
    SharedString week;                    // header of the week-number column

    // January … December, Mo … Su, "Wk".
    static SchedulerLabels english();

    // The caller's texts in order, January and Monday first; the set is complete or not built.
    // Errors: MonthCount (checked first), WeekdayCount.
    static std::expected<SchedulerLabels, LabelsError>
    from_texts(std::span<const std::string> months, std::span<const std::string> weekdays,
               std::string_view week);

    bool operator==(const SchedulerLabels&) const = default;
};

// The name of month 1 … 12; an empty text for any other number.
SharedString month_name(const SchedulerLabels& labels, std::uint32_t month);

// The weekday texts in column order for a week starting on `first_weekday`: column c shows
// weekdays[(c + first_weekday) mod 7]. Texts are shown as given, never shortened.
std::array<SharedString, 7> weekday_header(const SchedulerLabels& labels,
                                           std::uint32_t first_weekday);

// Monday 0 … Sunday 6.
std::uint8_t weekday_number(Date date);

// The ISO 8601 week (1 … 53) the date falls in: the week of its Thursday, Monday first.
std::uint32_t iso_week_number(Date date);

Date first_of_month(Date date);

// first_of_month(date) moved by `months` (negative: backwards); first_of_month(date) itself when
// the result would leave the date library's years.
Date shift_month(Date date, std::int64_t months);

// `date` moved by whole days; `date` itself when the result would leave the date library's years
// or `date` is not a valid date.
Date add_days(Date date, std::int64_t days);

} // namespace scheduler::labels
