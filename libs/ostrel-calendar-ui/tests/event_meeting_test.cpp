// The online meeting's request as the window builds it from the form, without any service: the
// first problem that stops it, in the order of checking, and the values it sends (trimmed UID,
// title cut by characters, the zone's name, times measured on the time line, attendees each once,
// the end of a series); the add command's time check; the texts of the service's refusals.
#include "occurrences.hpp"

#include <gtest/gtest.h>
#include <ostrel_calendar_ui/event_meeting.hpp>
#include <ostrel_calendar_ui/event_window.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>

namespace {

using namespace calendar_test;
using namespace ostrel_calendar_ui::event_window;
using Kind = MeetingError::Kind;

// 2 March 2026, 09:00 to 10:00 in Berlin, with a subject and a UID.
EventForm planning() {
    // The form passes every check as it stands, with minutes counted from midnight (540 to 600),
    // so a case that changes one field shows the effect of that field alone.
    EventForm form = new_draft("A/C1", day(2026, 3, 2), 9 * 60, zone("Europe/Berlin"));
    form.end_minute = 10 * 60;
    form.title = "Planung";
    form.uid = "uid-1";
    return form;
}

// The piece is appended as bytes and may be longer than one: 255 times "ä" in UTF-8 is 255
// characters but 510 bytes, which tells a limit on characters from one on bytes.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The running number keeps the addresses of one list distinct, and a different domain keeps two
// lists apart, so the counts in the cases are counts of different addresses.
std::vector<ostrel_ui::recipient_field::Recipient> people(int count, const char* domain) {
    std::vector<ostrel_ui::recipient_field::Recipient> out;
    for (int i = 0; i < count; ++i)
        out.push_back({fmt::format("p{}@{}", i, domain), std::nullopt});
    return out;
}

TEST(MeetingRequest, TheFirstProblemInTheOrderOfCheckingStopsTheRequest) {
    struct Case {
        const char* name;
        std::function<void(EventForm&)> change;
        // Empty means that the request must be built.
        std::optional<MeetingProblem> problem;
    };
    // The inner lambda copies the date and minute, because it is stored in a case and runs long
    // after this call has returned; references to the parameters would dangle.
    const auto ends = [](int y, int m, int d, int minute) {
        return [=](EventForm& f) {
            f.end_date = day(y, m, d);
            f.end_minute = minute;
        };
    };
    const std::vector<Case> cases = {
        {"as it is", [](EventForm&) {}, std::nullopt},
        {"no uid", [](EventForm& f) { f.uid = ""; }, MeetingProblem::UidInvalid},
        {"blank uid", [](EventForm& f) { f.uid = "  \t "; }, MeetingProblem::UidInvalid},
        {"uid of 256", [](EventForm& f) { f.uid = std::string(256, 'u'); },
         MeetingProblem::UidInvalid},
        // Characters, not bytes: 255 two-byte characters are a UID.
        {"uid of 255 umlauts", [](EventForm& f) { f.uid = repeated("ä", 255); }, std::nullopt},
        {"no subject", [](EventForm& f) { f.title = ""; }, MeetingProblem::TitleMissing},
        {"blank subject", [](EventForm& f) { f.title = "   "; }, MeetingProblem::TitleMissing},
        {"no uid and no subject",
         [](EventForm& f) {
             // With both fields empty the expected answer is the UID's, which fixes that the UID
             // is checked before the subject.
             f.uid = "";
             f.title = "";
         },
         MeetingProblem::UidInvalid},
        {"end at the start", ends(2026, 3, 2, 9 * 60), MeetingProblem::EndNotAfterStart},
        {"end before the start", ends(2026, 3, 2, 8 * 60), MeetingProblem::EndNotAfterStart},
        {"exactly 24 hours", ends(2026, 3, 3, 9 * 60), std::nullopt},
        {"24 hours and a minute", ends(2026, 3, 3, 9 * 60 + 1), MeetingProblem::TooLong},
        // On the time line: the night the clocks go forward has 23 hours, the one they go back 25.
        {"a wall-clock day over the spring change",
         [](EventForm& f) {
             // 09:00 on 28 March is 08:00 UTC and 09:00 on 29 March is 07:00 UTC, so 23 hours pass
             // and the limit of 24 holds.
             f.start_date = day(2026, 3, 28);
             f.end_date = day(2026, 3, 29);
             f.end_minute = 9 * 60;
         },
         std::nullopt},
        {"a wall-clock day over the autumn change",
         [](EventForm& f) {
             // 09:00 on 24 October is 07:00 UTC and 09:00 on 25 October is 08:00 UTC. These 25
             // hours are over the limit although the clock shows the same time on both days.
             f.start_date = day(2026, 10, 24);
             f.end_date = day(2026, 10, 25);
             f.end_minute = 9 * 60;
         },
         MeetingProblem::TooLong},
        // The zone is the first thing looked at.
        {"a fixed offset without subject",
         [](EventForm& f) {
             // The form has two problems, and the zone's is the one reported, ahead of the missing
             // subject.
             f.zone = offset(120);
             f.title = "";
         },
         MeetingProblem::ZoneUnusable},
        {"250 addresses", [](EventForm& f) { f.required = people(250, "example.org"); },
         std::nullopt},
        {"251 addresses",
         [](EventForm& f) {
             // The limit counts both lists together: 200 required and 51 optional make 251, though
             // neither list is over 250 by itself.
             f.required = people(200, "example.org");
             f.optional = people(51, "example.net");
         },
         MeetingProblem::TooManyAttendees},
        {"251 entries, two differing in case only",
         [](EventForm& f) {
             f.required = people(250, "example.org");
             f.optional = {{" P7@Example.ORG ", "Paula"}};
         },
         std::nullopt},
        {"251 entries, one without @",
         [](EventForm& f) {
             // An entry without @ is not counted as an address, so the 251 entries still give 250.
             f.required = people(250, "example.org");
             f.required.push_back({"Paula Berg", std::nullopt});
         },
         std::nullopt},
        {"more than 250 addresses and a bad end",
         [&](EventForm& f) {
             // The form ends at 08:00, before its start, and has 300 addresses. The times are
             // checked before the attendees, so the end is what is reported.
             ends(2026, 3, 2, 8 * 60)(f);
             f.required = people(300, "example.org");
         },
         MeetingProblem::EndNotAfterStart},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh form, so no change carries over into the next one.
        EventForm form = planning();
        c.change(form);
        const auto request = meeting_request(form, std::nullopt, true);
        if (c.problem) {
            // The assertion comes before error() is read, since there is an error to read only
            // when the request was refused.
            ASSERT_FALSE(request) << c.name;
            EXPECT_EQ(request.error(), *c.problem) << c.name;
        } else {
            EXPECT_TRUE(request) << c.name;
        }
    }
}

TEST(MeetingRequest, CarriesTheTrimmedFormInTheZonesNameWithEachAddressOnce) {
    EventForm form = planning();
    form.uid = "  uid-1 ";
    // Trimming comes before the cut. Cutting first would keep the two leading blanks and leave 198
    // umlauts, and cutting at 200 bytes would leave 100.
    form.title = "  " + repeated("ü", 300) + "  ";
    // Anna stands in both lists with different case and blanks. The required list is read first,
    // so its spelling is the one sent, only trimmed; "nobody" has no @ and is left out without
    // refusing the request.
    form.required = {{" Anna@Example.org ", "Anna"}, {"nobody", std::nullopt}};
    form.optional = {{"anna@example.org", std::nullopt}, {"bert@example.org", "Bert"}};

    const auto request = meeting_request(form, std::nullopt, false);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->uid, "uid-1");
    EXPECT_EQ(request->title, repeated("ü", 200));
    EXPECT_EQ(request->start, at(2026, 3, 2, 9));
    EXPECT_EQ(request->end, at(2026, 3, 2, 10));
    EXPECT_EQ(request->time_zone, "Europe/Berlin");
    EXPECT_EQ(request->attendees,
              (std::vector<std::string>{"Anna@Example.org", "bert@example.org"}));
    EXPECT_EQ(request->recurrence_until, std::nullopt);
    EXPECT_FALSE(request->guests);

