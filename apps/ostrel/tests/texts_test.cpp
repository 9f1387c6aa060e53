#include <gtest/gtest.h>
#include <ostrel/main/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <set>
#include <variant>

namespace ostrel::main {
namespace {

std::string describe(const ostrel_i18n::TranslatorError& error) {
    return std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ostrel_i18n::translator_error::InvalidLanguage>)
                return "invalid language " + e.tag;
            else if constexpr (std::is_same_v<E, ostrel_i18n::translator_error::ResourceSyntax>)
                return "syntax errors in " + e.language + ": " + std::to_string(e.errors);
            else
                return "duplicate entries in " + e.language;
        },
        error);
}

TEST(EmbeddedTexts, TheTrayTextsResolveInGermanAndEnglish) {
    std::set<std::string> languages;
    ostrel_i18n::ResourceList resources;
    for (const EmbeddedText& text : embedded_texts()) {
        languages.emplace(text.language);
        resources.emplace_back(std::string(text.language), text.source);
    }
    EXPECT_EQ(languages, (std::set<std::string>{"de", "en"}));

    struct Case {
        std::string language;
        std::string open, compose, quit, unread;
    };
    for (const Case& c : {Case{"de", "Öffnen", "Neue E-Mail", "Beenden", "velkMail: 3 ungelesen"},
                          Case{"en", "Open", "New email", "Quit", "velkMail: 3 unread"}}) {
        auto translator = ostrel_i18n::Translator::create(c.language, resources);
        ASSERT_TRUE(translator.has_value()) << describe(translator.error());
        EXPECT_EQ(translator->tr("platform-tray-open"), c.open);
        EXPECT_EQ(translator->tr("platform-tray-compose"), c.compose);
        EXPECT_EQ(translator->tr("platform-tray-quit"), c.quit);
        EXPECT_EQ(translator->tr_args("platform-tray-unread", {{"count", std::int64_t{3}}}),
                  c.unread);
    }
}

} // namespace
} // namespace ostrel::main
