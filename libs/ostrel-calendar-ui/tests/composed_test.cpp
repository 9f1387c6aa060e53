/*
 * Checks the calendar's composed texts word for word, in German and partly in English. The fixture
 * registers the text resources once for the suite and selects German before each test; a test that
 * needs English switches in its body, after its German checks. The language is shared state, so
 * the order of these calls decides which wording the following expectations meet. Most tests run a
 * table of inputs through one function of the texts namespace, while two small builders supply the
 * events and occurrences for the status words.
 */
#include <QColor>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_calendar_ui/composed.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <vector>

namespace {

namespace texts = ostrel_calendar_ui::texts;
namespace model = ostrel_calendar_model;
using model::event::Event;
using model::event::Privacy;
using model::event::ShowAs;
using model::validate::EventProblem;
using ostrel_calendar_ui::WeekConfig;
using ostrel_calendar_ui::event_window::FormProblem;

// Leaves every test starting in German, whatever language the test before it ended with.
class ComposedTexts : public ::testing::Test {
protected:
    // The resources have to be registered before the first language is selected, and once per
    // suite is enough because selecting a language does not remove them.
    static void SetUpTestSuite() { texts::register_resources(); }
    void SetUp() override { language("de"); }
    // Returns void because ASSERT_TRUE needs that. A failure leaves only this function: during
    // SetUp GoogleTest then skips the test body, but after a call within a body the test runs on,
    // so later text mismatches may just follow from the failed switch.
    static void language(const char* tag) {
        ASSERT_TRUE(ostrel_i18n::set_language(tag).has_value()) << tag;
    }
};

// Start and end are copied before the event is moved into the shared series; after the move the
// parameter must not be read for them.
model::recurrence::Occurrence occurrence_of(Event event) {
    model::recurrence::Occurrence occurrence;
    occurrence.start = event.start;
    occurrence.end = event.end;
    occurrence.series = std::make_shared<const Event>(std::move(event));
    return occurrence;
}

// The appointment is fixed at 9 March 2026, 09:00 to 10:30, so the cases differ only in the
// properties passed in. The times stay the same for all-day events, where the flag alone makes the
// difference.
Event event(ShowAs show_as, Privacy privacy, std::string title, bool all_day = false,
            bool cancelled = false) {
    Event e;
    e.id = "a/1";
    e.title = std::move(title);
    e.show_as = show_as;
    e.privacy = privacy;
    e.all_day = all_day;
    e.cancelled = cancelled;
    e.start = {2026, 3, 9, 9, 0, 0, 0};
    e.end = {2026, 3, 9, 10, 30, 0, 0};
    return e;
}

TEST_F(ComposedTexts, ReminderLabelsTestDaysThenHoursThenMinutes) {
    // The largest unit that divides the minutes evenly wins. 1440 is also 24 hours but reads as
    // one day; 1500 is no whole number of days, yet 25 times 60, so it reads as 25 hours; 90 fits
    // neither and stays in minutes. Zero divides evenly by everything and therefore needs its own
    // text, distinct from nullopt, which means no reminder.
    const std::vector<std::pair<std::optional<std::uint32_t>, const char*>> cases = {
        {std::nullopt, "Keine"}, {0, "Zum Beginn"},    {1, "1 Minute"},    {5, "5 Minuten"},
        {60, "1 Stunde"},        {90, "90 Minuten"},   {120, "2 Stunden"}, {1440, "1 Tag"},
        {2880, "2 Tage"},        {1500, "25 Stunden"}, {10080, "7 Tage"},
    };
    // 9999 only marks the nullopt case in the failure message; it is not passed to the function.
    for (const auto& [minutes, expected] : cases)
        EXPECT_EQ(texts::reminder_label(minutes), expected) << minutes.value_or(9999);
    language("en");
    EXPECT_EQ(texts::reminder_label(1440), "1 day");
    EXPECT_EQ(texts::reminder_label(90), "90 minutes");
}

TEST_F(ComposedTexts, WindowTitleTrimsUnicodeWhiteSpaceAndNamesAnUntitledAppointment) {
    // Covers the no-break space U+00A0, the em space U+2003 and the ideographic space U+3000,
    // which an ASCII-only trim would leave in place. A title of nothing but such characters counts
    // as untitled, while the space inside "Team Süd" is kept.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "Unbenannt – Termin"},
        {"   ", "Unbenannt – Termin"},
        {"\u00A0\u2003\t", "Unbenannt – Termin"},
        {" Team ", "Team – Termin"},
        {"\u3000Team Süd\u00A0", "Team Süd – Termin"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(texts::window_title(title), expected) << title;
    language("en");
    EXPECT_EQ(texts::window_title(" Team "), "Team – Appointment");
}

TEST_F(ComposedTexts, AvailabilitySummaryCountsFreeAndUnknownPeople) {
    struct Case {
        std::uint64_t free, total, unknown;
        const char* german;
        const char* english;
    };
    // When everyone is free the sentence says so, with a separate wording for a single person;
    // zero of zero also counts as everyone. The second sentence appears only for a nonzero unknown
    // count, and it has its own singular and plural forms.
    const std::vector<Case> cases = {
        {3, 3, 0, "Alle 3 Teilnehmer haben Zeit.", "All 3 attendees are available."},
        {1, 1, 0, "Der Zeitraum ist frei.", "The time is free."},
        {2, 4, 1, "2 von 4 Teilnehmern haben Zeit. Zu 1 Person gibt es keine Informationen.",
         "2 of 4 attendees are available. There is no information for 1 person."},
        {0, 0, 0, "Alle 0 Teilnehmer haben Zeit.", "All 0 attendees are available."},
        {1, 3, 2, "1 von 3 Teilnehmern haben Zeit. Zu 2 Personen gibt es keine Informationen.",
         "1 of 3 attendees are available. There is no information for 2 people."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts::availability_summary(c.free, c.total, c.unknown), c.german) << c.german;
    language("en");
    for (const Case& c : cases)
        EXPECT_EQ(texts::availability_summary(c.free, c.total, c.unknown), c.english);
}

TEST_F(ComposedTexts, StatusWordsOfAnOccurrence) {
    struct Case {
        Event event;
        std::optional<std::string> word;
    };
    // Cancellation outranks the rest, so a cancelled private event shows only that word. Free is
    // named for a timed event but not for an all-day one, whereas Away is named for an all-day one
    // too. Private and Secret share one word, placed after the word for the shown state. With an
    // empty title the privacy word is dropped: Tentative and Secret then leave only the tentative
    // word, and Busy and Private leave nullopt.
    const std::vector<Case> cases = {
        {event(ShowAs::Busy, Privacy::Private, "Team", false, true), "Abgesagt"},
        {event(ShowAs::Tentative, Privacy::Public, "Team", false, true), "Abgesagt"},
        {event(ShowAs::Free, Privacy::Public, "Urlaub", true), std::nullopt},
        {event(ShowAs::Free, Privacy::Public, "Pause"), "Frei"},
        {event(ShowAs::Busy, Privacy::Public, "Team"), std::nullopt},
        {event(ShowAs::Busy, Privacy::Private, "Team"), "Privat"},
        {event(ShowAs::Busy, Privacy::Secret, "Team"), "Privat"},
        {event(ShowAs::Tentative, Privacy::Private, "Team"), "Vorbehalt, Privat"},
        {event(ShowAs::Away, Privacy::Public, "Reise", true), "Abwesend"},
        {event(ShowAs::Busy, Privacy::Private, ""), std::nullopt},
        {event(ShowAs::Tentative, Privacy::Secret, ""), "Vorbehalt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts::status_word(occurrence_of(c.event)), c.word)
            << c.event.title << " " << int(c.event.show_as) << " " << int(c.event.privacy);
}

TEST_F(ComposedTexts, DetailLineJoinsThePresentPartsWithTheSeparator) {
    EXPECT_EQ(texts::detail_line("Vorbehalt", "09:00–10:30", "Raum 2", true),
              "Vorbehalt · 09:00–10:30 · Raum 2 · Serie");
    EXPECT_EQ(texts::detail_line(std::nullopt, "09:00–10:30", std::nullopt, false), "09:00–10:30");
    // A present but empty place is treated like a missing one, so no separator is left with
    // nothing between it and the next.
    EXPECT_EQ(texts::detail_line(std::nullopt, "09:00–10:30", std::string(), true),
              "09:00–10:30 · Serie");
    EXPECT_EQ(texts::detail_line("Frei", "09:00", "Raum 2", false), "Frei · 09:00 · Raum 2");
    language("en");
    EXPECT_EQ(texts::detail_line("Tentative", "9:00 AM", "Room 2", true),
              "Tentative · 9:00 AM · Room 2 · Recurring");
}

TEST_F(ComposedTexts, TitleWithStatusAndMonthTimedTexts) {
    EXPECT_EQ(texts::title_with_status("Team", std::nullopt), "Team");
    EXPECT_EQ(texts::title_with_status("Team", "Abgesagt"), "Team (Abgesagt)");
    EXPECT_EQ(texts::month_timed("09:00", "Team"), "09:00 Team");
}

TEST_F(ComposedTexts, TimeTextsGoThroughTheLocalesFormats) {
    WeekConfig config;
    // The arguments are minutes since midnight: 540 is 9 times 60, and 630 is 10:30.
    EXPECT_EQ(texts::time_range_minutes(540, 630, config), "09:00–10:30");
    // An end smaller than the start is neither rejected nor swapped. 1320 and 120 give 22:00 to
    // 02:00, which reads as running past midnight.
    EXPECT_EQ(texts::time_range_minutes(1320, 120, config), "22:00–02:00");
    EXPECT_EQ(texts::day_column_for_date({2026, 3, 8}, config), "Sonntag 8");
    // The list runs from the longer text to the shorter one, first weekday and day number, then
    // the number alone.
    EXPECT_EQ(texts::day_column_shorter_for_date({2026, 3, 12}, config),
              (std::vector<std::string>{"Do 12", "12"}));
    EXPECT_EQ(texts::day_and_time_range({2026, 3, 9}, {9, 0}, {10, 30}, config),
              texts::format_date_medium({2026, 3, 9}, config) + ", 09:00–10:30");
    language("en");
    config.hour24 = false;
    // The expected range is put together from the formatter's own output, so this check covers the
    // joining and does not fix the exact spelling of a 12-hour time. The search for AM below makes
    // sure that hour24 took effect, since both sides would agree even if it were ignored.
    EXPECT_EQ(texts::time_range_minutes(540, 630, config),
              texts::format_time_of_day(540, config) + "–" +
                  texts::format_time_of_day(630, config));
    EXPECT_NE(texts::format_time_of_day(540, config).find("AM"), std::string::npos);
    EXPECT_EQ(texts::day_column_for_date({2026, 3, 8}, config), "Sunday 8");
    EXPECT_EQ(texts::day_column_shorter_for_date({2026, 3, 12}, config),
              (std::vector<std::string>{"Thu 12", "12"}));
}

TEST_F(ComposedTexts, ZoneLabelsNameTheCityWhereTheLocaleHasOne) {
    const WeekConfig config;
    // The lambda returns a value, so it cannot use a fatal assertion. An unknown name is recorded
    // as a failure and replaced by UTC, which lets the table still be built.
    const auto zone = [](const char* name) {
        auto z = model::time::TimeZone::named(name);
        EXPECT_TRUE(z.has_value()) << name;
        return z.value_or(model::time::TimeZone::utc());
    };
    struct Case {
        model::time::TimeZone zone;
        const char* german;
        const char* english;
    };
    // Only the city is translated, as Tokio and Tokyo show; the identifier in parentheses is the
    // same in both languages. Etc/GMT-3 has no city and keeps its bare identifier, without
    // parentheses.
    const std::vector<Case> cases = {
        {zone("Europe/Berlin"), "Berlin (Europe/Berlin)", "Berlin (Europe/Berlin)"},
        {zone("Asia/Tokyo"), "Tokio (Asia/Tokyo)", "Tokyo (Asia/Tokyo)"},
        {model::time::TimeZone::utc(), "UTC", "UTC"},
        {zone("Etc/UTC"), "UTC", "UTC"}, // the model reads it as UTC
        {*model::time::TimeZone::fixed(std::chrono::minutes(330)), "UTC", "UTC"},
        {zone("Etc/GMT-3"), "Etc/GMT-3", "Etc/GMT-3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts::zone_label(c.zone, config), c.german) << c.zone.name();
    language("en");
    for (const Case& c : cases)
        EXPECT_EQ(texts::zone_label(c.zone, config), c.english) << c.zone.name();
}

TEST_F(ComposedTexts, InvitationSentencesCarryTheAnswerText) {
    // Index 9 stands for a value outside the known answers: it falls back to the same text as 0
    // instead of failing.
    const std::vector<std::pair<std::uint8_t, const char*>> answers = {{0, "noch keine"},
                                                                       {1, "Zugesagt"},
                                                                       {2, "Mit Vorbehalt"},
                                                                       {3, "Abgesagt"},
                                                                       {9, "noch keine"}};
    for (const auto& [index, answer] : answers)
        EXPECT_EQ(texts::invitation_request("Team", "Mo., 9. März, 09:00", index),
                  std::string("Besprechungsanfrage „Team“, Mo., 9. März, 09:00. Ihre Antwort: ") +
                      answer)
            << int(index);
    EXPECT_EQ(texts::invitation_cancelled("Team", "morgen"), "Abgesagt: „Team“, morgen.");
    EXPECT_EQ(texts::invitation_other("Team", "morgen"),
              "„Team“, morgen, steht in Ihrem Kalender.");
    language("en");
    EXPECT_EQ(texts::invitation_request("Team", "tomorrow", 0),
              "Meeting request “Team”, tomorrow. Your response: none yet");
}

TEST_F(ComposedTexts, MeetingProblemCodesOfTheTimeCheckShareOneText) {
    const std::string too_long = "Online-Besprechungen gibt es nur für Termine mit Uhrzeit, die "
                                 "höchstens 24 Stunden dauern.";
    // Codes 2, 3 and 5 must give the identical sentence, while 0, 1 and 4 each have their own.
    const std::vector<std::pair<std::uint8_t, std::string>> cases = {
        {0, "Die Online-Besprechung konnte nicht angelegt werden."},
        {1, "Bitte geben Sie zuerst einen Betreff ein."},
        {2, too_long},
        {3, too_long},
        {4, "Eine Online-Besprechung hat höchstens 250 Teilnehmer."},
        {5, too_long},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(texts::meeting_problem_text(code), expected) << int(code);
}

TEST_F(ComposedTexts, OnlyAFailedMeetingFollowUpGivesAWarning) {
    using Outcome = model::meeting_sync::SyncOutcome;
    // An outcome with nothing to do and one that brought a new link both stay silent. For a
    // failure the flag after the code picks the sentence: false speaks of adjusting the meeting,
    // true of closing it. Both add that the appointment itself is saved.
    EXPECT_EQ(texts::meeting_sync_warning({Outcome::Nothing{}}), std::nullopt);
    EXPECT_EQ(texts::meeting_sync_warning({Outcome::NewLink{std::nullopt, "https://x"}}),
              std::nullopt);
    EXPECT_EQ(
        texts::meeting_sync_warning({Outcome::Failed{{3}, false}}),
        "Die velkMeet-Besprechung konnte nicht angepasst werden. Der Termin ist gespeichert.");
    EXPECT_EQ(
        texts::meeting_sync_warning({Outcome::Failed{{3}, true}}),
        "Die velkMeet-Besprechung konnte nicht geschlossen werden. Der Termin ist gespeichert.");
}

TEST_F(ComposedTexts, CalendarNamesAndCategories) {
    model::calendar::Calendar calendar;
    calendar.name = "Personal";
    EXPECT_EQ(texts::calendar_name(calendar), "Personal");
    // The flag makes the translated standard name replace the stored one, though name still holds
    // "Personal". That is why the same calendar reads differently once the language changes.
    calendar.server_default = true;
    EXPECT_EQ(texts::calendar_name(calendar), "Kalender");
    // The vector comparison checks the order too, so a category keeps its position in both
    // languages.
    EXPECT_EQ(texts::category_names(),
              (std::vector<std::string>{"Wichtig", "Privat", "Planung", "Kunde", "Reise"}));
    language("en");
    EXPECT_EQ(texts::calendar_name(calendar), "Calendar");
    EXPECT_EQ(
        texts::category_names(),
        (std::vector<std::string>{"Important", "Personal", "Planning", "Customer", "Travel"}));
}

TEST_F(ComposedTexts, ProblemLinesGoUnderTheirAreaInListOrder) {
    using texts::FormArea;
    // The areas are mixed on purpose of the filter: Title takes one entry, Attendees and Time two
    // each, and Repeat four. The expectations below rely on this sequence, for example the address
    // "bob@" from the first entry comes before the invalid attendee from the fifth.
    const std::vector<FormProblem> problems = {
        {FormProblem::Address{"bob@"}},
        {FormProblem::Model{EventProblem::EndBeforeStart}},
        {FormProblem::Model{EventProblem::TitleMissing}},
        {FormProblem::RepeatCount{}},
        {FormProblem::Model{EventProblem::AttendeeAddressInvalid}},
        {FormProblem::Model{EventProblem::RecurrenceWithoutOccurrence}},
        {FormProblem::Model{EventProblem::TimeZoneMissing}},
        {FormProblem::UntilMissing{}},
        {FormProblem::Model{EventProblem::RecurrenceEndsBeforeStart}},
    };
    const QColor red(0xC4, 0x2B, 0x1C);
    // Checks the look of each line on the way and returns just the texts, so the comparisons below
    // concern wording and order. The colour must be the one handed in; 0.75 is exact in binary, so
    // comparing it for equality is sound.
    const auto texts_of = [&](FormArea area) {
        std::vector<std::string> out;
        for (const auto& line : texts::problem_lines(problems, area, red)) {
            EXPECT_EQ(line.color, red);
            EXPECT_EQ(line.size_rem, 0.75);
            out.push_back(line.text);
        }
        return out;
    };
    EXPECT_EQ(texts_of(FormArea::Title), (std::vector<std::string>{"Bitte einen Titel eingeben."}));
    EXPECT_EQ(texts_of(FormArea::Attendees),
              (std::vector<std::string>{"„bob@“ ist keine gültige Adresse.",
                                        "Ein Teilnehmer hat keine gültige Adresse."}));
    EXPECT_EQ(texts_of(FormArea::Time),
              (std::vector<std::string>{"Das Ende liegt vor dem Beginn.",
                                        "Dem Termin fehlt die Zeitzone."}));
    EXPECT_EQ(texts_of(FormArea::Repeat),
              (std::vector<std::string>{"Bitte eine Anzahl von 1 bis 999 eingeben.",
                                        "Die Serie braucht mindestens einen Termin.",
                                        "Bitte ein Datum wählen.",
                                        "Die Serie endet vor ihrem ersten Termin."}));
    // Without problems there is no line at all, not an empty one that would take up room.
    EXPECT_TRUE(texts::problem_lines({}, FormArea::Title, red).empty());
    language("en");
    EXPECT_EQ(texts::problem_lines({{FormProblem::Address{"bob@"}}}, FormArea::Attendees, red)
                  .front()
                  .text,
              "“bob@” is not a valid address.");
}

TEST_F(ComposedTexts, AnInstalledTranslatorFallsBackToEnglishForAKeyGermanLacks) {
    // The key is added for English alone, and no other test here uses it, as it is not removed
    // afterwards. German is then selected again, so the lookup has to pass through the German
    // texts first.
    ostrel_i18n::add_resources("en", "calendar-only-in-english = Only in English\n");
    language("de");
    // These three lookups cover the steps in turn: a key missing in German gives the English text,
    // one present in German gives the German text, and one found in neither language gives the key
    // itself.
    EXPECT_EQ(texts::text("calendar-only-in-english"), "Only in English");
    EXPECT_EQ(texts::text("calendar-today"), "Heute");
    EXPECT_EQ(texts::text("calendar-nowhere"), "calendar-nowhere");
}

} // namespace
