/*
 * Lays out a postal address as text lines and works out the home region from a locale tag. The
 * settings store the region that home_region_of() finds, and address_lines() compares such a
 * region with the address's country to decide on the country line. The functions keep no state.
 */
#include "ostrel_people_ui/postal.hpp"

#include <ostrel_core/text.hpp>
#include <ostrel_people_ui/countries.hpp>

namespace ostrel_people_ui::postal {

namespace text = ostrel_core::text;
using countries::to_upper;

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Changes only a to z, so the result does not depend on the process locale.
std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The non-empty parts joined with the separator.
std::string join(std::initializer_list<std::string_view> parts, std::string_view separator) {
    std::string out;
    for (std::string_view part : parts) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

} // namespace

std::string home_region_of(std::string_view tag) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is stored too. Even an empty tag yields one
    // part, which keeps parts.front() valid below.
    for (std::size_t i = 0; i <= tag.size(); ++i) {
        if (i == tag.size() || tag[i] == '-' || tag[i] == '_') {
            parts.push_back(tag.substr(start, i - start));
            start = i + 1;
        }
    }
    // Starts after the language, so "de-CH" gives "CH" and not "DE".
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i].size() == 2 && is_ascii_letter(parts[i][0]) && is_ascii_letter(parts[i][1]))
            return ascii_upper(parts[i]);
    const std::string language = ascii_upper(parts.front());
    return countries::is_listed_country(language) ? language : std::string();
}

PeopleSettings PeopleSettings::from_format_settings(const ostrel_i18n::FormatSettings& format) {
    PeopleSettings settings;
    settings.format = format;
    settings.home_region = home_region_of(format.locale);
    settings.name_order = NameOrder::GivenFamily;
    settings.sort_by_family = true;
    return settings;
}

std::vector<std::string> address_lines(const ContactAddress& address,
                                       std::string_view home_region) {
    const std::string_view street = text::trim(address.street);
    const std::string_view postal_code = text::trim(address.postal_code);
    const std::string_view city = text::trim(address.locality);
    const std::string_view region = text::trim(address.region);
    const std::string_view country = text::trim(address.country);
    const std::string c = to_upper(country);
    const std::string h = to_upper(text::trim(home_region));

    std::vector<std::string> lines;
    if (c == "US" || c == "CA" || c == "AU") {
        lines.emplace_back(street);
        // Empty parts take their separator with them: "Springfield", "IL", "62701" give
        // "Springfield, IL 62701", and without a region "Springfield, 62701".
        lines.push_back(join({city, join({region, postal_code}, " ")}, ", "));
    } else if (c == "GB" || c == "IE") {
        lines = {std::string(street), std::string(city), std::string(region),
                 std::string(postal_code)};
    } else if (c == "JP") {
        // Without a postal code the mark is left out too, or it would stand alone on a line.
        lines.push_back(postal_code.empty() ? std::string() : "\u3012" + std::string(postal_code));
        lines.push_back(std::string(region) + std::string(city));
        lines.emplace_back(street);
    } else {
        lines.emplace_back(street);
        lines.push_back(join({postal_code, city}, " "));
        lines.emplace_back(region);
    }
    // An empty home region matches no country, so any given country is then shown. A code without
    // a known name appears as it was written, trimmed.
    if (!c.empty() && c != h)
        lines.push_back(countries::country_name(c).value_or(std::string(country)));
    // The layouts above may add blank lines freely, because they are removed here.
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
    return lines;
}

} // namespace ostrel_people_ui::postal
