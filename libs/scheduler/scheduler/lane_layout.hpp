#pragma once

// Bars of the month view: every appointment, timed or all-day, becomes a horizontal bar across
// the day cells of a week row. Items are numbered in days from the grid's first date, cut at week
// boundaries, ordered and packed first-fit into lanes (rows of bars) per week; a segment that
// finds no lane below the limit is counted on each of its days instead. The month view runs it
// once per render; nothing is kept between renders.

#include <cstdint>
#include <date/date.h>
#include <limits>
#include <span>
#include <vector>

namespace scheduler::layout::day_grid {

// An item in day numbers: day 0 is the grid's first cell; dates before the grid are negative.
struct DaySpan {
    std::uint64_t index = 0; // position in the month view's item list
    std::int32_t start_day = 0;
    std::int32_t end_day = 0; // inclusive; before `start_day` it counts as `start_day`
    bool emphasized = false;

    bool operator==(const DaySpan&) const = default;
};

// An item cut to one week; `index` is the position of its `DaySpan`.
struct WeekSegment {
    std::uint64_t index = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;

    bool operator==(const WeekSegment&) const = default;
};

struct PlacedBar {
    std::uint64_t item = 0;   // position in the month view's item list
    std::uint64_t week = 0;   // week row
    std::uint64_t column = 0; // first day column, 0..6
    std::uint64_t span = 1;   // day columns covered
    std::uint64_t lane = 0;   // 0 is the top lane
    bool starts_here = false; // the item begins in this week (rounded start on the left)
    bool ends_here = false;   // the item ends in this week

    bool operator==(const PlacedBar&) const = default;
};

// Whole days from `grid_first` to `date`, limited to the 32-bit range.
std::int32_t day_number(date::year_month_day date, date::year_month_day grid_first);

// One `DaySpan` per item, in order. An item is anything with `start` and `end` dates and an
// `emphasized` flag (the month view's items).
template <class Items>
std::vector<DaySpan> to_day_spans(const Items& items, date::year_month_day grid_first) {
    std::vector<DaySpan> spans;
    std::uint64_t index = 0;
    for (const auto& item : items) {
        spans.push_back({index++, day_number(item.start, grid_first),
                         day_number(item.end, grid_first), static_cast<bool>(item.emphasized)});
    }
    return spans;
}

// Stable order of a week's segments: earlier first, then longer, then emphasized, then by item.
void sort_week(std::vector<WeekSegment>& segments, std::span<const DaySpan> spans);

// Packs the sorted segments of week `week` into at most `max_lanes` lanes: appends a bar for each
// segment that fits and adds one to `overflow[day]` for every day of each one that does not
// (`overflow` grows to the days it needs).
void pack_week(std::span<const WeekSegment> segments, std::span<const DaySpan> spans,
               std::uint64_t week, std::uint64_t max_lanes, std::vector<PlacedBar>& bars,
               std::vector<std::uint64_t>& overflow);

struct MonthLayout {
    std::vector<PlacedBar> bars;         // week by week, each week in sort order
    std::vector<std::uint64_t> overflow; // per grid day: items that found no lane
};

// All weeks of a grid of `grid_days` days: clip, sort and pack each.
MonthLayout layout_month(std::span<const DaySpan> spans, std::uint64_t grid_days,
                         std::uint64_t max_lanes);

} // namespace scheduler::layout::day_grid
