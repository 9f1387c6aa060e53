#pragma once

// Cleaning shared by the link and image rules.

#include <string>
#include <string_view>

namespace html_view::detail {

// Removes characters up to U+0020 at both ends and every tab, LF and CR, as browsers do before
// they read a URL; malformed UTF-8 bytes become U+FFFD.
std::string clean_url_text(std::string_view text);

} // namespace html_view::detail
