#include "log_env.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <ostrel/main/texts.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel/shell/options/time_fields.hpp>
#include <ostrel/shell/options/worktime.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <sys/stat.h>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>

namespace {

using namespace ostrel::shell::options;
using ostrel_i18n::FormatSettings;

TEST(TimeFields, TypedTimesReadInTheLocalesForm) {
    struct Case {
        const char* locale;
        const char* text;
        std::optional<std::int32_t> minutes;
    };
    const Case cases[] = {
        {"de", "09:30", 570},
        {"de", "9:30", 570},
        {"de", "21:45", 1305},
        {"en", "9:30 AM", 570},
        {"en", "9:30 PM", 1290},
        {"de", "0:00", 0},
        {"de", "23:59", 1439},
        {"de", "halb zehn", std::nullopt},
        {"en", "half past nine", std::nullopt},
        {"de", "", std::nullopt},
        {"de", "25:00", std::nullopt},
        {"de", "9:60", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        const auto hooks = time_field_texts(FormatSettings::from_locale_tag(c.locale));
        EXPECT_EQ(hooks.parse(c.text), c.minutes);
        EXPECT_EQ(parse_time_of_day(FormatSettings::from_locale_tag(c.locale), c.text), c.minutes);
    }
}

TEST(TimeFields, MinutesBeyondADayShowTheTimeOfDay) {
    const auto de = time_field_texts(FormatSettings::from_locale_tag("de"));
    EXPECT_EQ(de.format(570), "09:30");
    EXPECT_EQ(de.format(1500), "01:00");
    EXPECT_EQ(de.format(-60), "23:00");
    const auto en = time_field_texts(FormatSettings::from_locale_tag("en"));
    EXPECT_EQ(en.format(1500), en.format(60));
    EXPECT_NE(en.format(60), de.format(60));
}

TEST(TimeFields, AnOpenPageKeepsTheFormatsItWasBuiltWith) {
    ostrel::main::register_texts();
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
    auto app = ui_kit::App::for_tests();
    auto settings = app->make<SettingsStore>(
        SettingsStore::load_from(std::nullopt, FormatSettings::from_locale_tag("en")));
    auto week = worktime::WorkTime::render(settings).week;
    const auto hooks = time_field_texts(week);
    const auto before = hooks.format(570);

    // The language switches to German: the settings and the page's own value follow.
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
    settings.update([](SettingsStore& s, SettingsStore::Context& ctx) {
        s.system_formats = FormatSettings::from_locale_tag("de");
        ctx.notify();
    });
    week = worktime::WorkTime::render(settings).week;
    EXPECT_EQ(time_field_texts(week).format(570), "09:30");

    EXPECT_NE(before, "09:30");
    EXPECT_EQ(hooks.format(570), before);
    EXPECT_EQ(hooks.parse(before), 570);
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
}

class StoreWorkHoursTest : public ostrel_test::LogDirTest {
protected:
    std::filesystem::path path() const { return dir.path() / "cfg" / "settings.json"; }
    // The inode and the time of the last write: a rewrite replaces the file.
    std::pair<ino_t, std::int64_t> stamp() const {
        struct stat st {};
        EXPECT_EQ(::stat(path().c_str(), &st), 0);
        return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec};
    }

    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
};

TEST_F(StoreWorkHoursTest, WritesAndNotifiesOnlyWhenTheHoursChange) {
    auto settings = app->make<SettingsStore>(
        SettingsStore::load_from(path(), FormatSettings::from_locale_tag("de")));
    int notified = 0;
    auto sub = ui_kit::observe(settings, [&] { ++notified; });

    store_work_hours(settings.downgrade(), 450, 990);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(settings.read().settings.mail.work_start, 450);
    EXPECT_EQ(settings.read().settings.mail.work_end, 990);
    const auto text = ostrel_test::read_file(path());
    EXPECT_NE(text.find("\"work_start\": 450"), std::string::npos);
    EXPECT_NE(text.find("\"work_end\": 990"), std::string::npos);
    const auto written = stamp();

    store_work_hours(settings.downgrade(), 450, 990);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(stamp(), written);
    EXPECT_TRUE(lines().empty());
}

TEST_F(StoreWorkHoursTest, SettingsThatAreGoneTakeNothing) {
    ui_kit::Weak<SettingsStore> gone;
    {
        auto settings = app->make<SettingsStore>(
            SettingsStore::load_from(path(), FormatSettings::from_locale_tag("de")));
        gone = settings.downgrade();
    }
    store_work_hours(gone, 450, 990);
    EXPECT_FALSE(std::filesystem::exists(path()));
}

} // namespace
