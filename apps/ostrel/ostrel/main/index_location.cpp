/*
 * Leaves naming the index directory to the search library and passes an absent cache file through
 * as none.
 */
#include "ostrel/main/index_location.hpp"

#include <ostrel_search/index.hpp>

namespace ostrel::main {

std::optional<std::filesystem::path>
index_location(const std::optional<std::filesystem::path>& store_file) {
    if (!store_file) {
        return std::nullopt;
    }
    return ostrel_search::mailbox_dir_name(*store_file);
}

} // namespace ostrel::main
