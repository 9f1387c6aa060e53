#include "ostrel_ui/rich_text_ribbon/menu_entries.hpp"

#include <QString>
#include <algorithm>
#include <unordered_set>

namespace ostrel_ui::rich_text_ribbon {
namespace {

std::string lower(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

} // namespace

std::vector<std::string> offered_families(const std::vector<std::string>& font_list,
                                          const std::vector<std::string>& installed) {
    std::unordered_set<std::string> have;
    have.reserve(installed.size());
    for (const std::string& name : installed)
        have.insert(lower(name));
    std::vector<std::string> offered;
    std::copy_if(font_list.begin(), font_list.end(), std::back_inserter(offered),
                 [&](const std::string& family) { return have.contains(lower(family)); });
    return offered.empty() ? font_list : offered;
}

std::vector<FontEntry> font_entries(const std::vector<std::string>& font_list,
                                    const std::vector<std::string>& installed,
                                    const std::optional<std::string>& caret_family,
                                    const std::string& default_text) {
    std::vector<FontEntry> entries;
    entries.push_back({default_text, std::nullopt, !caret_family.has_value()});
    for (std::string& family : offered_families(font_list, installed)) {
        bool checked = caret_family == family;
        entries.push_back({family, std::move(family), checked});
    }
    return entries;
}

std::vector<ColorEntry> color_entries(const std::vector<ColorChoice>& table,
                                      std::optional<std::uint32_t> caret_color,
                                      const std::string& none_text) {
    std::vector<ColorEntry> entries;
    entries.reserve(table.size() + 1);
    entries.push_back({ColorEntry::Kind::None, 0, none_text, !caret_color.has_value()});
    for (const ColorChoice& choice : table)
        entries.push_back(
            {ColorEntry::Kind::Color, choice.rgb, choice.name, caret_color == choice.rgb});
    return entries;
}

} // namespace ostrel_ui::rich_text_ribbon
