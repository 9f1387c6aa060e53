#include "ostrel_jmap/client/json_equal.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"
#include "samples.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace ostrel_jmap_calendar::mapping;
using samples::at;
using samples::json;
using samples::keys;
using samples::meeting;
using samples::user;
using ::testing::ElementsAre;
namespace event = ostrel_calendar_model::event;
namespace recurrence = ostrel_calendar_model::recurrence;

TEST(Durations, WrittenAndReadBack) {
    const std::pair<std::int64_t, const char*> written[] = {
        {0, "PT0M"},      {45, "PT45M"},   {60, "PT1H"},
        {90, "PT1H30M"},  {1440, "P1D"},   {1445, "P1DT5M"},
        {1500, "P1DT1H"}, {-15, "-PT15M"}, {2 * 1440 + 61, "P2DT1H1M"},
    };
    for (const auto& [minutes, text] : written) {
        EXPECT_EQ(format_duration(minutes), text);
        EXPECT_EQ(parse_duration(text), minutes) << text;
    }
    const std::pair<const char*, std::optional<std::int64_t>> read[] = {
        {"P1W", 10080},  {"PT30S", 0},
        {"PT90S", 1},    {"P1DT", 1440},
        {"+PT2H", 120},  {"PT1.5H", 90},
        {"PT0.5M", 0},   {"P1DT1M", 1441},
        {"PT", {}},      {"P1M", {}},
        {"P1Y", {}},     {"P1DT2", {}},
        {"1H", {}},      {"", {}},
        {"-", {}},       {"P", {}},
        {"PT1D", {}},    {"P1H", {}},
        {"PT1..5H", {}}, {"PT.H", {}},
        {"PTT1H", {}},   {"PT99999999999999999999M", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& [text, minutes] : read)
        EXPECT_EQ(parse_duration(text), minutes) << text;
}

TEST(LocalDateTimes, FormatAndParse) {
    EXPECT_EQ(format_local_datetime(at(2025, 3, 7, 9, 5)), "2025-03-07T09:05:00");
    EXPECT_EQ(parse_local_datetime("2025-03-07T08:00:00Z"), at(2025, 3, 7, 8, 0));
    EXPECT_EQ(parse_local_datetime("2025-03-07T08:00"), at(2025, 3, 7, 8, 0));
    auto fraction = at(2025, 3, 7, 8, 0, 1);
    fraction.nanosecond = 500'000'000;
    EXPECT_EQ(parse_local_datetime("2025-03-07T08:00:01.5"), fraction);
    for (const char* bad : {"2025-02-30T08:00:00", "2025-03-07", "2025-03-07T24:00:00",
                            "2025-03-07T08:00:00+01:00", "25-03-07T08:00:00", "", "Z"})
        EXPECT_EQ(parse_local_datetime(bad), std::nullopt) << bad;
}

TEST(HtmlToText, DropsMarkupAndDecodesFourEntitiesInTurn) {
    EXPECT_EQ(html_to_text("<p>Hallo&nbsp;Welt</p> &amp;lt;3"), "Hallo Welt <3");
    EXPECT_EQ(html_to_text("a > b"), "a  b");
    EXPECT_EQ(html_to_text("a < b"), "a");
    EXPECT_EQ(html_to_text("\u00a0 x &quot; "), "x &quot;");
}

TEST(EventObject, MembersInTheirOrderWithTheirValueForms) {
    auto e = meeting();
    e.description = "Text";
    e.description_html = "<p>Text</p>";
    e.keywords = {"rot", "blau", "rot"};
    e.location = "Raum 1";
    e.meeting_link = "https://meet.example.org/abc";
    e.alert_minutes = 1440;
    e.recurrence = recurrence::RecurrenceRule{recurrence::RecurrenceEnd::until_date({2025, 6, 30}),
                                              2,
                                              recurrence::Frequency::Weekly,
                                              0b10001,
                                              {}};
    e.participants = {{"", "bob@example.org", true, event::ParticipationStatus::Tentative}};
    e.privacy = event::Privacy::Secret;
    e.show_as = event::ShowAs::Tentative;
    const Json out = event_to_json(e, std::nullopt, user());
    EXPECT_THAT(keys(out), ElementsAre("title", "description", "descriptionContentType", "start",
                                       "duration", "timeZone", "showWithoutTime", "privacy",
                                       "freeBusyStatus", "status", "keywords", "locations",
                                       "virtualLocations", "alerts", "recurrenceRules",
                                       "participants", "organizerCalendarAddress", "calendarIds"));
    EXPECT_EQ(out, json(R"({
      "title": "Planung", "description": "<p>Text</p>", "descriptionContentType": "text/html",
      "start": "2025-03-07T09:00:00", "duration": "PT1H", "timeZone": "Europe/Berlin",
      "showWithoutTime": false, "privacy": "secret", "freeBusyStatus": "busy", "status": "tentative",
      "keywords": {"rot": true, "blau": true},
      "locations": {"1": {"@type": "Location", "name": "Raum 1"}},
      "virtualLocations": {"velkmeet": {"@type": "VirtualLocation", "name": "velkMeet",
        "uri": "https://meet.example.org/abc",
        "features": {"audio": true, "video": true, "chat": true, "screen": true}}},
      "alerts": {"1": {"@type": "Alert", "action": "display",
        "trigger": {"@type": "OffsetTrigger", "offset": "-P1D", "relativeTo": "start"}}},
      "recurrenceRules": [{"@type": "RecurrenceRule", "frequency": "weekly", "interval": 2,
        "byDay": [{"@type": "NDay", "day": "mo"}, {"@type": "NDay", "day": "fr"}],
        "until": "2025-06-30T23:59:59"}],
      "participants": {
        "owner": {"@type": "Participant", "name": "Anna Berg", "calendarAddress": "mailto:anna@example.org",
          "roles": {"owner": true, "attendee": true}, "participationStatus": "accepted"},
        "p2": {"@type": "Participant", "name": "bob@example.org", "calendarAddress": "mailto:bob@example.org",
          "roles": {"attendee": true, "optional": true}, "participationStatus": "tentative",
          "expectReply": true}},
      "organizerCalendarAddress": "mailto:anna@example.org",
      "calendarIds": {"cal-7": true}})"));
    EXPECT_TRUE(out["recurrenceRules"][0]["interval"].is_number_unsigned());
}

TEST(EventObject, NullsAndSmallCases) {
    auto e = meeting();
    e.end = at(2025, 3, 7, 8, 0); // before the start
    e.calendar_id = "cal-7";
    e.recurrence = recurrence::RecurrenceRule{
        recurrence::RecurrenceEnd::after(10), 1, recurrence::Frequency::Monthly, 0b1, {}};
    Json out = event_to_json(e, std::nullopt, user());
    EXPECT_EQ(out["duration"], "PT0M");
    EXPECT_FALSE(out.contains("calendarIds"));
    EXPECT_EQ(out["recurrenceRules"],
              json(R"([{"@type":"RecurrenceRule","frequency":"monthly","count":10}])"));
    for (const char* key : {"keywords", "locations", "virtualLocations", "alerts", "participants",
                            "organizerCalendarAddress"})
        EXPECT_TRUE(out[key].is_null()) << key;

    e.all_day = true;
    e.calendar_id = "a1/x/y";
    out = event_to_json(e, std::nullopt, user());
    EXPECT_TRUE(out["timeZone"].is_null());
    EXPECT_EQ(out["calendarIds"], json(R"({"x/y": true})"));

    e.all_day = false;
    e.time_zone = ostrel_calendar_model::time::TimeZone::fixed(std::chrono::hours(2));
    EXPECT_TRUE(event_to_json(e, std::nullopt, user())["timeZone"].is_null());
    e.time_zone = ostrel_calendar_model::time::TimeZone::utc();
    EXPECT_EQ(event_to_json(e, std::nullopt, user())["timeZone"], "UTC");

    for (const auto& [minutes, offset] :
         {std::pair{0u, "-PT0M"}, {15u, "-PT15M"}, {1440u, "-P1D"}}) {
        e.alert_minutes = minutes;
        EXPECT_EQ(event_to_json(e, std::nullopt, user())["alerts"]["1"]["trigger"]["offset"],
                  offset);
    }
}

TEST(EventObject, KeysOfLocationAndAlertComeFromTheBase) {
    auto e = meeting();
    e.location = "Neu";
    e.alert_minutes = 10;
    const Json base = json(R"({"locations": {"L9": {"name": "Alt"}, "L2": {"name": "Zwei"}},
                               "alerts": {"a7": {"trigger": {}}, "a8": {}}})");
    const Json out = event_to_json(e, base, user());
    EXPECT_EQ(keys(out["locations"]), std::vector<std::string>{"L9"});
    EXPECT_EQ(out["locations"]["L9"]["name"], "Neu");
    EXPECT_EQ(keys(out["alerts"]), std::vector<std::string>{"a7"});
}

