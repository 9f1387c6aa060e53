// Fuzz driver for the overlap layout on appointments read from outside: every day is laid out in
// time that grows no faster than n log n, and every result is whole: each item once, in the
// documented order, lengthened to the minimum, in a sub-column of its group with no two items of
// one sub-column meeting, and widened exactly as far as the free sub-columns reach.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <scheduler/overlap_layout.hpp>
#include <string>
#include <string_view>
#include <test_support/fuzz.hpp>
#include <vector>

namespace fuzz = test_support::fuzz;
namespace tg = scheduler::layout::time_grid;
using tg::PlacedSpan;
using tg::TimedSpan;

namespace {

constexpr std::int64_t max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t min32 = std::numeric_limits<std::int32_t>::min();

struct Day {
    std::vector<TimedSpan> items;
    tg::TimeGridLayoutOptions options;
};

std::uint8_t byte(std::string_view in, std::size_t i) {
    return i < in.size() ? static_cast<std::uint8_t>(in[i]) : 0;
}

// Two bytes of options, then six per item: mostly times within a day and short lengths so that
// items meet, sometimes starts and ends at the ends of the 32-bit range.
Day decode(std::string_view in) {
    Day day;
    day.options.min_duration = static_cast<std::int8_t>(byte(in, 0));
    day.options.widen = (byte(in, 1) & 1) != 0;
    for (std::size_t at = 2; at + 6 <= in.size(); at += 6) {
        const std::uint8_t mode = byte(in, at + 1) >> 6;
        const std::int64_t low = ((byte(in, at + 1) & 0x3f) << 8) | byte(in, at + 2);
        std::int64_t start = low % 1440;
        if (mode == 2)
            start = max32 - low % 64;
        else if (mode == 3)
            start = min32 + low % 64;
        std::int64_t end = start + std::int64_t{static_cast<std::int8_t>(byte(in, at + 3))} * 4;
        if ((byte(in, at + 4) & 0xc0) == 0xc0)
            end = (byte(in, at + 4) & 1) != 0 ? max32 : min32;
        end = std::clamp(end, min32, max32);
        day.items.push_back({std::uint64_t(byte(in, at) & 7), static_cast<std::int32_t>(start),
                             static_cast<std::int32_t>(end)});
    }
    return day;
}

bool placed_before(const TimedSpan& x, std::uint64_t a, const TimedSpan& y, std::uint64_t b) {
    if (x.start != y.start)
        return x.start < y.start;
    const std::int64_t dx = std::int64_t{x.end} - x.start;
    const std::int64_t dy = std::int64_t{y.end} - y.start;
    if (dx != dy)
        return dx > dy;
    if (x.key != y.key)
        return x.key < y.key;
    return a < b;
}

// The starts and ends placed in each sub-column of a group, in placement order.
using Columns = std::vector<std::vector<const PlacedSpan*>>;

bool free_for(const std::vector<const PlacedSpan*>& column, const PlacedSpan& p) {
    // The column's items are sorted and disjoint (checked before), so the first one ending after
    // p's start is the only one that can meet it.
    const auto it = std::partition_point(column.begin(), column.end(),
                                         [&](const PlacedSpan* q) { return q->end <= p.start; });
    return it == column.end() || (*it)->start >= p.end;
}

void check_group(const std::vector<PlacedSpan>& placed, std::size_t begin, std::size_t end,
                 bool widen) {
    const std::uint64_t columns = placed[begin].columns;
    Columns by_column(std::size_t(std::min<std::uint64_t>(columns, end - begin)));
    std::uint64_t highest = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const PlacedSpan& p = placed[i];
        EXPECT_EQ(p.columns, columns) << "item " << i;
        ASSERT_LT(p.column, by_column.size()) << "item " << i;
        highest = std::max(highest, p.column);
        auto& column = by_column[std::size_t(p.column)];
        if (!column.empty()) {
            EXPECT_LE(column.back()->end, p.start) << "items meet in sub-column " << p.column;
        }
        column.push_back(&p);
    }
    EXPECT_EQ(highest + 1, columns) << "a sub-column of the group is empty";
    for (std::size_t i = begin; i < end; ++i) {
        const PlacedSpan& p = placed[i];
        ASSERT_GE(p.span, 1U);
        ASSERT_LE(p.column + p.span, columns) << "item " << i;
        if (!widen) {
            EXPECT_EQ(p.span, 1U);
            continue;
        }
        for (std::uint64_t c = p.column + 1; c < p.column + p.span; ++c) {
            EXPECT_TRUE(free_for(by_column[std::size_t(c)], p)) << "widened over " << c;
        }
        if (p.column + p.span < columns) {
            EXPECT_FALSE(free_for(by_column[std::size_t(p.column + p.span)], p))
                << "stopped before a free sub-column";
        }
    }
}

