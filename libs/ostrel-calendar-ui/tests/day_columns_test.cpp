// The day columns of the time grid, from occurrences the event model expands in the display zone.
#include "occurrences.hpp"

#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/composed.hpp>
#include <ostrel_calendar_ui/day_columns.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::WeekConfig;
using ostrel_calendar_ui::event_view::day_columns;
using ostrel_calendar_ui::event_view::DayColumn;

// The titles for private appointments, the status words and the day names come from the
// translations, so the expected lines hold only with the texts registered and German set.
class DayColumns : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel_calendar_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("de"));
    }
};

// One line per item: "timed <id> <start>-<end> <title> | <detail> <colour>[ faded]" or
// "all-day <title> <colour>".
std::vector<std::string> describe(const DayColumn& column) {
    // Timed items come first and all-day items after them, each group in the column's own order,
    // so the expected lists check order as well as content. Start and end are minutes of the
    // column's day, and a missing detail prints as "-".
    std::vector<std::string> out;
    for (const auto& item : column.timed)
        out.push_back(fmt::format("timed {} {}-{} {} | {} {}{}", item.id.view(), item.start,
                                  item.end, item.title.view(),
                                  item.detail ? item.detail->view() : "-",
                                  item.color.name().toStdString(), item.faded ? " faded" : ""));
    for (const auto& item : column.all_day)
        out.push_back(
            fmt::format("all-day {} {}", item.title.view(), item.color.name().toStdString()));
    return out;
}

