/*
 * Checks the calendar's date, time and zone helpers against literal results: which days a view
 * shows, how they are labelled, how typed text is parsed, and how week settings convert to and
 * from the format settings. The text results depend on a language that is set outside the config
 * objects, so the fixture puts it back to German before each test and single tests switch to
 * English midway. Small builders supply the week configurations, zones and runs of days that the
 * expectations are written in.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/format.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <vector>

namespace {

namespace texts = ostrel_calendar_ui::texts;
namespace model = ostrel_calendar_model;
using model::time::Date;
using ostrel_calendar_ui::ViewKind;
using ostrel_calendar_ui::WeekConfig;
using ostrel_calendar_ui::YearMonth;

// Resources are registered once, before the first test of the suite. The language is set again per
// test, since a test that ends in "en" would otherwise leave the next one comparing German texts
// with English output.
class CalendarFormats : public ::testing::Test {
protected:
    static void SetUpTestSuite() { texts::register_resources(); }
    void SetUp() override { language("de"); }
    static void language(const char* tag) {
        // A failed ASSERT leaves only this helper, not the calling test, so the tag is printed to
        // explain the text mismatches that would follow.
        ASSERT_TRUE(ostrel_i18n::set_language(tag).has_value()) << tag;
    }
};

// Weekdays count from 1 for Monday to 7 for Sunday; the default work days are Monday to Friday.
WeekConfig week(std::uint8_t first_weekday, std::vector<std::uint8_t> work_days = {1, 2, 3, 4, 5}) {
    WeekConfig config;
    config.first_weekday = first_weekday;
    config.work_days = std::move(work_days);
    return config;
}

model::time::TimeZone zone(const char* name) {
    auto z = model::time::TimeZone::named(name);
    // ASSERT needs a void function, so a failed lookup is recorded with EXPECT and UTC is returned
    // to let the caller go on.
    EXPECT_TRUE(z.has_value()) << name;
    return z.value_or(model::time::TimeZone::utc());
}

// Returns count consecutive dates starting with first itself. The result of add_days is
// dereferenced directly, so the run must stay within the dates it can represent.
std::vector<Date> days_from(Date first, int count) {
    std::vector<Date> out;
    for (int i = 0; i < count; ++i)
        out.push_back(*model::time::add_days(first, i));
    return out;
}

TEST_F(CalendarFormats, VisibleDaysOfEachView) {
    struct Case {
        const char* what;
        ViewKind view;
        Date anchor;
        WeekConfig config;
        std::vector<Date> expected;
    };
    // Week cases place the anchor at either end of a week as well as inside it: with Saturday
    // first, Friday 2026-03-06 is the last day of the week starting 2026-02-28. Work days are
    // returned in date order even when configured as {6, 2}, and an empty list shows the whole
    // week. Month views use only the full weeks they need: 28 days for February 2021, which starts
    // on a Monday, but 42 for March 2026 from Monday. The last case stops at 9999-12-31, leaving 5
    // days.
    const std::vector<Case> cases = {
        {"day", ViewKind::Day, {2026, 3, 8}, week(1), {{2026, 3, 8}}},
        {"week from Monday, anchor Sunday",
         ViewKind::Week,
         {2026, 3, 8},
         week(1),
         days_from({2026, 3, 2}, 7)},
        {"week from Monday, anchor Monday",
         ViewKind::Week,
         {2026, 3, 2},
         week(1),
         days_from({2026, 3, 2}, 7)},
        {"week from Sunday, anchor Sunday",
         ViewKind::Week,
         {2026, 3, 8},
         week(7),
         days_from({2026, 3, 8}, 7)},
        {"week from Saturday", ViewKind::Week, {2026, 3, 6}, week(6), days_from({2026, 2, 28}, 7)},
        {"work week from Sunday",
         ViewKind::WorkWeek,
         {2026, 3, 11},
         week(7),
         days_from({2026, 3, 9}, 5)},
        {"work week without work days",
         ViewKind::WorkWeek,
         {2026, 3, 11},
         week(1, {}),
         days_from({2026, 3, 9}, 7)},
        {"work week Tuesday and Saturday",
         ViewKind::WorkWeek,
         {2026, 3, 11},
         week(1, {6, 2}),
         {{2026, 3, 10}, {2026, 3, 14}}},
        {"February 2021 from Monday",
         ViewKind::Month,
         {2021, 2, 17},
         week(1),
         days_from({2021, 2, 1}, 28)},
        {"March 2026 from Monday",
         ViewKind::Month,
         {2026, 3, 8},
         week(1),
         days_from({2026, 2, 23}, 42)},
        {"March 2026 from Sunday",
         ViewKind::Month,
         {2026, 3, 31},
         week(7),
         days_from({2026, 3, 1}, 35)},
        {"February 2024 from Monday",
         ViewKind::Month,
         {2024, 2, 29},
         week(1),
         days_from({2024, 1, 29}, 35)},
        {"next seven days",
         ViewKind::NextSevenDays,
         {2026, 12, 29},
         week(1),
         days_from({2026, 12, 29}, 7)},
        {"week at the end of the years",
         ViewKind::Week,
         {9999, 12, 31},
         week(1),
         days_from({9999, 12, 27}, 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts::visible_dates(c.view, c.anchor, c.config), c.expected) << c.what;
}

TEST_F(CalendarFormats, VisibleRangeEndsTheDayAfterTheLastVisibleDay) {
    using Range = std::pair<Date, Date>;
    // The second date is exclusive: the week's last visible day is 2026-03-08, so the range ends
    // on 2026-03-09.
    EXPECT_EQ(texts::visible_range(ViewKind::Week, {2026, 3, 8}, week(1)),
              (Range{{2026, 3, 2}, {2026, 3, 9}}));
    // The range covers the whole grid and not just March: 42 days from 2026-02-23 end on
    // 2026-04-05, one day before the end date.
    EXPECT_EQ(texts::visible_range(ViewKind::Month, {2026, 3, 8}, week(1)),
              (Range{{2026, 2, 23}, {2026, 4, 6}}));
    EXPECT_EQ(texts::visible_range(ViewKind::Day, {2026, 12, 31}, week(1)),
              (Range{{2026, 12, 31}, {2027, 1, 1}}));
    // No later date exists to serve as the end, so start and end are equal here although one day
    // is visible.
    EXPECT_EQ(texts::visible_range(ViewKind::Day, {9999, 12, 31}, week(1)),
              (Range{{9999, 12, 31}, {9999, 12, 31}}));
}

TEST_F(CalendarFormats, SideBarMonths) {
    struct Case {
        const char* what;
        ViewKind view;
        Date anchor;
        YearMonth first, second;
    };
    // Outside the month view, the first month is that of the first visible day: the week around
    // 2027-01-02 starts in December 2026. The month view must use the anchor instead, because its
    // grid for March 2026 starts on 2026-02-23. The second month follows the first, except in
    // December 9999, which is repeated.
    const std::vector<Case> cases = {
        {"week starting 2026-12-28", ViewKind::Week, {2027, 1, 2}, {2026, 12}, {2027, 1}},
        {"month view keeps the anchor's month",
         ViewKind::Month,
         {2026, 3, 8},
         {2026, 3},
         {2026, 4}},
        {"day", ViewKind::Day, {2026, 7, 31}, {2026, 7}, {2026, 8}},
        {"December 9999", ViewKind::Month, {9999, 12, 5}, {9999, 12}, {9999, 12}},
    };
    for (const Case& c : cases) {
        const auto months = texts::sidebar_months(c.view, c.anchor, week(1));
        EXPECT_EQ(months[0], c.first) << c.what;
        EXPECT_EQ(months[1], c.second) << c.what;
    }
}

TEST_F(CalendarFormats, HeaderLabelOfEachView) {
    const WeekConfig config = week(1);
    EXPECT_EQ(texts::header_label(ViewKind::Day, {2006, 11, 22}, config),
              "Mittwoch, 22. November 2006");
    // The 22nd is a Wednesday, so its Monday week runs from the 20th to the 26th; both ends share
    // a month, which is written once.
    EXPECT_EQ(texts::header_label(ViewKind::Week, {2006, 11, 22}, config), "20.–26. November 2006");
    EXPECT_EQ(texts::header_label(ViewKind::Month, {2006, 11, 22}, config), "November 2006");
    // A work week of one day is that day's long date.
    EXPECT_EQ(texts::header_label(ViewKind::WorkWeek, {2006, 11, 22}, week(1, {3})),
              "Mittwoch, 22. November 2006");
    // The same config now yields English labels, which shows that the language does not come from
    // the config.
    language("en");
    EXPECT_EQ(texts::header_label(ViewKind::Day, {2006, 11, 22}, config),
              "Wednesday, November 22, 2006");
    EXPECT_EQ(texts::header_label(ViewKind::Month, {2006, 11, 22}, config), "November 2006");
}

TEST_F(CalendarFormats, MonthDayLabelsNameTheMonthOnItsFirstDay) {
    const WeekConfig config;
    // Only the first of a month carries the month's name; other days are the bare number, without
    // the German ordinal dot.
    EXPECT_EQ(texts::month_day_label({2006, 11, 1}, config), "1. Nov.");
    EXPECT_EQ(texts::month_day_label({2006, 11, 15}, config), "15");
    EXPECT_EQ(texts::month_day_label({2006, 11, 2}, config), "2");
    language("en");
    EXPECT_EQ(texts::month_day_label({2006, 11, 1}, config), "Nov 1");
    EXPECT_EQ(texts::month_day_label({2006, 11, 15}, config), "15");
}

TEST_F(CalendarFormats, TypedTimesAndDates) {
    const WeekConfig config;
    // Times are minutes after midnight: 9 * 60 + 30 = 570, with or without the leading zero. The
    // last minute of the day is 1439.
    EXPECT_EQ(texts::parse_time("9:30", config), 570);
    EXPECT_EQ(texts::parse_time("09:30", config), 570);
    EXPECT_EQ(texts::parse_time("23:59", config), 1439);
    EXPECT_EQ(texts::parse_time("25:00", config), std::nullopt);
    EXPECT_EQ(texts::parse_time("Mittag", config), std::nullopt);
    EXPECT_EQ(texts::parse_date("24.12.2026", {2026, 3, 8}, config), (Date{2026, 12, 24}));
    // A date typed without a year takes it from the reference date, here 2026.
    EXPECT_EQ(texts::parse_date("24.12.", {2026, 3, 8}, config), (Date{2026, 12, 24}));
    // A day the month doesn't have is rejected rather than carried over into March.
    EXPECT_EQ(texts::parse_date("31.02.2026", {2026, 3, 8}, config), std::nullopt);
    EXPECT_EQ(texts::parse_date("", {2026, 3, 8}, config), std::nullopt);
    language("en");
    EXPECT_EQ(texts::parse_time("9:30 PM", config), 21 * 60 + 30);
    // English input puts the month first, so the same day is typed as 12/24 instead of 24.12.
    EXPECT_EQ(texts::parse_date("12/24/2026", {2026, 3, 8}, config), (Date{2026, 12, 24}));
}

TEST_F(CalendarFormats, WrappersFormatInTheLanguageInEffect) {
    WeekConfig config;
    EXPECT_EQ(texts::format_date({2006, 11, 22}, config), "22.11.2006");
    EXPECT_EQ(texts::format_date_long({2006, 11, 22}, config), "Mittwoch, 22. November 2006");
    EXPECT_EQ(texts::format_time_of_day(570, config), "09:30");
    // Minutes past the end of a day wrap around: 1500 - 1440 = 60, which is 01:00.
    EXPECT_EQ(texts::format_time_of_day(1440 + 60, config), "01:00");
    EXPECT_EQ(texts::weekday_two_letter(1, config), "Mo");
    EXPECT_EQ(texts::month_name(12, config), "Dezember");
    language("en");
    EXPECT_EQ(texts::format_date({2006, 11, 22}, config), "11/22/2006");
    EXPECT_EQ(texts::weekday_name(1, config), "Monday");
    config.hour24 = false;
    // 13:05 is minute 785. Formatting and parsing it again must give the same minute, so the
    // 12-hour text has to keep its half of the day.
    EXPECT_EQ(texts::parse_time(texts::format_time_of_day(13 * 60 + 5, config), config), 785);
    // Looks only for the marker, leaving the exact spacing of the text open.
    EXPECT_NE(texts::format_time_of_day(13 * 60 + 5, config).find("PM"), std::string::npos);
}

TEST_F(CalendarFormats, WeekNumbersFollowTheConfiguredStyle) {
    WeekConfig iso = week(1);
    // 2027-01-01 is a Friday: in ISO weeks it belongs to week 53 of 2026.
    EXPECT_EQ(texts::week_number({2027, 1, 1}, iso), 53);
    // A Sunday closes its ISO week: week 10 of 2026 runs from 2026-03-02 to 2026-03-08.
    EXPECT_EQ(texts::week_number({2026, 3, 8}, iso), 10);
    WeekConfig counted = week(7);
    // Style 1 makes the week that contains January 1 week 1, so the date that gave 53 above gives
    // 1 here.
    counted.week_number_style = 1;
    EXPECT_EQ(texts::week_number({2027, 1, 1}, counted), 1);
}

TEST_F(CalendarFormats, FormatsRequestCarriesTheConfigurationAndTheLanguage) {
    WeekConfig config = week(7, {1, 2, 3, 4});
    config.display_zone = zone("Asia/Tokyo");
    config.hour24 = false;
    config.week_number_style = 1;
    ostrel_i18n::FormatSettings settings = texts::formats_request(config);
    // The locale is the language in effect, as no locale was put into the config; the switch to
    // "en" below changes it for the same config.
    EXPECT_EQ(settings.locale, "de");
    EXPECT_EQ(settings.work_days, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(settings.date_pattern, std::nullopt);
    EXPECT_EQ(settings.time_zone.name(), "Asia/Tokyo");
    EXPECT_FALSE(settings.hour24);
    EXPECT_TRUE(settings.week_one_contains_jan1);
    EXPECT_EQ(settings.first_weekday, 7);
    language("en");
    EXPECT_EQ(texts::formats_request(config).locale, "en");
}

TEST_F(CalendarFormats, ZonesCarryOverBetweenTheModelAndTheFormats) {
    using ostrel_i18n::TimeZone;
    // Covers named zones, UTC and fixed offsets on both sides of zero that aren't whole hours: 330
    // minutes is +5:30 and -210 is -3:30. The order matters, since zones[3] is used below as the
    // +5:30 zone.
    const std::vector<model::time::TimeZone> zones = {
        zone("Europe/Berlin"), zone("Asia/Tokyo"), model::time::TimeZone::utc(),
        *model::time::TimeZone::fixed(std::chrono::minutes(330)),
        *model::time::TimeZone::fixed(std::chrono::minutes(-210))};
    for (const auto& z : zones)
        EXPECT_EQ(texts::from_format_zone(texts::to_format_zone(z)), z) << z.name();
    EXPECT_EQ(texts::to_format_zone(model::time::TimeZone::utc()), TimeZone::utc());
    EXPECT_EQ(texts::to_format_zone(zones[3]), TimeZone::fixed(std::chrono::minutes(330)));
    // Format zones with no counterpart in the model, an unknown one or a fixed offset of a full 24
    // hours, become UTC.
    EXPECT_EQ(texts::from_format_zone(TimeZone::unknown()), model::time::TimeZone::utc());
    EXPECT_EQ(texts::from_format_zone(TimeZone::fixed(std::chrono::hours(24))),
              model::time::TimeZone::utc());
}

TEST_F(CalendarFormats, WeekConfigFromFormatSettings) {
    ostrel_i18n::FormatSettings settings = ostrel_i18n::FormatSettings::from_locale_tag("en-US");
    settings.time_zone = *ostrel_i18n::TimeZone::named("Europe/Berlin");
    settings.work_days = {1, 2, 3, 4, 5, 6};
    settings.hour24 = false;
    settings.week_one_contains_jan1 = true;
    settings.first_weekday = 7;
    const WeekConfig config = WeekConfig::from_format_settings(settings);
    EXPECT_EQ(config.work_days, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(config.display_zone, zone("Europe/Berlin"));
    // Working hours are in minutes after midnight, 8 * 60 = 480 and 17 * 60 = 1020; none of the
    // assignments above set them.
    EXPECT_EQ(config.work_start, 480);
    EXPECT_EQ(config.work_end, 1020);
    EXPECT_FALSE(config.hour24);
    EXPECT_EQ(config.week_number_style, 1);
    EXPECT_EQ(config.first_weekday, 7);
    // The second conversion covers the other branch of two settings: a fixed offset instead of a
    // named zone, and week style 0 instead of 1.
    settings.time_zone = ostrel_i18n::TimeZone::fixed(std::chrono::hours(-5));
    settings.week_one_contains_jan1 = false;
    const WeekConfig fixed = WeekConfig::from_format_settings(settings);
    EXPECT_EQ(fixed.display_zone, *model::time::TimeZone::fixed(std::chrono::hours(-5)));
    EXPECT_EQ(fixed.week_number_style, 0);
}

} // namespace
