// The two lines of a row of the program-access allow-list.
#pragma once

#include "ostrel/shell/options/settings.hpp"

#include <string>

namespace ostrel::shell::options::mapi {

struct AllowEntryLines {
    std::string title;
    std::string detail; // its parts joined with " · "
    bool operator==(const AllowEntryLines&) const = default;
};

AllowEntryLines allow_entry_lines(const AllowEntry& entry, bool show_account);

} // namespace ostrel::shell::options::mapi
