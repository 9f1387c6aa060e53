// Repeating events as other clients write them: rules with parts of their own are read whole,
// show on the days they name and go back to the server as they came.
#include "ostrel_calendar_model/recurrence.hpp"
#include "ostrel_jmap_calendar/cache.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"
#include "samples.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/json_equal.hpp>

namespace {

using namespace ostrel_jmap_calendar::mapping;
using samples::at;
using samples::day;
using samples::json;
using samples::user;
namespace event = ostrel_calendar_model::event;
namespace recurrence = ostrel_calendar_model::recurrence;
namespace time = ostrel_calendar_model::time;

// The server's object of an event in `zone` from `start` for an hour, repeating by `rule`.
Json server_event(const char* start, const char* zone, const char* rule) {
    // The id and calendar are the same for each object, so a test that needs several events at
    // once would have to change them.
    Json object = json(R"({"@type": "Event", "id": "ev1", "uid": "u1", "calendarIds": {"c1": true},
        "title": "Jour fixe", "duration": "PT1H"})");
    // The start is a local time without an offset; the zone beside it gives it its meaning.
    object["start"] = start;
    object["timeZone"] = zone;
    // The rule text is one JSON object, wrapped here because recurrenceRules is a list.
    object["recurrenceRules"] = Json::array({json(rule)});
    return object;
}

// Reads under account a1, so the event's id becomes a1/ev1. Tests that pass accounts or ask the
// cache rely on that prefix.
event::Event read(const Json& object) {
    auto e = event_from_json(object, "a1", time::TimeZone::utc());
    // An ASSERT cannot be used in a function that returns a value, so a failed read is recorded
    // here and the test goes on with an empty event instead of dereferencing nothing.
    EXPECT_TRUE(e);
    return e.value_or(event::Event{});
}

// Occurrence starts as dates, with the time added where it is not the series start's.
std::string shown(const std::vector<recurrence::Occurrence>& list, const time::CivilDateTime& s) {
    // No occurrences give an empty text, and the separator is written only between entries, so
    // expected texts have no trailing space.
    std::string out;
    for (const auto& o : list) {
        if (!out.empty())
            out += ' ';
        out += fmt::format("{:04}-{:02}-{:02}", o.start.year, o.start.month, o.start.day);
        // Seconds are not compared. In a series from 09:00, an occurrence at 14:00 on 15 January
        // 2026 reads 2026-01-15T14:00, while one at 09:00 is the bare date, so an unwanted shift
        // of the clock time shows up as a difference.
        if (o.start.hour != s.hour || o.start.minute != s.minute)
            out += fmt::format("T{:02}:{:02}", o.start.hour, o.start.minute);
    }
    return out;
}

TEST(RepeatingEvents, TheFirstFridayOfTheMonthShowsOnFirstFridays) {
    // The series start, 2 January 2026, is itself a first Friday, so it fits the rule and opens
    // the expected list.
    const auto e = read(server_event("2026-01-02T09:00:00", "Europe/Berlin",
                                     R"({"frequency": "monthly", "byDay": [
                                           {"@type": "NDay", "day": "fr", "nthOfPeriod": 1}]})"));
    const auto berlin = samples::zone("Europe/Berlin");
    EXPECT_EQ(shown(recurrence::expand(e, day(2026, 1, 1), day(2026, 7, 1), berlin), e.start),
              "2026-01-02 2026-02-06 2026-03-06 2026-04-03 2026-05-01 2026-06-05");
    // The busy time others are shown follows the same days.
    const std::vector<CalendarAccount> accounts = {{"a1", user(), std::nullopt, true}};
    // The vector holds the address of e, which lives until the end of the test. No event is being
    // edited, hence the empty last argument.
    const auto busy = own_busy_periods({&e}, accounts, user().address, day(2026, 3, 1),
                                       day(2026, 5, 1), berlin, std::nullopt);
    // The one-hour duration of the server object gives each period its end at 10:00.
    const auto hour = [](int month, int d) {
        return ostrel_calendar_model::availability::BusyPeriod{
            at(2026, month, d, 9), at(2026, month, d, 10),
            ostrel_calendar_model::availability::BusyStatus::Busy};
    };
    // 1 May is a first Friday too, but it is the end of the window, which is exclusive, so only
    // March and April remain.
    EXPECT_EQ(busy, (std::vector{hour(3, 6), hour(4, 3)}));
}