TEST(EventObject, VirtualLocationsKeepForeignMembersAndReplaceTheMeeting) {
    auto e = meeting();
    e.meeting_link = "https://meet.example.org/new";
    const Json base = json(R"({"virtualLocations": {
        "v1": {"name": "Stream", "uri": "https://stream.example.org"},
        "old": {"name": "velkMeet-Besprechung", "uri": "https://meet.example.org/old"},
        "v2": {"name": "Kopie", "uri": " https://meet.example.org/old "},
        "v3": {"name": 7}}})");
    Json out = event_to_json(e, base, user());
    EXPECT_THAT(keys(out["virtualLocations"]), ElementsAre("v1", "v3", "velkmeet"));
    EXPECT_EQ(out["virtualLocations"]["velkmeet"]["uri"], "https://meet.example.org/new");
    e.meeting_link.reset();
    out = event_to_json(e, base, user());
    EXPECT_THAT(keys(out["virtualLocations"]), ElementsAre("v1", "v3"));
}

TEST(EventObject, ParticipantsMergeWithTheServersEntries) {
    auto e = meeting();
    e.organizer = event::CalendarUser{"", "chef@example.org"};
    e.participants = {
        {"Bob", "BOB@example.org", true, event::ParticipationStatus::Accepted},
        {"Carla", "carla@example.org", false, event::ParticipationStatus::NeedsAction}};
    const Json base = json(R"({
      "organizerCalendarAddress": "mailto:chef@example.org",
      "participants": {
        "chef": {"name": "Chef", "calendarAddress": "mailto:chef@example.org", "roles": {"chair": true}},
        "gone": {"calendarAddress": "mailto:gone@example.org", "roles": {"attendee": true}},
        "room": {"name": "Raum", "kind": "location"},
        "b": {"name": "Bob B.", "calendarAddress": "MAILTO:bob@example.org", "expectReply": false,
              "roles": {"attendee": true, "optional": false}, "participationStatus": "needs-action",
              "x-foreign": 1}}})");
    const Json out = event_to_json(e, base, user());
    // The organizer entry stays although it has no owner role; the removed attendee goes.
    EXPECT_THAT(keys(out["participants"]), ElementsAre("chef", "room", "b", "p4"));
    EXPECT_EQ(out["participants"]["b"], json(R"({"name": "Bob B.",
        "calendarAddress": "MAILTO:bob@example.org", "expectReply": false,
        "roles": {"attendee": true, "optional": true}, "participationStatus": "accepted",
        "x-foreign": 1})"));
    EXPECT_EQ(out["participants"]["p4"]["name"], "Carla");
    EXPECT_EQ(out["organizerCalendarAddress"], "mailto:chef@example.org");

    e.participants.clear();
    const Json none = event_to_json(e, base, user());
    EXPECT_TRUE(none["participants"].is_null());
    EXPECT_TRUE(none["organizerCalendarAddress"].is_null());
    // Without a participants object the base's organizer value is carried as it is.
    EXPECT_EQ(event_to_json(e, json(R"({"organizerCalendarAddress": 5})"),
                            user())["organizerCalendarAddress"],
              5);
}

