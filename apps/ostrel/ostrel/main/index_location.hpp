// Where the full-text index of the mail cache lives.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ostrel::main {

// The index directory beside `store_file` ("postfach.sqlite" or the development file) in the
// cache directory; none when caching is off.
std::optional<std::filesystem::path> index_location(std::string_view store_file);

} // namespace ostrel::main
