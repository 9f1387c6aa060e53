#pragma once

// The countries the people module knows by name: 24 two-letter codes whose names come from the
// module's texts in the current interface language. A postal address keeps its country as a
// short text; the editor shows a known code as its name and stores a typed name as its code.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_people_ui::countries {

inline constexpr std::array<std::string_view, 24> kCountryCodes = {
    "AT", "AU", "BE", "CA", "CH", "CZ", "DE", "DK", "ES", "FI", "FR", "GB",
    "IE", "IT", "JP", "LU", "NL", "NO", "PL", "PT", "SE", "TR", "UA", "US"};

// "people-country-" and the code in ASCII lower case.
std::string country_key(std::string_view code);

// The translated name of a known code (trimmed, any ASCII case); none for any other text.
std::optional<std::string> country_name(std::string_view text);

// The code whose own text or translated name (current language only) the trimmed text is,
// without regard to case.
std::optional<std::string> country_code_from_name(std::string_view text);

// Exactly one of the codes, upper case.
bool is_listed_country(std::string_view text);

// Full Unicode upper-case mapping (root locale); malformed bytes become U+FFFD.
std::string to_upper(std::string_view text);

} // namespace ostrel_people_ui::countries
