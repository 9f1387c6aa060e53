/*
 * Turns a language wish into the tags the program runs with. The environment value is tried first,
 * then the tag made from the stored setting, and with neither the system's formats are used.
 * `apply_language` then hands one tag to the translator, the current-language record and Qt's
 * default locale, the last through `kit_locale`, which narrows it to a locale the kit has texts
 * for.
 */
#include "ostrel/main/language.hpp"

#include <QLocale>
#include <QString>
#include <array>
#include <cstdlib>
#include <ostrel/main/log.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel::main {

namespace {

constexpr std::array<std::string_view, 4> kKitLocales = {"pt-BR", "zh-CN", "zh-HK", "zh-TW"};

// A tag without a hyphen comes back whole, because `find` then gives `npos`. The result points
// into the characters of `tag`.
std::string_view language_part(std::string_view tag) {
    return tag.substr(0, tag.find('-'));
}

} // namespace

std::optional<std::string> settings_language_tag(shell::options::LanguageChoice choice) {
    switch (choice) {
    case shell::options::LanguageChoice::De:
        return "de";
    case shell::options::LanguageChoice::En:
        return "en";
    case shell::options::LanguageChoice::System:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> chosen_language_tag(const char* environment,
                                               std::optional<std::string_view> settings_tag) {
    if (environment != nullptr && ostrel_core::text::is_valid_utf8(environment)) {
        const std::string_view trimmed = ostrel_core::text::trim(environment);
        if (!trimmed.empty())
            return std::string(trimmed);
    }
    if (settings_tag)
        return std::string(*settings_tag);
    return std::nullopt;
}

ostrel_i18n::FormatSettings choose_language(std::optional<std::string_view> settings_tag) {
    const auto tag = chosen_language_tag(std::getenv("OSTREL_LANG"), settings_tag);
    if (!tag)
        return ostrel_i18n::FormatSettings::system();
    return ostrel_i18n::FormatSettings::from_locale_tag(*tag).with_time_zone(
        ostrel_i18n::TimeZone::system());
}

std::string kit_locale(std::string_view tag) {
    for (std::string_view locale : kKitLocales)
        if (ostrel_core::text::ascii_iequals(tag, locale))
            return std::string(locale);
    const std::string_view language = language_part(tag);
    if (ostrel_core::text::ascii_iequals(language, "ru"))
        return "ru";
    // Array order decides here: "zh" and "zh-SG" both give "zh-CN", the first Chinese entry, and
    // "pt-PT" gives "pt-BR".
    for (std::string_view locale : kKitLocales)
        if (ostrel_core::text::ascii_iequals(language, language_part(locale)))
            return std::string(locale);
    return "en";
}

void apply_language(std::string_view tag) {
    // English is tried only after `tag` was refused, and the error is logged only when both fail.
    // The record and the kit locale below follow `tag` in either case.
    if (!ostrel_i18n::set_language(tag) && !ostrel_i18n::set_language("en"))
        log(LogLevel::Error, "Texte der Sprache {} nicht lesbar", tag);
    ostrel_i18n::set_current_language(tag);
    QLocale::setDefault(QLocale(QString::fromStdString(kit_locale(tag))));
}

} // namespace ostrel::main
