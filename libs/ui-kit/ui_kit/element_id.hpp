// Element ids: kebab-case names of widgets and painted parts, alone or with an index or an item
// id ("split-handle-1", "message-row-m42"). They are object names and hit-test results, never
// shown to the user.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ui_kit {

class ElementId {
public:
    // A name that is not kebab-case (lower-case letters and digits in parts joined by single
    // hyphens, starting with a letter) is a fatal check: ids are written in the code.
    explicit ElementId(std::string_view name);
    ElementId(std::string_view name, std::size_t index);
    // `item` is any non-empty text (a server id, for example); it is appended after a hyphen.
    ElementId(std::string_view name, std::string_view item);

    const std::string& str() const { return text_; }
    bool operator==(const ElementId&) const = default;

    static bool is_kebab_case(std::string_view name);

private:
    std::string text_;
};

} // namespace ui_kit

template <> struct std::hash<ui_kit::ElementId> {
    std::size_t operator()(const ui_kit::ElementId& id) const noexcept {
        return std::hash<std::string>()(id.str());
    }
};
