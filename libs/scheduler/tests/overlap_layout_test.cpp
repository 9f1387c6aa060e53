// Placement of a day's timed appointments side by side: groups, sub-columns, widening and the
// lengthening of short or inverted items, each as a table of days.
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <scheduler/overlap_layout.hpp>
#include <string>
#include <vector>

namespace tg = scheduler::layout::time_grid;
using tg::PlacedSpan;
using tg::TimedSpan;

namespace scheduler::layout::time_grid {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlacedSpan and outside the unnamed one. The values print in the order index, column, span,
// columns, start, end, which is also the order of the braces in the tables below.
void PrintTo(const PlacedSpan& p, std::ostream* os) {
    *os << "{#" << p.index << " col " << p.column << " span " << p.span << " of " << p.columns
        << ", " << p.start << "-" << p.end << "}";
}
} // namespace scheduler::layout::time_grid

namespace {

// Minutes since midnight, so hm(9, 30) is 570. Neither argument is range-checked.
constexpr std::int32_t hm(int h, int m) {
    return h * 60 + m;
}

// Adding a minimum of 15 to a start of max32 - 5 would overflow 32 bits, so the expected end there
// is max32 itself.
constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
// From min32 to max32 is 4294967295 minutes, more than a signed 32-bit subtraction can hold, so
// ordering such items by length needs wider arithmetic.
constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();

// The rows are filled by position, so reordering these fields means reordering every row.
struct Case {
    std::string name;
    // Expected results refer to an item by its position here, not by its key: keys 5, 2, 2 at
    // identical times come out as positions 1, 2, 0.
    std::vector<TimedSpan> items;
    // Lengthening happens before items are tested for meeting. With 30, an item from 10:00 to
    // 10:05 ends at 10:30 and shares its group with one starting at 10:20; with 1 the two stand
    // alone.
    std::int32_t min_duration;
    // Widening takes only adjacent free sub-columns to the right, judged by lengthened times. In
    // the last row the item at 9:35 ends at 10:05, so the one at 9:50 in sub-column 2 keeps its
    // span at 1; its own end of 9:40 would have left room.
    bool widen;
    // Ends are exclusive: in the overlapping-hour row the item at 10:00 returns to sub-column 0,
    // just vacated, and the one at 11:00 opens a new group because nothing still runs.
    std::vector<PlacedSpan> expected; // in placement order
};

TEST(OverlapLayout, PlacesEachDayAsExpected) {
    const std::vector<Case> cases = {
        {"no items", {}, 15, true, {}},
        {"overlapping hour, back into column 0, then a new group at its end",
         {{0, hm(9, 0), hm(10, 0)},
          {1, hm(9, 30), hm(10, 30)},
          {2, hm(10, 0), hm(11, 0)},
          {3, hm(11, 0), hm(11, 30)}},
         15,
         true,
         {{0, 0, 1, 2, hm(9, 0), hm(10, 0)},
          {1, 1, 1, 2, hm(9, 30), hm(10, 30)},
          {2, 0, 1, 2, hm(10, 0), hm(11, 0)},
          {3, 0, 1, 1, hm(11, 0), hm(11, 30)}}},
        {"an end before the start is drawn the minimum long",
         {{0, hm(10, 0), hm(9, 50)}},
         15,
         true,
         {{0, 0, 1, 1, hm(10, 0), hm(10, 15)}}},
        {"an end at the start with minimum 0 lasts one minute",
         {{0, hm(10, 0), hm(10, 0)}},
         0,
         true,
         {{0, 0, 1, 1, hm(10, 0), hm(10, 1)}}},
        {"a negative minimum counts as one minute",
         {{0, hm(10, 0), hm(9, 0)}},
         -30,
         true,
         {{0, 0, 1, 1, hm(10, 0), hm(10, 1)}}},
        {"a start near the 32-bit limit saturates",
         {{0, max32 - 5, 0}, {1, max32, max32}},
         15,
         true,
         {{0, 0, 1, 1, max32 - 5, max32}, {1, 0, 1, 1, max32, max32}}},
        {"lengths of extreme items are compared without overflow",
         {{0, min32, 0}, {1, min32, max32}},
         15,
         true,
         {{1, 0, 1, 2, min32, max32}, {0, 1, 1, 2, min32, 0}}},
        {"back-to-back items form two groups",
         {{0, hm(10, 0), hm(11, 0)}, {1, hm(11, 0), hm(12, 0)}},
         15,
         true,
         {{0, 0, 1, 1, hm(10, 0), hm(11, 0)}, {1, 0, 1, 1, hm(11, 0), hm(12, 0)}}},
        {"identical items are ordered by key, then by input position",
         {{5, hm(10, 0), hm(11, 0)}, {2, hm(10, 0), hm(11, 0)}, {2, hm(10, 0), hm(11, 0)}},
         15,
         true,
         {{1, 0, 1, 3, hm(10, 0), hm(11, 0)},
          {2, 1, 1, 3, hm(10, 0), hm(11, 0)},
          {0, 2, 1, 3, hm(10, 0), hm(11, 0)}}},
        {"of equal starts the longer goes first",
         {{0, hm(10, 0), hm(10, 30)}, {1, hm(10, 0), hm(11, 40)}},
         15,
         true,
         {{1, 0, 1, 2, hm(10, 0), hm(11, 40)}, {0, 1, 1, 2, hm(10, 0), hm(10, 30)}}},
        {"a short item lengthened to the minimum pushes the next one aside",
         {{0, hm(10, 0), hm(10, 5)}, {1, hm(10, 20), hm(11, 0)}},
         30,
         true,
         {{0, 0, 1, 2, hm(10, 0), hm(10, 30)}, {1, 1, 1, 2, hm(10, 20), hm(11, 0)}}},
        {"with a small minimum the same items do not meet",
         {{0, hm(10, 0), hm(10, 5)}, {1, hm(10, 20), hm(11, 0)}},
         1,
         true,
         {{0, 0, 1, 1, hm(10, 0), hm(10, 5)}, {1, 0, 1, 1, hm(10, 20), hm(11, 0)}}},
        {"an item widens over sub-columns free for its whole span",
         {{0, hm(9, 0), hm(11, 0)},
          {1, hm(9, 10), hm(9, 40)},
          {2, hm(9, 20), hm(9, 50)},
          {3, hm(10, 0), hm(10, 30)}},
         15,
         true,
         {{0, 0, 1, 3, hm(9, 0), hm(11, 0)},
          {1, 1, 1, 3, hm(9, 10), hm(9, 40)},
          {2, 2, 1, 3, hm(9, 20), hm(9, 50)},
          {3, 1, 2, 3, hm(10, 0), hm(10, 30)}}},
        {"without widening every item keeps one sub-column",
         {{0, hm(9, 0), hm(11, 0)},
          {1, hm(9, 10), hm(9, 40)},
          {2, hm(9, 20), hm(9, 50)},
          {3, hm(10, 0), hm(10, 30)}},
         15,
         false,
         {{0, 0, 1, 3, hm(9, 0), hm(11, 0)},
          {1, 1, 1, 3, hm(9, 10), hm(9, 40)},
          {2, 2, 1, 3, hm(9, 20), hm(9, 50)},
          {3, 1, 1, 3, hm(10, 0), hm(10, 30)}}},
        {"widening stops at an occupied sub-column though one further right is free",
         {{0, hm(9, 0), hm(10, 0)},
          {1, hm(9, 10), hm(12, 0)},
          {2, hm(9, 20), hm(9, 40)},
          {3, hm(10, 0), hm(11, 0)}},
         15,
         true,
         {{0, 0, 1, 3, hm(9, 0), hm(10, 0)},
          {1, 1, 1, 3, hm(9, 10), hm(12, 0)},
          {2, 2, 1, 3, hm(9, 20), hm(9, 40)},
          {3, 0, 1, 3, hm(10, 0), hm(11, 0)}}},
        {"the widening test uses the lengthened end",
         {{0, hm(9, 0), hm(10, 0)},
          {1, hm(9, 0), hm(9, 5)},
          {2, hm(9, 0), hm(9, 1)},
          {3, hm(9, 35), hm(9, 40)},
          {4, hm(9, 50), hm(9, 55)}},
         30,
         true,
         {{0, 0, 1, 3, hm(9, 0), hm(10, 0)},
          {1, 1, 1, 3, hm(9, 0), hm(9, 30)},
          {2, 2, 1, 3, hm(9, 0), hm(9, 30)},
          {3, 1, 1, 3, hm(9, 35), hm(10, 5)},
          {4, 2, 1, 3, hm(9, 50), hm(10, 20)}}},
    };
    for (const Case& c : cases) {
        // A failed EXPECT_EQ doesn't stop the loop, so the trace tells which row each failure
        // belongs to.
        SCOPED_TRACE(c.name);
        // The vectors are compared element by element, so a right placement in the wrong order
        // fails too.
        EXPECT_EQ(tg::layout_day(c.items, {c.min_duration, c.widen}), c.expected);
    }
}

TEST(OverlapLayout, SubColumnsAreReusedAfterAWideGroup) {
    // A group of five side by side, then a lone item, then a pair: each later group counts only
    // its own sub-columns.
    std::vector<TimedSpan> items;
    // Times are equal and keys rise with position, so item i is expected in sub-column i.
    for (std::uint64_t i = 0; i < 5; ++i)
        items.push_back({i, hm(8, 0), hm(9, 0)});
    // Starts exactly when the five end, so it must not join them: its group has one sub-column,
    // not five.
    items.push_back({5, hm(9, 0), hm(9, 30)});
    items.push_back({6, hm(10, 0), hm(11, 0)});
    // Overlaps the previous item from 10:30 to 11:00, which makes a group of two.
    items.push_back({7, hm(10, 30), hm(11, 0)});
    const std::vector<PlacedSpan> placed = tg::layout_day(items, {15, true});
    // Must be an ASSERT, as the lines below index into the result and would read past the end of a
    // shorter one.
    ASSERT_EQ(placed.size(), items.size());
    // The parentheses keep the preprocessor from splitting the braced list at its commas into
    // extra macro arguments.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(placed[i], (PlacedSpan{i, i, 1, 5, hm(8, 0), hm(9, 0)}));
    EXPECT_EQ(placed[5], (PlacedSpan{5, 0, 1, 1, hm(9, 0), hm(9, 30)}));
    EXPECT_EQ(placed[6], (PlacedSpan{6, 0, 1, 2, hm(10, 0), hm(11, 0)}));
    EXPECT_EQ(placed[7], (PlacedSpan{7, 1, 1, 2, hm(10, 30), hm(11, 0)}));
}

} // namespace
