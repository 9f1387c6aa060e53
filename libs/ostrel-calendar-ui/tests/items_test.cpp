// Month entries, the availability rows and view of the appointment window, and the labels of
// its repeat and calendar selects.
#include "occurrences.hpp"

#include <gtest/gtest.h>
#include <ostrel_calendar_ui/event_availability.hpp>
#include <ostrel_calendar_ui/items.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::WeekConfig;
namespace views = ostrel_calendar_ui::views;
namespace availability = ostrel_calendar_ui::event_availability;
namespace window = ostrel_calendar_ui::event_window;
using model::availability::BusyPeriod;
using model::availability::BusyStatus;

// Sets German before each test of this fixture, because the expected titles, labels and summaries
// are German. A test may therefore switch the language midway, as RepeatAndCalendarLabels does,
// without disturbing the next one.
class Items : public ::testing::Test {
protected:
    void SetUp() override {
        // The texts are registered before the language is chosen. If German can't be set, the
        // ASSERT is a fatal failure and GoogleTest skips the test body.
        ostrel_calendar_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("de"));
    }
};

// Folds an entry into one line, so that a single string comparison covers id, title, dates, colour
// and both flags. The end is written without its year.
std::string describe(const views::MonthEntry& e) {
    return fmt::format("{} \"{}\" {:04}-{:02}-{:02}..{:02}-{:02} {}{}{}", e.id, e.title,
                       int(e.start.year), int(e.start.month), int(e.start.day), int(e.end.month),
                       int(e.end.day), hex(e.color), e.emphasized ? " emphasized" : "",
                       e.faded ? " faded" : "");
}

// Each case expands one event over the first days of March in the viewer's zone and must give
// exactly one entry, however many days the event touches.
TEST_F(Items, MonthEntriesFromTheTableOfCases) {
    using model::event::ShowAs;
    const TimeZone berlin = zone("Europe/Berlin");
    struct Case {
        const char* what;
        model::event::Event event;
        TimeZone viewer;
        std::string entry;
    };
    std::vector<Case> cases;
    // Two hours are enough for emphasis here, because the event touches two dates; the entry's end
    // is the last day touched.
    cases.push_back({"23:00 to 01:00 spans two days",
                     event("A/n", "Nacht", at(2026, 3, 2, 23), at(2026, 3, 3, 1), berlin), berlin,
                     "A/n#0 \"23:00 Nacht\" 2026-03-02..03-03 #336699 emphasized"});
    // Berlin is at UTC+1 on this date and Tokyo at UTC+9, so 23:00 becomes 07:00 and 01:00 becomes
    // 09:00, both on 3 March. With one date touched, the emphasis goes.
    cases.push_back({"the same hours seen from Tokyo lie within one day",
                     event("A/n", "Nacht", at(2026, 3, 2, 23), at(2026, 3, 3, 1), berlin),
                     zone("Asia/Tokyo"), "A/n#0 \"07:00 Nacht\" 2026-03-03..03-03 #336699"});
    cases.push_back({"a timed hour within a day",
                     event("A/t", "Team", at(2026, 3, 2, 9), at(2026, 3, 2, 10), berlin), berlin,
                     "A/t#0 \"09:00 Team\" 2026-03-02..03-02 #336699"});
    // The end is exclusive: 00:00 on 3 March takes no minute of that day, so the entry neither
    // reaches it nor is emphasized.
    cases.push_back({"an end at 00:00 of the next day ends on the start day",
                     event("A/m", "Spät", at(2026, 3, 2, 22), at(2026, 3, 3, 0), berlin), berlin,
                     "A/m#0 \"22:00 Spät\" 2026-03-02..03-02 #336699"});
    // Also ends at 00:00 and stays on one date, yet is emphasized, since it fills all 24 hours.
    // Crossing a date is thus not the sole ground for emphasis.
    cases.push_back({"a full day of hours is emphasized",
                     event("A/d", "Dienst", at(2026, 3, 2, 0), at(2026, 3, 3, 0), TimeZone::utc()),
                     TimeZone::utc(),
                     "A/d#0 \"00:00 Dienst\" 2026-03-02..03-02 #336699 emphasized"});
    // An event without a zone is an all-day one. Its title gets no time prefix, and its exclusive
    // end of 4 March gives 3 March as the last day.
    cases.push_back({"two all-day days",
                     event("A/u", "Urlaub", at(2026, 3, 2), at(2026, 3, 4), std::nullopt), berlin,
                     "A/u#0 \"Urlaub\" 2026-03-02..03-03 #336699 emphasized"});
    {
        // The same event is changed step by step; each Case holds its own copy, so later changes
        // don't reach the cases already in the list.
        auto e = event("A/c", "Team", at(2026, 3, 2, 9), at(2026, 3, 2, 10), offset(-150));
        e.cancelled = true;
        // With both set, the title names the cancellation and not the tentative state, while the
        // fading still comes from the tentative state.
        e.show_as = ShowAs::Tentative;
        // 09:00 at −02:30 is 11:30 UTC.
        cases.push_back({"a cancelled tentative one says so and is faded", e, TimeZone::utc(),
                         "A/c#0 \"11:30 Team (Abgesagt)\" 2026-03-02..03-02 #336699 faded"});
        e.cancelled = false;
        cases.push_back({"a tentative one is faded", e, TimeZone::utc(),
                         "A/c#0 \"11:30 Team (Vorbehalt)\" 2026-03-02..03-02 #336699 faded"});
        e.show_as = ShowAs::Busy;
        e.cancelled = true;
        cases.push_back({"a cancelled one is not faded", e, TimeZone::utc(),
                         "A/c#0 \"11:30 Team (Abgesagt)\" 2026-03-02..03-02 #336699"});
    }
    {
        // Three fallbacks at once: the missing title is replaced by a text for private events, the
        // calendar not in the list gives the grey #6b7280, and Free doesn't fade the entry.
        auto e = event("A/p", "", at(2026, 3, 2), at(2026, 3, 3), std::nullopt, "X/unknown");
        e.privacy = model::event::Privacy::Private;
        e.show_as = ShowAs::Free;
        cases.push_back({"a private all-day one without title in an unknown calendar", e, berlin,
                         "A/p#0 \"Privater Termin\" 2026-03-02..03-02 #6b7280 emphasized"});
    }

    const std::vector<model::calendar::Calendar> calendars = {calendar("A/C1", 0x336699)};
    for (const auto& c : cases) {
        WeekConfig config;
        config.display_zone = c.viewer;
        const auto entries = views::month_items(
            occurrences({c.event}, day(2026, 3, 1), day(2026, 3, 5), c.viewer), calendars, config);
        // Stops before entries[0] is read when there is no entry.
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(describe(entries[0]), c.entry) << c.what;
    }
}

