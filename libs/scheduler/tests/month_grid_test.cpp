// The weeks of a month grid: which rows, which dates, which week numbers.
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <scheduler/month_grid.hpp>
#include <string>
#include <vector>

using scheduler::month::Date;
using scheduler::month::month_weeks;
using scheduler::month::Week;

namespace {

std::string iso(Date d) {
    return date::format("%F", d);
}

struct GridCase {
    std::int32_t year;
    std::uint32_t month;
    std::uint32_t first_weekday;
    std::string first_date;
    std::string last_date;
    std::vector<std::uint32_t> week_numbers;
};

void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.year << '-' << c.month << " first weekday " << c.first_weekday;
}

class MonthGrid : public testing::TestWithParam<GridCase> {};

TEST_P(MonthGrid, RowsDatesAndWeekNumbers) {
    const GridCase& c = GetParam();
    const std::vector<Week> weeks = month_weeks(c.year, c.month, c.first_weekday);
    ASSERT_FALSE(weeks.empty());
    EXPECT_EQ(iso(weeks.front().days.front()), c.first_date);
    EXPECT_EQ(iso(weeks.back().days.back()), c.last_date);
    std::vector<std::uint32_t> numbers;
    for (const Week& w : weeks)
        numbers.push_back(w.iso_week);
    EXPECT_EQ(numbers, c.week_numbers);

    // Rows are consecutive days, each starts on the first weekday, and each holds a day of
    // the month.
    date::sys_days expected{weeks.front().days.front()};
    for (const Week& w : weeks) {
        EXPECT_EQ(date::weekday{w.days[0]}.iso_encoding() - 1, c.first_weekday % 7);
        bool holds_month = false;
        for (const Date& d : w.days) {
            EXPECT_EQ(date::sys_days{d}, expected) << iso(d);
            expected += date::days{1};
            holds_month |= d.year() == date::year{c.year} && d.month() == date::month{c.month};
        }
        EXPECT_TRUE(holds_month) << iso(w.days[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Months, MonthGrid,
    testing::Values(GridCase{2024, 6, 0, "2024-05-27", "2024-06-30", {22, 23, 24, 25, 26}},
                    // Starts on Monday and has 28 days: exactly four rows.
                    GridCase{2021, 2, 0, "2021-02-01", "2021-02-28", {5, 6, 7, 8}},
                    // Sunday first: the first row's Thursday is 31 December 2020, in ISO week 53.
                    GridCase{2021, 1, 6, "2020-12-27", "2021-02-06", {53, 1, 2, 3, 4, 5}},
                    GridCase{2026, 3, 0, "2026-02-23", "2026-04-05", {9, 10, 11, 12, 13, 14}},
                    // The month starts on the first weekday: no row of the previous month.
                    GridCase{2026, 3, 6, "2026-03-01", "2026-04-04", {10, 11, 12, 13, 14}},
                    // A first weekday past Sunday counts modulo 7 (9 is Wednesday).
                    GridCase{2024, 6, 9, "2024-05-29", "2024-07-02", {22, 23, 24, 25, 26}},
                    // The year's last week reaches into the next year.
                    GridCase{2025, 12, 0, "2025-12-01", "2026-01-04", {49, 50, 51, 52, 1}}));

TEST(MonthGrid, InvalidMonthsHaveNoWeeks) {
    for (const auto& [year, month] : std::vector<std::pair<std::int32_t, std::uint32_t>>{
             {2024, 0},
             {2024, 13},
             {2024, 4'000'000'000U},
             {40'000, 1},
             {-40'000, 1},
             // The grid would reach past the date library's last year.
             {32767, 12}})
        EXPECT_TRUE(month_weeks(year, month, 0).empty()) << year << "-" << month;
    EXPECT_FALSE(month_weeks(32767, 11, 0).empty());
}

} // namespace
