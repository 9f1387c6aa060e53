#include "ostrel_jmap/services/categories.hpp"

#include <ostrel_core/text.hpp>
#include <utility>

namespace ostrel_jmap::services {

std::vector<categories::Entry> clean_categories(std::vector<categories::Entry> entries) {
    std::vector<categories::Entry> kept;
    kept.reserve(entries.size());
    for (categories::Entry& entry : entries) {
        std::map<std::string, std::string> names;
        for (const auto& [key, text] : entry.name) {
            const std::string_view trimmed = ostrel_core::text::trim(text);
            if (!trimmed.empty())
                names.emplace(key, trimmed);
        }
        if (names.empty())
            continue;
        entry.name = std::move(names);
        kept.push_back(std::move(entry));
    }
    return kept;
}

} // namespace ostrel_jmap::services
