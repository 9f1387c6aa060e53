#pragma once
// Clean-up of the portal's category list before the mail module takes it.
#include "ostrel_jmap/services.hpp"

#include <concepts>
#include <ostrel_core/text.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_jmap::services {

// Entries with one display name: trims each entry's `name` (Unicode White_Space, both ends) and
// drops the entries whose name is then empty. The others keep their order and their other
// members.
template <class Entry>
requires std::same_as<decltype(Entry::name), std::string> std::vector<Entry>
clean_categories(std::vector<Entry> entries) {
    std::vector<Entry> kept;
    kept.reserve(entries.size());
    for (Entry& entry : entries) {
        const std::string_view trimmed = ostrel_core::text::trim(entry.name);
        if (trimmed.empty())
            continue;
        entry.name = std::string(trimmed);
        kept.push_back(std::move(entry));
    }
    return kept;
}

// The answer's entries, with a display name per key: trims every display name the same way and
// leaves out the names that are then empty; an entry left without a name is dropped.
std::vector<categories::Entry> clean_categories(std::vector<categories::Entry> entries);

} // namespace ostrel_jmap::services
