#include "ostrel_jmap_calendar/mapping.hpp"
#include "samples.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ostrel_jmap_calendar::mapping;
using samples::at;
using samples::json;
namespace event = ostrel_calendar_model::event;
namespace recurrence = ostrel_calendar_model::recurrence;
namespace time = ostrel_calendar_model::time;

const time::TimeZone& berlin() {
    static const auto z = samples::zone("Europe/Berlin");
    return z;
}

// An event object with the four required members and `extra` merged in.
std::optional<event::Event> read(const char* extra) {
    Json object =
        json(R"({"id": "e1", "calendarIds": {"c1": true}, "start": "2025-03-07T08:00:00"})");
    const Json more = json(extra);
    for (auto it = more.begin(); it != more.end(); ++it)
        object[it.key()] = it.value();
    return event_from_json(object, "a1", berlin());
}

TEST(EventReading, WhatMakesAnObjectAnEvent) {
    const std::pair<const char*, bool> cases[] = {
        {R"({})", true},
        {R"({"@type": "event"})", true},
        {R"({"@type": "EVENT"})", true},
        {R"({"@type": 5})", true},
        {R"({"@type": "Task"})", false},
        {R"({"id": 7})", false},
        {R"({"calendarIds": {}})", false},
        {R"({"calendarIds": {"a": false, "b": 1}})", false},
        {R"({"start": "morgen"})", false},
        {R"({"start": null})", false},
    };
    for (const auto& [extra, is_event] : cases)
        EXPECT_EQ(read(extra).has_value(), is_event) << extra;
    const auto e = read(R"({"calendarIds": {"a": false, "b": true, "c": true}})");
    EXPECT_EQ(e->calendar_id, "a1/b");
    EXPECT_EQ(e->id, "a1/e1");
    EXPECT_EQ(read(R"({"start": "2025-03-07T08:00:00Z"})")->start, at(2025, 3, 7, 8, 0));
}

