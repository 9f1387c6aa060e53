/*
 * Checks the texts the module writes for due, created and completed dates, in German and English,
 * and the day an instant falls on. The expected texts depend on two things set apart: the
 * interface language, which is global and switched before a call, and the context passed in with
 * its formats and time zone. Today is an argument as well, so the results do not change with the
 * real date. An instant is first turned into a day in the context's zone, and that day then
 * decides whether the year is written.
 */
#include "dates.hpp"

#include <gtest/gtest.h>
#include <ostrel_tasks_ui/format.hpp>
#include <vector>

namespace {

namespace format = ostrel_tasks_ui::format;
using format::Date;
using format::Instant;

constexpr Date kToday{2025, 3, 14}; // a Friday

TEST(DueText, WordsForTheNearDaysTheYearOnlyOutsideThisYearAndTheOverdueWrapper) {
    const auto de = dates::context("de-DE", "Europe/Berlin");
    const auto en = dates::context("en-US", "America/New_York");
    struct Case {
        Date due;
        bool overdue;
        const char* de;
        const char* en;
    };
    // 13 March appears with and without the wrapper: the overdue flag comes from the caller and is
    // not worked out from the date.
    const std::vector<Case> cases = {
        {kToday, false, "Heute", "Today"},
        {Date{2025, 3, 15}, false, "Morgen", "Tomorrow"},
        {Date{2025, 3, 13}, false, "Gestern", "Yesterday"},
        {Date{2025, 3, 13}, true, "Überfällig: Gestern", "Overdue: Yesterday"},
        {Date{2025, 3, 11}, true, "Überfällig: Di., 11. März", "Overdue: Tue, Mar 11"},
        {Date{2025, 3, 11}, false, "Di., 11. März", "Tue, Mar 11"},
        {Date{2025, 3, 16}, false, "So., 16. März", "Sun, Mar 16"},
        {Date{2026, 3, 16}, false, "16. März 2026", "March 16, 2026"},
        {Date{2024, 12, 31}, true, "Überfällig: 31. Dezember 2024", "Overdue: December 31, 2024"},
        {Date{2026, 1, 1}, false, "1. Januar 2026", "January 1, 2026"},
    };
    for (const Case& c : cases) {
        dates::use_language("de");
        EXPECT_EQ(format::due_text(c.due, kToday, c.overdue, de), c.de);
        dates::use_language("en");
        EXPECT_EQ(format::due_text(c.due, kToday, c.overdue, en), c.en);
    }
    // Tomorrow of the last day of a year is a word, not a date of the next year.
    dates::use_language("de");
    EXPECT_EQ(format::due_text(Date{2026, 1, 1}, Date{2025, 12, 31}, false, de), "Morgen");
}

TEST(DatesInTheZone, TheDayOfAnInstantIsTheDisplayZonesDay) {
    const auto zone = [](const char* name) { return *ostrel_caldav_tasks::TimeZone::named(name); };
    struct Case {
        std::int64_t seconds;
        const char* zone;
        std::optional<Date> expected;
    };
    // The moment is 00:30 on the 14th in Berlin but 19:30 on the 13th in New York; five hours
    // later it is 00:30 on the 14th there too.
    const std::int64_t late = 1'741'908'600; // 2025-03-13 23:30 UTC
    const std::vector<Case> cases = {
        {0, "UTC", Date{1970, 1, 1}},
        {-1, "UTC", Date{1969, 12, 31}},
        {late, "UTC", Date{2025, 3, 13}},
        {late, "Europe/Berlin", Date{2025, 3, 14}},
        {late, "America/New_York", Date{2025, 3, 13}},
        {late + 3600 * 5, "America/New_York", Date{2025, 3, 14}},
        {INT64_MAX, "UTC", std::nullopt},
        {INT64_MIN, "Europe/Berlin", std::nullopt},
    };
    // With the largest nanosecond part, second -1 is still 31 December 1969, so nothing may round
    // up into the next second.
    for (const Case& c : cases)
        EXPECT_EQ(format::date_in_zone(c.seconds, 999'999'999, zone(c.zone)), c.expected)
            << c.seconds << " " << c.zone;
}

TEST(DetailsDates, CreatedAndCompletedOnTheirDayInTheDisplayZone) {
    const auto de = dates::context("de-DE", "Europe/Berlin");
    dates::use_language("de");
    const Instant late{1'741'908'600, 0}; // Friday 00:30 in Berlin
    EXPECT_EQ(format::created_on_text(late, kToday, de), "Erstellt am Fr., 14. März");
    EXPECT_EQ(format::completed_on_text(late, kToday, de), "Erledigt am Fr., 14. März");
    EXPECT_EQ(format::created_on_text(late, Date{2026, 1, 2}, de), "Erstellt am 14. März 2025");
    // An instant without a calendar day gives an empty text.
    EXPECT_EQ(format::completed_on_text(Instant{INT64_MAX, 0}, kToday, de), "");
    dates::use_language("en");
    EXPECT_EQ(format::completed_on_text(late, kToday, dates::context("en-US", "UTC")),
              "Completed on Thu, Mar 13");
}

} // namespace
