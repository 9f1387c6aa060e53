/*
 * Checks the conversions between the calendar's model and the scheduler widgets: labels, dates,
 * and the ready-built date and time fields. The fixture registers the texts once and puts the
 * language back to German before each test, because the converters read the language currently
 * set. The field tests build a field, then change the configuration or the language and look at
 * the field again. This separates what a field fixes when it is made (texts, first weekday, week
 * numbering, clock) from what it looks up on each call, such as the language of its date format.
 */
#include <date/date.h>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/convert.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace convert = ostrel_calendar_ui::convert;
namespace texts = ostrel_calendar_ui::texts;
using ostrel_calendar_model::time::Date;
using ostrel_calendar_ui::WeekConfig;

class CalendarConvert : public ::testing::Test {
protected:
    // Registering once is enough for the whole suite, but the language is shared state that tests
    // change, so SetUp sets it anew for each of them.
    static void SetUpTestSuite() { texts::register_resources(); }
    void SetUp() override { language("de"); }
    // A failed ASSERT returns from this helper only; the calling test carries on, with the tag in
    // the failure message.
    static void language(const char* tag) {
        ASSERT_TRUE(ostrel_i18n::set_language(tag).has_value()) << tag;
    }
};

// Copies the labels into plain strings, so that a whole row can be compared with one vector and a
// mismatch prints readable text.
std::vector<std::string> strings(const auto& shared) {
    std::vector<std::string> out;
    for (const auto& s : shared)
        out.emplace_back(std::string_view(s));
    return out;
}

TEST_F(CalendarConvert, LabelsAreMondayFirstWhateverTheFirstWeekday) {
    // 1 is Monday and 7 is Sunday. The label row stays Monday first for both, as the first weekday
    // reaches the widget separately, and rotating the labels here as well would shift them twice.
    for (std::uint8_t first : {1, 7}) {
        WeekConfig config;
        config.first_weekday = first;
        const auto labels = convert::scheduler_labels(config);
        EXPECT_EQ(std::string_view(labels.week), "KW");
        EXPECT_EQ(strings(labels.weekdays),
                  (std::vector<std::string>{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}));
        EXPECT_EQ(std::string_view(labels.months[0]), "Januar");
        EXPECT_EQ(std::string_view(labels.months[11]), "Dezember");
    }
    // Labels are looked up at each call, so the new language shows without registering the texts
    // again.
    language("en");
    const auto labels = convert::scheduler_labels(WeekConfig{});
    EXPECT_EQ(std::string_view(labels.week), "Wk");
    EXPECT_EQ(strings(labels.weekdays),
              (std::vector<std::string>{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}));
    EXPECT_EQ(std::string_view(labels.months[2]), "March");
}

TEST_F(CalendarConvert, WidgetDatesOutsideTheModelsYearsConvertToNone) {
    using date::year;
    struct Case {
        date::year_month_day widget;
        std::optional<Date> model;
    };
    // The model covers the years -9999 to 9999, and both ends are included. Year 0 is a leap year
    // in this calendar, so its 29 February converts. 30 February 2026 lies within the years but is
    // no real day, and it too gives none rather than a neighbouring date.
    const std::vector<Case> cases = {
        {year{2026} / 3 / 8, Date{2026, 3, 8}},   {year{9999} / 12 / 31, Date{9999, 12, 31}},
        {year{-9999} / 1 / 1, Date{-9999, 1, 1}}, {year{0} / 2 / 29, Date{0, 2, 29}},
        {year{10000} / 1 / 1, std::nullopt},      {year{-10000} / 12 / 31, std::nullopt},
        {year{2026} / 2 / 30, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert::date_from_widget(c.widget), c.model) << c.widget;
        // Only a date that converted can make the way back, and it must arrive unchanged.
        if (c.model) {
            EXPECT_EQ(convert::date_to_widget(*c.model), c.widget) << c.widget;
        }
    }
}

TEST_F(CalendarConvert, MonthViewDayLabelsOfWidgetDates) {
    using date::year;
    const WeekConfig config;
    // The first of a month carries the month's name and other days just the number. A date the
    // model cannot hold gives an empty label instead of an error.
    EXPECT_EQ(convert::month_day_label(year{2006} / 11 / 1, config), "1. Nov.");
    EXPECT_EQ(convert::month_day_label(year{2006} / 11 / 15, config), "15");
    EXPECT_EQ(convert::month_day_label(year{10000} / 11 / 1, config), "");
}

