// The sign-in flow's texts: the confirmation line in each language, and the result page's
// language with its direction.
#include <gtest/gtest.h>
#include <ostrel/adapters/sign_in_texts.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel_i18n/translator.hpp>

namespace adapters = ostrel::adapters;

// The flag in the expected page is true for the languages written from right to left. The first
// check needs a process in which no language has been set yet.
TEST(SignInTexts, ThePageLanguageFollowsTheTranslatorAndItsDirection) {
    // Before any translator.
    EXPECT_EQ(adapters::page_language(), (adapters::PageLanguage{"de", false}));

    ostrel::main::register_texts();
    // Arabic and Hebrew get a minimal text of their own here, so that set_language has something
    // to select for them.
    ostrel_i18n::add_resources("ar", "signin-confirm = { $address } { $issuer }\n");
    ostrel_i18n::add_resources("he", "signin-confirm = { $address } { $issuer }\n");
    struct Case {
        const char* tag;
        adapters::PageLanguage page;
    };
    for (const Case& c : {Case{"de", {"de", false}}, Case{"en", {"en", false}},
                          Case{"ar", {"ar", true}}, Case{"he", {"he", true}}}) {
        ASSERT_TRUE(ostrel_i18n::set_language(c.tag).has_value()) << c.tag;
        EXPECT_EQ(adapters::page_language(), c.page) << c.tag;
    }
}

// The comparison is exact, so the address and the issuer must appear unchanged and without
// invisible direction marks around them.
TEST(SignInTexts, TheConfirmationNamesTheAddressAndTheIssuer) {
    ostrel::main::register_texts();
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    EXPECT_EQ(adapters::confirm_text("nutzer@example.org", "https://id.example.org"),
              "Anmelden als nutzer@example.org bei https://id.example.org");
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    EXPECT_EQ(adapters::confirm_text("nutzer@example.org", "https://id.example.org"),
              "Sign in as nutzer@example.org at https://id.example.org");
}