// Dates no rule gives, as other clients add them: an empty patch, or one that moves or renames.
TEST(RepeatingEvents, AddedDatesShowAndGoBackAsTheyCame) {
    // The rule alone gives 5, 12 and 19 January; every other date in this test comes from the
    // overrides.
    Json base = server_event("2026-01-05T09:00:00", "Europe/Berlin",
                             R"({"frequency": "weekly", "count": 3})");
    base["recurrenceOverrides"] = json(R"({
        "2026-01-07T09:00:00": {},
        "2026-01-15T14:00:00": {"title": "Sondertermin", "duration": "PT2H"},
        "2026-02-02T09:00:00": {"start": "2026-02-03T10:00:00"},
        "2026-01-12T09:00:00": {"excluded": true}})");
    const auto e = read(base);
    const auto berlin = samples::zone("Europe/Berlin");
    // The excluded 12th still uses up one of the three counted occurrences, and the added dates
    // use up none, so the rule still ends on the 19th.
    const auto list = recurrence::expand(e, day(2026, 1, 1), day(2026, 3, 1), berlin);
    // The last entry shows the moved start, 3 February at 10:00, and not the key it is stored
    // under.
    EXPECT_EQ(shown(list, e.start),
              "2026-01-05 2026-01-07 2026-01-15T14:00 2026-01-19 2026-02-03T10:00");
    // The checks below index up to 4, so a shorter list must stop the test here.
    ASSERT_EQ(list.size(), 5u);
    // An empty patch adds a date but changes nothing about it, so the occurrence counts as a plain
    // one.
    EXPECT_FALSE(list[1].overridden);
    EXPECT_EQ(list[2].event().title, "Sondertermin");
    // The patch's own two hours replace the hour of the series: 14:00 becomes 16:00.
    EXPECT_EQ(list[2].end, at(2026, 1, 15, 16));
    // A moved occurrence keeps the override's key as its identity, so it can still be matched to
    // its patch after the start has changed.
    EXPECT_EQ(list[4].recurrence_id, at(2026, 2, 2, 9));
    // A view of only the late added date finds it too.
    EXPECT_EQ(shown(recurrence::expand(e, day(2026, 2, 1), day(2026, 2, 8), berlin), e.start),
              "2026-02-03T10:00");
    // The object is built from the event alone, without the server's copy, so the event itself
    // must have kept the empty patch, the exclusion and the move for them to come out again.
    const Json written = create_object(e, user())["recurrenceOverrides"];
    EXPECT_TRUE(ostrel_jmap::client::json_equal::equal(written, base["recurrenceOverrides"]))
        << written.dump();
}

TEST(RepeatingEvents, ATitleEditKeepsTheServersRule) {
    // The rule names parts such as rscale and skip that a plain repetition does not need. They are
    // here so that their loss in a round trip would show.
    const Json base = server_event("2026-01-02T09:00:00", "Europe/Berlin",
                                   R"({"@type": "RecurrenceRule", "frequency": "monthly",
                                       "rscale": "gregorian", "skip": "omit",
                                       "byDay": [{"@type": "NDay", "day": "fr", "nthOfPeriod": 1}],
                                       "count": 12})");
    // The unedited event is kept beside the edited copy, because the patch is the difference
    // between the two.
    const auto before = read(base);
    auto after = before;
    after.title = "Jour fixe, neu";

    // Only the title may appear. A recurrenceRules entry here would overwrite the server's rule
    // although the user never touched it.
    const Json patch = update_patch(before, after, base, user());
    EXPECT_EQ(patch, json(R"({"title": "Jour fixe, neu"})"));
    Json patched = base;
    // Applying the patch to a copy of the server's object leaves everything it does not name as it
    // was.
    apply_patch(patched, patch);
    EXPECT_EQ(patched["recurrenceRules"], base["recurrenceRules"]);
    // With the server's object as a base, an unchanged rule is written in the server's own form,
    // down to its optional parts.
    EXPECT_EQ(event_to_json(after, base, user())["recurrenceRules"], base["recurrenceRules"]);
    // Written without the server's object, the rule still says the same.
    Json created = create_object(after, user());
    // In JMAP the server assigns the id when it creates an object, so the test puts one in before
    // reading the object back.
    created["id"] = "ev1";
    // The comparison is between the rules as read and not between their JSON, so a different but
    // equal way of writing passes.
    EXPECT_EQ(read(created).recurrence, after.recurrence);
}

