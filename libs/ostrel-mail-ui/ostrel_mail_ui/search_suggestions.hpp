#pragma once

// The search field's completion: key words (von, from …) and their values (folders,
// categories, people, dates, states).

#include <optional>
#include <string>

namespace ostrel_mail_ui::search {

// An address seen in the mail, with the name it came with.
struct SearchContact {
    std::string address;
    std::optional<std::string> name;
    bool operator==(const SearchContact&) const = default;
};

} // namespace ostrel_mail_ui::search
