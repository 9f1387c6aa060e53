// The module shown in the main window. It also names the four parts whose connection the link
// status follows, and every scan over them goes in this order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel::shell {

enum class ModuleKind : std::uint8_t { Mail = 0, Calendar = 1, People = 2, Tasks = 3 };

// "mail", "calendar", "people" or "tasks", byte for byte, as a notification action names its
// module; any other text (another letter case too) names none.
std::optional<ModuleKind> module_kind_from_name(std::string_view name);
// The inverse: "mail", "calendar", "people" or "tasks".
std::string_view module_kind_name(ModuleKind kind);

} // namespace ostrel::shell
