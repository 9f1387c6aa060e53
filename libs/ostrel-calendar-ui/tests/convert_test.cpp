#include <date/date.h>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/convert.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <vector>

namespace {

namespace convert = ostrel_calendar_ui::convert;
namespace texts = ostrel_calendar_ui::texts;
using ostrel_calendar_model::time::Date;
using ostrel_calendar_ui::WeekConfig;

class CalendarConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() { texts::register_resources(); }
    void SetUp() override { language("de"); }
    static void language(const char* tag) {
        ASSERT_TRUE(ostrel_i18n::set_language(tag).has_value()) << tag;
    }
};

std::vector<std::string> strings(const auto& shared) {
    std::vector<std::string> out;
    for (const auto& s : shared)
        out.emplace_back(std::string_view(s));
    return out;
}

TEST_F(CalendarConvert, LabelsAreMondayFirstWhateverTheFirstWeekday) {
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
    const std::vector<Case> cases = {
        {year{2026} / 3 / 8, Date{2026, 3, 8}},   {year{9999} / 12 / 31, Date{9999, 12, 31}},
        {year{-9999} / 1 / 1, Date{-9999, 1, 1}}, {year{0} / 2 / 29, Date{0, 2, 29}},
        {year{10000} / 1 / 1, std::nullopt},      {year{-10000} / 12 / 31, std::nullopt},
        {year{2026} / 2 / 30, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert::date_from_widget(c.widget), c.model) << c.widget;
        if (c.model) {
            EXPECT_EQ(convert::date_to_widget(*c.model), c.widget) << c.widget;
        }
    }
}

} // namespace
