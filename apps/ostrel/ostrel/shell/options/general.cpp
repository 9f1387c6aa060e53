/*
 * Pairs the language and theme values with translated labels, in the order the menu lists them.
 */
#include "ostrel/shell/options/general.hpp"

#include <ostrel_i18n/translator.hpp>

namespace ostrel::shell::options {

// The button finds its label by comparing values, so a language missing here would leave the
// button blank when it is the current one.
std::vector<Choice<LanguageChoice>> language_choices() {
    return {
        {ostrel_i18n::tr("shell-options-language-system"), LanguageChoice::System},
        {ostrel_i18n::tr("shell-options-language-german"), LanguageChoice::De},
        {ostrel_i18n::tr("shell-options-language-english"), LanguageChoice::En},
    };
}

std::vector<Choice<ThemeChoice>> theme_choices() {
    return {
        {ostrel_i18n::tr("shell-view-theme-system"), ThemeChoice::System},
        {ostrel_i18n::tr("shell-view-theme-light"), ThemeChoice::Light},
        {ostrel_i18n::tr("shell-view-theme-dark"), ThemeChoice::Dark},
    };
}

} // namespace ostrel::shell::options
