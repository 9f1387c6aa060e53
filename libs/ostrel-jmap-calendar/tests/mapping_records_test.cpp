/*
 * Feeds JSON in the shape a JMAP server sends, much of it incomplete or wrongly typed, to the
 * mapping functions and compares the model values that come out. An entry without a usable id,
 * address or time is expected to vanish, while a wrongly typed optional property falls back to a
 * default, so result indexes can differ from input positions. Ids are joined as account/id, and
 * the own busy periods depend on that prefix to find the account an event belongs to. The tests
 * share helpers but no state, so they can run in any order.
 */
#include "ostrel_jmap_calendar/mapping.hpp"
#include "samples.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ostrel_jmap_calendar::mapping;
using samples::at;
using samples::day;
using samples::json;
using ::testing::ElementsAre;
namespace availability = ostrel_calendar_model::availability;
namespace event = ostrel_calendar_model::event;
namespace recurrence = ostrel_calendar_model::recurrence;

// The mapping functions take a vector of objects, so the text has to be a JSON array; the
// conversion throws on anything else.
std::vector<Json> list(const char* text) {
    return json(text).get<std::vector<Json>>();
}

TEST(Calendars, ColoursRightsAndPalette) {
    const event::CalendarUser owner{"", "anna@example.org"};
    // The entry without an id and the one whose id is a number are dropped, which leaves seven of
    // nine. The 2 is the palette offset, and the last argument turns on the recognition of the
    // server's own default calendar.
    const auto calendars = calendars_from_json(list(R"([
        {"id": "c1", "name": "Eins", "color": "#ABC", "isVisible": "false", "myRights": {"mayWriteAll": true}},
        {"name": "ohne Id"},
        {"id": 5},
        {"id": "c4", "color": "#+1f", "myRights": {"mayWriteAll": 1}, "isDefault": true},
        {"id": "c5", "color": "#abcd"},
        {"id": "c6", "color": "rot"},
        {"id": "c7", "color": "#abcdeg"},
        {"id": "c8", "color": 255, "isVisible": false},
        {"id": "c9", "color": "#abcdef", "name": " Stalwart Calendar (anna) "}])"),
                                               "a1", owner, 2, true);
    // A three-digit colour doubles each digit, so #ABC gives aabbcc; in #+1f the sign counts as
    // zero and gives 0011ff. Four digits, a word, a non-hex digit or a number fall back to the
    // palette.
    std::vector<std::uint32_t> colours;
    for (const auto& c : calendars)
        colours.push_back(c.color);
    // Positions count the skipped entries: c5 is the fifth entry, index 4 + 2.
    EXPECT_THAT(colours,
                ElementsAre(0xaabbcc, 0x0011ff, 0x2563eb, 0x16a34a, 0xc2410c, 0x9333ea, 0xabcdef));
    // The text "false" is no JSON boolean, so c1 stays visible.
    EXPECT_EQ(calendars[0], (ostrel_calendar_model::calendar::Calendar{
                                "a1/c1", "Eins", owner, 0xaabbcc, true, true, false, false}));
    // Indexes here are those of the result: 1 is c4, whose mayWriteAll is the number 1 and
    // therefore grants nothing.
    EXPECT_FALSE(calendars[1].writable);
    EXPECT_TRUE(calendars[1].is_default);
    EXPECT_FALSE(calendars[5].visible);
    // The spaces around the name of c9 do not hinder the match.
    EXPECT_TRUE(calendars[6].server_default);
    // The same name is not marked when the last argument is false. The js delimiter is needed
    // because the text itself contains a bracket followed by a quote, which would end a plain raw
    // string.
    EXPECT_FALSE(
        calendars_from_json(list(R"js([{"id": "c9", "name": "Stalwart Calendar (anna)"}])js"), "a2",
                            owner, 0, false)[0]
            .server_default);
}

TEST(Calendars, OrderBySortOrderThenLowerCasedName) {
    auto values = list(R"([{"id": "1", "sortOrder": 5}, {"id": "2", "name": "beta"},
        {"id": "3", "name": "Alpha"}, {"id": "4", "sortOrder": -3, "name": "zulu"},
        {"id": "5", "sortOrder": 1.5, "name": "Ähre"}, {"id": "6", "sortOrder": 1, "name": "x"}])");
    // A negative or fractional sortOrder counts as 0, like a missing one. Ids 3, 2, 4 and 5
    // therefore tie and go by name, with Ähre last because its first UTF-8 byte lies above every
    // ASCII letter; then come 6 with 1 and 1 with 5.
    sort_calendar_objects(values);
    std::vector<std::string> ids;
    for (const auto& v : values)
        ids.push_back(v["id"]);
    EXPECT_THAT(ids, ElementsAre("3", "2", "4", "5", "6", "1"));
}