TEST_F(Items, MonthEntriesKeepTheOccurrenceOrderAndNumbers) {
    auto e = event("A/s", "Serie", at(2026, 3, 2, 9), at(2026, 3, 2, 10), TimeZone::utc());
    // A default rule repeats daily without an end of its own, so the range limits the series: its
    // end, 5 March, is excluded, which leaves the 2nd, 3rd and 4th as #0, #1 and #2.
    e.recurrence = model::recurrence::RecurrenceRule{};
    WeekConfig config;
    const auto entries = views::month_items(
        occurrences({e}, day(2026, 3, 2), day(2026, 3, 5), TimeZone::utc()), {}, config);
    std::vector<std::string> ids;
    for (const auto& entry : entries)
        ids.push_back(entry.id + " " + std::to_string(entry.start.day));
    EXPECT_EQ(ids, (std::vector<std::string>{"A/s#0 2", "A/s#1 3", "A/s#2 4"}));
}

// The result is a span in minutes since midnight of the shown day, with 1440 as the day's end.
// From 22:00 the day before to 02:00 leaves 0 to 120. Spans that merely touch midnight, are empty
// or run backwards give nullopt, not an empty span.
TEST_F(Items, ClipToDay) {
    const Date shown = day(2026, 3, 2);
    struct Case {
        CivilDateTime start, end;
        std::optional<availability::MinuteSpan> clipped;
    };
    const std::vector<Case> cases = {
        {at(2026, 3, 1, 22), at(2026, 3, 2, 2), availability::MinuteSpan{0, 120}},
        {at(2026, 3, 2, 23), at(2026, 3, 3, 1), availability::MinuteSpan{1380, 1440}},
        {at(2026, 3, 1, 22), at(2026, 3, 2, 0), std::nullopt},
        {at(2026, 3, 3, 0), at(2026, 3, 3, 1), std::nullopt},
        {at(2026, 3, 1, 0), at(2026, 3, 4, 0), availability::MinuteSpan{0, 1440}},
        {at(2026, 3, 2, 9, 15), at(2026, 3, 2, 9, 15), std::nullopt},
        {at(2026, 3, 2, 10), at(2026, 3, 2, 9), std::nullopt},
        // Seconds are dropped: 09:00:30 to 09:00:50 leaves nothing.
        {{2026, 3, 2, 9, 0, 30, 0}, {2026, 3, 2, 9, 0, 50, 0}, std::nullopt},
        {{2026, 3, 2, 9, 0, 30, 0}, {2026, 3, 2, 9, 45, 59, 0}, availability::MinuteSpan{540, 585}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(availability::clip_to_day(shown, c.start, c.end), c.clipped)
            << int(c.start.hour) << ":" << int(c.start.minute) << " to " << int(c.end.day) << " "
            << int(c.end.hour);
}

// Writes each block as label:start-end:style, with the style as its number. In the rows expected
// below, busy is 0, tentative 1 and unavailable 2.
std::string describe(const availability::AvailabilityRow& row) {
    std::string out = row.name.str() + " / " + row.subtitle.str();
    if (row.strong_subtitle)
        out += " (strong)";
    if (row.note)
        out += " [" + row.note->str() + "]";
    for (const auto& b : row.blocks)
        out += fmt::format(" {}:{}-{}:{}", b.label.view(), b.start, b.end, int(b.style));
    return out;
}

TEST_F(Items, AvailabilityRowsAndSummary) {
    using window::PersonRole;
    const Date shown = day(2026, 3, 2);
    // Bob has no name, so his row shows the address; the roles of Anna and Cleo add "(ich)" and
    // "(optional)".
    const std::vector<window::AvailabilityPerson> people = {
        {"Anna Berg", PersonRole::Myself, "anna@example.org"},
        {"", PersonRole::Required, "bob@example.org"},
        {"Cleo", PersonRole::Optional, "cleo@example.org"},
        {"Dora", PersonRole::Required, "dora@example.org"},
        {"Emil", PersonRole::Required, "emil@example.org"},
    };
    // An empty list and nullopt differ: Anna has no busy periods and is free, while nothing is
    // known about Cleo.
    const ostrel_calendar_ui::Availability answers = {
        {"anna@example.org", std::vector<BusyPeriod>{}},
        {"bob@example.org",
         std::vector<BusyPeriod>{
             {at(2026, 3, 1, 22), at(2026, 3, 2, 2), BusyStatus::Tentative},
             {at(2026, 3, 2, 9, 30), at(2026, 3, 2, 10, 30), BusyStatus::Busy},
             {at(2026, 3, 3, 9), at(2026, 3, 3, 10), BusyStatus::Busy},
             {at(2026, 3, 2, 23), at(2026, 3, 3, 1), BusyStatus::Unavailable},
         }},
        {"cleo@example.org", std::nullopt},
        // Its only period ends before it starts, so Dora counts as free; nothing is drawn.
        {"dora@example.org",
         std::vector<BusyPeriod>{{at(2026, 3, 2, 11), at(2026, 3, 2, 9), BusyStatus::Busy}}},
    };
    // The proposed hour overlaps Bob's 09:30 to 10:30, which makes him "belegt".
    const CivilDateTime start = at(2026, 3, 2, 10), end = at(2026, 3, 2, 11);
    const auto view = availability::availability_view(shown, people, answers, start, end);
    std::vector<std::string> rows;
    for (const auto& row : view.rows)
        rows.push_back(describe(row));
    // Bob's four periods give three blocks: the first is cut at midnight to 0-120, 09:30 to 10:30
    // becomes 570-630, the one on 3 March is dropped, and the last is cut at 1440.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Anna Berg (ich) / frei",
                        "bob@example.org / belegt (strong) Vorbehalt:0-120:1 Gebucht:570-630:0 "
                        "Abwesend:1380-1440:2",
                        "Cleo (optional) / unbekannt [Keine Informationen]",
                        "Dora / frei",
                    }))
        << "as many rows as answers: Emil has none";
    // The total of 4 counts rows, not the five people. Anna and Dora are free; Cleo isn't among
    // them and gets a sentence of her own.
    EXPECT_EQ(view.summary,
              "2 von 4 Teilnehmern haben Zeit. Zu 1 Person gibt es keine Informationen.");
    EXPECT_EQ(view.proposal, (availability::MinuteSpan{600, 660}));

    const auto elsewhere =
        availability::availability_view(shown, {}, {}, at(2026, 3, 3, 10), at(2026, 3, 3, 11));
    EXPECT_TRUE(elsewhere.rows.empty());
    EXPECT_EQ(elsewhere.summary, "Alle 0 Teilnehmer haben Zeit.");
    EXPECT_EQ(elsewhere.proposal, std::nullopt) << "a span on another day proposes nothing";
}

// The values 0 to 3 name the frequencies; 255 and the unassigned 7 both read as no repeat. Order
// and duplicates of the input are kept.
TEST_F(Items, RepeatAndCalendarLabels) {
    EXPECT_EQ(window::repeat_labels({255, 0, 1, 2, 3, 7}),
              (std::vector<std::string>{"Keine", "Täglich", "Wöchentlich", "Monatlich", "Jährlich",
                                        "Keine"}));
    // The calendar marked as server default is listed under a translated name instead of its
    // stored "Personal".
    auto server_made = calendar("A/C2", 0);
    server_made.name = "Personal";
    server_made.server_default = true;
    EXPECT_EQ(window::calendar_names({calendar("A/C1", 0), server_made}),
              (std::vector<std::string>{"Eigen", "Kalender"}));
    // The labels are looked up at each call, so a new language takes effect at once.
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
    EXPECT_EQ(window::repeat_labels({255, 3}), (std::vector<std::string>{"Never", "Yearly"}));
    EXPECT_EQ(window::calendar_names({server_made}), (std::vector<std::string>{"Calendar"}));
}

} // namespace
