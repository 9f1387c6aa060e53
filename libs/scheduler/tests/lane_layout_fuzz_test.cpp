// Fuzz driver for the month view's lanes on appointments read from outside: a grid is laid out in
// linear time, every bar is its item cut to its week with the right ends flagged, no two bars of
// a lane share a day, no lane reaches the limit, and every day of every item not drawn there is
// counted on that day.
#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <scheduler/lane_layout.hpp>
#include <string>
#include <string_view>
#include <test_support/fuzz.hpp>
#include <utility>
#include <vector>

namespace fuzz = test_support::fuzz;
namespace dg = scheduler::layout::day_grid;
using dg::DaySpan;
using dg::PlacedBar;

namespace {

struct Grid {
    std::vector<DaySpan> spans;
    std::uint64_t grid_days = 0;
    std::uint64_t max_lanes = 0;
};

std::uint8_t byte(std::string_view in, std::size_t i) {
    return i < in.size() ? static_cast<std::uint8_t>(in[i]) : 0;
}

// Grid size and lane limit, then four bytes per item: days around the grid, sometimes at the
// ends of the 32-bit range, lengths forwards and backwards.
Grid decode(std::string_view in) {
    Grid grid;
    grid.grid_days = byte(in, 0) % 64;
    const std::uint8_t lanes = byte(in, 1);
    grid.max_lanes = lanes >= 0xf0 ? std::numeric_limits<std::uint64_t>::max() : lanes % 9;
    for (std::size_t at = 2; at + 4 <= in.size(); at += 4) {
        const std::uint8_t mode = byte(in, at + 3);
        std::int64_t start = static_cast<std::int8_t>(byte(in, at));
        std::int64_t end = start + static_cast<std::int8_t>(byte(in, at + 1)) / 4;
        if ((mode & 0x60) == 0x60)
            start = std::numeric_limits<std::int32_t>::min();
        if ((mode & 0x18) == 0x18)
            end = std::numeric_limits<std::int32_t>::max();
        grid.spans.push_back({grid.spans.size(), static_cast<std::int32_t>(start),
                              static_cast<std::int32_t>(end), (mode & 1) != 0});
    }
    return grid;
}

void check_grid(const Grid& grid, const dg::MonthLayout& layout) {
    const auto days = static_cast<std::int64_t>(grid.grid_days);
    ASSERT_EQ(layout.overflow.size(), grid.grid_days);
    // Occupied days per (week, lane), and the bars drawn per (item, week).
    std::map<std::pair<std::uint64_t, std::uint64_t>, unsigned> lanes;
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> drawn;
    std::vector<std::uint64_t> undrawn(grid.grid_days, 0);
    std::uint64_t previous_week = 0;
    for (const PlacedBar& bar : layout.bars) {
        ASSERT_LT(bar.item, grid.spans.size());
        const DaySpan& span = grid.spans[bar.item];
        EXPECT_GE(bar.week, previous_week) << "weeks out of order";
        previous_week = bar.week;
        EXPECT_LT(bar.lane, grid.max_lanes);
        ASSERT_GE(bar.span, 1U);
        ASSERT_LE(bar.column + bar.span, 7U);
        const auto first = static_cast<std::int64_t>(7 * bar.week + bar.column);
        const std::int64_t last = first + static_cast<std::int64_t>(bar.span) - 1;
        const std::int64_t real_last = std::max(span.start_day, span.end_day);
        const std::int64_t week_first = static_cast<std::int64_t>(7 * bar.week);
        EXPECT_EQ(first, std::max<std::int64_t>(span.start_day, week_first)) << bar.item;
        EXPECT_EQ(last, std::min({real_last, week_first + 6, days - 1})) << bar.item;
        EXPECT_EQ(bar.starts_here, first == span.start_day);
        EXPECT_EQ(bar.ends_here, last == real_last);
        const unsigned mask = ((1u << (bar.column + bar.span)) - 1) & ~((1u << bar.column) - 1);
        unsigned& lane = lanes[{bar.week, bar.lane}];
        EXPECT_EQ(lane & mask, 0U) << "bars of one lane share a day";
        lane |= mask;
        const int times = ++drawn[{bar.item, bar.week}];
        EXPECT_EQ(times, 1) << "item drawn twice in a week";
    }
    for (const DaySpan& span : grid.spans) {
        const std::int64_t first = std::max<std::int64_t>(span.start_day, 0);
        const std::int64_t last =
            std::min<std::int64_t>(std::max(span.start_day, span.end_day), days - 1);
        for (std::int64_t day = first; day <= last; ++day) {
            if (!drawn.contains({span.index, std::uint64_t(day / 7)}))
                ++undrawn[std::size_t(day)];
        }
    }
    EXPECT_EQ(layout.overflow, undrawn);
}

std::string encode(std::uint8_t grid_days, std::uint8_t lanes, const std::vector<DaySpan>& spans) {
    std::string out = {char(grid_days), char(lanes)};
    for (const DaySpan& span : spans) {
        out += char(std::int8_t(span.start_day));
        out += char(std::int8_t((span.end_day - span.start_day) * 4));
        out += '\0';
        out += char(span.emphasized ? 1 : 0);
    }
    return out;
}

} // namespace