TEST(ScopedIds, SplitAndRemove) {
    // Only the first slash separates, so the server's part may contain slashes of its own.
    EXPECT_EQ(split_scoped_id("a/b/c"), (std::pair<std::string, std::string>{"a", "b/c"}));
    EXPECT_EQ(split_scoped_id("abc"), std::nullopt);
    std::vector<std::string> ids = {"a/1", "ab/1", "a", "b/a/1", "a/2"};
    // The whole account part must match: ab/1 merely begins with the same letter, a has no slash,
    // and b/a/1 belongs to account b.
    remove_scoped_ids(ids, "a");
    EXPECT_THAT(ids, ElementsAre("ab/1", "a", "b/a/1"));
    std::vector<std::string> defaults = {"a/old", "b/keep"};
    remove_scoped_ids(defaults, "a");
    // Removing before pushing replaces the account's old default and leaves other accounts alone.
    // Only a JSON true together with an id adds an entry, so y and the entry without an id add
    // none.
    push_default_calendar_ids(
        defaults,
        list(
            R"([{"id": "x", "isDefault": true}, {"id": "y", "isDefault": "true"}, {"isDefault": true}])"),
        "a");
    EXPECT_THAT(defaults, ElementsAre("b/keep", "a/x"));
}

// Accounts b2 and a1 carry null and false as the calendar capability, which is enough to be
// listed, because the key counts and not its value. d4 lacks the key.
ostrel_jmap::client::Session session(const char* primary) {
    ostrel_jmap::client::Session s;
    s.username = "anna@example.org";
    const auto calendars = std::string(CALENDARS_CAPABILITY);
    const auto owner = std::string(PRINCIPALS_OWNER_CAPABILITY);
    s.accounts["b2"] = {"bob@example.org",
                        false,
                        false,
                        {{calendars, nullptr}, {owner, json(R"({"principalId": 7})")}}};
    s.accounts["a1"] = {"team@example.org",
                        false,
                        false,
                        {{calendars, false}, {owner, json(R"({"principalId": ""})")}}};
    s.accounts["c3"] = {"zentral@example.org",
                        false,
                        false,
                        {{calendars, Json::object()}, {owner, json(R"({"principalId": "P3"})")}}};
    s.accounts["d4"] = {"mail-only@example.org", false, false, {}};
    s.accounts["e5"] = {"zentral@example.org", false, false, {{calendars, true}}};
    // A null primary leaves the map without an entry, so no account is the personal one.
    if (primary)
        s.primary_accounts[calendars] = primary;
    return s;
}

TEST(Accounts, PersonalFirstCentralSkipped) {
    // The primary account c3 comes first and takes the session's username as address, which also
    // saves it from being skipped for its zentral@ name, as e5 is. The rest follow by account id.
    // An empty principalId is kept as empty text, a number becomes no value.
    const auto accounts = calendar_accounts(session("c3"));
    EXPECT_EQ(accounts,
              (std::vector<CalendarAccount>{{"c3", {"", "anna@example.org"}, "P3", true},
                                            {"a1", {"", "team@example.org"}, "", false},
                                            {"b2", {"", "bob@example.org"}, std::nullopt, false}}));
    std::vector<std::string> ids;
    for (const auto& a : calendar_accounts(session(nullptr)))
        ids.push_back(a.id);
    // Without a primary account c3 is skipped like e5.
    EXPECT_THAT(ids, ElementsAre("a1", "b2"));
}

TEST(Directory, IndividualsWithAddresses) {
    const auto entries = directory_from_principals(list(R"([
        {"id": "p1", "email": "bob@example.org", "description": "Bob", "type": "individual"},
        {"id": "p2", "email": "raum@example.org", "type": "location"},
        {"id": "p3", "email": "x@example.org", "type": "Individual"},
        {"id": "p4", "email": "zentral@example.org"},
        {"id": "p5", "email": "carla@example.org", "type": ""},
        {"id": "p6", "email": "dora@example.org", "type": 3},
        {"id": "", "email": "e@example.org"},
        {"id": "p8"}])"));
    std::vector<std::string> ids;
    for (const auto& e : entries)
        ids.push_back(e.principal);
    // The type is compared with case, so p3 is out, while an empty or non-text type passes. An
    // empty id or a missing address drops the entry.
    EXPECT_THAT(ids, ElementsAre("p1", "p5", "p6"));
    EXPECT_EQ(entries[0], (DirectoryEntry{"Bob", "bob@example.org", "p1"}));
}

