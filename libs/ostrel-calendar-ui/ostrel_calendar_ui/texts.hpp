#pragma once

// The calendar's two embedded Fluent resources, their registration, and the lookup every
// calendar text goes through. A lookup uses the translator the program installed; before there
// is one, the module's own translator (German, then English) answers. A key that no resource
// holds comes back as itself. Nothing is cached: a change of language shows at the next lookup.

#include <ostrel_i18n/translator.hpp>
#include <string>
#include <string_view>

namespace ostrel_calendar_ui::texts {

// The embedded resource of "de" or "en" ("resources/<language>/calendar.ftl"); empty for any
// other code.
std::string_view resource_text(std::string_view language);

// Adds both resources to the localisation layer, once per process (a second call does nothing,
// since the same keys twice would make every later `set_language` fail).
void register_resources();

// The translator of "de" over the two embedded resources alone, built on first use and kept
// for the rest of the process. Embedded texts that do not build end the process.
const ostrel_i18n::Translator& builtin_translator();

std::string text(std::string_view key);
// String values as strings, numbers as Fluent numbers (plural selection applies); formatting
// errors are dropped and the text as formatted is returned.
std::string text_with_args(std::string_view key, const ostrel_i18n::Args& args);

// An unsigned count as a Fluent number.
using ostrel_i18n::count_arg;

} // namespace ostrel_calendar_ui::texts