TEST(EventReading, TimesZonesAndAllDay) {
    struct Case {
        const char* extra;
        time::CivilDateTime start;
        time::CivilDateTime end;
        std::optional<std::string> zone;
    };
    const Case cases[] = {
        {R"({"duration": "PT1H30M", "timeZone": "America/New_York"})", at(2025, 3, 7, 8),
         at(2025, 3, 7, 9, 30), "America/New_York"},
        {R"({"duration": "-PT1H"})", at(2025, 3, 7, 8), at(2025, 3, 7, 8), "Europe/Berlin"},
        {R"({"duration": "P1M", "timeZone": null})", at(2025, 3, 7, 8), at(2025, 3, 7, 8),
         "Europe/Berlin"},
        {R"({"timeZone": "Mars/Olympus"})", at(2025, 3, 7, 8), at(2025, 3, 7, 8), "Europe/Berlin"},
        {R"({"showWithoutTime": true, "duration": "P2D", "timeZone": "UTC"})", at(2025, 3, 7),
         at(2025, 3, 9), std::nullopt},
        {R"({"showWithoutTime": true, "duration": "PT1H"})", at(2025, 3, 7), at(2025, 3, 8),
         std::nullopt},
        {R"({"showWithoutTime": true, "duration": "PT0M"})", at(2025, 3, 7), at(2025, 3, 8),
         std::nullopt},
        {R"({"showWithoutTime": true, "duration": "P1DT1M"})", at(2025, 3, 7), at(2025, 3, 9),
         std::nullopt},
        {R"({"showWithoutTime": true, "duration": "P99999999W"})", at(2025, 3, 7), at(2025, 3, 7),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const auto e = read(c.extra);
        ASSERT_TRUE(e) << c.extra;
        EXPECT_EQ(e->start, c.start) << c.extra;
        EXPECT_EQ(e->end, c.end) << c.extra;
        EXPECT_EQ(e->time_zone ? std::optional(e->time_zone->name()) : std::nullopt, c.zone)
            << c.extra;
    }
}

TEST(EventReading, StatusPrivacyAndDescription) {
    auto e = read(R"({"freeBusyStatus": "free", "status": "tentative", "privacy": "secret"})");
    EXPECT_EQ(e->show_as, event::ShowAs::Free);
    EXPECT_EQ(e->privacy, event::Privacy::Secret);
    e = read(R"({"freeBusyStatus": "busy", "status": "cancelled", "privacy": "Private"})");
    EXPECT_TRUE(e->cancelled);
    EXPECT_EQ(e->show_as, event::ShowAs::Busy);
    EXPECT_EQ(e->privacy, event::Privacy::Public);
    e = read(
        R"({"description": "<b>Hi</b>", "descriptionContentType": "text/html; charset=utf-8"})");
    EXPECT_EQ(e->description, "Hi");
    EXPECT_EQ(e->description_html, "<b>Hi</b>");
    e = read(R"({"description": "<b>Hi</b>", "descriptionContentType": "TEXT/HTML"})");
    EXPECT_EQ(e->description, "<b>Hi</b>");
    EXPECT_EQ(e->description_html, std::nullopt);
    e = read(R"({"keywords": {"a": true, "b": false, "c": true}, "title": 3})");
    EXPECT_EQ(e->keywords, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(e->title, "");
}

TEST(EventReading, ParticipantsAndOrganizer) {
    auto e = read(R"({"organizerCalendarAddress": "MAILTO:chef@example.org", "participants": {
        "c": {"calendarAddress": "mailto:chef@example.org", "name": "Chef", "roles": {"chair": true}},
        "z": {"email": "zed@example.org", "name": "ZED@example.org", "roles": {"attendee": true},
              "participationStatus": "declined"},
        "b": {"sendTo": {"imip": "mailto:bob@example.org"}, "roles": {"optional": true},
              "participationStatus": "accepted"},
        "x": {"calendarAddress": "mailto:chair@example.org", "roles": {"chair": true}},
        "n": {"name": "ohne Adresse", "roles": {"attendee": true}}}})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->organizer, (event::CalendarUser{"Chef", "chef@example.org"}));
    EXPECT_EQ(e->participants,
              (std::vector<event::Participant>{
                  {"", "bob@example.org", true, event::ParticipationStatus::Accepted},
                  {"", "zed@example.org", false, event::ParticipationStatus::Declined}}));
    // An organizer address without a participants object gives no organizer; with an empty
    // one it gives the address with an empty name.
    EXPECT_EQ(read(R"({"organizerCalendarAddress": "mailto:o@example.org"})")->organizer,
              std::nullopt);
    EXPECT_EQ(read(R"({"organizerCalendarAddress": "mailto:o@example.org", "participants": {}})")
                  ->organizer,
              (event::CalendarUser{"", "o@example.org"}));
    EXPECT_EQ(
        read(R"({"replyTo": {"imip": "mailto:r@example.org"}, "participants": {}})")->organizer,
        (event::CalendarUser{"", "r@example.org"}));
}

TEST(CalendarAddress, Table) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"calendarAddress": "mailto:Anna@Example.org"})", "Anna@Example.org"},
        {R"({"calendarAddress": "Mailto:anna@example.org"})", "Mailto:anna@example.org"},
        {R"({"calendarAddress": 5, "sendTo": {"imip": "MAILTO:b@example.org"}})", "b@example.org"},
        {R"({"sendTo": {}, "email": "e@example.org"})", "e@example.org"},
        {R"({"calendarAddress": "mailto:", "email": "e@example.org"})", std::nullopt},
        {R"({"calendarAddress": ""})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& [text, address] : cases)
        EXPECT_EQ(calendar_address(json(text)), address) << text;
}

