#include <gtest/gtest.h>
#include <ostrel_core/dates.hpp>
#include <string>
#include <vector>

using namespace date::literals;
using ostrel_core::dates::classify_date;
using ostrel_core::dates::DateGroup;
using Kind = DateGroup::Kind;

namespace {

DateGroup kind(Kind k) {
    return DateGroup::of_kind(k);
}

struct Case {
    date::year_month_day today;
    std::uint8_t first_weekday;
    date::year_month_day date;
    DateGroup expected;
};

} // namespace

TEST(ClassifyDate, FollowsTheWeekAroundWednesday14October2026) {
    const auto t = 2026_y / 10 / 14; // a Wednesday
    const std::vector<Case> cases{
        {t, 1, 2026_y / 10 / 15, kind(Kind::Future)},
        {t, 1, 2027_y / 1 / 1, kind(Kind::Future)},
        {t, 1, 2026_y / 10 / 14, kind(Kind::Today)},
        {t, 1, 2026_y / 10 / 13, kind(Kind::Yesterday)},
        {t, 1, 2026_y / 10 / 12, DateGroup::of_weekday(1)},
        {t, 1, 2026_y / 10 / 11, kind(Kind::LastWeek)},
        {t, 1, 2026_y / 10 / 5, kind(Kind::LastWeek)},
        {t, 1, 2026_y / 10 / 4, kind(Kind::EarlierThisMonth)},
        {t, 1, 2026_y / 10 / 1, kind(Kind::EarlierThisMonth)},
        {t, 1, 2026_y / 9 / 30, DateGroup::of_month(2026, 9)},
        {t, 1, 2025_y / 10 / 14, DateGroup::of_month(2025, 10)},
        // A week starting on Sunday takes Sunday 11 into the current week.
        {t, 7, 2026_y / 10 / 13, kind(Kind::Yesterday)},
        {t, 7, 2026_y / 10 / 12, DateGroup::of_weekday(1)},
        {t, 7, 2026_y / 10 / 11, DateGroup::of_weekday(7)},
        {t, 7, 2026_y / 10 / 10, kind(Kind::LastWeek)},
        {t, 7, 2026_y / 10 / 4, kind(Kind::LastWeek)},
        {t, 7, 2026_y / 10 / 3, kind(Kind::EarlierThisMonth)},
        {t, 7, 2026_y / 9 / 30, DateGroup::of_month(2026, 9)},
        // Today on the week's first day: no weekday group at all.
        {2026_y / 10 / 12, 1, 2026_y / 10 / 11, kind(Kind::Yesterday)},
        {2026_y / 10 / 12, 1, 2026_y / 10 / 10, kind(Kind::LastWeek)},
        {2026_y / 10 / 12, 1, 2026_y / 10 / 5, kind(Kind::LastWeek)},
        {2026_y / 10 / 12, 1, 2026_y / 10 / 4, kind(Kind::EarlierThisMonth)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_date(c.today, c.date, c.first_weekday), c.expected)
            << date::format("%F", date::sys_days(c.date)) << " from "
            << date::format("%F", date::sys_days(c.today)) << ", week from "
            << int(c.first_weekday);
}

TEST(ClassifyDate, CrossesMonthAndYearEnds) {
    const std::vector<Case> cases{
        // 2028 is a leap year, 2027 is not, 2100 is not.
        {2028_y / 3 / 1, 1, 2028_y / 2 / 29, kind(Kind::Yesterday)},
        {2028_y / 3 / 1, 1, 2028_y / 2 / 28, DateGroup::of_weekday(1)},
        {2027_y / 3 / 1, 1, 2027_y / 2 / 28, kind(Kind::Yesterday)},
        {2100_y / 3 / 1, 1, 2100_y / 2 / 28, kind(Kind::Yesterday)},
        // The previous month older than last week is that month, never "earlier this month".
        {2028_y / 3 / 1, 1, 2028_y / 2 / 21, kind(Kind::LastWeek)},
        {2028_y / 3 / 1, 1, 2028_y / 2 / 20, DateGroup::of_month(2028, 2)},
        {2027_y / 1 / 1, 1, 2026_y / 12 / 31, kind(Kind::Yesterday)},
        {2027_y / 1 / 1, 1, 2026_y / 12 / 28, DateGroup::of_weekday(1)},
        {2027_y / 1 / 1, 1, 2026_y / 12 / 27, kind(Kind::LastWeek)},
        {2027_y / 1 / 1, 1, 2026_y / 12 / 20, DateGroup::of_month(2026, 12)},
        {2027_y / 1 / 1, 1, 2027_y / 1 / 2, kind(Kind::Future)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_date(c.today, c.date, c.first_weekday), c.expected)
            << date::format("%F", date::sys_days(c.date)) << " from "
            << date::format("%F", date::sys_days(c.today));
}

TEST(ClassifyDate, AnyFirstWeekdayGivesAWeekdayOfOneToSeven) {
    // Sunday 18 October 2026 as today; a first weekday of 0 or 14 is Sunday, 8 is Monday.
    const auto t = 2026_y / 10 / 18;
    for (std::uint8_t first : {0, 1, 7, 8, 14, 255}) {
        for (int back = 2; back <= 6; ++back) {
            const date::year_month_day d(date::sys_days(t) - date::days(back));
            const DateGroup g = classify_date(t, d, first);
            if (g.kind == Kind::Weekday) {
                EXPECT_GE(g.weekday, 1);
                EXPECT_LE(g.weekday, 7);
            }
        }
    }
    EXPECT_EQ(classify_date(t, 2026_y / 10 / 12, 8), DateGroup::of_weekday(1));
    EXPECT_EQ(classify_date(t, 2026_y / 10 / 12, 0), kind(Kind::LastWeek));
    EXPECT_EQ(classify_date(t, 2026_y / 10 / 16, 14), kind(Kind::LastWeek));
}

TEST(ClassifyDate, HoldsAtTheEndsOfTheYearRange) {
    EXPECT_EQ(classify_date(9999_y / 12 / 31, 9999_y / 12 / 30, 1), kind(Kind::Yesterday));
    EXPECT_EQ(classify_date(9999_y / 12 / 31, date::year(-9999) / 1 / 1, 1),
              DateGroup::of_month(-9999, 1));
    EXPECT_EQ(classify_date(date::year(-9999) / 1 / 1, 9999_y / 12 / 31, 1), kind(Kind::Future));
}
