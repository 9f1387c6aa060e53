// One mail account as the options pages and the shell list them.
#pragma once

#include <string>
#include <vector>

namespace ostrel::shell {

struct AccountListItem {
    std::string id;
    std::string label; // the display name and the address in angle brackets, or the address
    std::string name;
    std::string address;
    bool operator==(const AccountListItem&) const = default;
};

using AccountList = std::vector<AccountListItem>;

} // namespace ostrel::shell
