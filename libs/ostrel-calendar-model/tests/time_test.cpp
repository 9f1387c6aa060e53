#include "ostrel_calendar_model/event.hpp"
#include "ostrel_calendar_model/time.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ostrel_calendar_model;
using time::CivilDateTime;
using time::Date;

CivilDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return {static_cast<std::int16_t>(y),
            static_cast<std::uint8_t>(mo),
            static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(mi),
            static_cast<std::uint8_t>(s),
            0};
}

time::TimeZone berlin() {
    return *time::TimeZone::named("Europe/Berlin");
}

TEST(Time, MinutesBetweenTruncatesTowardsZero) {
    EXPECT_EQ(time::minutes_between(at(2024, 5, 1, 10, 0, 30), at(2024, 5, 1, 10, 1, 29)), 0);
    EXPECT_EQ(time::minutes_between(at(2024, 5, 1, 10, 1, 29), at(2024, 5, 1, 10, 0, 30)), 0);
    EXPECT_EQ(time::minutes_between(at(2024, 5, 1, 10, 0), at(2024, 5, 1, 9, 58, 30)), -1);
    EXPECT_EQ(time::minutes_between(at(2024, 2, 28, 12), at(2024, 3, 1, 12)), 2 * 1440);
    CivilDateTime half = at(2024, 5, 1, 10, 0, 59);
    half.nanosecond = 999'999'999;
    EXPECT_EQ(time::minutes_between(at(2024, 5, 1, 10), half), 0);
    EXPECT_EQ(time::minutes_between(half, at(2024, 5, 1, 10)), 0);
    EXPECT_EQ(time::minutes_between(at(-9999, 1, 1), at(9999, 12, 31)), 10'518'455'520);
    EXPECT_EQ(time::minutes_between(at(2024, 13, 1), at(2024, 5, 1)), 0);
}

TEST(Time, AddMinutesCarriesIntoTheDate) {
    EXPECT_EQ(time::add_minutes(at(2025, 12, 31, 23, 30), 60), at(2026, 1, 1, 0, 30));
    EXPECT_EQ(time::add_minutes(at(2024, 3, 1, 0, 10), -20), at(2024, 2, 29, 23, 50));
    EXPECT_EQ(time::add_minutes(at(2023, 3, 1, 0, 10), -20), at(2023, 2, 28, 23, 50));
    EXPECT_EQ(time::add_minutes(at(2024, 2, 28, 12), 1440), at(2024, 2, 29, 12));
    // No zone involved: the wall time in Berlin's spring gap is produced as such.
    EXPECT_EQ(time::add_minutes(at(2024, 3, 31, 1, 30), 60), at(2024, 3, 31, 2, 30));
    EXPECT_EQ(time::add_minutes(at(2024, 1, 1), -1440 * 365), at(2023, 1, 1));
}

TEST(Time, AddMinutesAtTheLimitsReturnsTheInput) {
    const CivilDateTime late = at(9999, 6, 1, 12);
    EXPECT_EQ(time::add_minutes(late, 366 * 1440), late);
    const CivilDateTime early = at(-9999, 1, 1, 0, 0);
    EXPECT_EQ(time::add_minutes(early, -1), early);
    EXPECT_EQ(time::add_minutes(at(2024, 1, 1), 10'518'456'961), at(2024, 1, 1));
    EXPECT_EQ(time::add_minutes(at(2024, 1, 1), -10'518'456'961), at(2024, 1, 1));
    EXPECT_EQ(time::add_minutes(at(9999, 12, 31, 23, 59), 0), at(9999, 12, 31, 23, 59));
    EXPECT_EQ(time::add_minutes(at(9999, 12, 31, 23, 58), 1), at(9999, 12, 31, 23, 59));
}

TEST(Time, ConvertZoneReadsGapsAndFoldsWithTheEarlierOffset) {
    const auto utc = time::TimeZone::utc();
    struct Case {
        CivilDateTime in;
        CivilDateTime out;
    };
    const Case cases[] = {
        {at(2024, 1, 15, 12), at(2024, 1, 15, 11)},
        {at(2024, 7, 15, 12), at(2024, 7, 15, 10)},
        {at(2024, 3, 31, 2, 30), at(2024, 3, 31, 1, 30)},   // gap: read as 03:30 summer time
        {at(2024, 10, 27, 2, 30), at(2024, 10, 27, 0, 30)}, // fold: the earlier instant
        {at(2024, 1, 1, 0, 30), at(2023, 12, 31, 23, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(time::convert_zone(c.in, berlin(), utc), c.out);
    // The gap time seen in Berlin again is the time after the gap.
    EXPECT_EQ(time::convert_zone(at(2024, 3, 31, 2, 30), berlin(), berlin()),
              at(2024, 3, 31, 3, 30));
    EXPECT_EQ(time::convert_zone(at(2024, 7, 15, 10), utc, berlin()), at(2024, 7, 15, 12));
    const auto tokyo = *time::TimeZone::named("Asia/Tokyo");
    EXPECT_EQ(time::convert_zone(at(2024, 7, 15, 12), std::nullopt, tokyo), at(2024, 7, 15, 12));
    const auto plus2 = *time::TimeZone::fixed(std::chrono::hours(2));
    EXPECT_EQ(plus2.name(), "+02:00");
    EXPECT_EQ(time::convert_zone(at(2024, 1, 15, 12), berlin(), plus2), at(2024, 1, 15, 13));
    // At the edge of the range the input comes back.
    EXPECT_EQ(time::convert_zone(at(-9999, 1, 1, 0, 30), tokyo, utc), at(-9999, 1, 1, 0, 30));
}

TEST(Time, ZonesAndInstants) {
    EXPECT_FALSE(time::TimeZone::named("Mars/Olympus"));
    EXPECT_FALSE(time::TimeZone::fixed(std::chrono::hours(24)));
    EXPECT_EQ(*time::TimeZone::named("Europe/Berlin"), berlin());
    EXPECT_FALSE(berlin() == time::TimeZone::utc());
    const auto ts = time::to_timestamp(at(2024, 3, 31, 2, 30), berlin());
    ASSERT_TRUE(ts);
    EXPECT_EQ(ts->seconds, 1'711'848'600); // 2024-03-31T01:30:00Z
    EXPECT_EQ(time::to_timestamp(at(1970, 1, 1), time::TimeZone::utc())->seconds, 0);
    EXPECT_FALSE(time::to_timestamp(at(2024, 2, 30), berlin()));
}

TEST(Time, LastCoveredDate) {
    struct Case {
        CivilDateTime start;
        CivilDateTime end;
        Date last;
    };
    const Case cases[] = {
        {at(2024, 5, 5), at(2024, 5, 7), {2024, 5, 6}},
        {at(2024, 5, 5, 9), at(2024, 5, 5, 9), {2024, 5, 5}},
        {at(2024, 4, 30, 22), at(2024, 5, 1), {2024, 4, 30}},
        {at(2024, 2, 29, 10), at(2024, 3, 1), {2024, 2, 29}},
        {at(2023, 12, 31, 10), at(2024, 1, 1), {2023, 12, 31}},
        {at(2024, 5, 5, 9), at(2024, 5, 6, 0, 0, 1), {2024, 5, 6}},
        {at(-9999, 1, 1), at(-9999, 1, 1, 0, 0, 0), {-9999, 1, 1}},
    };
    for (const Case& c : cases) {
        recurrence::Occurrence o;
        o.start = c.start;
        o.end = c.end;
        EXPECT_EQ(time::last_covered_date(o), c.last);
    }
}

} // namespace

namespace {

// The carrier gives what convert_zone gives for walks over years of wall times (every few
// hours, so each change of offset is met), minute by minute forwards and backwards through
// nights of changes, so each gap and fold is met from both sides, and for jumps back and forth
// between far-apart times.
TEST(Time, ACarrierGivesWhatConvertZoneGives) {
    std::vector<std::optional<time::TimeZone>> zones = {std::nullopt, time::TimeZone::utc()};
    for (const char* name : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                             "Pacific/Apia", "Asia/Kathmandu", "America/Sao_Paulo"})
        zones.push_back(time::TimeZone::named(name));
    zones.push_back(time::TimeZone::fixed(std::chrono::seconds(-(9 * 3'600 + 30 * 60))));
    zones.push_back(time::TimeZone::fixed(std::chrono::seconds(13 * 3'600)));

    std::vector<CivilDateTime> walk;
    // Every 97 minutes from 2010 to 2013 (Apia skipped 30 December 2011).
    for (CivilDateTime t = at(2010, 1, 1); t < at(2013, 1, 1); t = time::add_minutes(t, 97))
        walk.push_back(t);
    // Every minute across the nights of the changes in Europe, America and Lord Howe.
    for (const CivilDateTime& night : {at(2024, 3, 31), at(2024, 10, 27), at(2024, 3, 10),
                                       at(2024, 11, 3), at(2024, 4, 7), at(2024, 10, 6)})
        for (int m = 0; m < 6 * 60; ++m)
            walk.push_back(time::add_minutes(night, m));
    // And backwards, so that a fold is met from the later side.
    for (const CivilDateTime& night : {at(2024, 10, 27), at(2024, 11, 3), at(2024, 4, 7)})
        for (int m = 6 * 60; m > 0; --m)
            walk.push_back(time::add_minutes(night, m));
    // Far apart, in both directions, and at the ends of the range.
    for (const CivilDateTime& t : {at(1890, 6, 1, 12), at(2100, 7, 1, 3), at(1970, 1, 1),
                                   at(2024, 3, 31, 2, 30), at(2024, 10, 27, 2, 30), at(-9999, 1, 1),
                                   at(9999, 12, 31, 23, 59, 59), at(1, 1, 1), at(2024, 2, 30)})
        walk.push_back(t);
    walk.back().nanosecond = 5;

    for (const auto& source : zones) {
        for (const auto& target : zones) {
            if (!target)
                continue;
            time::ZoneCarrier carry(source, *target);
            for (const CivilDateTime& t : walk) {
                const CivilDateTime expected = time::convert_zone(t, source, *target);
                const CivilDateTime got = carry(t);
                ASSERT_EQ(got, expected)
                    << (source ? source->name() : "floating") << " to " << target->name() << " at "
                    << t.year << "-" << int(t.month) << "-" << int(t.day) << " " << int(t.hour)
                    << ":" << int(t.minute);
            }
        }
    }
}

} // namespace