TEST_F(DayColumns, ItemsPerDayFromTheTableOfCases) {
    using model::event::Privacy;
    using model::event::ShowAs;
    const TimeZone berlin = zone("Europe/Berlin");
    const auto tokyo = zone("Asia/Tokyo");
    struct Case {
        const char* what;
        model::event::Event event;
        // The expected lines of the two columns, 2 and 3 March 2026. An empty list means that the
        // appointment must not appear on that day at all.
        std::vector<std::string> monday, tuesday;
    };
    // In the expected lines the number after # in an id tells the occurrences of one event apart:
    // a single appointment has #0 on each day it touches, while the daily series below has #0 on
    // Monday and #1 on Tuesday.
    std::vector<Case> cases;
    // Tokyo is eight hours ahead of Berlin in March: 06:00–10:00 there is 22:00–02:00 here.
    cases.push_back({"crossing midnight is cut at each day's edge, its detail keeps its times",
                     event("A/n", "Nacht", at(2026, 3, 3, 6), at(2026, 3, 3, 10), tokyo),
                     {"timed A/n#0 1320-1440 Nacht | 22:00–02:00 #336699"},
                     {"timed A/n#0 0-120 Nacht | 22:00–02:00 #336699"}});
    // 08:00 UTC is 09:00 in Berlin, so it runs from 09:00 to 09:00 the next day. Its length of 24
    // hours sends it to the all-day row, although it has a start time and a zone.
    cases.push_back({"24 hours go to the all-day row of every day they touch",
                     event("A/d", "Dienst", at(2026, 3, 2, 8), at(2026, 3, 3, 8), TimeZone::utc()),
                     {"all-day Dienst #336699"},
                     {"all-day Dienst #336699"}});
    // The end of a day is minute 1440, not minute 0 of the next, so 22:00 to 00:00 is 1320-1440 on
    // Monday and leaves nothing on Tuesday.
    cases.push_back({"an end at midnight is not on the next day",
                     event("A/m", "Spät", at(2026, 3, 2, 22), at(2026, 3, 3, 0), berlin),
                     {"timed A/m#0 1320-1440 Spät | 22:00–00:00 #336699"},
                     {}});
    // Without a zone the times are plain dates and the end is exclusive: from the 3rd to the 4th
    // covers the 3rd alone.
    cases.push_back({"an all-day appointment",
                     event("A/u", "Urlaub", at(2026, 3, 3), at(2026, 3, 4), std::nullopt),
                     {},
                     {"all-day Urlaub #336699"}});
    {
        // With no title of its own the appointment is named by the private text, and the detail
        // then does not repeat the private word.
        auto e = event("A/p", "", at(2026, 3, 2, 9), at(2026, 3, 2, 10), berlin);
        e.privacy = Privacy::Private;
        cases.push_back({"a private appointment without title",
                         e,
                         {"timed A/p#0 540-600 Privater Termin | 09:00–10:00 #336699"},
                         {}});
    }
    {
        // Here the title is kept, so the private word has to go into the detail, ahead of the
        // times. Secret gets the same word as private.
        auto e = event("A/s", "Arzt", at(2026, 3, 2, 9), at(2026, 3, 2, 10), berlin);
        e.privacy = Privacy::Secret;
        cases.push_back({"a secret appointment with a title shows it and the private word",
                         e,
                         {"timed A/s#0 540-600 Arzt | Privat · 09:00–10:00 #336699"},
                         {}});
    }
    // The two spaces in the expected line enclose the empty title. Only private appointments get a
    // substitute for it.
    cases.push_back({"a public appointment without title stays untitled",
                     event("A/e", "", at(2026, 3, 2, 9), at(2026, 3, 2, 10), berlin),
                     {"timed A/e#0 540-600  | 09:00–10:00 #336699"},
                     {}});
    {
        // 14:30 at +05:30 is 10:00 in Berlin.
        auto e = event("A/v", "Runde", at(2026, 3, 2, 14, 30), at(2026, 3, 2, 15, 30), offset(330));
        // The location holds the same link with a space on either side. It still counts as the
        // meeting link, so the heading replaces the bare address in the detail.
        e.meeting_link = "https://meet.example.org/r/abc";
        e.location = " https://meet.example.org/r/abc ";
        cases.push_back({"a location that is the meeting link shows the meeting heading",
                         e,
                         {"timed A/v#0 600-660 Runde | 10:00–11:00 · velkMeet-Besprechung "
                          "#336699"},
                         {}});
        // The case above stored a copy, so the event can be changed and used again. It keeps its
        // meeting link, and this shows that the heading depends on the location matching the link,
        // not on a link being present.
        e.id = "A/w";
        e.location = "Raum 2";
        cases.push_back({"another location is shown as stored",
                         e,
                         {"timed A/w#0 600-660 Runde | 10:00–11:00 · Raum 2 #336699"},
                         {}});
    }
    cases.push_back({"an appointment in a calendar that is not listed is grey",
                     event("A/g", "Fremd", at(2026, 3, 2, 9), at(2026, 3, 2, 10), berlin, "B/X"),
                     {"timed A/g#0 540-600 Fremd | 09:00–10:00 #6b7280"},
                     {}});
    {
        // The default rule repeats the appointment daily, so it appears in both columns. The
        // detail puts its parts in a fixed order: status, times, location, series word. The colour
        // is that of A/C2, the second calendar in the list below.
        auto e = event("A/t", "Team", at(2026, 3, 2, 9), at(2026, 3, 2, 10, 30), berlin, "A/C2");
        e.show_as = ShowAs::Tentative;
        e.location = "Raum 2";
        e.recurrence = model::recurrence::RecurrenceRule{};
        cases.push_back({"a tentative series is faded, its status and series word in the detail",
                         e,
                         {"timed A/t#0 540-630 Team | Vorbehalt · 09:00–10:30 · Raum 2 · Serie "
                          "#cc0000 faded"},
                         {"timed A/t#1 540-630 Team | Vorbehalt · 09:00–10:30 · Raum 2 · Serie "
                          "#cc0000 faded"}});
    }
    {
        // Midnight to midnight in Berlin is a full 24 hours, so this goes to the all-day row. The
        // items there show no detail line, which leaves the title as the place for the status.
        auto e = event("A/c", "Team", at(2026, 3, 2, 0), at(2026, 3, 3, 0), berlin);
        e.cancelled = true;
        cases.push_back({"a cancelled day-long appointment carries the status in its title",
                         e,
                         {"all-day Team (Abgesagt) #336699"},
                         {}});
    }

    // A/C1 is listed twice on purpose. The first entry decides the colour, so the cases expect
    // #336699 and none of them #00ff00.
    const std::vector<model::calendar::Calendar> calendars = {
        calendar("A/C1", 0x336699), calendar("A/C2", 0xCC0000), calendar("A/C1", 0x00FF00)};
    WeekConfig config;
    // The display zone matches the zone in which the occurrences are expanded below; the minutes
    // in the expected lines are Berlin times.
    config.display_zone = berlin;
    const std::vector<Date> days = {day(2026, 3, 2), day(2026, 3, 3)};
    for (const auto& c : cases) {
        // Each case is expanded on its own, over a span that starts with the first column and ends
        // on the day after the last one.
        const auto columns =
            day_columns(days, occurrences({c.event}, days.front(), day(2026, 3, 4), berlin),
                        calendars, config, day(2026, 3, 3));
        // Both columns exist even when a day is empty, and the size has to be right before they
        // are indexed. The case's description is added to each failure, as the loop has no other
        // trace.
        ASSERT_EQ(columns.size(), 2u) << c.what;
        EXPECT_EQ(describe(columns[0]), c.monday) << c.what;
        EXPECT_EQ(describe(columns[1]), c.tuesday) << c.what;
    }
}