void check_day(const Day& day, const std::vector<PlacedSpan>& placed) {
    ASSERT_EQ(placed.size(), day.items.size());
    const std::int64_t minimum = std::max(day.options.min_duration, std::int32_t{1});
    std::vector<bool> seen(day.items.size());
    std::int64_t group_end = min32;
    std::size_t group_begin = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const PlacedSpan& p = placed[i];
        ASSERT_LT(p.index, day.items.size());
        ASSERT_FALSE(seen[p.index]) << "item " << p.index << " placed twice";
        seen[p.index] = true;
        const TimedSpan& item = day.items[p.index];
        EXPECT_EQ(p.start, item.start);
        EXPECT_EQ(p.end, std::max<std::int64_t>(std::min(item.start + minimum, max32), item.end));
        if (i > 0) {
            EXPECT_TRUE(
                placed_before(day.items[placed[i - 1].index], placed[i - 1].index, item, p.index))
                << "out of order at " << i;
            if (p.start >= group_end) {
                check_group(placed, group_begin, i, day.options.widen);
                group_begin = i;
                group_end = min32;
            }
        }
        group_end = std::max<std::int64_t>(group_end, p.end);
    }
    if (!placed.empty())
        check_group(placed, group_begin, placed.size(), day.options.widen);
}

std::string encode(const std::vector<TimedSpan>& items) {
    std::string out = {char(15), char(1)};
    for (const TimedSpan& item : items) {
        const auto start = std::uint16_t(item.start);
        out += char(item.key & 7);
        out += char(start >> 8);
        out += char(start & 0xff);
        out += char(std::int8_t((item.end - item.start) / 4));
        out += '\0';
        out += '\0';
    }
    return out;
}

} // namespace

TEST(OverlapLayoutFuzz, EveryDayIsLaidOutWhole) {
    fuzz::Options options;
    options.max_size = 32 * 1024;
    const std::vector<std::string> corpus = {
        encode({{0, 540, 600}, {1, 570, 630}, {2, 600, 660}, {3, 660, 690}}),
        encode({{0, 540, 720}, {1, 550, 580}, {2, 560, 590}, {3, 600, 632}, {4, 600, 600}}),
        encode({{0, 600, 660}, {0, 600, 660}, {5, 600, 660}, {1, 660, 720}, {2, 700, 640}}),
        std::string("\xf0\x00", 2) +
            std::string("\x01\xbf\xff\x7f\xc1\x00\x02\xff\xf0\x80\xc0\x00", 12),
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const Day day = decode(in);
        check_day(day, tg::layout_day(day.items, day.options));
    }));
}

TEST(OverlapLayoutFuzz, CostGrowsAsASortWhenEveryItemOverlaps) {
    const auto lay_out = [](std::string_view in) {
        const Day day = decode(in);
        const std::vector<PlacedSpan> placed = tg::layout_day(day.items, day.options);
        EXPECT_EQ(placed.size(), day.items.size());
    };
    // All items at once: as many sub-columns as items.
    const auto stacked = [](std::size_t n) {
        std::vector<TimedSpan> items(n, TimedSpan{0, 600, 720});
        return encode(items);
    };
    EXPECT_LT(fuzz::growth(stacked, lay_out, 2000), 20.0);
    // A staircase: each item overlaps the previous ones still running.
    const auto staircase = [](std::size_t n) {
        std::vector<TimedSpan> items;
        for (std::size_t i = 0; i < n; ++i)
            items.push_back({i, std::int32_t(i % 1400), std::int32_t(i % 1400 + 400)});
        return encode(items);
    };
    EXPECT_LT(fuzz::growth(staircase, lay_out, 2000), 20.0);
}

TEST(OverlapLayoutFuzz, CostGrowsAsASortWhenManyItemsWidenFar) {
    // Items given as they lie in memory, so times may go beyond one day.
    const auto lay_out = [](std::string_view in) {
        std::vector<TimedSpan> items(in.size() / sizeof(TimedSpan));
        std::memcpy(items.data(), in.data(), items.size() * sizeof(TimedSpan));
        const std::vector<PlacedSpan> placed = tg::layout_day(items, {1, true});
        EXPECT_EQ(placed.size(), items.size());
    };
    // n/2 items open n/2 sub-columns, the last of them running long; then n/2 short items one
    // after the other each sit in the first sub-column and widen over all but the last.
    const auto wide = [](std::size_t n) {
        std::vector<TimedSpan> items;
        const auto k = std::int32_t(n / 2);
        for (std::int32_t i = 0; i < k; ++i)
            items.push_back({0, i, i + 1 == k ? 1'000'000'000 : k});
        for (std::int32_t j = 0; j < k; ++j)
            items.push_back({0, k + 2 * j, k + 2 * j + 1});
        return std::string(reinterpret_cast<const char*>(items.data()),
                           items.size() * sizeof(TimedSpan));
    };
    const std::string sample = wide(8);
    std::vector<TimedSpan> items(8);
    std::memcpy(items.data(), sample.data(), sample.size());
    const std::vector<PlacedSpan> placed = tg::layout_day(items, {1, true});
    ASSERT_EQ(placed.size(), 8U);
    EXPECT_EQ(placed[4].span, 3U) << "a short item widens up to the long one";
    EXPECT_LT(fuzz::growth(wide, lay_out, 2000), 20.0);
}