TEST(BusyPeriods, ReadInTheViewersZoneAndSorted) {
    const auto viewer = *ostrel_calendar_model::time::TimeZone::fixed(std::chrono::hours(1));
    // The second period starts at 08:00 UTC once its +02:00 is applied, which is 09:00 for the
    // viewer. The status is matched with case, so "Tentative" becomes Busy. A numeric end or a
    // start without an offset drops the period.
    const auto periods = busy_periods_from_json(list(R"([
        {"utcStart": "2024-01-15T10:00:00Z", "utcEnd": "2024-01-15T11:00:00Z", "busyStatus": "Tentative"},
        {"utcStart": "2024-01-15T10:00:00+02:00", "utcEnd": "2024-01-15T09:00:00Z", "busyStatus": "tentative"},
        {"utcStart": "2024-01-15T08:00:00Z", "utcEnd": "2024-01-15T09:00:00Z", "busyStatus": "unavailable"},
        {"utcStart": "2024-01-15T08:00:00Z", "utcEnd": 5},
        {"utcStart": "2024-01-15T08:00:00", "utcEnd": "2024-01-15T09:00:00Z"}])"),
                                                viewer);
    EXPECT_EQ(periods,
              (std::vector<availability::BusyPeriod>{
                  {at(2024, 1, 15, 9), at(2024, 1, 15, 10), availability::BusyStatus::Tentative},
                  {at(2024, 1, 15, 9), at(2024, 1, 15, 10), availability::BusyStatus::Unavailable},
                  {at(2024, 1, 15, 11), at(2024, 1, 15, 12), availability::BusyStatus::Busy}}));
}

TEST(BusyPeriods, DayStartInUtc) {
    const auto berlin = samples::zone("Europe/Berlin");
    // Midnight in Berlin is 23:00 UTC of the day before in winter and 22:00 in summer.
    EXPECT_EQ(day_start_utc_text(day(2024, 1, 15), berlin), "2024-01-14T23:00:00Z");
    EXPECT_EQ(day_start_utc_text(day(2024, 7, 15), berlin), "2024-07-14T22:00:00Z");
    EXPECT_EQ(day_start_utc_text(day(2024, 1, 15), ostrel_calendar_model::time::TimeZone::utc()),
              "2024-01-15T00:00:00Z");
    // A year below zero has no text form here, so there is no value.
    EXPECT_EQ(day_start_utc_text(day(-5, 1, 1), berlin), std::nullopt);
}

TEST(BusyPeriods, OwnPeriodsLeaveOutWhatDoesNotBlockTime) {
    const std::vector<CalendarAccount> accounts = {{"me", {"", "anna@example.org"}, "P1", true},
                                                   {"team", {"", "team@example.org"}, "P2", false}};
    const auto berlin = samples::zone("Europe/Berlin");
    // Each event copies the same sample meeting, so the expected periods differ by status and by
    // date alone.
    const auto make = [&](const char* id, const char* calendar, event::ShowAs show_as) {
        event::Event e = samples::meeting();
        e.id = id;
        e.calendar_id = calendar;
        e.show_as = show_as;
        return e;
    };
    auto tentative = make("me/1", "me/c", event::ShowAs::Tentative);
    auto away = make("me/2", "me/c", event::ShowAs::Away);
    auto free = make("me/3", "me/c", event::ShowAs::Free);
    auto cancelled = make("me/4", "me/c", event::ShowAs::Busy);
    cancelled.cancelled = true;
    auto declined = make("me/5", "me/c", event::ShowAs::Busy);
    // The address differs in case from the user's and must still be recognised as hers, or the
    // declined meeting would block time.
    declined.participants = {{"", "ANNA@example.org", false, event::ParticipationStatus::Declined}};
    auto shared = make("team/6", "team/c", event::ShowAs::Busy);
    auto edited = make("me/7", "me/c", event::ShowAs::Busy);
    auto unscoped = make("8", "c", event::ShowAs::Busy);
    auto weekly = make("me/9", "me/c", event::ShowAs::Busy);
    weekly.recurrence = recurrence::RecurrenceRule{
        recurrence::RecurrenceEnd::never(), 1, recurrence::Frequency::Weekly, 0, {}};
    // The list holds pointers, so the events above must outlive the call.
    const std::vector<const event::Event*> events = {
        &tentative, &away, &free, &cancelled, &declined, &shared, &edited, &unscoped, &weekly};
    // The last argument names the event being edited, me/7, which must not collide with itself.
    // The team event lies outside the personal account, and "8" has no account prefix.
    const auto periods = own_busy_periods(events, accounts, "anna@example.org", day(2025, 3, 3),
                                          day(2025, 3, 17), berlin, std::string("me/7"));
    const auto hour = [](int d, availability::BusyStatus s) {
        return availability::BusyPeriod{at(2025, 3, d, 9), at(2025, 3, d, 10), s};
    };
    // Four periods remain: tentative, away as Unavailable, and the weekly event on the 7th and
    // 14th. Periods with the same start keep the order of the events.
    EXPECT_EQ(periods,
              (std::vector<availability::BusyPeriod>{hour(7, availability::BusyStatus::Tentative),
                                                     hour(7, availability::BusyStatus::Unavailable),
                                                     hour(7, availability::BusyStatus::Busy),
                                                     hour(14, availability::BusyStatus::Busy)}));
}

} // namespace
