/*
 * Builds ids from a checked kebab-case name, optionally followed by a hyphen and an index or item
 * text. The longer constructors delegate to the first, so the name is checked before anything is
 * appended.
 */
#include "ui_kit/element_id.hpp"

#include <ostrel_core/check.hpp>
#include <string>

namespace ui_kit {

bool ElementId::is_kebab_case(std::string_view name) {
    if (name.empty() || !(name.front() >= 'a' && name.front() <= 'z') || name.back() == '-')
        return false;
    char prev = 0;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok || (c == '-' && prev == '-'))
            return false;
        prev = c;
    }
    return true;
}

ElementId::ElementId(std::string_view name) : text_(name) {
    ostrel_core::check::that(is_kebab_case(name), "element id is not kebab-case: " + text_);
}

ElementId::ElementId(std::string_view name, std::size_t index) : ElementId(name) {
    text_ += '-';
    text_ += std::to_string(index);
}

// Only `name` has to be kebab-case: "row" with item "M4" gives "row-M4", which `is_kebab_case`
// would reject.
ElementId::ElementId(std::string_view name, std::string_view item) : ElementId(name) {
    ostrel_core::check::that(!item.empty(), "element id with an empty item id");
    text_ += '-';
    text_ += item;
}

} // namespace ui_kit
