/*
 * Checks the converters that turn calendar data into the small callables the widgets use for week
 * numbers, marked days and hour labels. Each test builds a callable through `convert`, then calls
 * it directly with dates or hours. Expected values sit at the edges of the supported years and of
 * the two clock styles.
 */
#include <date/date.h>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_calendar_ui/widget_callbacks.hpp>
#include <ostrel_i18n/translator.hpp>
#include <scheduler/month_grid.hpp>

namespace {

namespace convert = ostrel_calendar_ui::convert;
using ostrel_calendar_ui::WeekConfig;

// Text resources are registered once for the suite, while the language is set again before each
// test, because the "PM" check depends on English texts.
class WidgetCallbacks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ostrel_calendar_ui::texts::register_resources(); }
    void SetUp() override { ASSERT_TRUE(ostrel_i18n::set_language("en").has_value()); }
};

TEST_F(WidgetCallbacks, WeekNumbersOfTheWeeksFirstDate) {
    struct Case {
        int year;
        unsigned month;
        std::vector<std::uint32_t> numbers;
    };
    // March 2026 begins on a Sunday, so its Monday-first grid starts on 23 February, in ISO week
    // 9, and needs six rows.
    const std::vector<Case> cases = {
        {2026, 3, {9, 10, 11, 12, 13, 14}},
        // The grid's first Monday, 28 December 2026, lies in ISO week 53.
        {2027, 1, {53, 1, 2, 3, 4}},
        {9999, 12, {48, 49, 50, 51, 52}},
        // Only the first week begins in a year the calendar holds.
        {10000, 1, {52, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        const auto fn = convert::mini_month_week_number(WeekConfig{});
        std::vector<std::uint32_t> numbers;
        for (const auto& week : scheduler::month::month_weeks(c.year, c.month, 0))
            numbers.push_back((*fn)(week));
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST_F(WidgetCallbacks, MarkedDaysAreTheGivenOnes) {
    const auto marked = convert::mini_month_marked({{2026, 3, 5}, {-9999, 1, 1}});
    EXPECT_TRUE((*marked)(date::year(2026) / 3 / 5));
    EXPECT_TRUE((*marked)(date::year(-9999) / 1 / 1));
    EXPECT_FALSE((*marked)(date::year(2026) / 3 / 6));
    // Same month and day as a marked date, so a match that ignored the year would fail here.
    EXPECT_FALSE((*marked)(date::year(10000) / 3 / 5));
    EXPECT_FALSE((*convert::mini_month_marked({}))(date::year(2026) / 3 / 5));
}

TEST_F(WidgetCallbacks, HourLabelsInTheConfiguredClock) {
    WeekConfig config;
    const auto h24 = convert::availability_hour_label(config);
    EXPECT_EQ(std::string_view((*h24)(9)), "09:00");
    EXPECT_EQ(std::string_view((*h24)(0)), "00:00");
    config.hour24 = false;
    const auto h12 = convert::availability_hour_label(config);
    // 780 is 13 * 60, the minutes since midnight for hour 13.
    EXPECT_EQ(std::string_view((*h12)(13)),
              ostrel_calendar_ui::texts::format_time_of_day(780, config));
    EXPECT_NE(std::string((*h12)(13)).find("PM"), std::string::npos);
    // A label built earlier keeps its clock.
    EXPECT_EQ(std::string_view((*h24)(13)), "13:00");
}

} // namespace
