#pragma once

// List numbering and markers. Documents store list items as blocks with a list kind and level,
// never numbers; the numbers follow from the walk below wherever a document is shown or written.

#include "rte_model/doc.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rte_model::lists {

// One entry per block: the item number of each Numbers item, nothing for every other block.
// Numbering restarts at a change of block kind or quote depth; a bullet or a paragraph at level L
// closes the numbered levels from L on.
std::vector<std::optional<std::uint32_t>> number_list_items(const std::vector<doc::Block>& blocks);

// The number in the style of its level (decimal, letters, Roman numerals, by level mod 3)
// followed by ".".
std::string marker_text(std::uint8_t level, std::uint32_t number);

} // namespace rte_model::lists
