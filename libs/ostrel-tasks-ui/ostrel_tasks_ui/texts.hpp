#pragma once

// The tasks module's two embedded Fluent resources and their registration.

#include <cstdint>
#include <string_view>

namespace ostrel_tasks_ui::texts {

// The embedded resource of "de" or "en" ("resources/<language>/tasks.ftl"); empty for any other
// code.
std::string_view resource_text(std::string_view language);

// Adds both resources to the localisation layer, once per process (a second call does nothing,
// since the same keys twice would make every later `set_language` fail).
void register_resources();

// An unsigned count as a Fluent number; above the largest signed 64-bit value it is that value.
std::int64_t count_arg(std::uint64_t count);

} // namespace ostrel_tasks_ui::texts
