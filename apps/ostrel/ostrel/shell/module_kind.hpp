// The module shown in the main window. It also names the four parts whose connection the link
// status follows, and every scan over them goes in this order.
#pragma once

#include <cstdint>

namespace ostrel::shell {

enum class ModuleKind : std::uint8_t { Mail = 0, Calendar = 1, People = 2, Tasks = 3 };

} // namespace ostrel::shell
