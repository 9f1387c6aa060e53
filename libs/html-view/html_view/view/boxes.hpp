#pragma once

// The boxes of marked elements of a laid-out document, for comparing our layout with a
// browser's: the border box of every element whose `id` begins with a given prefix, in document
// coordinates (logical pixels), and the number of lines its own inline content breaks into.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace litehtml {
class document;
} // namespace litehtml

namespace html_view::view {

class Layout;

struct ElementBox {
    std::string id;
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    // Lines holding a word of the element's own inline content (text of inline descendants, not
    // of nested blocks); 0 when it has none.
    std::size_t lines = 0;
    bool operator==(const ElementBox&) const = default;
};

// In document order. Elements that are not displayed, and those deeper than the extraction's
// depth limit, are left out.
std::vector<ElementBox> marked_boxes(const litehtml::document& document,
                                     std::string_view id_prefix);
std::vector<ElementBox> marked_boxes(const Layout& layout, std::string_view id_prefix);

} // namespace html_view::view
