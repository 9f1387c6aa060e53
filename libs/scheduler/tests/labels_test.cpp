// The label set the widgets carry and the date conventions they share.
#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <scheduler/labels.hpp>
#include <string>
#include <test_support/expected.hpp>
#include <vector>

namespace labels = scheduler::labels;
using labels::Date;
using labels::LabelsError;
using labels::SchedulerLabels;
using test_support::FailsWith;
using test_support::HasValue;
using namespace date::literals;

namespace {

// Copies the shared strings into plain ones, so that a header can be compared with a vector
// literal and printed on failure.
std::vector<std::string> header_texts(const std::array<labels::SharedString, 7>& header) {
    std::vector<std::string> out;
    for (const labels::SharedString& text : header)
        out.push_back(text.str());
    return out;
}

// Year-month-day text for failure messages, since a row is otherwise hard to tell from its
// neighbours.
std::string iso(Date d) {
    return date::format("%F", d);
}

// from_texts assigns texts by position, so January has to come first.
const std::vector<std::string> german_months = {"Januar",    "Februar", "März",     "April",
                                                "Mai",       "Juni",    "Juli",     "August",
                                                "September", "Oktober", "November", "Dezember"};
// Monday comes first, matching the weekday numbers used throughout, where Monday is 0 and Sunday
// is 6.
const std::vector<std::string> german_weekdays = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                                  "Freitag", "Samstag",  "Sonntag"};

TEST(SchedulerLabels, EnglishDefaults) {
    const SchedulerLabels en = SchedulerLabels::english();
    EXPECT_THAT(en.months,
                testing::ElementsAre("January", "February", "March", "April", "May", "June", "July",
                                     "August", "September", "October", "November", "December"));
    // Checks the order as well as the texts: header rotation relies on Monday being at index 0.
    EXPECT_THAT(en.weekdays, testing::ElementsAre("Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"));
    EXPECT_EQ(en.week, "Wk");
}

// Months are numbered from 1 but stored from index 0. Month 0 needs its own check, because an
// unsigned 0 - 1 wraps to 4294967295 instead of going negative. The last row passes that same
// large value as the month.
TEST(SchedulerLabels, MonthNameIsEmptyOutsideOneToTwelve) {
    const SchedulerLabels en = SchedulerLabels::english();
    const struct {
        std::uint32_t month;
        std::string name;
    } cases[] = {{1, "January"}, {6, "June"}, {12, "December"},
                 {0, ""},        {13, ""},    {static_cast<std::uint32_t>(-1), ""}};
    for (const auto& c : cases)
        EXPECT_EQ(labels::month_name(en, c.month), c.name) << "month " << c.month;
}

