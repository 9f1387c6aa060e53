#pragma once

// The people module's two embedded Fluent resources and their registration.

#include <ostrel_i18n/translator.hpp>
#include <string_view>

namespace ostrel_people_ui::texts {

// The embedded resource of "de" or "en" ("resources/<language>/people.ftl"); empty for any other
// code.
std::string_view resource_text(std::string_view language);

// Adds both resources to the localisation layer, once per process (a second call does nothing,
// since the same keys twice would make every later `set_language` fail).
void register_resources();

// An unsigned count as a Fluent number.
using ostrel_i18n::count_arg;

} // namespace ostrel_people_ui::texts
