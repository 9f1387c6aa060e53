/*
 * Numbers list items in one forward walk over the blocks and turns a level and a number into
 * marker text. The walk keeps one running counter per open list level, so an item's number follows
 * only from the blocks up to it. Marker text needs no such state.
 */
#include "rte_model/lists.hpp"

#include <algorithm>
#include <string_view>

namespace rte_model::lists {

std::vector<std::optional<std::uint32_t>> number_list_items(const std::vector<doc::Block>& blocks) {
    std::vector<std::optional<std::uint32_t>> out;
    out.reserve(blocks.size());
    std::vector<std::uint32_t> counters;
    const doc::Block* previous = nullptr;
    for (const doc::Block& b : blocks) {
        // Equal kinds compare the quote depth too, so a change of depth is a context break.
        if (previous != nullptr && previous->kind != b.kind) {
            counters.clear();
        }
        previous = &b;
        const std::size_t level = b.level;
        if (b.list == doc::ListKind::Numbers) {
            // Resizing drops deeper counters and adds zeros for skipped levels. Numbered levels 0,
            // 1, 1, 0, 1 give 1, 1, 2, 2, 1: the second level 0 item discards the inner count.
            counters.resize(level + 1, 0);
            ++counters[level];
            out.emplace_back(counters[level]);
        } else {
            if (counters.size() > level) {
                counters.resize(level);
            }
            out.emplace_back(std::nullopt);
        }
    }
    return out;
}

namespace {

std::string letters(std::uint32_t n) {
    std::string out;
    while (n > 0) {
        // There is no zero digit, so one is subtracted before each division: 28 gives "b", then 1
        // gives "a", reversed to "ab". Zero yields an empty string.
        const std::uint32_t d = n - 1;
        out.push_back(static_cast<char>('a' + d % 26));
        n = d / 26;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::string roman(std::uint32_t n) {
    // Numbers outside 1 to 3999 fall back to decimal.
    if (n == 0 || n > 3999) {
        return std::to_string(n);
    }
    static constexpr std::pair<std::uint32_t, std::string_view> table[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string out;
    for (const auto& [value, text] : table) {
        while (n >= value) {
            out += text;
            n -= value;
        }
    }
    return out;
}

} // namespace

std::string marker_text(std::uint8_t level, std::uint32_t number) {
    switch (level % 3) {
    case 0:
        return std::to_string(number) + ".";
    case 1:
        return letters(number) + ".";
    default:
        return roman(number) + ".";
    }
}

} // namespace rte_model::lists
