// Bars of the month view: day numbers from dates, cutting at weeks, the order within a week,
// first-fit lanes and the per-day count of items that found no lane.
#include <cstdint>
#include <date/date.h>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <scheduler/lane_layout.hpp>
#include <string>
#include <vector>

namespace dg = scheduler::layout::day_grid;
using dg::DaySpan;
using dg::PlacedBar;
using dg::WeekSegment;

namespace scheduler::layout::day_grid {
// GoogleTest finds this printer through the argument's type, so it has to stand in the namespace
// of PlacedBar; elsewhere a failed comparison of bars would fall back on the default dump. The
// fields come in the order of the braced bars in the tests below.
void PrintTo(const PlacedBar& b, std::ostream* os) {
    *os << "{item " << b.item << " week " << b.week << " col " << b.column << " span " << b.span
        << " lane " << b.lane << (b.starts_here ? " starts" : "") << (b.ends_here ? " ends" : "")
        << "}";
}
} // namespace scheduler::layout::day_grid

namespace {

using namespace date::literals;

// One row of the table. A span reads {item, first day, last day, emphasized} with both days
// included; a bar reads {item, week, column, span, lane, starts here, ends here}.
struct Case {
    std::string name;
    std::vector<DaySpan> spans;
    // Need not be a multiple of seven: 38 leaves a last week of three days.
    std::uint64_t grid_days;
    std::uint64_t max_lanes;
    std::vector<PlacedBar> bars;
    std::map<std::size_t, std::uint64_t> overflow; // days with a count above zero
};

TEST(LaneLayout, PacksEachGridAsExpected) {
    // In the lane reuse case item 0 holds lane 0 for days 0 to 2. Item 3 starts on day 2, finds
    // lanes 0 and 1 taken and gets lane 2; item 2 starts on day 3, when lane 0 is free again, and
    // goes back into it.
    const std::vector<Case> cases = {
        {"an item over three weeks gives a starting, a middle and an ending bar",
         {{0, 3, 17, false}},
         42,
         3,
         {{0, 0, 3, 4, 0, true, false},
          {0, 1, 0, 7, 0, false, false},
          {0, 2, 0, 4, 0, false, true}},
         {}},
        {"items before and after the grid give neither bars nor counts",
         {{0, -10, -1, false}, {1, 42, 50, true}},
         42,
         0,
         {},
         {}},
        {"an item reaching into the grid from before is cut at day 0",
         {{0, -3, 1, false}},
         42,
         2,
         {{0, 0, 0, 2, 0, false, true}},
         {}},
        {"an end before the start is a one-day item",
         {{0, 10, 4, false}},
         42,
         2,
         {{0, 1, 3, 1, 0, true, true}},
         {}},
        {"with one lane the second item of a day is counted",
         {{0, 5, 5, false}, {1, 5, 5, false}},
         42,
         1,
         {{0, 0, 5, 1, 0, true, true}},
         {{5, 1}}},
        {"a two-day item that misses counts on both days",
         {{0, 2, 4, false}, {1, 3, 4, false}},
         42,
         1,
         {{0, 0, 2, 3, 0, true, true}},
         {{3, 1}, {4, 1}}},
        {"longer bars of the same start go first",
         {{0, 8, 8, false}, {1, 8, 10, false}},
         42,
         3,
         {{1, 1, 1, 3, 0, true, true}, {0, 1, 1, 1, 1, true, true}},
         {}},
        {"an emphasized item of equal start and length takes the upper lane",
         {{0, 5, 6, false}, {1, 5, 6, true}},
         42,
         2,
         {{1, 0, 5, 2, 0, true, true}, {0, 0, 5, 2, 1, true, true}},
         {}},
        {"a lane freed after Wednesday is reused, one ending on the start day is not",
         {{0, 0, 2, false}, {1, 1, 5, false}, {2, 3, 4, false}, {3, 2, 2, false}},
         42,
         4,
         {{0, 0, 0, 3, 0, true, true},
          {1, 0, 1, 5, 1, true, true},
          {3, 0, 2, 1, 2, true, true},
          {2, 0, 3, 2, 0, true, true}},
         {}},
        {"a lane is searched first-fit per week, not per day",
         {{0, 0, 0, false}, {1, 0, 6, false}, {2, 1, 1, false}},
         42,
         2,
         {{1, 0, 0, 7, 0, true, true}, {0, 0, 0, 1, 1, true, true}, {2, 0, 1, 1, 1, true, true}},
         {}},
        {"with no lanes every day counts all its items",
         {{0, 1, 2, false}, {1, 2, 2, true}, {2, 6, 8, false}},
         42,
         0,
         {},
         {{1, 1}, {2, 2}, {6, 1}, {7, 1}, {8, 1}}},
        {"a grid that ends mid-week cuts the last week",
         {{0, 30, 45, false}},
         38,
         1,
         {{0, 4, 2, 5, 0, true, false}, {0, 5, 0, 3, 0, false, false}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const dg::MonthLayout layout = dg::layout_month(c.spans, c.grid_days, c.max_lanes);
        // Compares the order too: bars come week by week in the order they were packed, not in the
        // order of the input.
        EXPECT_EQ(layout.bars, c.bars);
        // One count for each grid day, zeros included, even when there are no lanes.
        ASSERT_EQ(layout.overflow.size(), c.grid_days);
        // Keeps the nonzero counts, so that a case names just the days that overflow.
        std::map<std::size_t, std::uint64_t> overflow;
        for (std::size_t day = 0; day < layout.overflow.size(); ++day) {
            if (layout.overflow[day] != 0)
                overflow[day] = layout.overflow[day];
        }
        EXPECT_EQ(overflow, c.overflow);
    }
}

// Runs the two steps by hand on week 1, grid days 7 to 13; sorting comes first because packing
// hands out lanes in the order it is given.
TEST(LaneLayout, StepsSortAndPackOneWeek) {
    // The spans are passed whole, since a segment carries neither the emphasis that breaks a tie
    // nor the uncut ends. Item 3 starts on day 20 and has no segment in this week.
    const std::vector<DaySpan> spans = {
        {0, 9, 9, false}, {1, 2, 20, false}, {2, 9, 9, true}, {3, 20, 30, false}};
    // The items that touch week 1, cut to it, in input order.
    std::vector<WeekSegment> segments = {{0, 9, 9}, {1, 7, 13}, {2, 9, 9}};
    dg::sort_week(segments, spans);
    // Item 1 starts first. Items 2 and 0 tie on start and length, and the emphasized one wins.
    EXPECT_EQ(segments, (std::vector<WeekSegment>{{1, 7, 13}, {2, 9, 9}, {0, 9, 9}}));
    std::vector<PlacedBar> bars;
    std::vector<std::uint64_t> overflow(42, 0);
    // Week 1 with two lanes: item 1 fills lane 0 for seven days, item 2 takes lane 1 and item 0
    // finds none. Item 1 neither starts nor ends here, as its span runs from day 2 to day 20.
    dg::pack_week(segments, spans, 1, 2, bars, overflow);
    EXPECT_EQ(bars,
              (std::vector<PlacedBar>{{1, 1, 0, 7, 0, false, false}, {2, 1, 2, 1, 1, true, true}}));
    // Counts are indexed by grid day, not by column: column 2 of week 1 is day 7 + 2 = 9.
    EXPECT_EQ(overflow[9], 1U);
}

// A type of the caller's own: to_day_spans can't know it and goes by its members start, end and
// emphasized.
struct Dated {
    date::year_month_day start;
    date::year_month_day end;
    bool emphasized;
};

TEST(LaneLayout, DatesBecomeDayNumbersFromTheGridsFirstDate) {
    const std::vector<Dated> items = {
        {2026_y / 3 / 30, 2026_y / 4 / 2, false}, // the grid's first days
        {2026_y / 3 / 1, 2026_y / 3 / 31, true},  // from before the grid
        {2026_y / 5 / 10, 2026_y / 5 / 9, false}, // end before start is kept as given
        {2027_y / 1 / 1, 2027_y / 1 / 1, false},
    };
    // The item number is the index in the input. Day 0 is 30 March, so 1 March is -29 and 10 May
    // is 1 + 30 + 10 = 41.
    EXPECT_EQ(dg::to_day_spans(items, 2026_y / 3 / 30),
              (std::vector<DaySpan>{
                  {0, 0, 3, false}, {1, -29, 1, true}, {2, 41, 40, false}, {3, 277, 277, false}}));
    // The date comes first and the origin second, so a date before the origin is negative. Even
    // this distance, between the library's extreme years, fits in 32 bits.
    EXPECT_EQ(dg::day_number(date::year{-32767} / 1 / 1, date::year{32767} / 12 / 31), -23936165);
}

} // namespace
