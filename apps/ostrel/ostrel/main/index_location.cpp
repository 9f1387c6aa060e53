#include "ostrel/main/index_location.hpp"

#include <ostrel/main/mail_start.hpp>
#include <ostrel_search/index.hpp>

namespace ostrel::main {

std::optional<std::filesystem::path> index_location(std::string_view store_file) {
    std::optional<std::filesystem::path> dir = cache_dir();
    if (!dir) {
        return std::nullopt;
    }
    return ostrel_search::mailbox_dir_name(*dir / store_file);
}

} // namespace ostrel::main