// The field's own functions and settings, as the calendar builds it.
TEST_F(CalendarConvert, DateFieldInTheCalendarsTextsAndFormats) {
    using date::year;
    const auto app = ui_kit::App::for_tests();
    WeekConfig config;
    config.first_weekday = 7;
    auto field = convert::new_date_field(*app, "event-start-date", Date{2026, 12, 24},
                                         Date{2026, 3, 8}, config, false);
    const auto& s = field.read();
    EXPECT_EQ(s.id, "event-start-date");
    EXPECT_EQ(s.first_weekday, 6); // the widgets count Monday as 0
    EXPECT_FALSE(s.optional);
    EXPECT_EQ(s.date, year{2026} / 12 / 24);
    EXPECT_EQ(s.today, year{2026} / 3 / 8);
    EXPECT_EQ(s.input.read().text, "24.12.2026");
    EXPECT_EQ(std::string_view(s.labels.week), "KW");
    EXPECT_EQ(s.texts, (scheduler::views::date_field::DateFieldTexts{
                           "Datum", "Kalender öffnen", "Vorheriger Monat", "Nächster Monat",
                           "Heute", "Kein Datum", "Kein gültiges Datum"}));

    // Format and parse are called straight from the field's state, so the very functions the
    // widget uses are tested. An unrepresentable date formats as empty text.
    const auto& format = *s.format;
    EXPECT_EQ(format(year{2027} / 1 / 2), "02.01.2027");
    EXPECT_EQ(format(year{10000} / 1 / 1), "");
    const auto& parse = *s.parse;
    // A missing year is taken from the reference date in the second argument. "3.4." against 1 May
    // 2027 gives 3 April 2027, although that day has already passed: the year is not moved on to
    // find a future date.
    EXPECT_EQ(parse("24.12.", year{2026} / 3 / 8), year{2026} / 12 / 24);
    EXPECT_EQ(parse("3.4.", year{2027} / 5 / 1), year{2027} / 4 / 3);
    // The text is the same as in the first parse, but the reference year 10000 is outside the
    // model, so no year can be filled in.
    EXPECT_EQ(parse("24.12.", year{10000} / 3 / 8), std::nullopt);
    EXPECT_EQ(parse("kein Datum", year{2026} / 3 / 8), std::nullopt);

    // Stops before the pointer is dereferenced below.
    ASSERT_NE(s.week_number, nullptr);
    scheduler::month::Week week;
    for (int i = 0; i < 7; ++i)
        week.days[static_cast<std::size_t>(i)] = date::sys_days{year{2027} / 1 / 1} + date::days{i};
    week.iso_week = 53;
    EXPECT_EQ((*s.week_number)(week), 53u); // ISO: Friday 2027-01-01 is in week 53 of 2026

    // Without a date the field starts with an empty input, and the last argument makes it
    // optional.
    auto clearable =
        convert::new_date_field(*app, "event-until", std::nullopt, Date{2026, 3, 8}, config, true);
    EXPECT_TRUE(clearable.read().optional);
    EXPECT_EQ(clearable.read().date, std::nullopt);
    EXPECT_EQ(clearable.read().input.read().text, "");
}

TEST_F(CalendarConvert, ABuiltDateFieldKeepsItsConfigurationAndTexts) {
    using date::year;
    const auto app = ui_kit::App::for_tests();
    WeekConfig config; // ISO weeks from Monday
    auto field = convert::new_date_field(*app, "d", std::nullopt, Date{2026, 3, 8}, config, false);
    // The first field already exists, so these changes may only reach the one made next.
    config.week_number_style = 1;
    config.first_weekday = 7;
    auto counted =
        convert::new_date_field(*app, "e", std::nullopt, Date{2026, 3, 8}, config, false);

    scheduler::month::Week week;
    // Both fields get the same week. The first reports the ISO number 53, while the second, with
    // the other numbering style, counts the week of 1 January 2027 as week 1.
    week.days[0] = year{2027} / 1 / 1;
    week.iso_week = 53;
    EXPECT_EQ((*field.read().week_number)(week), 53u);
    EXPECT_EQ((*counted.read().week_number)(week), 1u);
    EXPECT_EQ(field.read().first_weekday, 0);
    EXPECT_EQ(counted.read().first_weekday, 6);
    // A first day outside the model's years must not break the numbering; the field still answers
    // with the week's ISO number, here 1.
    week.days[0] = year{10000} / 1 / 1;
    week.iso_week = 1;
    EXPECT_EQ((*field.read().week_number)(week), 1u);

    // Texts were looked up when the field was made; the language in effect formats.
    language("en");
    EXPECT_EQ(field.read().texts.placeholder, "Datum");
    EXPECT_EQ((*field.read().format)(year{2026} / 12 / 24), "12/24/2026");
}

TEST_F(CalendarConvert, TimeFieldInTheCalendarsTextsAndClock) {
    const auto app = ui_kit::App::for_tests();
    WeekConfig config;
    // Times are minutes since midnight: 570 is 9 * 60 + 30, shown as 09:30.
    auto field = convert::new_time_field(*app, "event-start-time", 570, config);
    config.hour24 = false; // the field keeps the clock it was made with
    const auto& s = field.read();
    EXPECT_EQ(s.id, "event-start-time");
    EXPECT_EQ(s.minutes, 570);
    EXPECT_EQ(s.step, 30);
    EXPECT_EQ(s.input.read().text, "09:30");
    EXPECT_EQ(s.texts, (scheduler::views::time_field::TimeFieldTexts{
                           "Uhrzeit", "Uhrzeiten anzeigen", "Keine gültige Uhrzeit"}));
    EXPECT_EQ((*s.format)(13 * 60 + 5), "13:05");
    EXPECT_EQ((*s.parse)("9:30"), 570);
    EXPECT_EQ((*s.parse)("halb zehn"), std::nullopt);

    language("en");
    auto twelve = convert::new_time_field(*app, "t", 13 * 60 + 5, config);
    // The English text is checked for PM and then parsed back to 13 * 60 + 5 = 785 minutes, so the
    // test does not depend on the exact spacing of the formatted time.
    const std::string shown = twelve.read().input.read().text;
    EXPECT_NE(shown.find("PM"), std::string::npos) << shown;
    EXPECT_EQ((*twelve.read().parse)(shown), 13 * 60 + 5);
    EXPECT_EQ(twelve.read().texts.placeholder, "Time");
    // The first field still uses 24 hours, after both the configuration and the language have
    // changed.
    EXPECT_EQ((*s.format)(13 * 60 + 5), "13:05");
}

} // namespace
