/*
 * Checks how a postal address becomes display lines and how a locale tag becomes the home region
 * that decides whether the country is shown. Both tests run tables of inputs and exact results.
 * The address cases pass their home region directly, so they do not depend on the tag parsing that
 * the second test covers. Country names follow the process-wide language, so the texts are
 * registered once and the language is set for each row before the lines are made.
 */
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/postal.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

namespace postal = ostrel_people_ui::postal;
using Lines = std::vector<std::string>;

// The order of the arguments is street, postal code, city, region, country, whatever order the
// country prints them in. Blanks are passed on untouched, since trimming them is part of what is
// tested.
postal::ContactAddress address(std::string street, std::string postal_code, std::string city,
                               std::string region, std::string country) {
    postal::ContactAddress a;
    a.street = std::move(street);
    a.postal_code = std::move(postal_code);
    a.locality = std::move(city);
    a.region = std::move(region);
    a.country = std::move(country);
    return a;
}

// The country line is left out when country and home region agree after trimming and upper-casing,
// so " De " at home in " de " prints none. With an empty home region even "DE" is printed. A
// country that is not known is shown as stored, only trimmed.
TEST(AddressLines, EachCountryLaysItsAddressOutAndAbroadAddsTheCountry) {
    ostrel_people_ui::texts::register_resources();
    struct Case {
        const char* what;
        const char* language;
        postal::ContactAddress address;
        const char* home;
        Lines lines;
    };
    // The layout follows the address's own country, not the home region. Springfield, CA, 12345 in
    // the US seen from DE gives "Springfield, CA 12345" and then "USA"; a missing part takes its
    // comma or space with it, leaving "Springfield" or "CA 12345". An address with nothing but the
    // home country gives no lines at all.
    const std::vector<Case> cases = {
        {"home country: no country line",
         "de",
         address("Hauptstr. 1", "10115", "Berlin", "", "de"),
         "DE",
         {"Hauptstr. 1", "10115 Berlin"}},
        {"abroad in the table: its name",
         "de",
         address("Ring 2", "1010", "Wien", "", "at"),
         "DE",
         {"Ring 2", "1010 Wien", "Österreich"}},
        {"abroad, English names",
         "en",
         address("Ring 2", "1010", "Wien", "", "AT"),
         "DE",
         {"Ring 2", "1010 Wien", "Austria"}},
        {"unknown country: as stored, trimmed, case kept",
         "de",
         address("", "", "Cair Paravel", "", "  Narnia "),
         "DE",
         {"Cair Paravel", "Narnia"}},
        {"no home region: every country shows",
         "de",
         address("Weg 3", "", "Bonn", "", "DE"),
         "",
         {"Weg 3", "Bonn", "Deutschland"}},
        {"home region compared trimmed and upper-cased",
         "de",
         address("Weg 3", "", "Bonn", "", " De "),
         " de ",
         {"Weg 3", "Bonn"}},
        {"other countries: region on its own line",
         "de",
         address("Via Roma 1", "00100", "Roma", "RM", "IT"),
         "IT",
         {"Via Roma 1", "00100 Roma", "RM"}},
        {"US: city, region and code",
         "de",
         address("1 Main St", "12345", "Springfield", "CA", "US"),
         "DE",
         {"1 Main St", "Springfield, CA 12345", "USA"}},
        {"US city only", "en", address("", "", "Springfield", "", "us"), "US", {"Springfield"}},
        {"US region and code only", "en", address("", "12345", "", "CA", "US"), "US", {"CA 12345"}},
        {"Canada like the US",
         "en",
         address("", "K1A 0B1", "Ottawa", "ON", "CA"),
         "CA",
         {"Ottawa, ON K1A 0B1"}},
        {"Australia like the US",
         "en",
         address("", "2000", "Sydney", "NSW", "AU"),
         "DE",
         {"Sydney, NSW 2000", "Australia"}},
        {"British order: street, city, region, code",
         "en",
         address("10 Downing St", "SW1A 2AA", "London", "Greater London", "GB"),
         "GB",
         {"10 Downing St", "London", "Greater London", "SW1A 2AA"}},
        {"British street and code only",
         "en",
         address("10 Downing St", "SW1A 2AA", "", "", "GB"),
         "GB",
         {"10 Downing St", "SW1A 2AA"}},
        {"Irish like British",
         "en",
         address("", "D02", "Dublin", "", "IE"),
         "IE",
         {"Dublin", "D02"}},
        {"Japan with postal mark, region and city run together",
         "en",
         address("1-1 Chiyoda", "100-0001", "Chiyoda-ku", "Tokyo ", "JP"),
         "JP",
         {"\u3012100-0001", "TokyoChiyoda-ku", "1-1 Chiyoda"}},
        {"Japan without postal code: no mark line",
         "en",
         address("1-1 Chiyoda", "", "千代田区", "東京都", "jp"),
         "DE",
         {"東京都千代田区", "1-1 Chiyoda", "Japan"}},
        {"only the home country: no lines", "de", address("", "", "", "", "DE"), "DE", {}},
        {"all blank: no lines", "de", address(" ", "", "\t", "", ""), "DE", {}},
        {"blanks around parts trimmed",
         "de",
         address("  Weg 1 ", " 53111", " Bonn  ", "", ""),
         "DE",
         {"Weg 1", "53111 Bonn"}},
    };
    for (const Case& c : cases) {
        // Has to come before address_lines, which names the country in the current language: the
        // same Vienna address ends in "Österreich" or "Austria".
        ASSERT_TRUE(ostrel_i18n::set_language(c.language).has_value());
        EXPECT_EQ(postal::address_lines(c.address, c.home), c.lines) << c.what;
    }
}

// A two-letter region in the tag wins, in either case and after "-" or "_": "zh-Hans-CN" gives CN
// and "fr-Ca" gives CA. Parts such as "419" or "1A" are no region, so "es-419" falls back to its
// language and gives ES, while "de-1A-CH" goes on to CH. Languages without a listed region, such
// as "en" and "ja", give an empty string.
TEST(PeopleSettings, TheHomeRegionComesFromTheLocaleTagsRegionElseAListedLanguage) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"de-DE", "DE"}, {"zh-Hans-CN", "CN"},  {"sr-Latn-RS", "RS"}, {"en_US", "US"},
        {"en-us", "US"}, {"de_AT.UTF-8", "DE"}, {"de", "DE"},         {"it", "IT"},
        {"pl", "PL"},    {"es-419", "ES"},      {"en", ""},           {"ja", ""},
        {"", ""},        {"en-001", ""},        {"de-1A-CH", "CH"},   {"de--", "DE"},
        {"x-ab", "AB"},  {"fr-Ca", "CA"},       {"-at", "AT"},        {"uk_UA", "UA"},
    };
    for (const auto& [tag, region] : cases) {
        ostrel_i18n::FormatSettings format = ostrel_i18n::FormatSettings::from_locale_tag("en");
        // The tag is written into finished settings, so odd ones such as "de--" or an empty one
        // reach from_format_settings exactly as spelled here.
        format.locale = tag;
        format.hour24 = false;
        const auto settings = postal::PeopleSettings::from_format_settings(format);
        EXPECT_EQ(settings.home_region, region) << "'" << tag << "'";
        // The settings must carry the format along unchanged, with the raw tag and the hour
        // setting from above.
        EXPECT_EQ(settings.format, format);
        // The name order and the sorting do not depend on the tag, so the same values hold for
        // every row.
        EXPECT_EQ(settings.name_order, postal::NameOrder::GivenFamily);
        EXPECT_TRUE(settings.sort_by_family);
    }
}

} // namespace
