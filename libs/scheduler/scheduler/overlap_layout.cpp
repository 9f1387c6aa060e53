#include "overlap_layout.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <tuple>
#include <utility>

namespace scheduler::layout::time_grid {

namespace {

constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
// A leaf of no sub-column: larger than any end, so it is never picked.
constexpr std::int64_t no_column = std::numeric_limits<std::int64_t>::max();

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
        // Stop where an inner value stays as it was: nothing above it changes either.
        for (node /= 2; node >= 1; node /= 2) {
            const std::int64_t value = std::min(tree_[2 * node], tree_[2 * node + 1]);
            if (tree_[node] == value)
                break;
            tree_[node] = value;
        }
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

// Per sub-column, the end of the last interval that starts before the current query's end, in a
// max-tree. A sub-column's intervals are disjoint and sorted, so it is free for [start, end)
// exactly when that end lies at or before `start`: the widening of an item is the distance to the
// first sub-column to its right whose value exceeds its start.
class LastEnds {
public:
    void reset(std::size_t columns) {
        leaves_ = 1;
        while (leaves_ < columns)
            leaves_ *= 2;
        tree_.assign(2 * leaves_, std::numeric_limits<std::int64_t>::min());
    }

    void set(std::size_t column, std::int64_t end) {
        std::size_t node = column + leaves_;
        tree_[node] = end;
        for (node /= 2; node >= 1; node /= 2) {
            const std::int64_t value = std::max(tree_[2 * node], tree_[2 * node + 1]);
            if (tree_[node] == value)
                break;
            tree_[node] = value;
        }
    }

    // The first sub-column at or after `from` whose value exceeds `start`, or `none`.
    std::size_t first_above(std::size_t from, std::int64_t start, std::size_t none) const {
        const std::size_t found = descend(1, 0, leaves_, from, start);
        return found == npos ? none : found;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t descend(std::size_t node, std::size_t low, std::size_t high, std::size_t from,
                        std::int64_t start) const {
        if (high <= from || tree_[node] <= start)
            return npos;
        if (high - low == 1)
            return low;
        const std::size_t middle = low + (high - low) / 2;
        const std::size_t left = descend(2 * node, low, middle, from, start);
        return left != npos ? left : descend(2 * node + 1, middle, high, from, start);
    }

    std::vector<std::int64_t> tree_;
    std::size_t leaves_ = 1;
};

} // namespace

std::vector<PlacedSpan> layout_day(std::span<const TimedSpan> items,
                                   const TimeGridLayoutOptions& options) {
    const std::int64_t minimum = std::max(options.min_duration, std::int32_t{1});
    // The order's keys sit beside each position, so the sort reads no item; the position is the
    // last key, which makes the order total and the same as a stable sort's.
    struct Order {
        std::int32_t start;
        std::int64_t shorter; // minus the length, from the input end, in 64 bits
        std::uint64_t key;
        std::size_t position;
    };
    std::vector<Order> order;
    order.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TimedSpan& item = items[i];
        order.push_back({item.start, std::int64_t{item.start} - item.end, item.key, i});
    }
    std::sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        return std::tie(a.start, a.shorter, a.key, a.position) <
               std::tie(b.start, b.shorter, b.key, b.position);
    });

    std::vector<PlacedSpan> out;
    out.reserve(items.size());
    // Widening of a group: its items in order of their ends, and the last ends seen so far.
    std::vector<std::pair<std::int32_t, std::size_t>> by_end;
    LastEnds last_ends;
    std::size_t used = 0;
    FirstFree first_free;
    std::int32_t group_end = min32;
    std::size_t group_begin = 0;

    const auto close_group = [&] {
        for (std::size_t i = group_begin; i < out.size(); ++i)
            out[i].columns = used;
        if (options.widen && used > 1) {
            // Items in order of their ends; the intervals that start before each end go into the
            // tree first (the group's items are already in order of their starts).
            by_end.clear();
            for (std::size_t i = group_begin; i < out.size(); ++i)
                by_end.emplace_back(out[i].end, i);
            std::sort(by_end.begin(), by_end.end());
            last_ends.reset(used);
            std::size_t inserted = group_begin;
            for (const auto& [end, i] : by_end) {
                for (; inserted < out.size() && out[inserted].start < end; ++inserted)
                    last_ends.set(out[inserted].column, out[inserted].end);
                PlacedSpan& placed = out[i];
                const std::size_t stop =
                    last_ends.first_above(placed.column + 1, placed.start, used);
                placed.span = stop - placed.column;
            }
        }
        for (std::size_t c = 0; c < used; ++c)
            first_free.set(c, no_column);
        used = 0;
        group_end = min32;
        group_begin = out.size();
    };

    for (const Order& ordered : order) {
        const std::size_t position = ordered.position;
        const TimedSpan& item = items[position];
        const auto lengthened =
            static_cast<std::int32_t>(std::min<std::int64_t>(item.start + minimum, max32));
        const std::int32_t end = std::max(lengthened, item.end);
        if (used > 0 && item.start >= group_end)
            close_group();
        group_end = std::max(group_end, end);

        const std::size_t column = first_free.find(item.start, used);
        if (column == used)
            ++used;
        first_free.set(column, end);
        out.push_back({position, column, 1, 0, item.start, end});
    }
    if (used > 0)
        close_group();
    return out;
}

} // namespace scheduler::layout::time_grid