TEST(EventObject, RolesAreBroughtInLineOnlyWhereTheyDiffer) {
    auto e = meeting();
    e.participants = {{"", "x@example.org", false, event::ParticipationStatus::NeedsAction}};
    const std::pair<const char*, const char*> cases[] = {
        {R"({"attendee": true, "optional": true})", R"({"attendee": true})"},
        {R"({"attendee": true, "optional": false, "chair": true})",
         R"({"attendee": true, "optional": false, "chair": true})"},
        {R"({"chair": true})", R"({"chair": true})"},
    };
    for (const auto& [before, after] : cases) {
        Json base = json(
            R"({"participants": {"o": {"roles": {"owner": true}, "email": "a@example.org"}}})");
        base["participants"]["x"] = {{"email", "x@example.org"}, {"roles", json(before)}};
        EXPECT_EQ(event_to_json(e, base, user())["participants"]["x"]["roles"], json(after))
            << before;
    }
}

TEST(CreateObject, HasNoNullsAndTypeLast) {
    auto e = meeting();
    e.recurrence = recurrence::RecurrenceRule{};
    recurrence::RecurrenceOverride moved;
    moved.recurrence_id = at(2025, 3, 8, 9, 0);
    moved.start = at(2025, 3, 8, 11, 0);
    moved.end = at(2025, 3, 8, 12, 0);
    moved.location = "";
    e.overrides = {moved};
    const Json out = create_object(e, user());
    EXPECT_THAT(keys(out),
                ElementsAre("title", "description", "descriptionContentType", "start", "duration",
                            "timeZone", "showWithoutTime", "privacy", "freeBusyStatus", "status",
                            "recurrenceRules", "calendarIds", "@type", "recurrenceOverrides"));
    for (auto it = out.begin(); it != out.end(); ++it)
        EXPECT_FALSE(it->is_null()) << it.key();
    EXPECT_EQ(
        out["recurrenceOverrides"],
        json(R"({"2025-03-08T09:00:00": {"start": "2025-03-08T11:00:00", "locations": null}})"));
}

