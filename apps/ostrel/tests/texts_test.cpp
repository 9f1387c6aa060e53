#include <gtest/gtest.h>
#include <ostrel/main/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_platform/limit.hpp>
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

ostrel_i18n::ResourceList embedded_resources() {
    ostrel_i18n::ResourceList resources;
    for (const EmbeddedText& text : embedded_texts())
        resources.emplace_back(std::string(text.language), text.source);
    return resources;
}

TEST(EmbeddedTexts, EveryPlatformLimitAndTheSnoozeLabelResolveInGermanAndEnglish) {
    using ostrel_platform::PlatformLimit;
    struct Case {
        PlatformLimit limit;
        std::string de, en;
    };
    const Case cases[] = {
        {PlatformLimit::NotImplemented, "hier noch nicht umgesetzt", "not implemented here yet"},
        {PlatformLimit::Unverified, "auf diesem System noch ungeprüft",
         "not yet verified on this system"},
        {PlatformLimit::NoSessionBus, "kein Benachrichtigungsdienst erreichbar (D-Bus)",
         "no notification service reachable (D-Bus)"},
        {PlatformLimit::NoDesktop, "keine Desktop-Umgebung erkannt",
         "no desktop environment detected"},
        {PlatformLimit::GnomeExtension,
         "GNOME zeigt Symbole nur mit der Erweiterung \u201eAppIndicator\u201c",
         "GNOME shows icons only with the \u201cAppIndicator\u201d extension"},
        {PlatformLimit::NoTrayHost, "kein Infobereich in dieser Sitzung (kein StatusNotifier-Host)",
         "no system tray in this session (no StatusNotifier host)"},
        {PlatformLimit::WaylandRaise, "Wayland lässt Fenster nicht selbst nach vorn holen",
         "Wayland does not let windows raise themselves"},
        {PlatformLimit::MacBundle, "macOS verlangt ein signiertes App-Bundle",
         "macOS requires a signed app bundle"},
        {PlatformLimit::DisabledBySystem,
         "Benachrichtigungen für velkMail sind in den Einstellungen des Systems abgeschaltet.",
         "Notifications for velkMail are turned off in the system settings."},
    };
    const auto resources = embedded_resources();
    auto de = ostrel_i18n::Translator::create("de", resources);
    auto en = ostrel_i18n::Translator::create("en", resources);
    ASSERT_TRUE(de.has_value()) << describe(de.error());
    ASSERT_TRUE(en.has_value()) << describe(en.error());
    for (const Case& c : cases) {
        const std::string key(ostrel_platform::text_key(c.limit));
        EXPECT_EQ(de->tr(key), c.de) << key;
        EXPECT_EQ(en->tr(key), c.en) << key;
    }
    EXPECT_EQ(de->tr("platform-snooze-5"), "In 5 Minuten");
    EXPECT_EQ(en->tr("platform-snooze-5"), "In 5 minutes");
}

} // namespace
} // namespace ostrel::main
