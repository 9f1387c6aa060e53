// The interface language: chosen once at start from `OSTREL_LANG` or the settings, then put into
// the text system and the widget kit before the first window opens. A new choice applies at the
// next start.
#pragma once

#include <optional>
#include <ostrel/shell/options/settings.hpp>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <string_view>

namespace ostrel::main {

// The settings' "system" gives no tag, "de" and "en" give theirs.
std::optional<std::string> settings_language_tag(shell::options::LanguageChoice choice);

// `OSTREL_LANG` trimmed when it is valid UTF-8 and not blank, else `settings_tag`; none means
// the system's locale.
std::optional<std::string> chosen_language_tag(const char* environment,
                                               std::optional<std::string_view> settings_tag);

// The formats of the chosen tag with the system's zone (the unknown zone when it cannot be
// determined), or the system's formats when nothing names a language.
ostrel_i18n::FormatSettings choose_language(std::optional<std::string_view> settings_tag);

// The locale the widget kit's own texts are offered in: "pt-BR", "zh-CN", "zh-HK", "zh-TW",
// "ru" or "en".
std::string kit_locale(std::string_view tag);

// Installs the translator for `tag` (English when the tag is no usable language), records the
// tag as the current language and sets the kit's locale as Qt's default.
void apply_language(std::string_view tag);

} // namespace ostrel::main