// Takes the same rule through the cache: it is stored, expanded, edited and queued, and the days
// shown must be the same before and after the edit.
TEST(RepeatingEvents, TheCacheShowsAndKeepsTheServersRule) {
    namespace cache = ostrel_jmap_calendar::cache;
    const auto berlin = samples::zone("Europe/Berlin");
    cache::CalendarCache c(user(), berlin);
    // The account id has to be the one used in the calls below, since events are looked up as
    // a1/ev1.
    c.set_identity(user(), {{"a1", user(), std::nullopt, true}});
    // The calendar has the id c1, which is the one server_event puts into calendarIds.
    c.apply_calendars("a1", json(R"([{"id": "c1", "name": "Eigen",
                                      "myRights": {"mayWriteAll": true}}])")
                                .get<std::vector<Json>>());
    // Kept in a variable because the rule stored after the edit is compared with this object.
    const Json server = server_event("2026-01-02T09:00:00", "Europe/Berlin",
                                     R"({"frequency": "monthly", "byDay": [
                                           {"@type": "NDay", "day": "fr", "nthOfPeriod": 1}]})");
    c.apply_server_objects("a1", {server});
    // The second argument of shown supplies the 09:00 start of the series, so bare dates mean that
    // the time was kept. As the end day is exclusive, the first Friday on 1 May is left out.
    EXPECT_EQ(shown(c.occurrences(day(2026, 3, 1), day(2026, 5, 1), berlin), at(2026, 1, 2, 9)),
              "2026-03-06 2026-04-03");

    // The event is asked for by its scoped id; the check that follows guards the access to its
    // title.
    auto edited = c.event("a1/ev1");
    ASSERT_TRUE(edited);
    edited->title = "Jour fixe, neu";
    // The edit reaches the stored object and the queue through this one call, so both are checked
    // below.
    ASSERT_TRUE(c.update_event(*edited));
    // Checked with ASSERT because back() on an empty queue is undefined behaviour.
    ASSERT_EQ(c.queue().size(), 1u);
    // The queued operation must be an update, as std::get throws on any other kind. It carries the
    // difference alone, which here is the title.
    EXPECT_EQ(std::get<cache::QueuedOperation::Update>(c.queue().back().kind).patch,
              json(R"({"title": "Jour fixe, neu"})"));
    // The local object already holds the edit while the operation is still queued, and its rule
    // must equal the server's part for part.
    EXPECT_EQ(c.events().at("a1/ev1").object["recurrenceRules"], server["recurrenceRules"]);
    // Expanding once more after the edit would reveal a result that was not rebuilt from the full
    // rule.
    EXPECT_EQ(shown(c.occurrences(day(2026, 3, 1), day(2026, 5, 1), berlin), at(2026, 1, 2, 9)),
              "2026-03-06 2026-04-03");
}

TEST(RepeatingEvents, ChangingTheRepetitionKeepsItsOtherParts) {
    // The byDay entry comes without its @type, and the rule has three further parts that the
    // change of its end does not concern.
    const Json base = server_event("2026-01-02T09:00:00", "Europe/Berlin",
                                   R"({"frequency": "monthly", "firstDayOfWeek": "su",
                                       "byDay": [{"day": "fr", "nthOfPeriod": 1}],
                                       "byMonth": ["1", "7"], "bySetPosition": [1]})");
    const auto before = read(base);
    auto after = before;
    // Only the end changes, from none to four occurrences. The arrow needs a recurrence to be
    // present, which the rule above provides.
    after.recurrence->end = recurrence::RecurrenceEnd::after(4);
    // A JMAP patch cannot reach inside a list, so the whole recurrenceRules value is sent, and any
    // part left out of it would be lost on the server. The written rule also gains the @type of
    // the rule and of the byDay entry.
    EXPECT_EQ(update_patch(before, after, base, user()), json(R"({"recurrenceRules": [{
        "@type": "RecurrenceRule", "frequency": "monthly", "firstDayOfWeek": "su",
        "byDay": [{"@type": "NDay", "day": "fr", "nthOfPeriod": 1}], "byMonth": ["1", "7"],
        "bySetPosition": [1], "count": 4}]})"));
}

