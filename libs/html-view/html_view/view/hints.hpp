#pragma once

// The presentational attributes the sanitiser keeps (align, width, bgcolor, cellpadding …) given
// the meaning browsers give them, where litehtml 0.6 gives them none or another: the document
// container creates these elements in place of litehtml's own, and they add the attributes' style
// as presentational hints, under every style sheet of the mail. In quirks mode they also apply
// the margin rules of children of the body and of table cells.
//
// Every value written here is built from numbers and keywords, or checked to be a colour, a
// font family list or an already normalised picture URL, so nothing reaches litehtml that the
// CSS filter would not have let through.

#include <litehtml/litehtml.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace html_view::view {

// A litehtml element of `tag` that adds the hints of its attributes; nullptr for tags whose
// attributes litehtml handles alone.
litehtml::element::ptr create_hinted_element(std::string_view tag,
                                             const std::shared_ptr<litehtml::document>& doc,
                                             bool quirks);

// The HTML rules for attribute values, as CSS text.
namespace hint_values {
// "600", " 50% ", "12.5" → "600px", "50%", "12.5px"; zero is refused when `nonzero`.
std::optional<std::string> dimension(std::string_view value, bool nonzero);
// A non-negative integer with leading white space skipped and trailing text ignored.
std::optional<long> non_negative_integer(std::string_view value);
// A colour name or hexadecimal colour (with or without "#").
std::optional<std::string> colour(std::string_view value);
// The font size of `<font size>`: "1" … "7", or relative to 3 with "+" or "-".
std::optional<std::string> font_size(std::string_view value);
} // namespace hint_values

} // namespace html_view::view