// The header is the weekday list rotated to begin at first_weekday. With 2 it starts at We,
// reaches Su in the fifth column and continues with Mo and Tu.
TEST(SchedulerLabels, HeaderStartsOnTheFirstWeekday) {
    const SchedulerLabels en = SchedulerLabels::english();
    const struct {
        std::uint32_t first_weekday;
        std::vector<std::string> header;
    } cases[] = {
        {0, {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}},
        {2, {"We", "Th", "Fr", "Sa", "Su", "Mo", "Tu"}},
        {6, {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"}},
        {7, {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}}, // taken modulo 7
    };
    for (const auto& c : cases)
        EXPECT_EQ(header_texts(labels::weekday_header(en, c.first_weekday)), c.header)
            << "first weekday " << c.first_weekday;
}

// Month 3 is the third text passed in, and first weekday 6 puts Sonntag in front of Montag. Long
// texts come back whole, so any shortening is left to the caller.
TEST(SchedulerLabels, BuiltFromTextsInOrderAndShownUnshortened) {
    const auto built = SchedulerLabels::from_texts(german_months, german_weekdays, "KW");
    // The checks below dereference the result, so a failed build has to stop the test here.
    ASSERT_THAT(built, HasValue());
    EXPECT_EQ(labels::month_name(*built, 3), "März");
    EXPECT_EQ(built->week, "KW");
    EXPECT_EQ(header_texts(labels::weekday_header(*built, 6)),
              (std::vector<std::string>{"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag",
                                        "Freitag", "Samstag"}));
}

// A wrong number of texts gives an error that carries the number received: one month too few
// reports 11, one weekday too many reports 8.
TEST(SchedulerLabels, IncompleteTextsBuildNoSet) {
    const std::vector<std::string> eleven(german_months.begin(), german_months.end() - 1);
    const std::vector<std::string> eight = {"a", "b", "c", "d", "e", "f", "g", "h"};
    EXPECT_THAT(SchedulerLabels::from_texts(eleven, german_weekdays, "KW"),
                FailsWith(LabelsError{LabelsError::Kind::MonthCount, 11}));
    EXPECT_THAT(SchedulerLabels::from_texts(german_months, eight, "KW"),
                FailsWith(LabelsError{LabelsError::Kind::WeekdayCount, 8}));
    // Both lists are wrong here, and the month count is the one reported, so months take
    // precedence over weekdays.
    EXPECT_THAT(SchedulerLabels::from_texts({}, {}, ""),
                FailsWith(LabelsError{LabelsError::Kind::MonthCount, 0}));
    EXPECT_EQ(labels::to_string(LabelsError{LabelsError::Kind::WeekdayCount, 8}),
              "8 weekday texts instead of 7");
}

// same_buffer compares the storage and not the characters, so equal texts in separate allocations
// would fail. Copying a label set therefore does not duplicate its texts.
TEST(SchedulerLabels, CopiesShareTheTexts) {
    const auto built = SchedulerLabels::from_texts(german_months, german_weekdays, "KW");
    ASSERT_THAT(built, HasValue());
    const SchedulerLabels copy = *built;
    EXPECT_TRUE(copy.months[0].same_buffer(built->months[0]));
    EXPECT_TRUE(copy.weekdays[6].same_buffer(built->weekdays[6]));
    EXPECT_TRUE(copy.week.same_buffer(built->week));
    // The header hands out the shared texts too. With first weekday 3, its first column is the
    // stored entry at index 3.
    EXPECT_TRUE(labels::weekday_header(copy, 3)[0].same_buffer(built->weekdays[3]));
}

// Monday is 0 here, unlike the C library's tm_wday, which counts from Sunday. 2024-05-27 is a
// Monday and gives 0; 1970-01-01 was a Thursday and gives 3.
TEST(DateConventions, WeekdaysCountFromMondayZero) {
    const struct {
        Date date;
        std::uint8_t weekday;
    } cases[] = {
        {2024_y / 5 / 27, 0}, {2021_y / 2 / 1, 0},   {2026_y / 3 / 1, 6},
        {2021_y / 1 / 2, 5},  {2020_y / 12 / 31, 3}, {1970_y / 1 / 1, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels::weekday_number(c.date), c.weekday) << iso(c.date);
}

// The week number comes from the Thursday of the same Monday-to-Sunday week, which can lie in
// another year. Sunday 2021-01-03 belongs to Thursday 2020-12-31 and gives 53, while Monday
// 2008-12-29 belongs to Thursday 2009-01-01 and gives 1.
TEST(DateConventions, IsoWeekIsTheWeekOfItsThursday) {
    const struct {
        Date date;
        std::uint32_t week;
    } cases[] = {
        {2024_y / 5 / 27, 22}, {2024_y / 6 / 30, 26},  {2021_y / 2 / 1, 5},
        {2021_y / 2 / 28, 8},  {2020_y / 12 / 31, 53}, {2021_y / 1 / 3, 53}, // Sunday of week 53
        {2021_y / 1 / 4, 1},   {2008_y / 12 / 29, 1},                        // week 1 of 2009
        {2010_y / 1 / 3, 53},  {2026_y / 12 / 31, 53}, {2027_y / 1 / 1, 53},
        {2026_y / 2 / 23, 9},  {2026_y / 4 / 5, 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels::iso_week_number(c.date), c.week) << iso(c.date);
}

// The result is the first of the target month, so 31 January plus one month is 1 February and no
// missing 31 February arises. Thirteen months back from January 2024 is December 2022.
TEST(DateConventions, MonthStepsWorkOnTheFirstAndStayInRange) {
    // The ends of the range date::year can hold. A step past them falls back to the first of the
    // starting month, and the INT64 rows expect the same without overflowing.
    const Date last = date::year::max() / 12 / 31;
    const Date first = date::year::min() / 1 / 1;
    const struct {
        Date date;
        std::int64_t months;
        Date expected;
    } cases[] = {
        {2024_y / 1 / 31, 1, 2024_y / 2 / 1},        {2024_y / 3 / 15, -3, 2023_y / 12 / 1},
        {2024_y / 12 / 5, 1, 2025_y / 1 / 1},        {2024_y / 1 / 1, -13, 2022_y / 12 / 1},
        {2024_y / 6 / 9, 0, 2024_y / 6 / 1},         {2024_y / 6 / 9, 24, 2026_y / 6 / 1},
        {last, 1, date::year::max() / 12 / 1},       {first, -1, first},
        {first, 1, date::year::min() / 2 / 1},       {2024_y / 6 / 9, INT64_MAX, 2024_y / 6 / 1},
        {2024_y / 6 / 9, INT64_MIN, 2024_y / 6 / 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels::shift_month(c.date, c.months), c.expected)
            << iso(c.date) << " by " << c.months;
}

// Steps cross month, year and leap-day boundaries: 27 May plus 34 days uses 4 to reach 31 May and
// the other 30 to reach 30 June. A step out of range returns the date itself, not the first of its
// month as shift_month does.
TEST(DateConventions, DayStepsStayInRange) {
    const Date last = date::year::max() / 12 / 31;
    const Date first = date::year::min() / 1 / 1;
    const struct {
        Date date;
        std::int64_t days;
        Date expected;
    } cases[] = {
        {2024_y / 2 / 28, 1, 2024_y / 2 / 29},
        {2024_y / 3 / 1, -1, 2024_y / 2 / 29},
        {2023_y / 12 / 31, 1, 2024_y / 1 / 1},
        {2024_y / 5 / 27, 34, 2024_y / 6 / 30},
        {last, 1, last},
        {last, -1, date::year::max() / 12 / 30},
        {first, -1, first},
        {first, 1, date::year::min() / 1 / 2},
        {2024_y / 6 / 9, INT64_MAX, 2024_y / 6 / 9},
        {2024_y / 6 / 9, INT64_MIN, 2024_y / 6 / 9},
        {2023_y / 2 / 30, 1, 2023_y / 2 / 30}, // not a date: kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels::add_days(c.date, c.days), c.expected) << iso(c.date) << " by " << c.days;
}

} // namespace
