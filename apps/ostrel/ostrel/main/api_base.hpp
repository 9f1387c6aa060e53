// The environment's base of the portal's service calls (categories, app list, attachment
// policy), which carry the account's bearer token and so only go to an https address.
#pragma once

#include <optional>
#include <string>

namespace ostrel::main {

// `OSTREL_API`, trimmed, when it is an https URL; read anew on every call. Any other value that
// is set and not blank counts as unset and is told once in a Warn line.
std::optional<std::string> api_base_override();

} // namespace ostrel::main
