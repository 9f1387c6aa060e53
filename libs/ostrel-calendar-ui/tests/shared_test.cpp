/*
 * Checks three small helpers of the calendar interface against tables of inputs and results:
 * turning a month entry into the item a view draws, naming the weekdays, and comparing two
 * attendee lists. The tests share no fixture. The weekday test alone depends on outside state, as
 * it registers the texts and then sets the language before it asks for names.
 */
#include <date/date.h>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/shared.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>

namespace {

namespace convert = ostrel_calendar_ui::convert;
using ostrel_calendar_ui::WeekConfig;
using ostrel_calendar_ui::views::MonthEntry;
using ostrel_ui::recipient_field::Recipient;

TEST(MonthItems, ColoursBecomeHslaAndTheRestIsTakenOver) {
    struct Case {
        std::uint32_t rgb;
        double hue, saturation, lightness;
    };
    // The grey shows the formula: its channels are 107, 114 and 128. Lightness is (128 + 107) / 2
    // / 255 = 0.4608, saturation 21 / 235 = 0.089, and hue, with blue the maximum, (4 - 7 / 21) /
    // 6 = 0.6111.
    const std::vector<Case> cases = {
        {0xFF0000, 0.0, 1.0, 0.5},
        {0x6B7280, 0.6111, 0.0893, 0.4608}, // the grey of unknown calendars
        {0x00FF00, 1.0 / 3, 1.0, 0.5},
        {0x0000FF, 2.0 / 3, 1.0, 0.5},
        {0xFF00FF, 5.0 / 6, 1.0, 0.5}, // red the maximum, green below blue: wraps past 6
        {0xCC3366, 0.9444, 0.6, 0.5},
        {0x336699, 0.5833, 0.5, 0.4},
        {0xFFFF80, 1.0 / 6, 1.0, 0.751}, // lighter than half
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rgb);
        MonthEntry entry;
        entry.color = c.rgb;
        const QColor colour = convert::to_month_item(entry).color;
        EXPECT_EQ(colour.spec(), QColor::Hsl);
        // Qt gives the hue as a fraction of the full circle, so green at 120 degrees is 1/3. The
        // tolerance covers rounding in the expected values and in QColor's integer storage.
        EXPECT_NEAR(colour.hslHueF(), c.hue, 0.001);
        EXPECT_NEAR(colour.hslSaturationF(), c.saturation, 0.001);
        EXPECT_NEAR(colour.lightnessF(), c.lightness, 0.001);
        EXPECT_EQ(colour.alphaF(), 1.0f);
        // The same colour on screen.
        EXPECT_EQ(colour.rgb() & 0xFFFFFF, c.rgb);
    }

    // Years at both ends of a wide range show that the dates are carried over unclamped.
    MonthEntry entry{"A/E1#3", "09:00 Planung", {-9999, 1, 1}, {9999, 12, 31}, 0x000000, true,
                     false};
    const auto item = convert::to_month_item(entry);
    EXPECT_EQ(item.id, "A/E1#3");
    EXPECT_EQ(item.title, "09:00 Planung");
    EXPECT_EQ(item.start, date::year(-9999) / 1 / 1);
    EXPECT_EQ(item.end, date::year(9999) / 12 / 31);
    EXPECT_TRUE(item.emphasized);
    EXPECT_FALSE(item.faded);
    EXPECT_EQ(item.color.lightnessF(), 0.0f); // black: lightness 0, no saturation
    EXPECT_EQ(item.color.hslSaturationF(), 0.0f);
    // Both flags are swapped, so a conversion that mixed them up or fixed one of them would fail
    // here or above.
    entry.emphasized = false;
    entry.faded = true;
    EXPECT_TRUE(convert::to_month_item(entry).faded);
    EXPECT_FALSE(convert::to_month_item(entry).emphasized);
}

TEST(WeekdayNames, MondayFirstInTheLanguageInEffect) {
    // The texts are registered before a language is set, since the names are looked up in them.
    ostrel_calendar_ui::texts::register_resources();
    struct Case {
        const char* language;
        std::uint8_t first_weekday;
        std::array<std::string, 7> names;
    };
    // The two German cases differ in the first weekday alone and expect the same list: the names
    // start with Monday whatever the week setting.
    const std::vector<Case> cases = {
        {"de",
         1,
         {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"}},
        {"de",
         7,
         {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"}},
        {"en", 7, {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(ostrel_i18n::set_language(c.language).has_value());
        WeekConfig config;
        config.first_weekday = c.first_weekday;
        EXPECT_EQ(convert::weekday_names(config), c.names);
    }
}

TEST(SameAttendees, PositionByPositionNameAndAddress) {
    const Recipient anna{"anna@example.org", "Anna"};
    const Recipient ben{"ben@example.org", "Ben"};
    // A missing name and an empty one are different values of the optional but look the same to
    // the user, so they must compare as equal.
    const Recipient nameless{"ben@example.org", std::nullopt};
    const Recipient empty_name{"ben@example.org", ""};
    struct Case {
        const char* name;
        std::vector<Recipient> a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"both empty", {}, {}, true},
        {"equal", {anna, ben}, {anna, ben}, true},
        {"only the order differs", {anna, ben}, {ben, anna}, false},
        {"one more", {anna}, {anna, ben}, false},
        {"the name differs", {ben}, {Recipient{"ben@example.org", "Benedikt"}}, false},
        {"the address differs only in case", {ben}, {Recipient{"Ben@example.org", "Ben"}}, false},
        {"no name shows as an empty one", {nameless}, {empty_name}, true},
        {"no name against a name", {nameless}, {ben}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ostrel_calendar_ui::event_window::same_attendees(c.a, c.b), c.same);
        // The same pair the other way round, as the answer must not depend on which list comes
        // first; "one more" thereby also covers one fewer.
        EXPECT_EQ(ostrel_calendar_ui::event_window::same_attendees(c.b, c.a), c.same);
    }
}

} // namespace