TEST(EventReading, RecurrenceRules) {
    using recurrence::Frequency;
    using recurrence::RecurrenceEnd;
    using recurrence::Weekday;
    const auto rule = [](RecurrenceEnd end, std::uint32_t interval, Frequency f,
                         std::uint8_t weekdays = 0,
                         std::optional<recurrence::RuleParts> parts = std::nullopt) {
        return recurrence::RecurrenceRule{end, interval, f, weekdays, std::move(parts)};
    };
    const auto days = [](std::vector<recurrence::NthWeekday> by_day) {
        recurrence::RuleParts parts;
        parts.by_day = std::move(by_day);
        return parts;
    };
    recurrence::RuleParts every_part;
    every_part.by_day = {{Weekday::Friday, 1}, {Weekday::Sunday, -1}, {Weekday::Monday, 0}};
    every_part.by_month_day = {1, -1};
    every_part.by_month = {2, 12};
    every_part.by_year_day = {100, -366};
    every_part.by_week_no = {53, -1};
    every_part.by_hour = {0, 23};
    every_part.by_minute = {0, 59};
    every_part.by_second = {0, 60};
    every_part.by_set_position = {1, -1};
    every_part.first_day_of_week = Weekday::Sunday;
    recurrence::RuleParts sunday_weeks;
    sunday_weeks.first_day_of_week = Weekday::Sunday;
    struct Case {
        const char* rule;
        std::optional<recurrence::RecurrenceRule> expected;
    };
    const Case cases[] = {
        {R"({"frequency": "weekly", "byDay": [{"day": "fr"}, {"day": "mo"}, {"day": "xx"}, 3]})",
         rule(RecurrenceEnd::never(), 1, Frequency::Weekly, 0b10001)},
        {R"({"frequency": "weekly", "firstDayOfWeek": "mo", "byDay": [{"day": "tu"}]})",
         rule(RecurrenceEnd::never(), 1, Frequency::Weekly, 0b10)},
        {R"({"frequency": "weekly", "firstDayOfWeek": "su", "interval": 2})",
         rule(RecurrenceEnd::never(), 2, Frequency::Weekly, 0, sunday_weeks)},
        {R"({"frequency": "monthly", "byDay": [{"day": "mo"}], "interval": 0, "count": 0})",
         rule(RecurrenceEnd::after(0), 1, Frequency::Monthly, 0, days({{Weekday::Monday, 0}}))},
        {R"({"frequency": "monthly", "byDay": [{"day": "fr", "nthOfPeriod": 1}]})",
         rule(RecurrenceEnd::never(), 1, Frequency::Monthly, 0, days({{Weekday::Friday, 1}}))},
        {R"({"frequency": "weekly", "byDay": [{"day": "fr", "nthOfPeriod": -2}]})",
         rule(RecurrenceEnd::never(), 1, Frequency::Weekly, 0, days({{Weekday::Friday, -2}}))},
        {R"({"frequency": "yearly", "firstDayOfWeek": "su",
             "byDay": [{"day": "fr", "nthOfPeriod": 1}, {"day": "su", "nthOfPeriod": -1},
                       {"day": "mo"}, {"day": "mo", "nthOfPeriod": 0}, {"day": "tu", "nthOfPeriod": 54},
                       {"day": "fr", "nthOfPeriod": 1}],
             "byMonthDay": [1, -1, 0, 32, 1, "2"], "byMonth": ["2", "12", "5L", "13", 3],
             "byYearDay": [100, -366, 367], "byWeekNo": [53, -1, 54],
             "byHour": [0, 23, 24, -1], "byMinute": [0, 59, 60], "bySecond": [0, 60, 61],
             "bySetPosition": [1, -1, 0]})",
         rule(RecurrenceEnd::never(), 1, Frequency::Yearly, 0, every_part)},
        {R"({"frequency": "daily", "interval": 20000, "until": "2025-06-30T09:00:00"})",
         rule(RecurrenceEnd::until_time({2025, 6, 30, 9, 0, 0, 0}), 10000, Frequency::Daily)},
        {R"({"frequency": "daily", "interval": 2.5, "count": -1, "until": "nie"})",
         rule(RecurrenceEnd::never(), 1, Frequency::Daily)},
        {R"({"frequency": "yearly", "count": 99999999999, "until": "2025-06-30T09:00:00"})",
         rule(RecurrenceEnd::after(4294967295u), 1, Frequency::Yearly)},
        {R"({"frequency": "hourly", "interval": 2})",
         rule(RecurrenceEnd::never(), 2, Frequency::Hourly)},
        {R"({"frequency": "minutely"})", rule(RecurrenceEnd::never(), 1, Frequency::Minutely)},
        {R"({"frequency": "fortnightly"})", std::nullopt},
    };
    for (const Case& c : cases) {
        Json object = Json::object();
        object["recurrenceRules"] = Json::array({json(c.rule)});
        EXPECT_EQ(recurrence_rule_from_json(object), c.expected) << c.rule;
    }
    // Without a rule the overrides are not read.
    EXPECT_TRUE(read(R"({"recurrenceRules": [{"frequency": "fortnightly"}],
                         "recurrenceOverrides": {"2025-03-08T08:00:00": {"title": "x"}}})")
                    ->overrides.empty());
}

