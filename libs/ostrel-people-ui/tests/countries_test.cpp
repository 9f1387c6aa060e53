/*
 * Checks the country table from three sides: each listed code has a German and an English name,
 * codes and names convert into each other in the current language, and a listed country is an
 * exact upper-case code from the table. The language is state shared through the translator, so
 * the tests that read names select it first with use_language. The first test walks the whole
 * table and pins the exact wording for a few countries. The second runs fixed inputs through both
 * conversions.
 */
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/countries.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <string>

namespace {

namespace countries = ostrel_people_ui::countries;

void use_language(const char* language) {
    ostrel_people_ui::texts::register_resources();
    // ASSERT_TRUE leaves just this helper. The calling test goes on in whatever language was set
    // before, with the failure recorded.
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

TEST(Countries, EveryCodeHasANameInBothLanguagesUnderItsKey) {
    // Both names sit in one string around '|', German first: "TR" gives "Türkei" in German and
    // "Türkiye" in English.
    const std::vector<std::pair<std::string, std::string>> spot = {
        {"AT", "Österreich|Austria"}, {"GB", "Vereinigtes Königreich|United Kingdom"},
        {"TR", "Türkei|Türkiye"},     {"US", "USA|United States"},
        {"CZ", "Tschechien|Czechia"}, {"DE", "Deutschland|Germany"}};
    for (const char* language : {"de", "en"}) {
        use_language(language);
        for (std::string_view code : countries::kCountryCodes) {
            const std::string key = countries::country_key(code);
            EXPECT_EQ(key.substr(0, 15), "people-country-");
            const std::string name = ostrel_i18n::tr(key);
            // A result equal to its key is taken as a missing translation.
            EXPECT_NE(name, key) << language << " " << code;
            EXPECT_EQ(countries::country_name(code), name);
        }
        for (const auto& [code, names] : spot) {
            const std::string expected = std::string(language) == "de"
                                             ? names.substr(0, names.find('|'))
                                             : names.substr(names.find('|') + 1);
            EXPECT_EQ(countries::country_name(code), expected) << code;
        }
    }
    EXPECT_EQ(countries::country_key("AT"), "people-country-at");
}

TEST(Countries, NamesAndCodesConvertOnlyForTheTableInTheCurrentLanguage) {
    struct Case {
        const char* language;
        const char* text;
        std::optional<std::string> name; // country_name
        std::optional<std::string> code; // country_code_from_name
    };
    // The last two columns are independent, because country_name takes codes while
    // country_code_from_name takes codes and names. So "Germany" in English has no name but the
    // code "DE", whereas " DE\t" is trimmed and case-folded and gives both.
    const std::vector<Case> cases = {
        {"de", "de", "Deutschland", "DE"},
        {"de", " DE\t", "Deutschland", "DE"},
        {"de", "De", "Deutschland", "DE"},
        {"en", "de", "Germany", "DE"},
        {"de", "DEU", std::nullopt, std::nullopt},
        {"de", "", std::nullopt, std::nullopt},
        {"de", "   ", std::nullopt, std::nullopt},
        {"en", "Germany", std::nullopt, "DE"},
        {"de", "deutschland", std::nullopt, "DE"},
        {"de", "Germany", std::nullopt, std::nullopt}, // only the current language's names
        {"en", "UNITED KINGDOM", std::nullopt, "GB"},
        {"de", "vereinigtes königreich", std::nullopt, "GB"},
        {"de", "VEREINIGTES KÖNIGREICH", std::nullopt, "GB"}, // Unicode case, not ASCII
        {"de", "gb", "Vereinigtes Königreich", "GB"},
        {"en", "England", std::nullopt, std::nullopt},
        {"de", "  österreich ", std::nullopt, "AT"},
        {"en", "türkiye", std::nullopt, "TR"},
        {"de", "D", std::nullopt, std::nullopt},
        {"de", "D E", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        use_language(c.language);
        EXPECT_EQ(countries::country_name(c.text), c.name) << c.language << " '" << c.text << "'";
        EXPECT_EQ(countries::country_code_from_name(c.text), c.code)
            << c.language << " '" << c.text << "'";
    }
}

TEST(Countries, AListedCountryIsExactlyAnUpperCaseCode) {
    for (std::string_view code : countries::kCountryCodes)
        EXPECT_TRUE(countries::is_listed_country(code)) << code;
    // "EN", "JA" and "XX" have the right shape but are not in the table, so two capitals alone are
    // not enough.
    for (const char* text : {"de", "De", " DE", "DE ", "DEU", "", "EN", "JA", "XX"})
        EXPECT_FALSE(countries::is_listed_country(text)) << "'" << text << "'";
}

} // namespace
