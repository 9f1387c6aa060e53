#include "overlap_layout.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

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
bool free_for(std::span<const Interval> column, std::int32_t start, std::int32_t end) {
    const auto it = std::partition_point(column.begin(), column.end(),
                                         [&](const Interval& i) { return i.end <= start; });
    return it == column.end() || it->start >= end;
}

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
        if (a.start != b.start)
            return a.start < b.start;
        if (a.shorter != b.shorter)
            return a.shorter < b.shorter;
        if (a.key != b.key)
            return a.key < b.key;
        return a.position < b.position;
    });

    std::vector<PlacedSpan> out;
    out.reserve(items.size());
    // The group's items are its sub-columns' intervals; at the close they are gathered column by
    // column (in sweep order, so each column's run is sorted) for the widening test. The buffers
    // serve every group in turn.
    std::vector<Interval> by_column;
    std::vector<std::size_t> column_begin;
    std::vector<std::size_t> fill_at;
    std::size_t used = 0;
    FirstFree first_free;
    std::int32_t group_end = min32;
    std::size_t group_begin = 0;

    const auto close_group = [&] {
        if (options.widen && used > 1) {
            column_begin.assign(used + 1, 0);
            for (std::size_t i = group_begin; i < out.size(); ++i)
                ++column_begin[out[i].column + 1];
            for (std::size_t c = 0; c < used; ++c)
                column_begin[c + 1] += column_begin[c];
            by_column.resize(out.size() - group_begin);
            fill_at.assign(column_begin.begin(), column_begin.end() - 1);
            for (std::size_t i = group_begin; i < out.size(); ++i)
                by_column[fill_at[out[i].column]++] = {out[i].start, out[i].end};
        }
        for (std::size_t i = group_begin; i < out.size(); ++i) {
            PlacedSpan& placed = out[i];
            placed.columns = used;
            if (!options.widen)
                continue;
            for (std::size_t c = placed.column + 1; c < used; ++c) {
                const std::span<const Interval> column(by_column.data() + column_begin[c],
                                                       column_begin[c + 1] - column_begin[c]);
                if (!free_for(column, placed.start, placed.end))
                    break;
                ++placed.span;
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
