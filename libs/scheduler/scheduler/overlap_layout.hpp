#pragma once

// Placement of one day's timed appointments in the time grid: appointments that overlap in time
// sit side by side in sub-columns of the day column. The grid calls this once per day column on
// every render; it keeps nothing between calls.

#include <cstdint>
#include <span>
#include <vector>

namespace scheduler::layout::time_grid {

// One timed appointment of the day, in minutes from the start of the day. `end` may lie on or
// before `start`; such an item is still drawn, `min_duration` long.
struct TimedSpan {
    std::uint64_t key = 0; // tie-break between items of equal start and length
    std::int32_t start = 0;
    std::int32_t end = 0;
};

struct TimeGridLayoutOptions {
    std::int32_t min_duration = 1; // minutes every item is drawn at least; below 1 counts as 1
    bool widen = true;             // stretch right over sub-columns free for the item's whole span
};

// Where one item goes: sub-column `column` of its group's `columns`, covering `span` of them,
// drawn from `start` to `end` (the end lengthened to the minimum duration).
struct PlacedSpan {
    std::uint64_t index = 0; // position of the item in the input
    std::uint64_t column = 0;
    std::uint64_t span = 1;
    std::uint64_t columns = 1;
    std::int32_t start = 0;
    std::int32_t end = 0;

    bool operator==(const PlacedSpan&) const = default;
};

// One record per item, in placement order (by start, longer items first, then `key`, then input
// position), not in input order: `index` leads back to the input. Items that only touch (one
// starts where the other ends) fall in separate groups.
std::vector<PlacedSpan> layout_day(std::span<const TimedSpan> items,
                                   const TimeGridLayoutOptions& options);

} // namespace scheduler::layout::time_grid
