// The rows of the general section: the interface language, which takes effect at the next start,
// and the colour theme, which the shell switches at once.
#pragma once

#include "ostrel/shell/options/choice_menu.hpp"
#include "ostrel/shell/options/settings.hpp"

#include <vector>

namespace ostrel::shell::options {

// System, German, English; each language named in itself.
std::vector<Choice<LanguageChoice>> language_choices();
// System, light, dark.
std::vector<Choice<ThemeChoice>> theme_choices();

} // namespace ostrel::shell::options
