#include "overlap_layout.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>

namespace scheduler::layout::time_grid {

namespace {

constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
// A leaf of no sub-column: larger than any end, so it is never picked.
constexpr std::int64_t no_column = std::numeric_limits<std::int64_t>::max();

struct Interval {
    std::int32_t start;
    std::int32_t end;
};

// The last end of every sub-column in a min-tree, so the first sub-column free at a start is
// found in log time even when hundreds of items overlap.
class FirstFree {
public:
    // The first of the sub-columns whose last end is at or before `start`, or `none`.
    std::size_t find(std::int32_t start, std::size_t none) const {
        if (tree_.empty() || tree_[1] > start)
            return none;
        std::size_t node = 1;
        while (node < leaves_)
            node = tree_[2 * node] <= start ? 2 * node : 2 * node + 1;
        return node - leaves_;
    }

    void set(std::size_t column, std::int64_t end) {
        if (column >= leaves_)
            grow(column + 1);
        std::size_t node = column + leaves_;
        tree_[node] = end;
        for (node /= 2; node >= 1; node /= 2)
            tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
    }

private:
    void grow(std::size_t needed) {
        std::size_t leaves = std::max<std::size_t>(leaves_, 8);
        while (leaves < needed)
            leaves *= 2;
        std::vector<std::int64_t> tree(2 * leaves, no_column);
        for (std::size_t c = 0; c < leaves_; ++c)
            tree[leaves + c] = tree_[leaves_ + c];
        for (std::size_t node = leaves - 1; node >= 1; --node)
            tree[node] = std::min(tree[2 * node], tree[2 * node + 1]);
        tree_ = std::move(tree);
        leaves_ = leaves;
    }

    std::vector<std::int64_t> tree_;
    std::size_t leaves_ = 0;
};

// No interval of the sub-column overlaps [start, end). Its intervals are sorted and disjoint, so
// only the first one ending after `start` can.
bool free_for(const std::vector<Interval>& column, std::int32_t start, std::int32_t end) {
    const auto it = std::partition_point(column.begin(), column.end(),
                                         [&](const Interval& i) { return i.end <= start; });
    return it == column.end() || it->start >= end;
}

} // namespace

std::vector<PlacedSpan> layout_day(std::span<const TimedSpan> items,
                                   const TimeGridLayoutOptions& options) {
    const std::int64_t minimum = std::max(options.min_duration, std::int32_t{1});
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TimedSpan& x = items[a];
        const TimedSpan& y = items[b];
        if (x.start != y.start)
            return x.start < y.start;
        const std::int64_t dx = std::int64_t{x.end} - x.start;
        const std::int64_t dy = std::int64_t{y.end} - y.start;
        if (dx != dy)
            return dx > dy;
        if (x.key != y.key)
            return x.key < y.key;
        return a < b;
    });

    std::vector<PlacedSpan> out;
    out.reserve(items.size());
    // Sub-columns keep their storage from group to group; `used` says how many the group has.
    std::vector<std::vector<Interval>> columns;
    std::size_t used = 0;
    FirstFree first_free;
    std::int32_t group_end = min32;
    std::size_t group_begin = 0;

    const auto close_group = [&] {
        for (std::size_t i = group_begin; i < out.size(); ++i) {
            PlacedSpan& placed = out[i];
            placed.columns = used;
            if (!options.widen)
                continue;
            for (std::size_t c = placed.column + 1; c < used; ++c) {
                if (!free_for(columns[c], placed.start, placed.end))
                    break;
                ++placed.span;
            }
        }
        for (std::size_t c = 0; c < used; ++c) {
            columns[c].clear();
            first_free.set(c, no_column);
        }
        used = 0;
        group_end = min32;
        group_begin = out.size();
    };

    for (const std::size_t position : order) {
        const TimedSpan& item = items[position];
        const auto lengthened =
            static_cast<std::int32_t>(std::min<std::int64_t>(item.start + minimum, max32));
        const std::int32_t end = std::max(lengthened, item.end);
        if (used > 0 && item.start >= group_end)
            close_group();
        group_end = std::max(group_end, end);

        std::size_t column = first_free.find(item.start, used);
        if (column == used) {
            if (columns.size() == used)
                columns.emplace_back();
            ++used;
        }
        columns[column].push_back({item.start, end});
        first_free.set(column, end);
        out.push_back({position, column, 1, 0, item.start, end});
    }
    if (used > 0)
        close_group();
    return out;
}

} // namespace scheduler::layout::time_grid
