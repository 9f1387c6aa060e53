#pragma once

// A look at a compound file's directory before the container reader builds its tree: that
// reader inserts each entry into its storage's sorted list one by one, so a storage with tens of
// thousands of children costs it minutes.

#include <cstddef>
#include <optional>
#include <span>

namespace ostrel_mailfile::cfb {

struct Census {
    std::size_t entries = 0; // directory entries in use
    std::size_t widest = 0;  // children of the storage that has most
    bool operator==(const Census&) const = default;
};

// None when the header or the directory cannot be followed; the container reader then judges
// the file itself.
std::optional<Census> census(std::span<const std::byte> bytes);

} // namespace ostrel_mailfile::cfb
