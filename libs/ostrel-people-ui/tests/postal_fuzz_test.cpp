// Fuzz driver for the country and address texts, which come from the server or the user: every
// input is handled in linear time, and what holds for any address holds for this one.
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/countries.hpp>
#include <ostrel_people_ui/postal.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <test_support/fuzz.hpp>

namespace {

namespace fuzz = test_support::fuzz;
namespace countries = ostrel_people_ui::countries;
namespace postal = ostrel_people_ui::postal;
namespace text = ostrel_core::text;

// The input's parts at "|": street, postal code, city, region, country, home region.
postal::ContactAddress split(std::string_view in, std::string& home) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= in.size(); ++i)
        if (i == in.size() || in[i] == '|') {
            parts.emplace_back(in.substr(start, i - start));
            start = i + 1;
        }
    parts.resize(std::max<std::size_t>(parts.size(), 6));
    postal::ContactAddress a;
    a.street = parts[0];
    a.postal_code = parts[1];
    a.locality = parts[2];
    a.region = parts[3];
    a.country = parts[4];
    home = parts[5];
    return a;
}

bool ordered_layout(std::string_view country) {
    const std::string c = countries::to_upper(text::trim(country));
    return c == "US" || c == "CA" || c == "AU" || c == "GB" || c == "IE" || c == "JP";
}

TEST(PostalFuzz, EveryAddressAndCountryTextIsHandledInLinearTime) {
    ostrel_people_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    fuzz::Options options;
    options.tokens = {"|", "de", "DE",     "us",   "GB",   "jp", "Österreich", "ß", "\u3012",
                      " ", "\t", "\u00A0", "\xFF", "\xC3", "-",  "_",          "ǅ", "İ"};
    options.nesting = {};
    const std::vector<std::string> corpus = {"1 Main St|12345|Springfield|CA|US|DE",
                                             "Ring 2|1010|Wien||at|DE",
                                             "||Cair Paravel|| Narnia |",
                                             "1-1|100-0001|Chiyoda|Tokyo|JP|",
                                             "||||de|de-DE",
                                             "10 Downing St|SW1A 2AA|||GB|zh-Hans-CN"};
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        std::string home;
        const postal::ContactAddress a = split(in, home);
        const auto lines = postal::address_lines(a, home);
        EXPECT_LE(lines.size(), 5u);
        for (const std::string& line : lines)
            EXPECT_FALSE(line.empty());
        // At home the country adds nothing: the lines are those of an address without one.
        if (!ordered_layout(a.country)) {
            postal::ContactAddress without = a;
            without.country.clear();
            EXPECT_EQ(postal::address_lines(a, a.country), postal::address_lines(without, ""));
        }
        const std::string region = postal::home_region_of(in);
        EXPECT_TRUE(region.empty() ||
                    (region.size() == 2 && std::isupper(region[0]) && std::isupper(region[1])))
            << region;
        const auto name = countries::country_name(in);
        const auto code = countries::country_code_from_name(in);
        if (code) {
            EXPECT_TRUE(countries::is_listed_country(*code));
        }
        if (name) {
            // A code is known by its name, and its name leads back to it.
            ASSERT_TRUE(code.has_value());
            EXPECT_EQ(countries::country_code_from_name(*name), code);
            EXPECT_EQ(text::ascii_lower(*code), text::ascii_lower(text::trim(in)));
        }
    }));
    const auto long_country = [](std::size_t n) {
        std::string s = "||||";
        for (std::size_t i = 0; i < n / 2; ++i)
            s += "ß ";
        return s + "|de-DE";
    };
    const auto lines = [](std::string_view in) {
        std::string home;
        (void)postal::address_lines(split(in, home), home);
        (void)countries::country_code_from_name(in);
    };
    EXPECT_LT(fuzz::growth(long_country, lines, 20'000), 20.0);
}

} // namespace