TEST_F(DayColumns, LabelsTodayAndOffDaysFollowTheConfiguration) {
    WeekConfig config;
    config.display_zone = zone("Europe/Berlin");
    // Weekdays are numbered from Monday as 1, so 7 and 1 are missing here, and Sunday and Monday
    // come out as off.
    config.work_days = {2, 3, 4, 5, 6}; // Tuesday to Saturday
    const std::vector<Date> days = {day(2026, 3, 7), day(2026, 3, 8), day(2026, 3, 9),
                                    day(2026, 3, 10)};
    // No occurrences and no calendars are passed: the columns follow from the days alone, one for
    // each in the given order.
    const auto columns = day_columns(days, {}, {}, config, day(2026, 3, 8));
    ASSERT_EQ(columns.size(), 4u);
    std::vector<std::string> seen;
    // Puts label, short labels, date and flags into one string per column. The short labels go
    // from longer to shorter, such as "Sa 7" and then "7". Today and off are independent, and
    // Sunday the 8th has both.
    for (const auto& c : columns)
        seen.push_back(fmt::format("{} ({}) {:02}{}{}", c.label, fmt::join(c.short_labels, ", "),
                                   int(c.date.day), c.is_today ? " today" : "",
                                   c.off_day ? " off" : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Samstag 7 (Sa 7, 7) 07", "Sonntag 8 (So 8, 8) 08 today off",
                        "Montag 9 (Mo 9, 9) 09 off", "Dienstag 10 (Di 10, 10) 10"}));

    // An empty list is taken literally and does not fall back to a default working week.
    config.work_days.clear();
    for (const auto& c : day_columns(days, {}, {}, config, day(2026, 3, 8)))
        EXPECT_TRUE(c.off_day) << "without work days every day is off";
}

TEST_F(DayColumns, EachDayTakesWhatTouchesItInInputOrder) {
    const TimeZone tokyo = zone("Asia/Tokyo");
    WeekConfig config;
    config.display_zone = tokyo;
    // A zero-length reminder point belongs to the day it lies in, also at its first minute.
    const auto events = std::vector{
        event("A/b", "Später", at(2026, 3, 3, 15), at(2026, 3, 3, 16), tokyo),
        event("A/a", "Punkt", at(2026, 3, 3, 0), at(2026, 3, 3, 0), tokyo),
        event("A/z", "Früher", at(2026, 3, 3, 8), at(2026, 3, 3, 9), tokyo),
        // 23:00 UTC on the 2nd is 08:00 on the 3rd in Tokyo.
        event("A/u", "Utc", at(2026, 3, 2, 23), at(2026, 3, 3, 0), TimeZone::utc()),
    };
    // The 2nd is included to show that days are assigned by Tokyo time: the UTC appointment starts
    // on the 2nd by its own clock but must not appear there.
    const std::vector<Date> days = {day(2026, 3, 2), day(2026, 3, 3)};
    const auto columns =
        day_columns(days, occurrences(events, days.front(), day(2026, 3, 4), tokyo), {}, config,
                    day(2026, 3, 1));
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_TRUE(columns[0].timed.empty());
    std::vector<std::string> titles;
    for (const auto& item : columns[1].timed)
        titles.push_back(fmt::format("{} {}-{}", item.title.view(), item.start, item.end));
    // The order is that of the input, not of the start times: 900 comes before 0 and 480. The
    // zero-length point stays in the list as 0-0, and the UTC appointment gets the same minutes as
    // the one from 8 to 9, as 23:00 UTC is 08:00 in Tokyo.
    EXPECT_EQ(titles, (std::vector<std::string>{"Später 900-960", "Punkt 0-0", "Früher 480-540",
                                                "Utc 480-540"}));
}

// The times of the detail lines are formatted once per language and clock and reused: each
// conversion still shows them as the language and clock it is made in format them.
TEST_F(DayColumns, DetailTimesFollowTheLanguageAndClockOfEachConversion) {
    const TimeZone berlin = zone("Europe/Berlin");
    // Neither appointment has a location, a status or a series rule, so the whole detail line is
    // the time range and can be compared as it is.
    const auto events = std::vector{
        event("A/m", "Morgen", at(2026, 3, 3, 7, 5), at(2026, 3, 3, 8, 50), berlin),
        event("A/a", "Abend", at(2026, 3, 3, 18, 30), at(2026, 3, 3, 22, 15), berlin),
    };
    const std::vector<Date> days = {day(2026, 3, 3)};
    // Expanded once and used in every round, so that only the language and the clock differ
    // between conversions.
    const auto shown = occurrences(events, days.front(), day(2026, 3, 4), berlin);
    struct Case {
        const char* language;
        bool hour24;
    };
    // The order matters for the reused times. From the second to the third case only the clock
    // changes, so a store that looked at the language alone would still show 12-hour times. The
    // last case returns to the first combination after the others have been in use.
    for (const Case& c : {Case{"de", true}, Case{"en", false}, Case{"en", true},
                          Case{"de", false}, Case{"de", true}}) {
        ASSERT_TRUE(ostrel_i18n::set_language(c.language));
        WeekConfig config;
        config.display_zone = berlin;
        config.hour24 = c.hour24;
        const auto columns = day_columns(days, shown, {}, config, day(2026, 3, 1));
        ASSERT_EQ(columns.size(), 1u);
        ASSERT_EQ(columns[0].timed.size(), 2u);
        for (const auto& item : columns[0].timed) {
            // The expected text is made from the item's own minutes with the same configuration,
            // so no wording for a language or clock is written into the test.
            const std::string times =
                ostrel_calendar_ui::texts::time_range_minutes(item.start, item.end, config);
            // Stops before an absent detail is dereferenced.
            ASSERT_TRUE(item.detail);
            EXPECT_EQ(item.detail->view(), times) << c.language << " " << c.hour24;
        }
    }
}

} // namespace