TEST(EventReading, Overrides) {
    const auto e = read(R"({"duration": "PT1H", "recurrenceRules": [{"frequency": "daily"}],
        "recurrenceOverrides": {
          "2025-03-10T08:00:00Z": {"title": "Z-Schlüssel"},
          "2025-03-09T08:00:00": {"excluded": true},
          "2025-03-11T08:00:00": {"participants": {}},
          "2025-03-12T08:00:00": {"locations": null},
          "2025-03-13T08:00:00": {"locations/1/name": "Raum 2", "start": "2025-03-13T09:00:00"},
          "2025-03-14T08:00:00": {"duration": "PT2H"},
          "kaputt": {"title": "x"}}})");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->overrides.size(), 6u);
    EXPECT_TRUE(e->overrides[0].excluded);
    EXPECT_EQ(e->overrides[1].recurrence_id, at(2025, 3, 10, 8));
    EXPECT_EQ(e->overrides[1].title, "Z-Schlüssel");
    EXPECT_EQ(e->overrides[1].end, at(2025, 3, 10, 9));
    // A patch of nothing read here keeps the occurrence as it is.
    EXPECT_EQ(e->overrides[2].recurrence_id, at(2025, 3, 11, 8));
    EXPECT_EQ(e->overrides[2].start, at(2025, 3, 11, 8));
    EXPECT_EQ(e->overrides[2].end, at(2025, 3, 11, 9));
    EXPECT_EQ(e->overrides[2].title, std::nullopt);
    EXPECT_EQ(e->overrides[3].location, "");
    EXPECT_EQ(e->overrides[4].location, "Raum 2");
    EXPECT_EQ(e->overrides[4].start, at(2025, 3, 13, 9));
    EXPECT_EQ(e->overrides[4].end, at(2025, 3, 13, 10));
    EXPECT_EQ(e->overrides[5].end, at(2025, 3, 14, 10));
    EXPECT_EQ(e->overrides[5].title, std::nullopt);
}

TEST(EventReading, TheFirstQualifyingAlertIsTheReminder) {
    const auto e = read(R"({"alerts": {
        "a": {"trigger": {"offset": "-PT5M", "relativeTo": "end"}},
        "b": {"trigger": {"offset": "PT15M"}},
        "c": {"trigger": "nein"},
        "d": {"trigger": {"@type": "Falsch", "offset": "-PT10M"}, "acknowledged": "2025-03-07T07:50:00Z"},
        "e": {"trigger": {"offset": "-PT20M"}}}})");
    EXPECT_EQ(e->alert_minutes, 10u);
    EXPECT_EQ(e->alert_acknowledged, (time::Instant{1741333800, 0}));
    EXPECT_EQ(reminder_alert_key(json(R"({"alerts": {"x": {"trigger": {"offset": "PT1M"}}}})")),
              std::nullopt);
    EXPECT_EQ(
        read(R"({"alerts": {"a": {"trigger": {"offset": "-PT5M"}, "acknowledged": "gestern"}}})")
            ->alert_acknowledged,
        std::nullopt);
}

TEST(EventReading, Locations) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"locations": {"1": {"name": "Raum"}}, "virtualLocations": {"v": {"uri": "https://x"}}})",
         "Raum"},
        {R"({"locations": {"1": {"name": ""}}, "virtualLocations": {"v": {"uri": "https://x"}}})",
         "https://x"},
        {R"({"virtualLocations": {"v": {"uri": "", "name": "Stream"}}})", "Stream"},
        {R"({"locations": {"1": {}, "2": {"name": "Zwei"}}})", ""},
        {R"({"locations": []})", ""},
    };
    for (const auto& [text, location] : cases)
        EXPECT_EQ(location_text(json(text)), location) << text;
}

} // namespace
