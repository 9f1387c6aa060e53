// The start's language: which tag wins, which translator and which kit locale it gives.
#include "log_env.hpp"

#include <QLocale>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/main/language.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>

namespace {

using ostrel::main::apply_language;
using ostrel::main::choose_language;
using ostrel::main::chosen_language_tag;
using ostrel::main::kit_locale;
using ostrel::shell::options::LanguageChoice;

TEST(Language, OstrelLangTrimmedOverridesTheSettingUnlessBlankOrNotText) {
    struct Case {
        const char* environment;
        std::optional<std::string> setting;
        std::optional<std::string> tag;
    };
    // The environment value is trimmed first and wins if anything is left. A null pointer stands
    // for an unset variable, a no-break space counts as blank, and the lone byte 0xff is not valid
    // UTF-8, so those rows fall back to the setting, or to no tag if that is absent too.
    const Case cases[] = {
        {" en ", "de", "en"},
        {"\tde-AT\n", std::nullopt, "de-AT"},
        {"   ", "de", "de"},
        {"", "en", "en"},
        {nullptr, "de", "de"},
        {"\xff", "en", "en"},
        {nullptr, std::nullopt, std::nullopt},
        {" \u00a0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment ? c.environment : "(unset)");
        EXPECT_EQ(chosen_language_tag(c.environment, c.setting), c.tag);
    }
    // The system choice gives no tag, which is what lets the system's formats apply.
    EXPECT_EQ(ostrel::main::settings_language_tag(LanguageChoice::System), std::nullopt);
    EXPECT_EQ(ostrel::main::settings_language_tag(LanguageChoice::De), "de");
    EXPECT_EQ(ostrel::main::settings_language_tag(LanguageChoice::En), "en");
}

TEST(Language, TheChosenTagsFormatsOrTheSystemsWithoutOne) {
    ostrel_test::Env env;
    env.set("OSTREL_LANG", " en ");
    EXPECT_EQ(choose_language("de").locale, "en");
    env.set("OSTREL_LANG", "  ");
    EXPECT_EQ(choose_language("de").locale, "de");
    EXPECT_EQ(choose_language("de").time_zone, ostrel_i18n::TimeZone::system());
    // With neither variable nor setting, the system's formats apply as a whole; the time zone is
    // the system's even with a tag.
    env.set("OSTREL_LANG", std::nullopt);
    EXPECT_EQ(choose_language(std::nullopt), ostrel_i18n::FormatSettings::system());
}

TEST(Language, AppliedTagGivesItsTextsTheCurrentLanguageAndTheKitLocale) {
    ostrel::main::register_texts();
    struct Case {
        const char* tag;
        const char* text; // of "shell-about-program"
        const char* kit;
        const char* qt_locale;
    };
    // Texts and kit locale are resolved separately: de-AT gets German texts but the kit's en,
    // while ru-RU gets English texts and the kit's ru. A bare pt becomes pt-BR, and zh-Hant-TW
    // ends at zh-CN.
    const Case cases[] = {
        {"de", "Programm", "en", "en_US"},
        {"en", "Program", "en", "en_US"},
        {"pt-br", "Program", "pt-BR", "pt_BR"},
        {"zh-SG", "Program", "zh-CN", "zh_CN"},
        {"ZH-hk", "Program", "zh-HK", "zh_HK"},
        {"zh-Hant-TW", "Program", "zh-CN", "zh_CN"},
        {"ru-RU", "Program", "ru", "ru_RU"},
        {"pt", "Program", "pt-BR", "pt_BR"},
        {"fr", "Program", "en", "en_US"},
        {"de-AT", "Programm", "en", "en_US"},
        // No language identifier at all: English texts, the tag still recorded as asked.
        {"no such language!", "Program", "en", "en_US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(kit_locale(c.tag), c.kit);
        // Starting from German makes a row that expects Program prove that the texts really
        // switched.
        apply_language("de");
        apply_language(c.tag);
        EXPECT_EQ(ostrel_i18n::tr("shell-about-program"), c.text);
        EXPECT_EQ(ostrel_i18n::current_language(), c.tag);
        // A default-constructed QLocale carries the application's default, so this reads what
        // apply_language set for Qt.
        EXPECT_EQ(QLocale().name().toStdString(), c.qt_locale);
    }
}

} // namespace
