// The main window's title: "velkMail – {place}" with a place, the brand alone without one.
#pragma once

#include <optional>
#include <string>

namespace ostrel::shell {

std::string window_title(const std::optional<std::string>& place);

} // namespace ostrel::shell