TEST(LaneLayoutFuzz, EveryGridIsPackedWhole) {
    fuzz::Options options;
    options.max_size = 16 * 1024;
    // The timed call also checks every bar and day against rules worked out apart from the
    // layout (a bounded number of days per item, so still linear), which the sanitizer slows.
    options.limit_per_kib = std::chrono::milliseconds(20);
    const std::vector<std::string> corpus = {
        encode(42, 3, {{0, 3, 17, false}, {1, 5, 5, false}, {2, 5, 5, true}, {3, -4, 2, false}}),
        encode(35, 1, {{0, 2, 4, false}, {1, 3, 4, false}, {2, 0, 30, true}, {3, 9, 1, false}}),
        encode(42, 0, {{0, 1, 2, false}, {1, 2, 2, true}, {2, 40, 50, false}}),
        encode(38, 0xff, {{0, 0, 0, false}, {1, 0, 6, false}, {2, 1, 1, false}, {3, 30, 31, true}}),
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const Grid grid = decode(in);
        check_grid(grid, dg::layout_month(grid.spans, grid.grid_days, grid.max_lanes));
    }));
}

TEST(LaneLayoutFuzz, CostGrowsLinearlyWithItemsOnOneDay) {
    const auto lay_out = [](std::string_view in) {
        const Grid grid = decode(in);
        const dg::MonthLayout layout = dg::layout_month(grid.spans, grid.grid_days, grid.max_lanes);
        EXPECT_LE(layout.bars.size(), 6 * grid.spans.size());
    };
    // Every item on the same days and no lane limit: one lane per item.
    const auto one_day = [](std::size_t n) {
        std::vector<DaySpan> spans;
        for (std::size_t i = 0; i < n; ++i)
            spans.push_back({i, std::int32_t(i % 3), std::int32_t(i % 3 + 2), i % 2 == 0});
        return encode(42, 0xff, spans);
    };
    EXPECT_LT(fuzz::growth(one_day, lay_out, 4000), 16.0);
}

TEST(LaneLayoutFuzz, CostGrowsLinearlyWithALongGrid) {
    // Items as they lie in memory, on a grid of one day per item: each item is visited in the
    // weeks it touches only.
    const auto lay_out = [](std::string_view in) {
        std::vector<DaySpan> spans(in.size() / sizeof(DaySpan));
        std::memcpy(spans.data(), in.data(), spans.size() * sizeof(DaySpan));
        const dg::MonthLayout layout = dg::layout_month(spans, spans.size(), 2);
        EXPECT_EQ(layout.overflow.size(), spans.size());
    };
    const auto daily = [](std::size_t n) {
        std::vector<DaySpan> spans;
        for (std::size_t i = 0; i < n; ++i)
            spans.push_back({i, std::int32_t(i), std::int32_t(i + i % 3), i % 5 == 0});
        return std::string(reinterpret_cast<const char*>(spans.data()),
                           spans.size() * sizeof(DaySpan));
    };
    EXPECT_LT(fuzz::growth(daily, lay_out, 4000), 16.0);
}
