#pragma once

// A postal address laid out as the lines the contact card shows, by the conventions of its
// country, with a country line only for addresses abroad; and the module's settings, whose home
// region decides what "abroad" is.

#include <ostrel_i18n/format.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_people_ui::postal {

using ostrel_jmap_contacts::fields::ContactAddress;
using ostrel_jmap_contacts::fields::NameOrder;

// What the shell hands the module at creation; each editor gets a copy.
struct PeopleSettings {
    ostrel_i18n::FormatSettings format;
    std::string home_region;                       // upper-case two letters, or empty
    NameOrder name_order = NameOrder::GivenFamily; // for contacts whose order is "as set"
    bool sort_by_family = true;                    // the list's first order

    // The home region from the locale tag; given name first, sorted by family name.
    static PeopleSettings from_format_settings(const ostrel_i18n::FormatSettings& format);
    friend bool operator==(const PeopleSettings&, const PeopleSettings&) = default;
};

// The region part of a locale tag ("de-DE", "zh-Hans-CN", "en_US"), upper-cased; else the
// language part when it is a listed country code ("de", "es-419"); else empty ("en", "ja").
std::string home_region_of(std::string_view locale_tag);

// The display lines of one address, empty ones dropped; a country line only when the country
// differs from the home region (both trimmed and upper-cased).
std::vector<std::string> address_lines(const ContactAddress& address, std::string_view home_region);

} // namespace ostrel_people_ui::postal