TEST(RepeatingEvents, AnUntilBeforeTheStartsTimeEndsTheDayBefore) {
    // Pairs an until time with the days expected of a daily series that starts on 8 March at
    // 10:00.
    struct Case {
        const char* until;
        const char* shown;
    };
    // The until time is inclusive to the second: 10:00:00 keeps the 10th, 09:59:59 drops it.
    // Midnight is a time like any other and does not stand for the whole day, so the 9th is the
    // last day there too.
    const Case cases[] = {
        {"2026-03-10T09:59:59", "2026-03-08 2026-03-09"},
        {"2026-03-10T10:00:00", "2026-03-08 2026-03-09 2026-03-10"},
        {"2026-03-10T00:00:00", "2026-03-08 2026-03-09"},
    };
    for (const Case& c : cases) {
        const Json base =
            server_event("2026-03-08T10:00:00", "Etc/UTC", R"({"frequency": "daily"})");
        // The until is added to the rule after the object is built, so the three cases differ in
        // nothing else.
        Json object = base;
        object["recurrenceRules"][0]["until"] = c.until;
        const auto e = read(object);
        EXPECT_EQ(
            shown(recurrence::expand(e, day(2026, 3, 1), day(2026, 4, 1), time::TimeZone::utc()),
                  e.start),
            c.shown)
            << c.until;
        // The until goes back exactly as it came, even where the last occurrence is earlier. For
        // 09:59:59 the series ends on the 9th, yet the text written still names the 10th.
        EXPECT_EQ(event_to_json(e, std::nullopt, user())["recurrenceRules"][0]["until"], c.until);
    }
}

