#include "ostrel_calendar_model/validate.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/expected.hpp>

namespace {

using namespace ostrel_calendar_model;
using event::Event;
using event::EventDraft;
using recurrence::RecurrenceEnd;
using test_support::FailsWith;
using test_support::HasValue;
using testing::ElementsAre;
using time::CivilDateTime;
using validate::EventProblem;

CivilDateTime at(int y, int mo, int d, int h = 0) {
    return {static_cast<std::int16_t>(y),
            static_cast<std::uint8_t>(mo),
            static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(h),
            0,
            0,
            0};
}

Event timed() {
    Event e;
    e.title = "Meeting";
    e.time_zone = time::TimeZone::utc();
    e.start = at(2024, 6, 3, 10);
    e.end = at(2024, 6, 3, 11);
    return e;
}

recurrence::RecurrenceRule rule(std::uint32_t interval, RecurrenceEnd end) {
    return {end, interval, recurrence::Frequency::Daily, 0, {}};
}

TEST(Validate, ProblemsComeInTheirFixedOrder) {
    EXPECT_THAT(validate::validate_event(timed()), HasValue());
    Event e = timed();
    e.title = " \t\u3000";
    e.end = at(2024, 6, 3, 9);
    e.time_zone.reset();
    e.participants = {{"", "bad", false, {}}, {"", "also bad", false, {}}};
    e.recurrence = rule(1, RecurrenceEnd::after(0));
    EXPECT_THAT(
        validate::validate_event(e),
        FailsWith(ElementsAre(EventProblem::TitleMissing, EventProblem::EndBeforeStart,
                              EventProblem::TimeZoneMissing, EventProblem::AttendeeAddressInvalid,
                              EventProblem::RecurrenceWithoutOccurrence)));
}

TEST(Validate, TimesAndRules) {
    Event zero = timed();
    zero.end = zero.start;
    EXPECT_THAT(validate::validate_event(zero), HasValue());
    zero.all_day = true;
    zero.time_zone.reset();
    EXPECT_THAT(validate::validate_event(zero),
                FailsWith(ElementsAre(EventProblem::EndBeforeStart)));

    Event r = timed();
    r.recurrence = rule(0, RecurrenceEnd::until_date({2024, 1, 1}));
    EXPECT_THAT(validate::validate_event(r),
                FailsWith(ElementsAre(EventProblem::RecurrenceWithoutOccurrence)));
    r.recurrence = rule(1, RecurrenceEnd::until_date({2024, 6, 2}));
    EXPECT_THAT(validate::validate_event(r),
                FailsWith(ElementsAre(EventProblem::RecurrenceEndsBeforeStart)));
    r.recurrence = rule(1, RecurrenceEnd::until_date({2024, 6, 3}));
    EXPECT_THAT(validate::validate_event(r), HasValue());
    r.recurrence = rule(1, RecurrenceEnd::never());
    EXPECT_THAT(validate::validate_event(r), HasValue());
}

TEST(Validate, PlausibleAddresses) {
    for (const char* good :
         {"a@b", "anna.berg@example.org", "j\xc3\xbcrgen@m\xc3\xbcller.de",
          "\xe7\x94\xb0\xe4\xb8\xad@\xe4\xbe\x8b.jp", "a+tag@x-y.de", "a@\xd9\xa3"})
        EXPECT_TRUE(validate::is_plausible_address(good)) << good;
    for (const char* bad : {"",       "@b",    "a@",   ".a@b",    "a.@b",  "a..b@c",      "a@b..c",
                            "a@.b",   "a@-b",  "a@b.", "a@b-",    "a b@c", "a@b@c",       "a@b_c",
                            "a\"b@c", "a,b@c", "ab",   "a\x01@b", " a@b",  "a\xc2\xa0@b", "a@b c"})
        EXPECT_FALSE(validate::is_plausible_address(bad)) << bad;
}

TEST(Validate, DraftsOfAllDayEvents) {
    EventDraft d;
    d.title = "  Holiday ";
    d.all_day = true;
    d.time_zone = time::TimeZone::utc();
    d.start = at(2024, 2, 28, 9);
    d.end = at(2024, 2, 28, 17);
    d.overrides = {recurrence::RecurrenceOverride{}};
    auto built = EventDraft::build(d);
    ASSERT_THAT(built, HasValue());
    EXPECT_EQ(built->start, at(2024, 2, 28));
    EXPECT_EQ(built->end, at(2024, 2, 29));
    EXPECT_FALSE(built->time_zone);
    EXPECT_EQ(built->title, "Holiday");
    EXPECT_TRUE(built->overrides.empty());
    EXPECT_TRUE(built->id.empty());

    d.start = at(2023, 2, 28);
    d.end = at(2023, 2, 28);
    EXPECT_EQ(EventDraft::build(d)->end, at(2023, 3, 1));
    d.start = at(2024, 12, 31);
    d.end = at(2024, 12, 31);
    EXPECT_EQ(EventDraft::build(d)->end, at(2025, 1, 1));
    d.start = at(9999, 12, 31);
    d.end = at(9999, 12, 31);
    EXPECT_THAT(EventDraft::build(d), FailsWith(ElementsAre(EventProblem::EndBeforeStart)));

    Event stored;
    stored.all_day = true;
    stored.title = "x";
    stored.start = at(2024, 5, 3);
    stored.end = at(2024, 5, 4);
    EXPECT_EQ(EventDraft::from_event(stored).end, at(2024, 5, 3));
    EXPECT_EQ(*EventDraft::build(EventDraft::from_event(stored)), stored);
    stored.end = stored.start;
    EXPECT_EQ(EventDraft::from_event(stored).end, at(2024, 5, 3));

    Event series = timed();
    series.recurrence = rule(1, RecurrenceEnd::after(3));
    series.set_override(at(2024, 6, 4, 10), recurrence::RecurrenceOverride{});
    EXPECT_EQ(EventDraft::build(EventDraft::from_event(series))->overrides, series.overrides);
}

} // namespace
