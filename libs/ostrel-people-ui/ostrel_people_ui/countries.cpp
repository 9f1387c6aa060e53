/*
 * Translates between country codes and their names by walking the one code table from its start,
 * so the first match wins. Nothing is remembered between calls: each name is asked from the
 * translator again.
 */
#include "ostrel_people_ui/countries.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ostrel_people_ui::countries {

namespace text = ostrel_core::text;

std::string country_key(std::string_view code) {
    return "people-country-" + text::ascii_lower(code);
}

std::optional<std::string> country_name(std::string_view input) {
    const std::string_view trimmed = text::trim(input);
    for (std::string_view code : kCountryCodes)
        if (text::ascii_iequals(trimmed, code))
            return ostrel_i18n::tr(country_key(code));
    return std::nullopt;
}

std::optional<std::string> country_code_from_name(std::string_view input) {
    // Lowered by the same function as the names below, so that both sides compare alike: " de "
    // becomes "de" and gives "DE".
    const std::string wanted = text::to_lower(text::trim(input));
    for (std::string_view code : kCountryCodes) {
        if (text::ascii_lower(code) == wanted ||
            text::to_lower(ostrel_i18n::tr(country_key(code))) == wanted)
            return std::string(code);
    }
    return std::nullopt;
}

bool is_listed_country(std::string_view input) {
    return std::ranges::find(kCountryCodes, input) != kCountryCodes.end();
}

std::string to_upper(std::string_view input) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(input.data(), static_cast<std::int32_t>(input.size())));
    // The root locale keeps "i" becoming "I" even under a Turkish system locale; the text may
    // grow, as "ß" becomes "SS".
    s.toUpper(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace ostrel_people_ui::countries