TEST(MeetingLink, FromVirtualLocationsOrTheDescription) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"virtualLocations": {"velkmeet": {"uri": " https://m.example.org/1 "}}})",
         "https://m.example.org/1"},
        {R"({"virtualLocations": {"z": {"name": "velkMeet", "uri": "https://m.example.org/z"},
             "a": {"name": "VELKMEET", "uri": "https://m.example.org/a"}}})",
         "https://m.example.org/a"},
        {R"({"virtualLocations": {"velkmeet": {"uri": "  "}},
             "description": "velkMeet-Besprechung: https://m.example.org/d"})",
         std::nullopt},
        {R"({"virtualLocations": {"velkmeet": {"uri": "http://m.example.org"}}})", std::nullopt},
        {R"({"description": "<p>velkMeet-Besprechung: https://m.example.org/h</p>",
             "descriptionContentType": "text/html"})",
         "https://m.example.org/h"},
        {R"({"virtualLocations": {"x": {"name": "velkMeet"}},
             "description": "Hallo\nvelkMeet-Besprechung: https://m.example.org/t"})",
         "https://m.example.org/t"},
        {R"({"description": "nichts"})", std::nullopt},
    };
    for (const auto& [text, link] : cases)
        EXPECT_EQ(meeting_link_from_json(json(text)), link) << text;
}

// Members the writer does not own survive a write merged into the server's object, and the
// merged object reads back as the same event.
TEST(EventObject, PublishedExamplesSurviveTheRoundTrip) {
    const std::set<std::string> owned = {"title",
                                         "description",
                                         "descriptionContentType",
                                         "start",
                                         "duration",
                                         "timeZone",
                                         "showWithoutTime",
                                         "privacy",
                                         "freeBusyStatus",
                                         "status",
                                         "keywords",
                                         "locations",
                                         "virtualLocations",
                                         "alerts",
                                         "recurrenceRules",
                                         "participants",
                                         "organizerCalendarAddress",
                                         "calendarIds"};
    const auto utc = ostrel_calendar_model::time::TimeZone::utc();
    for (const char* name : {"simple", "all_day", "end_time_zone", "floating", "localized",
                             "overrides", "participants"}) {
        SCOPED_TRACE(name);
        const Json server = samples::fixture(std::string("rfc8984/") + name + ".json");
        const auto e = event_from_json(server, "a1", utc);
        ASSERT_TRUE(e);
        const Json written = event_to_json(*e, server, user());
        Json merged = server;
        apply_patch(merged, written);
        for (auto it = server.begin(); it != server.end(); ++it) {
            if (!owned.contains(it.key())) {
                EXPECT_EQ(merged[it.key()], it.value()) << it.key();
            }
        }
        EXPECT_EQ(event_from_json(merged, "a1", utc), e);
    }
}

} // namespace