// The examples of RFC 5545, section 3.8.5.3, in New York, with the until times (given in UTC
// there) in local time. The start counts as the first occurrence, as the RFC says; its Friday the
// 13th example leaves out a start that is none with an exception date.
TEST(RepeatingEvents, TheRecurrenceExamplesOfTheICalendarStandard) {
    // One row of the table: a series, the window to expand it in and the days that must appear.
    // Many rules have no end, so the window is what keeps the expected list finite.
    struct Example {
        // Printed when the row fails, as the texts alone do not tell which rule they belong to.
        const char* name;
        // Local time in New York. Its clock time is also the one shown leaves out of the expected
        // text.
        const char* start;
        // Parts left out of a rule are taken from the start: a yearly rule with months 6 and 7 and
        // a start on 10 June gives the 10th of both months at 09:00.
        const char* rule;
        // The first day is included, and it may lie well after the series start. "daily until"
        // begins in September but is viewed from 20 December, which is the first date expected.
        time::Date first;
        // The end day is excluded: "every 20 minutes daily" runs from 3 to 4 September and expects
        // times of the 3rd only.
        time::Date end;
        // Set for "friday 13th" alone. Its start, 2 September 1997, is a Tuesday, but would be
        // shown as the first occurrence unless an override took it out.
        bool start_excluded;
        // Written as shown prints it: dates parted by single spaces, with a time only where it
        // differs from the start's.
        const char* shown;
    };
    // The two "week start" rows differ only in firstDayOfWeek. From Tuesday 5 August 1997, every
    // second week, Monday weeks put Sunday the 10th into the first week. Sunday weeks begin on the
    // 3rd, before the start, so the next Sunday is the 17th. In "invalid dates skipped" February
    // has no 30th; the date is passed over and not counted, so the fifth occurrence is 30 March.
    const Example examples[] = {
        {"daily 10",
         "1997-09-02T09:00:00",
         R"({"frequency": "daily", "count": 10})",
         {1997, 9, 1},
         {1998, 1, 1},
         false,
         "1997-09-02 1997-09-03 1997-09-04 1997-09-05 1997-09-06 1997-09-07 1997-09-08 1997-09-09 "
         "1997-09-10 1997-09-11"},
        {"daily until",
         "1997-09-02T09:00:00",
         R"({"frequency": "daily", "until": "1997-12-23T19:00:00"})",
         {1997, 12, 20},
         {1998, 1, 1},
         false,
         "1997-12-20 1997-12-21 1997-12-22 1997-12-23"},
        {"every other day",
         "1997-09-02T09:00:00",
         R"({"frequency": "daily", "interval": 2})",
         {1997, 9, 1},
         {1997, 9, 15},
         false,
         "1997-09-02 1997-09-04 1997-09-06 1997-09-08 1997-09-10 1997-09-12 1997-09-14"},
        {"every 10 days 5",
         "1997-09-02T09:00:00",
         R"({"frequency": "daily", "interval": 10, "count": 5})",
         {1997, 9, 1},
         {1998, 1, 1},
         false,
         "1997-09-02 1997-09-12 1997-09-22 1997-10-02 1997-10-12"},
        {"every day in january yearly",
         "1998-01-01T09:00:00",
         R"({"frequency": "yearly", "byDay": [{"day": "su"}, {"day": "mo"}, {"day": "tu"}, {"day": "we"}, {"day": "th"}, {"day": "fr"}, {"day": "sa"}], "byMonth": ["1"], "until": "2000-01-31T09:00:00"})",
         {2000, 1, 28},
         {2000, 3, 1},
         false,
         "2000-01-28 2000-01-29 2000-01-30 2000-01-31"},
        {"every day in january daily",
         "1998-01-01T09:00:00",
         R"({"frequency": "daily", "byMonth": ["1"], "until": "2000-01-31T09:00:00"})",
         {1999, 1, 30},
         {2000, 1, 3},
         false,
         "1999-01-30 1999-01-31 2000-01-01 2000-01-02"},
        {"weekly 10",
         "1997-09-02T09:00:00",
         R"({"frequency": "weekly", "count": 10})",
         {1997, 9, 1},
         {1998, 1, 1},
         false,
         "1997-09-02 1997-09-09 1997-09-16 1997-09-23 1997-09-30 1997-10-07 1997-10-14 1997-10-21 "
         "1997-10-28 1997-11-04"},
        {"weekly until",
         "1997-09-02T09:00:00",
         R"({"frequency": "weekly", "until": "1997-12-23T19:00:00"})",
         {1997, 12, 1},
         {1998, 2, 1},
         false,
         "1997-12-02 1997-12-09 1997-12-16 1997-12-23"},
        {"every other week",
         "1997-09-02T09:00:00",
         R"({"frequency": "weekly", "interval": 2, "firstDayOfWeek": "su"})",
         {1997, 9, 1},
         {1998, 2, 10},
         false,
         "1997-09-02 1997-09-16 1997-09-30 1997-10-14 1997-10-28 1997-11-11 1997-11-25 1997-12-09 "
         "1997-12-23 1998-01-06 1998-01-20 1998-02-03"},
        {"tu th five weeks until",
         "1997-09-02T09:00:00",
         R"({"frequency": "weekly", "firstDayOfWeek": "su", "byDay": [{"day": "tu"}, {"day": "th"}], "until": "1997-10-06T20:00:00"})",
         {1997, 9, 1},
         {1998, 1, 1},
         false,
         "1997-09-02 1997-09-04 1997-09-09 1997-09-11 1997-09-16 1997-09-18 1997-09-23 1997-09-25 "
         "1997-09-30 1997-10-02"},
        {"tu th five weeks count",
         "1997-09-02T09:00:00",
         R"({"frequency": "weekly", "firstDayOfWeek": "su", "byDay": [{"day": "tu"}, {"day": "th"}], "count": 10})",
         {1997, 9, 1},
         {1998, 1, 1},
         false,
         "1997-09-02 1997-09-04 1997-09-09 1997-09-11 1997-09-16 1997-09-18 1997-09-23 1997-09-25 "
         "1997-09-30 1997-10-02"},
        {"every other week mo we fr",
         "1997-09-01T09:00:00",
         R"({"frequency": "weekly", "interval": 2, "firstDayOfWeek": "su", "byDay": [{"day": "mo"}, {"day": "we"}, {"day": "fr"}], "until": "1997-12-23T19:00:00"})",
         {1997, 8, 1},
         {1998, 1, 1},
         false,
         "1997-09-01 1997-09-03 1997-09-05 1997-09-15 1997-09-17 1997-09-19 1997-09-29 1997-10-01 "
         "1997-10-03 1997-10-13 1997-10-15 1997-10-17 1997-10-27 1997-10-29 1997-10-31 1997-11-10 "
         "1997-11-12 1997-11-14 1997-11-24 1997-11-26 1997-11-28 1997-12-08 1997-12-10 1997-12-12 "
         "1997-12-22"},
        {"every other week tu th 8",
         "1997-09-02T09:00:00",
         R"({"frequency": "weekly", "interval": 2, "firstDayOfWeek": "su", "byDay": [{"day": "tu"}, {"day": "th"}], "count": 8})",
         {1997, 9, 1},
         {1998, 1, 1},
         false,
         "1997-09-02 1997-09-04 1997-09-16 1997-09-18 1997-09-30 1997-10-02 1997-10-14 1997-10-16"},
        {"first friday 10",
         "1997-09-05T09:00:00",
         R"({"frequency": "monthly", "byDay": [{"day": "fr", "nthOfPeriod": 1}], "count": 10})",
         {1997, 9, 1},
         {1999, 1, 1},
         false,
         "1997-09-05 1997-10-03 1997-11-07 1997-12-05 1998-01-02 1998-02-06 1998-03-06 1998-04-03 "
         "1998-05-01 1998-06-05"},
        {"first friday until",
         "1997-09-05T09:00:00",
         R"({"frequency": "monthly", "byDay": [{"day": "fr", "nthOfPeriod": 1}], "until": "1997-12-23T19:00:00"})",
         {1997, 9, 1},
         {1999, 1, 1},
         false,
         "1997-09-05 1997-10-03 1997-11-07 1997-12-05"},
        {"every other month first and last sunday",
         "1997-09-07T09:00:00",
         R"({"frequency": "monthly", "interval": 2, "byDay": [{"day": "su", "nthOfPeriod": 1}, {"day": "su", "nthOfPeriod": -1}], "count": 10})",
         {1997, 9, 1},
         {1999, 1, 1},
         false,
         "1997-09-07 1997-09-28 1997-11-02 1997-11-30 1998-01-04 1998-01-25 1998-03-01 1998-03-29 "
         "1998-05-03 1998-05-31"},
        {"second to last monday 6",
         "1997-09-22T09:00:00",
         R"({"frequency": "monthly", "byDay": [{"day": "mo", "nthOfPeriod": -2}], "count": 6})",
         {1997, 9, 1},
         {1999, 1, 1},
         false,
         "1997-09-22 1997-10-20 1997-11-17 1997-12-22 1998-01-19 1998-02-16"},
        {"third to last day",
         "1997-09-28T09:00:00",
         R"({"frequency": "monthly", "byMonthDay": [-3]})",
         {1997, 9, 1},
         {1998, 3, 1},
         false,
         "1997-09-28 1997-10-29 1997-11-28 1997-12-29 1998-01-29 1998-02-26"},
        {"2nd and 15th",
         "1997-09-02T09:00:00",
         R"({"frequency": "monthly", "byMonthDay": [2, 15], "count": 10})",
         {1997, 9, 1},
         {1999, 1, 1},
         false,
         "1997-09-02 1997-09-15 1997-10-02 1997-10-15 1997-11-02 1997-11-15 1997-12-02 1997-12-15 "
         "1998-01-02 1998-01-15"},
        {"first and last day",
         "1997-09-30T09:00:00",
         R"({"frequency": "monthly", "byMonthDay": [1, -1], "count": 10})",
         {1997, 9, 1},
         {1999, 1, 1},
         false,
         "1997-09-30 1997-10-01 1997-10-31 1997-11-01 1997-11-30 1997-12-01 1997-12-31 1998-01-01 "
         "1998-01-31 1998-02-01"},
        {"every 18 months 10th to 15th",
         "1997-09-10T09:00:00",
         R"({"frequency": "monthly", "interval": 18, "byMonthDay": [10, 11, 12, 13, 14, 15], "count": 10})",
         {1997, 9, 1},
         {2001, 1, 1},
         false,
         "1997-09-10 1997-09-11 1997-09-12 1997-09-13 1997-09-14 1997-09-15 1999-03-10 1999-03-11 "
         "1999-03-12 1999-03-13"},
        {"every tuesday every other month",
         "1997-09-02T09:00:00",
         R"({"frequency": "monthly", "interval": 2, "byDay": [{"day": "tu"}]})",
         {1997, 9, 1},
         {1998, 2, 1},
         false,
         "1997-09-02 1997-09-09 1997-09-16 1997-09-23 1997-09-30 1997-11-04 1997-11-11 1997-11-18 "
         "1997-11-25 1998-01-06 1998-01-13 1998-01-20 1998-01-27"},
        {"june and july",
         "1997-06-10T09:00:00",
         R"({"frequency": "yearly", "byMonth": ["6", "7"], "count": 10})",
         {1997, 6, 1},
         {2003, 1, 1},
         false,
         "1997-06-10 1997-07-10 1998-06-10 1998-07-10 1999-06-10 1999-07-10 2000-06-10 2000-07-10 "
         "2001-06-10 2001-07-10"},
        {"every other year jan feb mar",
         "1997-03-10T09:00:00",
         R"({"frequency": "yearly", "interval": 2, "byMonth": ["1", "2", "3"], "count": 10})",
         {1997, 3, 1},
         {2005, 1, 1},
         false,
         "1997-03-10 1999-01-10 1999-02-10 1999-03-10 2001-01-10 2001-02-10 2001-03-10 2003-01-10 "
         "2003-02-10 2003-03-10"},
        {"every third year days 1 100 200",
         "1997-01-01T09:00:00",
         R"({"frequency": "yearly", "interval": 3, "byYearDay": [1, 100, 200], "count": 10})",
         {1997, 1, 1},
         {2010, 1, 1},
         false,
         "1997-01-01 1997-04-10 1997-07-19 2000-01-01 2000-04-09 2000-07-18 2003-01-01 2003-04-10 "
         "2003-07-19 2006-01-01"},
        {"20th monday",
         "1997-05-19T09:00:00",
         R"({"frequency": "yearly", "byDay": [{"day": "mo", "nthOfPeriod": 20}]})",
         {1997, 5, 1},
         {2000, 1, 1},
         false,
         "1997-05-19 1998-05-18 1999-05-17"},
        {"monday of week 20",
         "1997-05-12T09:00:00",
         R"({"frequency": "yearly", "byDay": [{"day": "mo"}], "byWeekNo": [20]})",
         {1997, 5, 1},
         {2000, 1, 1},
         false,
         "1997-05-12 1998-05-11 1999-05-17"},
        {"thursdays in march",
         "1997-03-13T09:00:00",
         R"({"frequency": "yearly", "byDay": [{"day": "th"}], "byMonth": ["3"]})",
         {1997, 3, 1},
         {2000, 1, 1},
         false,
         "1997-03-13 1997-03-20 1997-03-27 1998-03-05 1998-03-12 1998-03-19 1998-03-26 1999-03-04 "
         "1999-03-11 1999-03-18 1999-03-25"},
        {"thursdays in summer",
         "1997-06-05T09:00:00",
         R"({"frequency": "yearly", "byDay": [{"day": "th"}], "byMonth": ["6", "7", "8"]})",
         {1997, 6, 1},
         {1998, 1, 1},
         false,
         "1997-06-05 1997-06-12 1997-06-19 1997-06-26 1997-07-03 1997-07-10 1997-07-17 1997-07-24 "
         "1997-07-31 1997-08-07 1997-08-14 1997-08-21 1997-08-28"},
        {"friday 13th",
         "1997-09-02T09:00:00",
         R"({"frequency": "monthly", "byDay": [{"day": "fr"}], "byMonthDay": [13]})",
         {1997, 9, 1},
         {2001, 1, 1},
         true,
         "1998-02-13 1998-03-13 1998-11-13 1999-08-13 2000-10-13"},
        {"saturday after first sunday",
         "1997-09-13T09:00:00",
         R"({"frequency": "monthly", "byDay": [{"day": "sa"}], "byMonthDay": [7, 8, 9, 10, 11, 12, 13]})",
         {1997, 9, 1},
         {1998, 7, 1},
         false,
         "1997-09-13 1997-10-11 1997-11-08 1997-12-13 1998-01-10 1998-02-07 1998-03-07 1998-04-11 "
         "1998-05-09 1998-06-13"},
        {"election day",
         "1996-11-05T09:00:00",
         R"({"frequency": "yearly", "interval": 4, "byDay": [{"day": "tu"}], "byMonthDay": [2, 3, 4, 5, 6, 7, 8], "byMonth": ["11"]})",
         {1996, 11, 1},
         {2005, 1, 1},
         false,
         "1996-11-05 2000-11-07 2004-11-02"},
        {"third of tu we th",
         "1997-09-04T09:00:00",
         R"({"frequency": "monthly", "byDay": [{"day": "tu"}, {"day": "we"}, {"day": "th"}], "bySetPosition": [3], "count": 3})",
         {1997, 9, 1},
         {1999, 1, 1},
         false,
         "1997-09-04 1997-10-07 1997-11-06"},
        {"second to last weekday",
         "1997-09-29T09:00:00",
         R"({"frequency": "monthly", "byDay": [{"day": "mo"}, {"day": "tu"}, {"day": "we"}, {"day": "th"}, {"day": "fr"}], "bySetPosition": [-2]})",
         {1997, 9, 1},
         {1998, 4, 1},
         false,
         "1997-09-29 1997-10-30 1997-11-27 1997-12-30 1998-01-29 1998-02-26 1998-03-30"},
        {"every 3 hours",
         "1997-09-02T09:00:00",
         R"({"frequency": "hourly", "interval": 3, "until": "1997-09-02T17:00:00"})",
         {1997, 9, 1},
         {1997, 9, 10},
         false,
         "1997-09-02 1997-09-02T12:00 1997-09-02T15:00"},
        {"every 15 minutes",
         "1997-09-02T09:00:00",
         R"({"frequency": "minutely", "interval": 15, "count": 6})",
         {1997, 9, 1},
         {1997, 9, 10},
         false,
         "1997-09-02 1997-09-02T09:15 1997-09-02T09:30 1997-09-02T09:45 1997-09-02T10:00 "
         "1997-09-02T10:15"},
        {"every hour and a half",
         "1997-09-02T09:00:00",
         R"({"frequency": "minutely", "interval": 90, "count": 4})",
         {1997, 9, 1},
         {1997, 9, 10},
         false,
         "1997-09-02 1997-09-02T10:30 1997-09-02T12:00 1997-09-02T13:30"},
        {"every 20 minutes daily",
         "1997-09-02T09:00:00",
         R"({"frequency": "daily", "byHour": [9, 10, 11, 12, 13, 14, 15, 16], "byMinute": [0, 20, 40]})",
         {1997, 9, 3},
         {1997, 9, 4},
         false,
         "1997-09-03 1997-09-03T09:20 1997-09-03T09:40 1997-09-03T10:00 1997-09-03T10:20 "
         "1997-09-03T10:40 1997-09-03T11:00 1997-09-03T11:20 1997-09-03T11:40 1997-09-03T12:00 "
         "1997-09-03T12:20 1997-09-03T12:40 1997-09-03T13:00 1997-09-03T13:20 1997-09-03T13:40 "
         "1997-09-03T14:00 1997-09-03T14:20 1997-09-03T14:40 1997-09-03T15:00 1997-09-03T15:20 "
         "1997-09-03T15:40 1997-09-03T16:00 1997-09-03T16:20 1997-09-03T16:40"},
        {"every 20 minutes minutely",
         "1997-09-02T09:00:00",
         R"({"frequency": "minutely", "interval": 20, "byHour": [9, 10, 11, 12, 13, 14, 15, 16]})",
         {1997, 9, 3},
         {1997, 9, 4},
         false,
         "1997-09-03 1997-09-03T09:20 1997-09-03T09:40 1997-09-03T10:00 1997-09-03T10:20 "
         "1997-09-03T10:40 1997-09-03T11:00 1997-09-03T11:20 1997-09-03T11:40 1997-09-03T12:00 "
         "1997-09-03T12:20 1997-09-03T12:40 1997-09-03T13:00 1997-09-03T13:20 1997-09-03T13:40 "
         "1997-09-03T14:00 1997-09-03T14:20 1997-09-03T14:40 1997-09-03T15:00 1997-09-03T15:20 "
         "1997-09-03T15:40 1997-09-03T16:00 1997-09-03T16:20 1997-09-03T16:40"},
        {"week start monday",
         "1997-08-05T09:00:00",
         R"({"frequency": "weekly", "interval": 2, "firstDayOfWeek": "mo", "byDay": [{"day": "tu"}, {"day": "su"}], "count": 4})",
         {1997, 8, 1},
         {1998, 1, 1},
         false,
         "1997-08-05 1997-08-10 1997-08-19 1997-08-24"},
        {"week start sunday",
         "1997-08-05T09:00:00",
         R"({"frequency": "weekly", "interval": 2, "firstDayOfWeek": "su", "byDay": [{"day": "tu"}, {"day": "su"}], "count": 4})",
         {1997, 8, 1},
         {1998, 1, 1},
         false,
         "1997-08-05 1997-08-17 1997-08-19 1997-08-31"},
        {"invalid dates skipped",
         "2007-01-15T09:00:00",
         R"({"frequency": "monthly", "byMonthDay": [15, 30], "count": 5})",
         {2007, 1, 1},
         {2008, 1, 1},
         false,
         "2007-01-15 2007-01-30 2007-02-15 2007-03-15 2007-03-30"},
    };
    // The zone matters beyond its name: New York left daylight saving time on 26 October 1997, and
    // "weekly 10" runs past it to 4 November. The bare dates expected there mean that 09:00 stays
    // 09:00 on the local clock.
    const auto new_york = samples::zone("America/New_York");
    for (const Example& x : examples) {
        // Each row builds its own object, so an exclusion added for one row cannot reach the next.
        Json object = server_event(x.start, "America/New_York", x.rule);
        // Overrides are keyed by the local start of the occurrence they change, and for the first
        // occurrence that is the series start itself.
        if (x.start_excluded)
            object["recurrenceOverrides"] = Json{{x.start, Json{{"excluded", true}}}};
        // Going through the JSON reader means that a row checks the reading of its rule as well as
        // the expansion.
        const auto e = read(object);
        // EXPECT lets the loop go on after a mismatch, so one run reports each row that fails.
        EXPECT_EQ(shown(recurrence::expand(e, x.first, x.end, new_york), e.start), x.shown)
            << x.name;
    }
}

} // namespace
