#include "ostrel_calendar_model/recurrence.hpp"
#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"

#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_jmap_calendar::mapping;
namespace time = ostrel_calendar_model::time;

std::string fixture(const char* name) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/rfc8984/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Server objects of every kind the mapping reads: events, calendars, principals, busy periods.
void read_all(std::string_view text) {
    static const auto berlin = *time::TimeZone::named("Europe/Berlin");
    static const ostrel_calendar_model::event::CalendarUser user{"", "anna@example.org"};
    const auto value = ostrel_jmap::client::json::parse(text);
    if (!value)
        return;
    if (const auto e = event_from_json(*value, "a1", berlin)) {
        // Whatever was read can be written again, and writing over the object reads back.
        Json merged = *value;
        apply_patch(merged, event_to_json(*e, *value, user));
        EXPECT_TRUE(event_from_json(merged, "a1", berlin).has_value());
        (void)update_patch(*e, *e, *value, user);
        // The walk over whatever rule was read, without the copies a kept occurrence makes.
        (void)ostrel_calendar_model::recurrence::expand(*e, e->start.date(), e->start.date(),
                                                        berlin);
        (void)ostrel_calendar_model::recurrence::series_end(*e);
    }
    (void)calendar_from_json(*value, "a1", user, 3);
    (void)busy_period_from_json(berlin, *value);
    (void)directory_entry_from_json(*value);
    (void)meeting_link_from_json(*value);
    if (value->is_object()) {
        Json copy = *value;
        apply_patch(copy, *value);
    }
}

TEST(MappingFuzz, ServerObjectsReadInLinearTime) {
    test_support::fuzz::Options options;
    options.inputs = 1500;
    options.tokens = {"\"participants\"",
                      "\"recurrenceOverrides\"",
                      "\"alerts\"",
                      "\"trigger\"",
                      "\"offset\"",
                      "\"-PT15M\"",
                      "\"P1DT\"",
                      "\"2025-03-07T09:00:00\"",
                      "null",
                      "true",
                      "\"roles\"",
                      "\"owner\"",
                      "\"mailto:a@b\"",
                      "\"/\"",
                      "\"#abc\"",
                      "\"virtualLocations\"",
                      "\"velkmeet\"",
                      "\"showWithoutTime\"",
                      "\"byDay\"",
                      "\"nthOfPeriod\"",
                      "\"byMonthDay\"",
                      "\"bySetPosition\"",
                      "\"minutely\"",
                      ",",
                      ":"};
    const std::vector<std::string> corpus = {
        fixture("participants.json"),
        fixture("overrides.json"),
        fixture("localized.json"),
        R"({"id":"r","calendarIds":{"c":true},"start":"2026-01-31T10:00:00","timeZone":"Europe/Berlin",)"
        R"("recurrenceRules":[{"frequency":"monthly","interval":2,"firstDayOfWeek":"su",)"
        R"("byDay":[{"day":"fr","nthOfPeriod":1},{"day":"su","nthOfPeriod":-1},{"day":"mo"}],)"
        R"("byMonthDay":[1,-1],"byMonth":["2","5L"],"byYearDay":[100],"byWeekNo":[20],)"
        R"("byHour":[9],"byMinute":[30],"bySecond":[0],"bySetPosition":[1,-1],"count":5}]})",
        R"({"id":"n","calendarIds":{"c":true},"start":"2026-01-31T10:00:00","timeZone":"Europe/Berlin",)"
        R"("recurrenceRules":[{"frequency":"minutely","byMonthDay":[31],"byMonth":["2"]}]})",
        R"({"id":"s","calendarIds":{"c":true},"start":"2026-01-05T10:00:00","timeZone":"Europe/Berlin",)"
        R"("recurrenceRules":[{"frequency":"monthly","byDay":[{"day":"mo"}],"bySetPosition":[6]}]})",
        R"({"id":"f","calendarIds":{"c":true},"start":"2026-01-05T10:00:00","timeZone":"Europe/Berlin",)"
        R"("recurrenceRules":[{"frequency":"monthly","byDay":[{"day":"mo","nthOfPeriod":1}],)"
        R"("byMonthDay":[20],"count":3}]})",
        R"({"id":"c","name":"Kal","color":"#+1f","myRights":{"mayWriteAll":true},"sortOrder":2})",
        R"({"utcStart":"2024-01-15T08:00:00+02:00","utcEnd":"2024-01-15T09:00:00Z","busyStatus":"tentative"})",
        R"({"id":"p","email":"b@example.org","type":"individual","description":"B"})",
    };
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, read_all));
}

TEST(MappingFuzz, TextFormsReadInLinearTime) {
    test_support::fuzz::Options options;
    options.tokens = {"P", "T", "W", "D", "H", "M", "S", ".", "-", "+", "Z", ":", "9999"};
    const std::vector<std::string> corpus = {"P1DT2H3M4S", "-PT15M", "2025-03-07T09:05:00.25Z",
                                             "2024-01-15T10:00:00+02:00", "<p>a&amp;lt;b</p>"};
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [](std::string_view in) {
        if (const auto minutes = parse_duration(in);
            minutes && *minutes > -1'000'000'000 && *minutes < 1'000'000'000) {
            EXPECT_EQ(parse_duration(format_duration(*minutes)), minutes) << in;
        }
        if (const auto t = parse_local_datetime(in)) {
            EXPECT_EQ(
                parse_local_datetime(format_local_datetime(*t)),
                (time::CivilDateTime{t->year, t->month, t->day, t->hour, t->minute, t->second, 0}));
        }
        (void)parse_rfc3339(in);
        (void)html_to_text(in);
    }));
}

TEST(MappingFuzz, ManyParticipantsAndOverridesCostLinearTime) {
    static const auto berlin = *time::TimeZone::named("Europe/Berlin");
    const auto make = [](std::size_t n) {
        std::string text = R"({"id":"e","calendarIds":{"c":true},"start":"2025-01-01T09:00:00",)"
                           R"("recurrenceRules":[{"frequency":"daily"}],"participants":{)";
        for (std::size_t i = 0; i < n; ++i)
            text +=
                (i ? "," : "") +
                fmt::format(
                    R"("p{0}":{{"calendarAddress":"mailto:u{0}@x","roles":{{"attendee":true}}}})",
                    i);
        text += R"(},"recurrenceOverrides":{)";
        for (std::size_t i = 0; i < n; ++i)
            text += (i ? "," : "") + fmt::format(R"("2025-{:02}-{:02}T09:00:00":{{"title":"t"}})",
                                                 1 + i % 12, 1 + i % 28);
        return text + "}}";
    };
    const double ratio = test_support::fuzz::growth(
        make,
        [](std::string_view text) {
            const auto value = ostrel_jmap::client::json::parse(text);
            ASSERT_TRUE(value);
            (void)event_from_json(*value, "a1", berlin);
        },
        400);
    EXPECT_LT(ratio, 20.0);
}

} // namespace
