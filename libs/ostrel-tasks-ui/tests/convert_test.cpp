/*
 * Checks the bridge between the widgets' date type and the civil dates of the tasks, in both
 * directions and at the edges of the year range. The second test calls the callbacks the date and
 * time fields use, each made from a context of locale and time zone. Input that cannot be
 * converted comes back as an empty text or no value.
 */
#include "dates.hpp"

#include <gtest/gtest.h>
#include <ostrel_tasks_ui/convert.hpp>
#include <vector>

namespace {

namespace convert = ostrel_tasks_ui::convert;
using convert::CivilDate;
using convert::WidgetDate;
using date::day;
using date::month;
using date::year;

// Builds the date without checking it, so the tests can hold days such as 29 February 2025 and see
// them refused.
WidgetDate ymd(int y, unsigned m, unsigned d) {
    return year{y} / month{m} / day{d};
}

TEST(WidgetDates, OnlyRealDaysOfTheCivilYearsConvert) {
    struct Case {
        WidgetDate widget;
        std::optional<CivilDate> expected;
    };
    // The civil years run from -9999 to 9999, both included and with a year 0. The rows for
    // 10000-01-01 and -10000-12-31 lie one day outside.
    const std::vector<Case> cases = {
        {ymd(2025, 3, 14), CivilDate{2025, 3, 14}},
        {ymd(2024, 2, 29), CivilDate{2024, 2, 29}},
        {ymd(2025, 2, 29), std::nullopt},
        {ymd(2025, 13, 1), std::nullopt},
        {ymd(9999, 12, 31), CivilDate{9999, 12, 31}},
        {ymd(10000, 1, 1), std::nullopt},
        {ymd(-9999, 1, 1), CivilDate{-9999, 1, 1}},
        {ymd(-10000, 12, 31), std::nullopt},
        {ymd(0, 1, 1), CivilDate{0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert::from_widget_date(c.widget), c.expected) << c.widget;
        // The way back is checked just for dates that converted, as there is no civil date
        // otherwise.
        if (c.expected) {
            EXPECT_EQ(convert::to_widget_date(*c.expected), c.widget);
        }
    }
}

TEST(FieldCallbacks, FormatAndReadInTheLocaleAndRefuseDatesOutsideTheCivilYears) {
    const auto de = dates::context("de-DE", "Europe/Berlin");
    const auto format = convert::format_date_callback(de);
    const auto parse = convert::parse_date_callback(de);
    const auto week = convert::week_number_callback(de);
    EXPECT_EQ(format(ymd(2025, 3, 14)), "14.03.2025");
    EXPECT_EQ(format(ymd(10000, 1, 1)), "");
    EXPECT_EQ(week(ymd(2025, 3, 14)), 11u);
    EXPECT_EQ(week(ymd(2021, 1, 3)), 53u); // ISO: still the last week of 2020
    EXPECT_EQ(week(ymd(10000, 1, 1)), std::nullopt);

    // The reference fills in what was not typed: "20" takes its month and year, "5.4." its year
    // alone. A reference outside the civil years therefore makes the result empty too.
    struct Parse {
        const char* text;
        WidgetDate reference;
        std::optional<WidgetDate> expected;
    };
    const std::vector<Parse> parses = {
        {"5.4.", ymd(2025, 3, 14), ymd(2025, 4, 5)},
        {"5.4.2026", ymd(2025, 3, 14), ymd(2026, 4, 5)},
        {"20", ymd(2025, 3, 14), ymd(2025, 3, 20)},
        {"31.2.", ymd(2025, 3, 14), std::nullopt},
        {"Montag", ymd(2025, 3, 14), std::nullopt},
        {"5.4.", ymd(10000, 3, 14), std::nullopt},
    };
    for (const Parse& p : parses)
        EXPECT_EQ(parse(p.text, p.reference), p.expected) << p.text;

    struct Time {
        const char* locale;
        std::uint32_t minutes;
        const char* text;
    };
    // Minutes count from midnight: 545 is 9 * 60 + 5 and 1265 is 21 * 60 + 5. The English texts
    // hold a narrow no-break space before AM and PM, which the parser must read back.
    for (const Time& t : std::vector<Time>{{"de-DE", 545, "09:05"},
                                           {"en-US", 545, "9:05\u202FAM"},
                                           {"en-US", 1265, "9:05\u202FPM"},
                                           {"de-DE", 0, "00:00"}}) {
        const auto context = dates::context(t.locale, "UTC");
        EXPECT_EQ(convert::format_time_callback(context)(t.minutes), t.text) << t.locale;
        EXPECT_EQ(convert::parse_time_callback(context)(t.text), t.minutes) << t.locale;
    }
    // Typed with a plain space and in lower case, as people do.
    EXPECT_EQ(convert::parse_time_callback(dates::context("en-US", "UTC"))("9:05 pm"), 1265u);
    const auto read_time = convert::parse_time_callback(de);
    EXPECT_EQ(read_time("9:05"), 545u);
    // Without a colon the last two digits are the minutes.
    EXPECT_EQ(read_time("905"), 545u);
    EXPECT_EQ(read_time("25:00"), std::nullopt);
    EXPECT_EQ(read_time("Mittag"), std::nullopt);
    // Each callback keeps the settings it was made with.
    const auto us = convert::format_date_callback(dates::context("en-US", "UTC"));
    EXPECT_EQ(us(ymd(2025, 3, 14)), "3/14/2025");
    EXPECT_EQ(format(ymd(2025, 3, 14)), "14.03.2025");
}

} // namespace
