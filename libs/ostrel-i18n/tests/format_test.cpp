/*
 * Checks the formatting and parsing of dates, times, numbers, sizes and zones against fixed texts
 * for several locales. Settings come from a locale tag, may be changed field by field, and then go
 * to Formats::for_settings, which gives a shared, read-only set that does the work. The sets come
 * from a cache for each thread, so tests that run on one thread share it. Many expected texts are
 * locale data, down to its special spaces.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_i18n/format.hpp>
#include <thread>

namespace {

using namespace ostrel_i18n;
using format::DateField;
using format::RelativeDay;

CivilDate ymd(int y, unsigned m, unsigned d) {
    return CivilDate{date::year{y}, date::month{m}, date::day{d}};
}

std::shared_ptr<const Formats> formats(std::string_view tag) {
    return Formats::for_settings(FormatSettings::from_locale_tag(tag));
}

const std::string nbsp = "\u00A0";
const std::string nnbsp = "\u202F"; // CLDR's space before AM and PM

TEST(FormatSettings, WeekDataAndClockComeFromTheLocale) {
    const auto de = FormatSettings::from_locale_tag("de");
    EXPECT_EQ(de.locale, "de");
    // Weekdays count from 1 for Monday to 7 for Sunday.
    EXPECT_EQ(de.first_weekday, 1);
    EXPECT_EQ(de.work_days, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    // False means the ISO rule, under which 1 January can still fall in the last week of the old
    // year.
    EXPECT_FALSE(de.week_one_contains_jan1);
    EXPECT_TRUE(de.hour24);
    EXPECT_EQ(de.date_pattern, std::nullopt);
    EXPECT_EQ(de.time_zone, TimeZone::utc());

    const auto us = FormatSettings::from_locale_tag("en-US");
    EXPECT_EQ(us.first_weekday, 7);
    EXPECT_TRUE(us.week_one_contains_jan1);
    EXPECT_FALSE(us.hour24);
    EXPECT_EQ(us.work_days, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));

    // A Friday and Saturday weekend, weeks from Saturday.
    const auto eg = FormatSettings::from_locale_tag("ar-EG");
    EXPECT_EQ(eg.first_weekday, 6);
    // The list runs in week order from the first work day, here Sunday to Thursday, and vector
    // equality depends on that order.
    EXPECT_EQ(eg.work_days, (std::vector<std::uint8_t>{7, 1, 2, 3, 4}));
    EXPECT_TRUE(eg.is_work_day(7));
    EXPECT_FALSE(eg.is_work_day(5));

    // An unparsable tag keeps its text and gets English data.
    const auto bad = FormatSettings::from_locale_tag("not a tag");
    EXPECT_EQ(bad.locale, "not a tag");
    EXPECT_EQ(bad.first_weekday, us.first_weekday);
    EXPECT_EQ(Formats::for_settings(bad)->format_date(ymd(2006, 11, 22)), "11/22/2006");

    // LC_ALL must be set before system() is called, as the locale is taken from the environment.
    // It is unset straight after, so that later tests do not see it.
    setenv("LC_ALL", "de_AT.UTF-8", 1);
    const auto system = FormatSettings::system();
    unsetenv("LC_ALL");
    EXPECT_EQ(system.locale, "de-AT");
    EXPECT_EQ(system.first_weekday, 1);
    EXPECT_EQ(system.time_zone, TimeZone::system());

    const auto berlin = *TimeZone::named("Europe/Berlin");
    EXPECT_EQ(de.with_time_zone(berlin).time_zone, berlin);
    EXPECT_EQ(TimeZone::named("Nowhere/Else"), std::nullopt);
}

TEST(Formats, DatesInGermanAndEnglish) {
    const auto de = formats("de");
    const auto en = formats("en");
    const auto day = ymd(2006, 11, 22);
    EXPECT_EQ(de->format_date(day), "22.11.2006");
    EXPECT_EQ(en->format_date(day), "11/22/2006");
    EXPECT_EQ(de->format_date_with_month_name(day), "22. November 2006");
    EXPECT_EQ(en->format_date_with_month_name(day), "November 22, 2006");
    EXPECT_EQ(de->format_date_long(day), "Mittwoch, 22. November 2006");
    EXPECT_EQ(en->format_date_long(day), "Wednesday, November 22, 2006");
    EXPECT_EQ(de->format_date_medium(day), "Mi., 22. Nov.");
    EXPECT_EQ(en->format_date_medium(day), "Wed, Nov 22");
    EXPECT_EQ(de->format_month_day(day), "22. Nov.");
    EXPECT_EQ(de->month_year(2006, 11), "November 2006");
    EXPECT_EQ(de->month_year(10000, 3), "November 2006");
    EXPECT_EQ(en->month_year(9999, 0), "January 9999");
    // Months are 1 to 12, and a number outside is moved to the nearer end: 0 gives January, 13
    // December.
    EXPECT_EQ(de->month_name(0), "Januar");
    EXPECT_EQ(de->month_name(13), "Dezember");
    EXPECT_EQ(de->month_name(5), "Mai");
    // Proleptic Gregorian before 1582.
    EXPECT_EQ(en->format_date_long(ymd(1000, 1, 1)), "Wednesday, January 1, 1000");
}

TEST(Formats, AUserDatePatternReplacesTheShortDateAndItsOrder) {
    auto settings = FormatSettings::from_locale_tag("en");
    settings.date_pattern = "d.M.yy";
    const auto f = Formats::for_settings(settings);
    EXPECT_EQ(f->format_date(ymd(2006, 11, 22)), "22.11.06");
    // The field order is taken from the pattern, and parsing uses it: 5.4. is read as day 5, month
    // 4, with the year found from the reference date.
    EXPECT_EQ(f->date_order(),
              (format::DateOrder{DateField::Day, DateField::Month, DateField::Year}));
    EXPECT_EQ(f->parse_date("5.4.", ymd(2024, 3, 10)), ymd(2024, 4, 5));
    // A pattern without a year and one that names the day twice are both refused, and the locale's
    // own date and order are used.
    for (const auto* bad : {"dd/MM", "dd.MM.yyyy dd"}) {
        settings.date_pattern = bad;
        const auto g = Formats::for_settings(settings);
        EXPECT_EQ(g->format_date(ymd(2006, 11, 22)), "11/22/2006") << bad;
        EXPECT_EQ(g->date_order(),
                  (format::DateOrder{DateField::Month, DateField::Day, DateField::Year}));
    }
}

TEST(Formats, WeekdayNames) {
    const auto de = formats("de");
    EXPECT_EQ(de->weekday_name(Weekday::Monday), "Montag");
    EXPECT_EQ(de->weekday_name(Weekday::Sunday), "Sonntag");
    EXPECT_EQ(de->weekday_short(Weekday::Wednesday), "Mi");
    EXPECT_EQ(de->weekday_min(Weekday::Monday), "Mo");
    EXPECT_EQ(formats("en")->weekday_min(Weekday::Thursday), "Th");
    // Arabic short names are longer than two characters: the narrow ones are taken.
    EXPECT_EQ(formats("ar")->weekday_min(Weekday::Monday), "ن");
    EXPECT_EQ(formats("fr")->weekday_min(Weekday::Monday), "lu"); // trailing full stop removed
}

TEST(Formats, TimesFollowTheClockSetting) {
    auto en = FormatSettings::from_locale_tag("en");
    EXPECT_EQ(Formats::for_settings(en)->format_time({13, 0}), "1:00" + nnbsp + "PM");
    en.hour24 = true;
    EXPECT_EQ(Formats::for_settings(en)->format_time({13, 0}), "13:00");
    const auto de = formats("de");
    // Minutes wrap around the day in both directions: 1500 - 1440 = 60 gives 01:00, and -30 + 1440
    // = 1410 gives 23:30.
    EXPECT_EQ(de->format_minutes(1500), "01:00");
    EXPECT_EQ(de->format_minutes(-30), "23:30");
    EXPECT_EQ(de->format_minutes(-60), "23:00");
    // Midnight plus 61 minutes. The combined form uses a two-digit year, unlike format_date.
    EXPECT_EQ(de->format_date_time(date::local_days(ymd(2006, 11, 22)) + std::chrono::minutes(61)),
              "22.11.06, 01:01");
    EXPECT_EQ(formats("en")->am_marker(), "am");
    EXPECT_EQ(formats("en")->pm_marker(), "pm");
    EXPECT_EQ(formats("ja")->pm_marker(), "午後");
    EXPECT_EQ(formats("ja")->parse_time("午後3時"), std::nullopt); // 時 is no marker
    EXPECT_EQ(formats("ja")->parse_time("午後3:15"), (CivilTime{15, 15}));
    EXPECT_TRUE(format::uses_24_hour_clock("de"));
    EXPECT_FALSE(format::uses_24_hour_clock("en-US"));
}

TEST(Formats, TimestampsAreShownInTheSettingsZone) {
    auto settings = FormatSettings::from_locale_tag("de");
    // 2024-07-01 10:30:00 UTC
    const std::int64_t t = 1719829800;
    EXPECT_EQ(Formats::for_settings(settings)->format_timestamp(t, 0), "01.07.24, 10:30");
    settings.time_zone = *TimeZone::named("Europe/Berlin");
    EXPECT_EQ(Formats::for_settings(settings)->format_timestamp(t, 0), "01.07.24, 12:30");
    settings.time_zone = TimeZone::fixed(std::chrono::hours(-5));
    EXPECT_EQ(Formats::for_settings(settings)->format_timestamp(t, 0), "01.07.24, 05:30");
    // A negative nanosecond part borrows a second: 10:30:00 minus a little is 10:29.
    settings.time_zone = TimeZone::unknown();
    // One nanosecond before 10:30 is 10:29:59.999999999, and the seconds are cut off, not rounded.
    // An unknown zone is shown as UTC.
    EXPECT_EQ(Formats::for_settings(settings)->format_timestamp(t, -1), "01.07.24, 10:29");
}

TEST(Formats, WeekNumbers) {
    const auto iso = formats("de");
    EXPECT_EQ(iso->week_number(ymd(2024, 1, 1)), 1);
    // An ISO week belongs to the year of its Thursday: 3 January 2021 closes the week whose
    // Thursday is 31 December 2020, hence 53, while the Thursday after 30 December 2024 is 2
    // January 2025, hence 1.
    EXPECT_EQ(iso->week_number(ymd(2021, 1, 3)), 53);
    EXPECT_EQ(iso->week_number(ymd(2024, 12, 30)), 1);
    EXPECT_EQ(iso->week_number(ymd(2025, 12, 29)), 1);
    EXPECT_EQ(iso->week_number(ymd(2027, 1, 1)), 53);
    EXPECT_EQ(iso->week_number(ymd(2024, 6, 15)), 24);

    const auto us = formats("en-US"); // week 1 contains 1 January, weeks from Sunday
    // 1 January 2022 is a Saturday and ends week 1, so week 2 starts on 2 January, and 25
    // December, 51 weeks later, starts week 53.
    EXPECT_EQ(us->week_number(ymd(2022, 12, 25)), 53);
    EXPECT_EQ(us->week_number(ymd(2022, 12, 26)), 53);
    EXPECT_EQ(us->week_number(ymd(2023, 1, 1)), 1);
    EXPECT_EQ(us->week_number(ymd(2023, 12, 31)), 1); // its week holds 1 January 2024
    EXPECT_EQ(us->week_number(ymd(2024, 1, 7)), 2);
}

TEST(Formats, NumbersAndSizes) {
    const auto en = formats("en");
    const auto de = formats("de");
    struct Case {
        std::uint64_t bytes;
        std::string en;
    };
    // Units are steps of 1024. Bytes and KB are whole numbers, larger units have one decimal. The
    // unit is chosen before rounding, so 1048064 bytes, or 1023.5 KB, become 1024 KB and not 1.0
    // MB. TB is the largest unit: 2 to the power of 64 bytes is 16,777,216 TB.
    const Case cases[] = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1048064, "1024 KB"},
        {1048576, "1.0 MB"},
        {5368709120, "5.0 GB"},
        {1099511627776, "1.0 TB"},
        {UINT64_MAX, "16,777,216.0 TB"},
    };
    for (const auto& c : cases) {
        std::string expected = c.en;
        expected.replace(expected.find(' '), 1, nbsp);
        EXPECT_EQ(en->format_size(c.bytes), expected) << c.bytes;
    }
    EXPECT_EQ(de->format_size(1048576), "1,0" + nbsp + "MB");
    EXPECT_EQ(de->format_integer(1234567), "1.234.567");
    EXPECT_EQ(en->format_integer(-1234567), "-1,234,567");
    // Halves round away from zero; rounding to even would give 2 and -2.
    EXPECT_EQ(en->format_decimal(2.5, 0), "3");
    EXPECT_EQ(en->format_decimal(-2.5, 0), "-3");
    EXPECT_EQ(en->format_decimal(1, 1), "1.0");
    EXPECT_EQ(en->format_decimal(0.05, 1), "0.1");
    EXPECT_EQ(de->format_decimal(1234.5678, 2), "1.234,57");
    // No more than nine decimals are given, however many are asked for.
    EXPECT_EQ(en->format_decimal(1.5, 20), "1.500000000");
    EXPECT_EQ(en->format_decimal(INFINITY, 2), "0");
    // The limit is the largest signed 64-bit integer, 9223372036854775807, counted in hundredths.
    EXPECT_EQ(en->format_decimal(1e300, 2), "92,233,720,368,547,758.07"); // saturated
    EXPECT_EQ(en->format_decimal(NAN, 2), "0");
}

TEST(Formats, DateRanges) {
    const auto de = formats("de");
    const auto en = formats("en");
    // Parts that both ends share are written once: the whole date, month and year, or the year
    // alone. The dash has no spaces between bare days, but has them between longer parts.
    EXPECT_EQ(de->format_date_range(ymd(2006, 11, 22), ymd(2006, 11, 22)), "22. November 2006");
    EXPECT_EQ(de->format_date_range(ymd(2006, 11, 22), ymd(2006, 11, 24)), "22.–24. November 2006");
    EXPECT_EQ(en->format_date_range(ymd(2006, 11, 22), ymd(2006, 11, 24)), "November 22–24, 2006");
    EXPECT_EQ(de->format_date_range(ymd(2006, 11, 22), ymd(2006, 12, 3)),
              "22. November – 3. Dezember 2006");
    EXPECT_EQ(de->format_date_range(ymd(2006, 12, 30), ymd(2007, 1, 2)),
              "30. Dezember 2006 – 2. Januar 2007");
}

TEST(Formats, ZoneCities) {
    const auto de = formats("de");
    EXPECT_EQ(de->zone_city(*TimeZone::named("Europe/Berlin")), "Berlin");
    EXPECT_EQ(de->zone_city(*TimeZone::named("America/New_York")), "New York");
    EXPECT_EQ(de->zone_city(*TimeZone::named("Europe/Vienna")), "Wien");
    // UTC can be looked up by name like other zones but stands for no city.
    for (const auto* none : {"UTC", "Etc/UTC"}) {
        const auto zone = TimeZone::named(none);
        ASSERT_TRUE(zone.has_value()) << none;
        EXPECT_EQ(de->zone_city(*zone), std::nullopt) << none;
    }
    EXPECT_EQ(de->zone_city(TimeZone::utc()), std::nullopt);
    EXPECT_EQ(de->zone_city(TimeZone::unknown()), std::nullopt);
    EXPECT_EQ(de->zone_city(TimeZone::fixed(std::chrono::hours(2))), std::nullopt);
}

TEST(Formats, RelativeDays) {
    const auto today = ymd(2024, 3, 1);
    EXPECT_EQ(format::relative_day(ymd(2024, 2, 29), today), RelativeDay::Yesterday);
    EXPECT_EQ(format::relative_day(today, today), RelativeDay::Today);
    EXPECT_EQ(format::relative_day(ymd(2024, 3, 2), today), RelativeDay::Tomorrow);
    EXPECT_EQ(format::relative_day(ymd(2024, 3, 3), today), RelativeDay::Other);
    EXPECT_EQ(format::relative_day(ymd(2025, 1, 1), ymd(2024, 12, 31)), RelativeDay::Tomorrow);
    // The last date the type can hold has no following day to compute, so the answer must not
    // depend on forming one.
    const CivilDate max = date::year::max() / date::December / 31;
    EXPECT_EQ(format::relative_day(max, max), RelativeDay::Today);
    EXPECT_EQ(format::relative_day(max, ymd(32767, 12, 30)), RelativeDay::Tomorrow);
    EXPECT_EQ(format::relative_day(ymd(32767, 12, 30), max), RelativeDay::Yesterday);
}

TEST(Formats, TheCacheKeepsOneSetPerKeyAndRebuildsItWhenTheSettingsDiffer) {
    const auto utc = FormatSettings::from_locale_tag("de");
    const auto berlin = utc.with_time_zone(*TimeZone::named("Europe/Berlin"));
    const auto first = Formats::for_settings(utc);
    EXPECT_EQ(Formats::for_settings(utc), first);
    const auto second = Formats::for_settings(berlin);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->settings(), berlin);
    // The Berlin settings share a key with the UTC ones and took their slot, so a new set is
    // built. The test still holds first, so its address cannot be reused and comparing the
    // pointers is meaningful.
    const auto third = Formats::for_settings(utc);
    EXPECT_NE(third, first);
    EXPECT_EQ(third->settings(), utc);
    EXPECT_EQ(first->format_date(ymd(2006, 11, 22)), "22.11.2006"); // the old set still works

    auto other_clock = utc;
    other_clock.hour24 = false;
    const auto twelve = Formats::for_settings(other_clock);
    EXPECT_EQ(Formats::for_settings(utc), third); // another key: the first slot stays

    // Each thread has its own sets.
    std::shared_ptr<const Formats> elsewhere;
    std::thread([&] { elsewhere = Formats::for_settings(utc); }).join();
    EXPECT_NE(elsewhere, third);
}

TEST(Formats, TypedDatesUseTheLearnedOrder) {
    const auto ref = ymd(2024, 3, 10);
    EXPECT_EQ(formats("de")->parse_date("5.4.", ref), ymd(2024, 4, 5));
    EXPECT_EQ(formats("en")->parse_date("4/5", ref), ymd(2024, 4, 5));
    EXPECT_EQ(formats("ja")->parse_date("2024/4/5", ref), ymd(2024, 4, 5));
    EXPECT_EQ(formats("en")->parse_time("7 PM"), (CivilTime{19, 0}));
    EXPECT_EQ(formats("de")->parse_time("9 Uhr"), std::nullopt);
}

} // namespace
