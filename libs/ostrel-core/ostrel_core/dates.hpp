#pragma once

// Where a civil date falls relative to today, in the steps the mail views group their lists by:
// the future, today, yesterday, a day of the current week, last week, earlier this month, or an
// earlier month. Pure calendar arithmetic (Gregorian, also before 1582); no zone, no clock.

#include <cstdint>
#include <date/date.h>

namespace ostrel_core::dates {

struct DateGroup {
    enum class Kind : std::uint8_t {
        Future = 0,
        Today = 1,
        Yesterday = 2,
        Weekday = 3, // in the current week, before yesterday
        LastWeek = 4,
        EarlierThisMonth = 5,
        Month = 6,
    };
    Kind kind = Kind::Today;
    std::uint8_t weekday = 0; // Weekday only: 1 Monday … 7 Sunday; else 0
    std::int16_t year = 0;    // Month only; else 0
    std::uint8_t month = 0;   // Month only: 1 … 12; else 0

    static DateGroup of_kind(Kind kind) { return DateGroup{kind}; }
    static DateGroup of_weekday(std::uint8_t weekday) { return DateGroup{Kind::Weekday, weekday}; }
    static DateGroup of_month(std::int16_t year, std::uint8_t month) {
        return DateGroup{Kind::Month, 0, year, month};
    }
    bool operator==(const DateGroup&) const = default;
};

// 1 Monday … 7 Sunday.
std::uint8_t weekday_number(date::year_month_day date);

// The group of `date` seen from `today` for a week starting on `first_weekday` (1 Monday …
// 7 Sunday; other values are taken modulo 7, so 0 is Sunday). The current week runs from its
// first day up to today; last week is the seven days before it. First match wins: later than
// today, today, the day before, the current week, last week, today's month, else the date's
// month. Defined for valid dates of the years −9999 to 9999.
DateGroup classify_date(date::year_month_day today, date::year_month_day date,
                        std::uint8_t first_weekday);

} // namespace ostrel_core::dates
