#include "lane_layout.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>

namespace scheduler::layout::day_grid {

namespace {

constexpr std::int64_t days_per_week = 7;

std::int64_t real_last(const DaySpan& span) {
    return std::max(span.start_day, span.end_day);
}

} // namespace

std::int32_t day_number(date::year_month_day date, date::year_month_day grid_first) {
    const std::int64_t days = (date::sys_days{date} - date::sys_days{grid_first}).count();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        days, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void sort_week(std::vector<WeekSegment>& segments, std::span<const DaySpan> spans) {
    // Sorted as small records of three words and written back, so the comparison reads no item.
    // The last word ends in the segment's position, which makes the order total: the same as a
    // stable sort's.
    struct Key {
        std::int64_t first;
        std::int64_t shorter;   // minus the length
        std::uint64_t rank;     // not emphasized in the top bit, then the item's index
        std::uint64_t position; // in the week's segments
    };
    constexpr std::uint64_t plain = std::uint64_t{1} << 63;
    std::vector<Key> keys;
    keys.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const WeekSegment& s = segments[i];
        const bool emphasized = s.index < spans.size() && spans[s.index].emphasized;
        // Indexes beyond 2^63 do not occur (they are positions in a list), so they keep their
        // order below the flag.
        keys.push_back(
            {s.first, s.first - s.last, (emphasized ? 0 : plain) | (s.index & ~plain), i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.first, a.shorter, a.rank, a.position) <
               std::tie(b.first, b.shorter, b.rank, b.position);
    });
    std::vector<WeekSegment> sorted;
    sorted.reserve(segments.size());
    for (const Key& k : keys)
        sorted.push_back(segments[k.position]);
    segments = std::move(sorted);
}

void pack_week(std::span<const WeekSegment> segments, std::span<const DaySpan> spans,
               std::uint64_t week, std::uint64_t max_lanes, std::vector<PlacedBar>& bars,
               std::vector<std::uint64_t>& overflow) {
    const std::int64_t first_day = days_per_week * static_cast<std::int64_t>(week);
    // A lane is the set of its week's occupied days, one bit per day: two ranges overlap when
    // they share a day. For each of the 28 day ranges of a week, `next_free[a][b]` is the first
    // lane that may still be free for it; lanes only fill up and new ones go at the end, so it
    // only moves forward and the whole week is packed in time linear in segments plus lanes.
    std::vector<std::uint8_t> lanes;
    std::array<std::array<std::size_t, 7>, 7> next_free{};
    for (const WeekSegment& segment : segments) {
        const std::int64_t a = segment.first - first_day;
        const std::int64_t b = segment.last - first_day;
        if (a < 0 || b < a || b >= days_per_week || segment.index >= spans.size())
            continue; // not a segment of this week
        const auto mask = static_cast<std::uint8_t>(((1u << (b + 1)) - 1) & ~((1u << a) - 1));
        std::size_t& lane = next_free[std::size_t(a)][std::size_t(b)];
        while (lane < lanes.size() && (lanes[lane] & mask) != 0)
            ++lane;
        if (lane >= max_lanes) {
            if (overflow.size() <= std::size_t(segment.last))
                overflow.resize(std::size_t(segment.last) + 1, 0);
            for (std::int64_t day = segment.first; day <= segment.last; ++day)
                ++overflow[std::size_t(day)];
            continue;
        }
        if (lane == lanes.size())
            lanes.push_back(0);
        lanes[lane] |= mask;
        const DaySpan& span = spans[segment.index];
        bars.push_back({span.index, week, std::uint64_t(a), std::uint64_t(b - a + 1), lane,
                        segment.first == span.start_day, segment.last == real_last(span)});
    }
}

MonthLayout layout_month(std::span<const DaySpan> spans, std::uint64_t grid_days,
                         std::uint64_t max_lanes) {
    MonthLayout layout;
    // Day numbers stop at the 32-bit limit, so no grid holds more days than that.
    grid_days = std::min<std::uint64_t>(
        grid_days, std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1);
    layout.overflow.assign(grid_days, 0);
    if (grid_days == 0)
        return layout;
    const auto last_day = static_cast<std::int64_t>(grid_days) - 1;
    const std::size_t weeks = std::size_t(last_day / days_per_week) + 1;

    // Each item's segments go straight into the weeks it touches (the same as clipping every
    // item to every week, without visiting the weeks an item misses): counted first, then laid
    // out week by week in input order.
    const auto week_range = [&](const DaySpan& span, std::int64_t& first, std::int64_t& last) {
        first = std::max<std::int64_t>(span.start_day, 0);
        last = std::min(real_last(span), last_day);
        return last >= first;
    };
    std::vector<std::size_t> week_begin(weeks + 1, 0);
    for (const DaySpan& span : spans) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (!week_range(span, first, last))
            continue;
        for (std::int64_t w = first / days_per_week; w <= last / days_per_week; ++w)
            ++week_begin[std::size_t(w) + 1];
    }
    for (std::size_t w = 0; w < weeks; ++w)
        week_begin[w + 1] += week_begin[w];
    std::vector<WeekSegment> all(week_begin[weeks]);
    std::vector<std::size_t> fill(week_begin.begin(), week_begin.end() - 1);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (!week_range(spans[i], first, last))
            continue;
        for (std::int64_t w = first / days_per_week; w <= last / days_per_week; ++w) {
            const std::int64_t week_first = w * days_per_week;
            all[fill[std::size_t(w)]++] = {i, std::max(first, week_first),
                                           std::min(last, week_first + days_per_week - 1)};
        }
    }

    std::vector<WeekSegment> segments;
    for (std::size_t w = 0; w < weeks; ++w) {
        segments.assign(all.begin() + std::ptrdiff_t(week_begin[w]),
                        all.begin() + std::ptrdiff_t(week_begin[w + 1]));
        sort_week(segments, spans);
        pack_week(segments, spans, w, max_lanes, layout.bars, layout.overflow);
    }
    return layout;
}

} // namespace scheduler::layout::day_grid
