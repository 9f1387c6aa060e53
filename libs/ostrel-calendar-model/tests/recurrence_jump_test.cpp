// A view of a series begun long ago starts its walk near its own range; these tests hold that
// walk to what a walk from the series' start gives, and the months and years computed for rules
// with day lists to what libical's iterator gives for the same rules.

#include "ostrel_calendar_model/full_rule.hpp"
#include "ostrel_calendar_model/recurrence.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using namespace ostrel_calendar_model;
using event::Event;
using recurrence::Frequency;
using recurrence::NthWeekday;
using recurrence::RecurrenceEnd;
using recurrence::RecurrenceOverride;
using recurrence::RecurrenceRule;
using recurrence::RuleParts;
using recurrence::Weekday;
using time::CivilDateTime;
using time::Date;

CivilDateTime at(int y, int mo, int d, int h = 0, int mi = 0) {
    return {static_cast<std::int16_t>(y),
            static_cast<std::uint8_t>(mo),
            static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(mi),
            0,
            0};
}

std::string text(const CivilDateTime& t) {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

RecurrenceRule plain(Frequency f, std::uint32_t interval = 1, std::uint8_t weekdays = 0) {
    return {RecurrenceEnd::never(), interval, f, weekdays, {}};
}

RecurrenceRule with_parts(Frequency f, RuleParts parts, std::uint32_t interval = 1) {
    return {RecurrenceEnd::never(), interval, f, 0, std::move(parts)};
}

RuleParts days(std::vector<NthWeekday> by_day, std::vector<std::int16_t> positions = {}) {
    RuleParts p;
    p.by_day = std::move(by_day);
    p.by_set_position = std::move(positions);
    return p;
}

RuleParts month_days(std::vector<std::int8_t> by_month_day, std::vector<std::uint8_t> months = {}) {
    RuleParts p;
    p.by_month_day = std::move(by_month_day);
    p.by_month = std::move(months);
    return p;
}

RuleParts in_months(std::vector<std::uint8_t> months, std::vector<NthWeekday> by_day = {}) {
    RuleParts p;
    p.by_month = std::move(months);
    p.by_day = std::move(by_day);
    return p;
}

std::vector<NthWeekday> working_days() {
    std::vector<NthWeekday> out;
    for (int d = 0; d < 5; ++d)
        out.push_back({static_cast<Weekday>(d), 0});
    return out;
}

// The parts as an iCalendar rule would list them, for failure messages.
std::string describe(const RecurrenceRule& r) {
    const RuleParts& p = *r.parts;
    std::string out = fmt::format("interval {} end {}", r.interval, static_cast<int>(r.end.kind));
    if (r.end.kind == RecurrenceEnd::Kind::Until)
        out += " " + text(r.end.until);
    for (const NthWeekday& d : p.by_day)
        out += fmt::format(" day {}/{}", static_cast<int>(d.day), d.nth);
    for (const int d : p.by_month_day)
        out += fmt::format(" monthday {}", d);
    for (const int m : p.by_month)
        out += fmt::format(" month {}", m);
    for (const int n : p.by_set_position)
        out += fmt::format(" position {}", n);
    return out + fmt::format(" week start {}", static_cast<int>(p.first_day_of_week));
}

// What a view of [first, end) shows, taken from a walk that begins before the series does.
std::vector<recurrence::Occurrence> from_the_start(const Event& e, Date first, Date end,
                                                   const time::TimeZone& viewer) {
    const auto whole =
        recurrence::expand(e, *time::add_days(std::min(first, e.start.date()), -5), end, viewer);
    const CivilDateTime from = CivilDateTime::at(first);
    std::vector<recurrence::Occurrence> out;
    std::copy_if(whole.begin(), whole.end(), std::back_inserter(out), [&](const auto& o) {
        return o.end > from || (o.start == o.end && !(o.start < from));
    });
    return out;
}

void expect_same(const std::vector<recurrence::Occurrence>& part,
                 const std::vector<recurrence::Occurrence>& expected, const std::string& name) {
    ASSERT_EQ(part.size(), expected.size()) << name;
    for (std::size_t j = 0; j < part.size(); ++j) {
        EXPECT_EQ(text(part[j].start), text(expected[j].start)) << name;
        EXPECT_EQ(part[j].index, expected[j].index) << name << " at " << text(part[j].start);
        EXPECT_EQ(part[j], expected[j]) << name << " at " << text(part[j].start);
    }
}

// Month views 1, 5 and 20 years after the start (the spring and autumn changes of summer time
// among them) show what the walk from the start shows, for each rule with each kind of end, with
// and without changed occurrences, in the event's zone and in another.
TEST(RecurrenceJump, ViewsFarAfterTheStartMatchAWalkFromTheStart) {
    struct Rule {
        const char* name;
        RecurrenceRule rule;
    };
    const Rule rules[] = {
        {"daily", plain(Frequency::Daily)},
        {"every third day", plain(Frequency::Daily, 3)},
        {"weekly on Monday, Wednesday and Friday", plain(Frequency::Weekly, 1, 0b10101)},
        {"every other week on Tuesday and Thursday", plain(Frequency::Weekly, 2, 0b1010)},
        {"monthly on the start's day", plain(Frequency::Monthly)},
        {"every five months", plain(Frequency::Monthly, 5)},
        {"yearly", plain(Frequency::Yearly)},
        {"monthly on the second Tuesday",
         with_parts(Frequency::Monthly, days({{Weekday::Tuesday, 2}}))},
        {"monthly on the last Friday",
         with_parts(Frequency::Monthly, days({{Weekday::Friday, -1}}))},
        {"monthly on the first and third Monday",
         with_parts(Frequency::Monthly, days({{Weekday::Monday, 1}, {Weekday::Monday, 3}}))},
        {"every third month on the fifth Sunday",
         with_parts(Frequency::Monthly, days({{Weekday::Sunday, 5}}), 3)},
        {"monthly on the last day", with_parts(Frequency::Monthly, month_days({-1}))},
        {"monthly on the 15th and the last but two",
         with_parts(Frequency::Monthly, month_days({15, -3}))},
        {"monthly on the 31st", with_parts(Frequency::Monthly, month_days({31}))},
        {"monthly on the last working day",
         with_parts(Frequency::Monthly, days(working_days(), {-1}))},
        {"monthly on the first and last working day",
         with_parts(Frequency::Monthly, days(working_days(), {1, -1}))},
        {"monthly on a Friday the 13th",
         [] {
             RuleParts p = month_days({13});
             p.by_day = {{Weekday::Friday, 0}};
             return with_parts(Frequency::Monthly, p);
         }()},
        {"monthly in January and July on the first Monday",
         with_parts(Frequency::Monthly, in_months({1, 7}, {{Weekday::Monday, 1}}))},
        {"yearly on the last Sunday of March",
         with_parts(Frequency::Yearly, in_months({3}, {{Weekday::Sunday, -1}}))},
        {"yearly on the fourth Thursday of November",
         with_parts(Frequency::Yearly, in_months({11}, {{Weekday::Thursday, 4}}))},
        {"yearly on the twentieth Monday", with_parts(Frequency::Yearly, days({{Weekday::Monday, 20}}))},
        {"yearly on the last day of the start's month", with_parts(Frequency::Yearly, month_days({-1}))},
        {"every other year on 29 February",
         with_parts(Frequency::Yearly, month_days({29}, {2}), 2)},
        {"yearly in June and December on the start's day",
         with_parts(Frequency::Yearly, in_months({6, 12}))},
        {"yearly on the last working day of the year",
         with_parts(Frequency::Yearly, days(working_days(), {-1}))},
        {"weekly from Sunday on Monday and Wednesday",
         [] {
             RuleParts p = days({{Weekday::Monday, 0}, {Weekday::Wednesday, 0}});
             p.first_day_of_week = Weekday::Sunday;
             return with_parts(Frequency::Weekly, p);
         }()},
        {"daily on working days", with_parts(Frequency::Daily, days(working_days()))},
        {"every fourth day on weekends",
         with_parts(Frequency::Daily, days({{Weekday::Saturday, 0}, {Weekday::Sunday, 0}}), 4)},
        // These go to libical and are walked from the start.
        {"every other week from Sunday on Sunday and Monday",
         [] {
             RuleParts p = days({{Weekday::Sunday, 0}, {Weekday::Monday, 0}});
             p.first_day_of_week = Weekday::Sunday;
             return with_parts(Frequency::Weekly, p, 2);
         }()},
        {"every third week from Wednesday on the start's weekday",
         [] {
             RuleParts p;
             p.first_day_of_week = Weekday::Wednesday;
             return with_parts(Frequency::Weekly, p, 3);
         }()},
        {"daily in March and October", with_parts(Frequency::Daily, in_months({3, 10}))},
        {"weekly on the last working day of the week",
         with_parts(Frequency::Weekly, days(working_days(), {-1}))},
    };
    const auto berlin = *time::TimeZone::named("Europe/Berlin");
    const auto new_york = *time::TimeZone::named("America/New_York");
    const CivilDateTime start = at(2004, 1, 30, 8, 30);
    struct End {
        const char* name;
        RecurrenceEnd end;
    };
    const End ends[] = {{"never", RecurrenceEnd::never()},
                        {"until", RecurrenceEnd::until_time(at(2019, 3, 27, 8, 30))},
                        {"count", RecurrenceEnd::after(180)},
                        {"long count", RecurrenceEnd::after(6'000)}};
    const Date views[] = {{2005, 3, 1}, {2009, 10, 1}, {2019, 3, 1}, {2024, 10, 1}};

    for (const Rule& r : rules) {
        for (const End& end : ends) {
            for (const Date& first : views) {
                const Date last = *time::add_days(first, 31);
                Event e;
                e.id = "acc/1";
                e.title = "Series";
                e.time_zone = berlin;
                e.start = start;
                e.end = time::add_minutes(start, 90);
                e.recurrence = r.rule;
                e.recurrence->end = end.end;
                const std::string name = fmt::format("{}, end {}, view from {}", r.name, end.name,
                                                     text(CivilDateTime::at(first)));
                for (const time::TimeZone& viewer : {berlin, new_york}) {
                    expect_same(recurrence::expand(e, first, last, viewer),
                                from_the_start(e, first, last, viewer), name + " " + viewer.name());
                }

                // Changed occurrences: the first in the view deleted, the second moved within
                // it and renamed, one from a year before moved into the view and one from the
                // view moved a year later.
                const auto shown = recurrence::expand(e, first, last, berlin);
                const auto year_before = recurrence::expand(e, *time::add_days(first, -365),
                                                            *time::add_days(first, -334), berlin);
                Event changed = e;
                if (!shown.empty()) {
                    RecurrenceOverride gone;
                    gone.excluded = true;
                    changed.set_override(shown[0].recurrence_id, gone);
                }
                if (shown.size() > 1) {
                    RecurrenceOverride later;
                    later.start = time::add_minutes(shown[1].recurrence_id, 120);
                    later.end = time::add_minutes(later.start, 30);
                    later.title = "Moved";
                    changed.set_override(shown[1].recurrence_id, later);
                }
                if (shown.size() > 2) {
                    RecurrenceOverride away;
                    away.start = time::add_minutes(shown.back().recurrence_id, 365 * 1'440);
                    away.end = time::add_minutes(away.start, 30);
                    changed.set_override(shown.back().recurrence_id, away);
                }
                if (!year_before.empty()) {
                    RecurrenceOverride in;
                    in.start = CivilDateTime::at(*time::add_days(first, 10), 12);
                    in.end = time::add_minutes(in.start, 45);
                    in.location = "Elsewhere";
                    changed.set_override(year_before[0].recurrence_id, in);
                }
                for (const time::TimeZone& viewer : {berlin, new_york}) {
                    expect_same(recurrence::expand(changed, first, last, viewer),
                                from_the_start(changed, first, last, viewer),
                                name + " changed " + viewer.name());
                }
            }
        }
    }
}

// The days, weeks, months and years computed for rules with day lists give exactly libical's
// occurrences, from the start and from any later period with the earlier ones counted.
TEST(RecurrenceJump, PeriodsWithDayListsMatchLibical) {
    std::mt19937 random(20'261'229);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    int checked = 0;
    for (int i = 0; i < 3'000; ++i) {
        const auto frequency = static_cast<Frequency>(pick(0, 3));
        const bool yearly = frequency == Frequency::Yearly;
        RuleParts p;
        if (frequency == Frequency::Daily || frequency == Frequency::Weekly) {
            // Plain weekdays from a week start other clients chose.
            for (int d = 0; d < 7; ++d)
                if (pick(0, 2) == 0)
                    p.by_day.push_back({static_cast<Weekday>(d), 0});
            p.first_day_of_week = static_cast<Weekday>(pick(0, 6));
        } else {
            for (int n = pick(0, 3); n > 0; --n) {
                const int range = yearly && pick(0, 1) == 0 ? 53 : 5;
                int nth = pick(0, 2) == 0 ? 0 : pick(1, range) * (pick(0, 1) == 0 ? 1 : -1);
                p.by_day.push_back(
                    {static_cast<Weekday>(pick(0, 6)), static_cast<std::int16_t>(nth)});
            }
            for (int n = pick(0, 3) == 0 ? pick(1, 3) : 0; n > 0; --n)
                p.by_month_day.push_back(
                    static_cast<std::int8_t>(pick(1, 31) * (pick(0, 2) == 0 ? -1 : 1)));
            for (int n = pick(0, 2) == 0 ? pick(1, 3) : 0; n > 0; --n)
                p.by_month.push_back(static_cast<std::uint8_t>(pick(1, 12)));
            for (int n = pick(0, 2) == 0 ? pick(1, 2) : 0; n > 0; --n)
                p.by_set_position.push_back(
                    static_cast<std::int16_t>(pick(1, 6) * (pick(0, 1) == 0 ? 1 : -1)));
            if (p == RuleParts{})
                p.by_month_day = {-1};
        }
        RecurrenceRule rule = with_parts(
            frequency, p, static_cast<std::uint32_t>(pick(0, 4) == 0 ? pick(0, 30) : pick(1, 3)));
        if (pick(0, 3) == 0)
            rule.end = RecurrenceEnd::until_time(
                at(pick(1995, 2060), pick(1, 12), pick(1, 28), pick(0, 23)));
        // libical reads a repeated value twice over; such rules are left to it.
        if (!full_rule::jumps(rule))
            continue;
        const int year = pick(1990, 2030);
        const int month = pick(1, 12);
        const CivilDateTime start = at(year, month, pick(1, time::days_in_month(year, month)),
                                       pick(0, 23), 15 * pick(0, 3));
        const CivilDateTime through = at(start.year + pick(1, 40), pick(1, 12), 28, 23, 59);
        const auto limit = static_cast<std::uint32_t>(pick(0, 5) == 0 ? pick(1, 40) : 20'000);

        const auto expected = full_rule::occurrences(start, rule, through, limit).at;
        const std::string name = fmt::format("case {} frequency {} from {} through {} limit {}: {}",
                                             i, static_cast<int>(frequency), text(start),
                                             text(through), limit, describe(rule));
        const auto all = full_rule::occurrences_from(start, rule, start.date(), through, limit);
        EXPECT_EQ(all.before, 0u) << name;
        ASSERT_EQ(all.at.size(), expected.size()) << name;
        for (std::size_t j = 0; j < expected.size(); ++j)
            ASSERT_EQ(text(all.at[j]), text(expected[j])) << name << " occurrence " << j;

        const Date from = *time::add_days(start.date(), pick(1, 30 * 366));
        const auto tail = full_rule::occurrences_from(start, rule, from, through, limit);
        ASSERT_EQ(tail.before + tail.at.size(), expected.size())
            << name << " from " << text(CivilDateTime::at(from));
        for (std::size_t j = 0; j < tail.at.size(); ++j)
            ASSERT_EQ(text(tail.at[j]), text(expected[tail.before + j]))
                << name << " from " << text(CivilDateTime::at(from));
        // Nothing of the periods that meet `from` is left out.
        if (tail.before > 0 && tail.before < expected.size()) {
            const Date left_out = expected[tail.before - 1].date();
            if (yearly)
                EXPECT_LT(left_out.year, from.year) << name;
            else if (frequency == Frequency::Monthly)
                EXPECT_LT(std::pair(left_out.year, left_out.month),
                          std::pair(from.year, from.month))
                    << name;
            else
                EXPECT_LT(left_out, from) << name;
        }
        checked += expected.size() > 1 ? 1 : 0;
    }
    // Most drawn rules recur; a mistake that made them all stop at the start would show here.
    EXPECT_GT(checked, 1'500);
}

} // namespace