    // UTC has a name that can be sent, so it is accepted, unlike a zone that is only a fixed
    // offset.
    form.zone = model::time::TimeZone::utc();
    EXPECT_EQ(meeting_request(form, std::nullopt, true)->time_zone, "UTC");
    EXPECT_TRUE(meeting_request(form, std::nullopt, true)->guests);
}

TEST(MeetingRequest, ASeriesWithAnEndSendsTheEndOfItsLastAppointment) {
    EventForm form = planning();
    form.frequency = 1; // weekly
    form.repeat_end = RepeatEnd::Never;
    EXPECT_EQ(meeting_request(form, std::nullopt, true)->recurrence_until, std::nullopt);

    // Three Mondays: the last one ends on 16 March at 10:00 in Berlin, 09:00 UTC.
    form.repeat_end = RepeatEnd::Count;
    form.repeat_count_text = "3";
    // The value sent is the end of the last appointment, not its start, which would be 3600
    // seconds less.
    EXPECT_EQ(meeting_request(form, std::nullopt, true)->recurrence_until,
              (model::time::Instant{1'773'651'600, 0}));

    // A count the form cannot read is no series yet, and no reason to refuse the meeting.
    form.repeat_count_text = "drei";
    const auto unread = meeting_request(form, std::nullopt, true);
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->recurrence_until, std::nullopt);
}

TEST(MeetingRequest, TheAddCommandsTimeCheckRefusesWhatNoMeetingCanTake) {
    struct Case {
        const char* name;
        std::function<void(EventForm&)> change;
        std::optional<MeetingProblem> problem;
    };
    // The all-day case keeps 09:00 to 10:00 in its minutes and is still too long, so the flag
    // decides and not the minutes. The limit itself is allowed: 1440 minutes pass, 1441 do not.
    const std::vector<Case> cases = {
        {"an hour", [](EventForm&) {}, std::nullopt},
        {"all day", [](EventForm& f) { f.all_day = true; }, MeetingProblem::TooLong},
        {"exactly 24 hours",
         [](EventForm& f) {
             f.end_date = day(2026, 3, 3);
             f.end_minute = 9 * 60;
         },
         std::nullopt},
        {"24 hours and a minute",
         [](EventForm& f) {
             f.end_date = day(2026, 3, 3);
             f.end_minute = 9 * 60 + 1;
         },
         MeetingProblem::TooLong},
        {"end at the start", [](EventForm& f) { f.end_minute = 9 * 60; },
         MeetingProblem::EndNotAfterStart},
        {"a fixed offset", [](EventForm& f) { f.zone = offset(-300); },
         MeetingProblem::ZoneUnusable},
        // The subject and the attendees are not the time check's business.
        {"no subject", [](EventForm& f) { f.title = ""; }, std::nullopt},
    };
    for (const Case& c : cases) {
        EventForm form = planning();
        c.change(form);
        // Both sides are optionals, so this one comparison also covers the cases in which no
        // problem may be found.
        EXPECT_EQ(meeting_time_problem(form), c.problem) << c.name;
    }
}

TEST(MeetingRequest, EachRefusalHasItsTextAndForbiddenNone) {
    // The expected texts are English, so the resources are registered and the language is set
    // before any text is looked up.
    ostrel_calendar_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
    // An empty optional stands for a refusal without a text, which is different from an empty
    // text. Four of the kinds share the general sentence.
    const std::vector<std::pair<Kind, std::optional<std::string>>> cases = {
        {Kind::Forbidden, std::nullopt},
        {Kind::SignIn, "Please sign in again."},
        {Kind::BadRequest, "The online meeting could not be created."},
        {Kind::NotFound, "The online meeting could not be created."},
        {Kind::InvalidAnswer, "The online meeting could not be created."},
        {Kind::OtherStatus, "The online meeting could not be created."},
        {Kind::Conflict, "This appointment already has a meeting of another organiser."},
        {Kind::RateLimited, "The meeting service is busy right now. Please try again later."},
        {Kind::Unreachable, "The meeting service cannot be reached."},
        {Kind::ForeignLink, "This link does not belong to your platform and is not opened."},
    };
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(meeting_error_text({kind, {}, 0}), text) << static_cast<int>(kind);
}

} // namespace
