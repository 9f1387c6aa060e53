// Where the full-text index of the mail cache lives.
#pragma once

#include <filesystem>
#include <optional>

namespace ostrel::main {

// The index directory beside the cache file the engine was started with; none when caching is
// off.
std::optional<std::filesystem::path>
index_location(const std::optional<std::filesystem::path>& store_file);

} // namespace ostrel::main
