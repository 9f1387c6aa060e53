#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <thread>

namespace {

using namespace ostrel_i18n;
using namespace ostrel_i18n::translator_error;

constexpr std::string_view de_text = R"(shell-help-about = Über { -product-name }
mail-count = { $count ->
    [one] Eine Nachricht
   *[other] { $count } Nachrichten
}
mail-greeting = Hallo { $name }, willkommen
)";

constexpr std::string_view en_text = R"(shell-help-about = About { -product-name }
mail-count = { $count ->
    [one] One message
   *[other] { $count } messages
}
mail-greeting = Hello { $name }, welcome
mail-only-english = Only in English
mail-attributes-only =
    .tip = A tip
)";

const ResourceList resources{{"de", de_text}, {"en", en_text}};

Translator make(std::string_view tag, const ResourceList& list = resources) {
    auto t = Translator::create(tag, list);
    EXPECT_TRUE(t.has_value()) << tag;
    return std::move(*t);
}

TEST(Translator, TheChainFallsFromRegionToLanguageToEnglish) {
    struct Case {
        std::string_view tag;
        std::string_view key;
        std::string expected;
    };
    const Case cases[] = {
        {"de", "shell-help-about", "Über velkMail"},
        {"de-AT", "shell-help-about", "Über velkMail"},
        {"de_at", "shell-help-about", "Über velkMail"},
        {"de-AT", "mail-only-english", "Only in English"},
        {"fr", "shell-help-about", "About velkMail"},
        {"en-GB", "shell-help-about", "About velkMail"},
        {"de", "mail-unknown-key", "mail-unknown-key"},
        // A message with only attributes has no text to show.
        {"de", "mail-attributes-only", "mail-attributes-only"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make(c.tag).tr(c.key), c.expected) << c.tag << " " << c.key;
}

TEST(Translator, ARegionalResourceServesOnlyItsOwnRegion) {
    const ResourceList list{{"en", "a = plain\n"}, {"de-CH", "a = Schweiz\n"}};
    EXPECT_EQ(make("de-CH", list).tr("a"), "Schweiz");
    EXPECT_EQ(make("de", list).tr("a"), "plain");
    EXPECT_EQ(make("de-AT", list).tr("a"), "plain");
}

TEST(Translator, NumbersSelectPluralVariantsByTheLanguage) {
    for (const auto* tag : {"de", "en"}) {
        const auto t = make(tag);
        const bool de = std::string_view(tag) == "de";
        EXPECT_EQ(t.tr_args("mail-count", {{"count", std::int64_t{1}}}),
                  de ? "Eine Nachricht" : "One message");
        EXPECT_EQ(t.tr_args("mail-count", {{"count", std::int64_t{0}}}),
                  de ? "0 Nachrichten" : "0 messages");
        EXPECT_EQ(t.tr_args("mail-count", {{"count", std::int64_t{2}}}),
                  de ? "2 Nachrichten" : "2 messages");
    }
}

TEST(Translator, ArgumentsGoInWithoutIsolationMarksAndAMissingOneShowsItsPlaceholder) {
    const auto t = make("en");
    EXPECT_EQ(t.tr_args("mail-greeting", {{"name", std::string("Anna")}}), "Hello Anna, welcome");
    EXPECT_EQ(t.tr("mail-greeting"), "Hello {$name}, welcome");
}

TEST(Translator, BuildErrorsNameTheLanguageAndTheCount) {
    EXPECT_EQ(Translator::create("de DE", resources).error(),
              TranslatorError(InvalidLanguage{"de DE"}));
    EXPECT_EQ(Translator::create("", resources).error(), TranslatorError(InvalidLanguage{""}));
    // A bad code of any resource fails every language.
    const ResourceList bad_code{{"en", "a = b\n"}, {"x y", "a = c\n"}};
    EXPECT_EQ(Translator::create("en", bad_code).error(), TranslatorError(InvalidLanguage{"x y"}));
    const ResourceList junk{{"en", "a = {\nb = ok\nc\n"}};
    EXPECT_EQ(Translator::create("en", junk).error(), TranslatorError(ResourceSyntax{"en", 2}));
    const ResourceList twice{{"en", "a = 1\n"}, {"en", "a = 2\n"}};
    EXPECT_EQ(Translator::create("en", twice).error(), TranslatorError(DuplicateEntries{"en"}));
    const ResourceList product{{"de", "-product-name = Other\n"}};
    EXPECT_EQ(Translator::create("de", product).error(), TranslatorError(DuplicateEntries{"de"}));
    // Junk in a language outside the chain does not matter.
    const ResourceList other{{"en", "a = 1\n"}, {"fr", "a = {\n"}};
    EXPECT_TRUE(Translator::create("de", other).has_value());
}

TEST(Translator, LanguageTagAndWritingDirection) {
    struct Case {
        std::string_view tag;
        std::string_view canonical;
        bool rtl;
    };
    const Case cases[] = {
        {"de-at", "de-AT", false},     {"AR", "ar", true},
        {"fa-IR", "fa-IR", true},      {"az-arab", "az-Arab", true},
        {"ar-Latn", "ar-Latn", false}, {"zh_hant_hk", "zh-Hant-HK", false},
        {"ckb", "ckb", true},          {"sl-rozaj-biske", "sl-biske-rozaj", false},
        {"es-419", "es-419", false},
    };
    for (const auto& c : cases) {
        const auto t = make(c.tag);
        EXPECT_EQ(t.language_tag(), c.canonical);
        EXPECT_EQ(t.is_right_to_left(), c.rtl) << c.tag;
        EXPECT_EQ(is_right_to_left(c.tag), c.rtl) << c.tag;
    }
    EXPECT_FALSE(is_right_to_left("not a tag"));
    EXPECT_FALSE(LanguageId::parse("de-AT-u-ca-gregory").has_value());
    EXPECT_FALSE(LanguageId::parse("de-").has_value());
}

TEST(Translator, SystemLanguageComesFromTheLocaleEnvironment) {
    const auto set = [](const char* all, const char* messages, const char* lang) {
        for (auto [name, value] : {std::pair{"LC_ALL", all}, std::pair{"LC_MESSAGES", messages},
                                   std::pair{"LANG", lang}}) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    };
    set(nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(system_language(), "de-DE");
    set(nullptr, "pt_BR", "de_DE.UTF-8");
    EXPECT_EQ(system_language(), "pt-BR");
    set("", nullptr, "sr_RS@latin");
    EXPECT_EQ(system_language(), "sr-RS");
    set("C", nullptr, "de_DE.UTF-8");
    EXPECT_EQ(system_language(), "en");
    set(nullptr, nullptr, nullptr);
    EXPECT_EQ(system_language(), "en");
}

// The process-wide slots in the order the program's start uses them.
TEST(Translator, TheProcessWideTranslatorFollowsStartUp) {
    EXPECT_EQ(tr("shell-help-about"), "shell-help-about");
    EXPECT_EQ(current_language(), std::nullopt);
    EXPECT_EQ(current_translator(), nullptr);

    add_resources("de", de_text);
    add_resources("en", en_text);
    EXPECT_EQ(tr("shell-help-about"), "shell-help-about"); // registered, not yet installed

    ASSERT_TRUE(set_language("de-AT").has_value());
    EXPECT_EQ(tr("shell-help-about"), "Über velkMail");
    EXPECT_EQ(tr_args("mail-count", {{"count", std::int64_t{1}}}), "Eine Nachricht");
    EXPECT_EQ(current_language(), "de-AT");

    EXPECT_EQ(set_language("no tag").error(), TranslatorError(InvalidLanguage{"no tag"}));
    add_resources("de", "shell-help-about = zweimal\n");
    EXPECT_EQ(set_language("de").error(), TranslatorError(DuplicateEntries{"de"}));
    EXPECT_EQ(tr("shell-help-about"), "Über velkMail"); // the old translator stays

    // English still builds (the duplicate is German); the stored tag wins over it.
    ASSERT_TRUE(set_language("fr").has_value());
    set_current_language("fr");
    EXPECT_EQ(tr("shell-help-about"), "About velkMail");
    EXPECT_EQ(current_language(), "fr");
    EXPECT_EQ(current_translator()->language_tag(), "fr");

    // Lookups go on while another thread switches the language.
    std::atomic<bool> stop = false;
    std::atomic<int> bad = 0;
    std::vector<std::jthread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const auto text = tr("mail-only-english");
                const auto counted = tr_args("mail-count", {{"count", std::int64_t{1}}});
                if (text != "Only in English" || counted != "One message")
                    ++bad;
            }
        });
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(set_language(i % 2 ? "en" : "fr").has_value());
    stop = true;
    readers.clear();
    EXPECT_EQ(bad, 0);
}

} // namespace
