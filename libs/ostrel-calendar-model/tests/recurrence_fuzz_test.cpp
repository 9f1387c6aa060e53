// Random rules, built from the fuzzer's bytes, expanded over random ranges: every rule, also one
// that can never produce a date, costs a bounded walk, and the result keeps its promises.

#include "ostrel_calendar_model/recurrence.hpp"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_calendar_model;

struct Bytes {
    std::string_view in;
    std::size_t at = 0;
    std::uint32_t next(std::uint32_t bound) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | (at < in.size() ? static_cast<unsigned char>(in[at++]) : 0u);
        return bound == 0 ? v : v % bound;
    }
};

time::CivilDateTime any_time(Bytes& b) {
    return {static_cast<std::int16_t>(static_cast<int>(b.next(20'000)) - 9'999),
            static_cast<std::uint8_t>(1 + b.next(12)),
            static_cast<std::uint8_t>(1 + b.next(31)),
            static_cast<std::uint8_t>(b.next(24)),
            static_cast<std::uint8_t>(b.next(60)),
            0,
            0};
}

// Mostly values a rule may hold, some it may not.
template <class T> std::vector<T> any_list(Bytes& b, int low, int high) {
    std::vector<T> out;
    for (std::uint32_t i = b.next(4); i > 0; --i)
        out.push_back(static_cast<T>(low - 2 + static_cast<int>(b.next(high - low + 5))));
    return out;
}

recurrence::RuleParts any_parts(Bytes& b) {
    recurrence::RuleParts p;
    for (std::uint32_t i = b.next(4); i > 0; --i)
        p.by_day.push_back({static_cast<recurrence::Weekday>(b.next(7)),
                            static_cast<std::int16_t>(static_cast<int>(b.next(11)) - 5)});
    p.by_month_day = any_list<std::int8_t>(b, -31, 31);
    p.by_month = any_list<std::uint8_t>(b, 1, 12);
    p.by_year_day = any_list<std::int16_t>(b, -366, 366);
    p.by_week_no = any_list<std::int8_t>(b, -53, 53);
    p.by_hour = any_list<std::uint8_t>(b, 0, 23);
    p.by_minute = any_list<std::uint8_t>(b, 0, 59);
    p.by_second = any_list<std::uint8_t>(b, 0, 60);
    p.by_set_position = any_list<std::int16_t>(b, -5, 5);
    p.first_day_of_week = static_cast<recurrence::Weekday>(b.next(7));
    return p;
}

// The bytes that make `expand_one` read these values in turn.
std::string values(std::initializer_list<std::uint32_t> list) {
    std::string out;
    for (const std::uint32_t v : list)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>(v >> shift & 0xff));
    return out;
}

void expand_one(std::string_view in) {
    Bytes b{in};
    event::Event e;
    const auto zone = b.next(3);
    if (zone == 1)
        e.time_zone = time::TimeZone::named("Europe/Berlin");
    else if (zone == 2)
        e.time_zone = time::TimeZone::utc();
    e.start = any_time(b);
    e.end = time::add_minutes(e.start, static_cast<std::int64_t>(b.next(5000)) - 1000);
    recurrence::RecurrenceRule rule;
    rule.frequency = static_cast<recurrence::Frequency>(b.next(7));
    rule.interval = b.next(2) == 0 ? b.next(4) : b.next(0);
    rule.weekdays = static_cast<std::uint8_t>(b.next(256));
    switch (b.next(3)) {
    case 0:
        rule.end = recurrence::RecurrenceEnd::never();
        break;
    case 1:
        rule.end = recurrence::RecurrenceEnd::after(b.next(0));
        break;
    default:
        rule.end = recurrence::RecurrenceEnd::until_date(any_time(b).date());
        break;
    }
    if (b.next(2) == 0)
        rule.parts = any_parts(b);
    e.recurrence = rule;
    for (std::uint32_t i = b.next(4); i > 0; --i) {
        recurrence::RecurrenceOverride o;
        o.excluded = b.next(2) == 0;
        o.start = any_time(b);
        o.end = any_time(b);
        e.set_override(any_time(b), o);
    }
    // Mostly ranges near the start, where the walk does its work.
    const time::Date first =
        b.next(2) == 0 ? time::add_days(e.start.date(), b.next(30'000)).value_or(e.start.date())
                       : any_time(b).date();
    // A rule repeating within the day fills a long range with thousands of occurrences, each
    // with a copy of the event; the walk is what is timed here, so such rules get a day at most,
    // and a secondly one an empty range (the walk still runs two days past it).
    const std::uint32_t days = rule.frequency == recurrence::Frequency::Secondly ? 1
                               : rule.frequency > recurrence::Frequency::Yearly  ? 2
                                                                                 : 60;
    const time::Date end = time::add_days(first, b.next(days)).value_or(first);
    const auto viewer =
        b.next(2) == 0 ? time::TimeZone::utc() : *time::TimeZone::named("America/New_York");
    const auto list = recurrence::expand(e, first, end, viewer);
    EXPECT_LE(list.size(), recurrence::candidate_limit);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto& x, const auto& y) { return x.start < y.start; }));
    for (const auto& o : list)
        EXPECT_FALSE(o.end < o.start);
    (void)recurrence::series_end(e);
}

TEST(RecurrenceFuzz, EveryRuleExpandsInBoundedTime) {
    test_support::fuzz::Options options;
    options.inputs = 600;
    options.max_size = 256;
    // The work is bounded by the candidate limit, not by the input: a rule libical expands may
    // walk all 20,000 candidates, each computed by libical through ICU's calendar.
    options.base_limit = std::chrono::milliseconds(1000);
    options.nesting = {};
    const std::vector<std::string> corpus = {
        std::string(64, '\0'), std::string(64, '\x7f'),
        std::string("\0\0\x4e\x20\0\0\0\x06\0\0\0\x1f\0\0\0\x09\0\0\0\0\0\0\0\0", 24),
        // A minutely rule on 31 February, which no year has, in UTC from 31 January 2026.
        values({2,  12'025, 0, 30, 10, 0, 1'060, 5, 0, 1, 0, 0, 0, 0,  1,
                64, 1,      3, 0,  0,  0, 0,     0, 0, 0, 0, 0, 0, 59, 0})};
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, expand_one));
}

} // namespace
