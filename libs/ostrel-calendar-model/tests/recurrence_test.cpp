/*
 * Exercises the expansion of recurring events and the operations that edit a series. Small
 * builders make events, rules and overrides; most tests then run tables of cases through
 * recurrence::expand, which takes a first day, an end day that is left out and a viewer's zone,
 * and compare starts in order. Ids and rule times are wall times in the series' zone, while the
 * listed starts are in the viewer's. Other tests cover the end of a series, single occurrences,
 * splitting at an id, and carrying overrides over, which needs the series as it was before the
 * edit. A seeded random test compares views of part of a series with views from its start.
 */
#include "ostrel_calendar_model/recurrence.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

namespace ostrel_calendar_model::time {
// Readable failures.
void PrintTo(const CivilDateTime& t, std::ostream* os) {
    *os << fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour,
                       t.minute, t.second);
}
} // namespace ostrel_calendar_model::time

namespace {

using namespace ostrel_calendar_model;
using event::Event;
using recurrence::Frequency;
using recurrence::RecurrenceEnd;
using recurrence::RecurrenceOverride;
using recurrence::RecurrenceRule;
using time::CivilDateTime;
using time::Date;

// Seconds and the field after them are zero. The casts are needed because brace initialisation
// refuses to narrow an int. Nothing is range-checked, which lets a test build a date such as 30
// February on purpose.
CivilDateTime at(int y, int mo, int d, int h = 0, int mi = 0) {
    return {static_cast<std::int16_t>(y),
            static_cast<std::uint8_t>(mo),
            static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(mi),
            0,
            0};
}
// Used for range edges and until dates; like at(), it narrows by cast and does not check that the
// day exists.
Date day(int y, int mo, int d) {
    return {static_cast<std::int16_t>(y), static_cast<std::uint8_t>(mo),
            static_cast<std::uint8_t>(d)};
}

// The viewer in most tests. With a series in UTC as well, listed starts equal the wall times the
// series was built with, so a table needs no zone arithmetic.
const time::TimeZone utc = time::TimeZone::utc();

// Builds a series whose end is its start plus the given minutes. A rule is set even when {} is
// passed, so a test that wants a single event has to reset recurrence afterwards. Passing nullopt
// as the zone gives an event bound to no zone, as the all-day tests do. The fixed id and title are
// what later checks compare with.
Event series(CivilDateTime start, int minutes, RecurrenceRule rule,
             std::optional<time::TimeZone> zone = time::TimeZone::utc()) {
    Event e;
    e.id = "acc/1";
    e.uid = "uid-1";
    e.title = "Series";
    e.time_zone = zone;
    e.start = start;
    e.end = time::add_minutes(start, minutes);
    e.recurrence = rule;
    return e;
}

// Builds a rule without extra parts. In weekdays the lowest bit is Monday, so 0b101 is Monday and
// Wednesday and 0b1010 is Tuesday and Thursday. With 0 a weekly rule repeats on the weekday of its
// start.
RecurrenceRule rule(Frequency f, std::uint32_t interval = 1,
                    RecurrenceEnd end = RecurrenceEnd::never(), std::uint8_t weekdays = 0) {
    return {end, interval, f, weekdays, {}};
}

// A rule with parts the walk does not hold.
RecurrenceRule full(Frequency f, recurrence::RuleParts parts,
                    RecurrenceEnd end = RecurrenceEnd::never(), std::uint32_t interval = 1) {
    // The weekday mask stays 0 here, because these rules name their days through by_day in the
    // parts instead.
    return {end, interval, f, 0, std::move(parts)};
}

// Each entry pairs a weekday with its position: {Friday, 1} is the first Friday of the period, and
// position 0 stands for each such weekday in it.
recurrence::RuleParts on_days(std::vector<recurrence::NthWeekday> days) {
    recurrence::RuleParts parts;
    parts.by_day = std::move(days);
    return parts;
}

// Negative days count back from the end of the month. An empty list leaves that part of the rule
// unrestricted, so month_days_of({}, {2}) limits the month alone and takes the day from the start.
recurrence::RuleParts month_days_of(std::vector<std::int8_t> days,
                                    std::vector<std::uint8_t> months) {
    recurrence::RuleParts parts;
    parts.by_month_day = std::move(days);
    parts.by_month = std::move(months);
    return parts;
}

// The flag alone is enough to remove an occurrence; which one is decided by the id passed to
// set_override.
RecurrenceOverride excluded() {
    RecurrenceOverride o;
    o.excluded = true;
    return o;
}

// The times are absolute, not offsets from the id they are set on. A title of nullopt leaves the
// series' title in force. Passing the id itself as start gives an override that keeps the time,
// which the tests use for a change of title and for added dates.
RecurrenceOverride moved(CivilDateTime start, CivilDateTime end,
                         std::optional<std::string> title = std::nullopt) {
    RecurrenceOverride o;
    o.start = start;
    o.end = end;
    o.title = std::move(title);
    return o;
}

// Keeps the order of the list, so comparing the result also checks that occurrences come out
// sorted by where they are shown.
std::vector<CivilDateTime> starts(const std::vector<recurrence::Occurrence>& list) {
    std::vector<CivilDateTime> out;
    for (const auto& o : list)
        out.push_back(o.start);
    return out;
}

TEST(Recurrence, ExpansionTable) {
    // The excluded day still uses up one of the three: 1, 2 and 3 June are counted, and only 1 and
    // 3 June are shown.
    Event with_exclusion =
        series(at(2024, 6, 1, 9), 60, rule(Frequency::Daily, 1, RecurrenceEnd::after(3)));
    with_exclusion.set_override(at(2024, 6, 2, 9), excluded());
    // Weekly on Thursdays; the 20 June occurrence is moved to 5 June.
    Event moved_in = series(at(2024, 5, 30, 9), 60, rule(Frequency::Weekly));
    // The id lies outside the viewed week and the new start inside it, so expand has to look at
    // overrides beyond the days it walks.
    moved_in.set_override(at(2024, 6, 20, 9),
                          moved(at(2024, 6, 5, 14), at(2024, 6, 5, 15), "Moved"));
    const auto berlin = *time::TimeZone::named("Europe/Berlin");
    // Berlin is two hours ahead of UTC in June and one in January. So 00:30 there is 22:30 UTC on
    // the day before in summer, and 23:30 in winter.
    Event night = series(at(2024, 6, 15, 0, 30), 30, {}, berlin);
    // series() has set a default rule; without this reset the event would repeat instead of
    // standing alone.
    night.recurrence.reset();
    Event winter_night = night;
    winter_night.start = at(2024, 1, 15, 0, 30);
    winter_night.end = at(2024, 1, 15, 1);

    // The range runs from the start of from to the start of to, so the day in to is not part of
    // it.
    struct Case {
        const char* name;
        Event event;
        Date from;
        Date to;
        std::vector<CivilDateTime> expected;
    };
    // Biweekly example: from Wednesday 3 January the walk uses the weeks of 1, 15 and 29 January.
    // Monday 1 January lies before the start and drops out, which leaves 3, 15, 17, 29 and 31
    // January. The long series show the limit of 20,000 steps: daily from 1960 it ends in 2014, so
    // June 2024 is empty, while weekly from 1700 it would reach more than 380 years and so covers
    // 2024. Days a month lacks are skipped, not pulled back to its last day.
    const Case cases[] = {
        {"biweekly Monday and Wednesday from a Wednesday",
         series(at(2024, 1, 3, 9), 60, rule(Frequency::Weekly, 2, {}, 0b101)),
         day(2024, 1, 1),
         day(2024, 2, 1),
         {at(2024, 1, 3, 9), at(2024, 1, 15, 9), at(2024, 1, 17, 9), at(2024, 1, 29, 9),
          at(2024, 1, 31, 9)}},
        {"monthly on the 31st",
         series(at(2024, 1, 31, 10), 60, rule(Frequency::Monthly)),
         day(2024, 1, 1),
         day(2024, 8, 1),
         {at(2024, 1, 31, 10), at(2024, 3, 31, 10), at(2024, 5, 31, 10), at(2024, 7, 31, 10)}},
        {"monthly on 30 January skips February",
         series(at(2024, 1, 30, 10), 60, rule(Frequency::Monthly)),
         day(2024, 1, 1),
         day(2024, 4, 1),
         {at(2024, 1, 30, 10), at(2024, 3, 30, 10)}},
        {"yearly on 29 February",
         series(at(2024, 2, 29, 8), 60, rule(Frequency::Yearly)),
         day(2024, 1, 1),
         day(2033, 1, 1),
         {at(2024, 2, 29, 8), at(2028, 2, 29, 8), at(2032, 2, 29, 8)}},
        {"until at 23:00",
         series(at(2024, 3, 8, 23), 30,
                rule(Frequency::Daily, 1, RecurrenceEnd::until_date(day(2024, 3, 10)))),
         day(2024, 3, 1),
         day(2024, 4, 1),
         {at(2024, 3, 8, 23), at(2024, 3, 9, 23), at(2024, 3, 10, 23)}},
        {"count 3 with one excluded",
         with_exclusion,
         day(2024, 6, 1),
         day(2024, 7, 1),
         {at(2024, 6, 1, 9), at(2024, 6, 3, 9)}},
        {"an override moved into the range",
         moved_in,
         day(2024, 6, 1),
         day(2024, 6, 8),
         {at(2024, 6, 5, 14), at(2024, 6, 6, 9)}},
        {"Berlin 00:30 in summer seen from UTC",
         night,
         day(2024, 6, 14),
         day(2024, 6, 15),
         {at(2024, 6, 14, 22, 30)}},
        {"Berlin 00:30 seen from UTC, not on its own day",
         night,
         day(2024, 6, 15),
         day(2024, 6, 16),
         {}},
        {"Berlin 00:30 in winter seen from UTC",
         winter_night,
         day(2024, 1, 14),
         day(2024, 1, 15),
         {at(2024, 1, 14, 23, 30)}},
        {"interval 0 is read as 1",
         series(at(2024, 6, 1, 9), 60, rule(Frequency::Daily, 0, RecurrenceEnd::after(2))),
         day(2024, 6, 1),
         day(2024, 7, 1),
         {at(2024, 6, 1, 9), at(2024, 6, 2, 9)}},
        {"count 0 yields nothing",
         series(at(2024, 6, 1, 9), 60, rule(Frequency::Daily, 1, RecurrenceEnd::after(0))),
         day(2024, 6, 1),
         day(2024, 7, 1),
         {}},
        {"a daily series is walked 20,000 days at most",
         series(at(1960, 1, 1, 9), 60, rule(Frequency::Daily)),
         day(2024, 6, 1),
         day(2024, 6, 3),
         {}},
        {"a weekly series without weekdays reaches further",
         series(at(1700, 1, 4, 9), 60, rule(Frequency::Weekly)),
         day(2024, 6, 1),
         day(2024, 6, 8),
         {at(2024, 6, 3, 9)}},
        {"a huge interval ends the walk at the range limit",
         series(at(2024, 1, 1, 9), 60, rule(Frequency::Yearly, 4'000'000'000u)),
         day(2024, 1, 1),
         day(9999, 1, 1),
         {at(2024, 1, 1, 9)}},
    };
    // One call per row; the name is printed on failure, since the rows share these lines.
    // ElementsAreArray also accepts the empty lists, which then require an empty result.
    for (const Case& c : cases)
        EXPECT_THAT(starts(recurrence::expand(c.event, c.from, c.to, utc)),
                    testing::ElementsAreArray(c.expected))
            << c.name;
}

// Looks at the fields that comparing starts alone would miss, and at events that just touch the
// edge of the range.
TEST(Recurrence, OccurrenceFieldsAndRangeEdges) {
    Event e = series(at(2024, 6, 1, 9), 60, rule(Frequency::Daily, 1, RecurrenceEnd::after(3)));
    e.set_override(at(2024, 6, 2, 9), excluded());
    const auto list = recurrence::expand(e, day(2024, 6, 1), day(2024, 7, 1), utc);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].index, 0u);
    // The index numbers the rule's occurrences with the excluded ones included, so 3 June has
    // index 2 although it is second in the list.
    EXPECT_EQ(list[1].index, 2u);
    EXPECT_EQ(list[1].end, at(2024, 6, 3, 10));

    Event m = series(at(2024, 5, 30, 9), 60, rule(Frequency::Weekly));
    m.set_override(at(2024, 6, 20, 9), moved(at(2024, 6, 5, 14), at(2024, 6, 5, 15), "Moved"));
    const auto moved_list = recurrence::expand(m, day(2024, 6, 1), day(2024, 6, 8), utc);
    ASSERT_EQ(moved_list.size(), 2u);
    EXPECT_TRUE(moved_list[0].overridden);
    // The id stays the time the rule gave, 20 June 09:00, even though the occurrence is shown on 5
    // June. It is what ties the occurrence to its override.
    EXPECT_EQ(moved_list[0].recurrence_id, at(2024, 6, 20, 9));
    EXPECT_EQ(moved_list[0].event().title, "Moved");
    // The index follows the id too: 30 May is 0, 6 June 1, 13 June 2 and 20 June 3. Being shown
    // ahead of 6 June does not change it.
    EXPECT_EQ(moved_list[0].index, 3u);

    // An event without length has no time inside the range, so it needs a rule of its own: one
    // that lies exactly on the first midnight belongs to that day.
    Event zero = series(at(2024, 6, 1, 0), 0, {});
    zero.recurrence.reset();
    EXPECT_EQ(recurrence::expand(zero, day(2024, 6, 1), day(2024, 6, 2), utc).size(), 1u);
    // Runs from 23:00 to midnight and so ends exactly where the range begins. An end is exclusive,
    // and the event does not show on 1 June.
    Event before = series(at(2024, 5, 31, 23), 60, {});
    before.recurrence.reset();
    EXPECT_TRUE(recurrence::expand(before, day(2024, 6, 1), day(2024, 6, 2), utc).empty());

    // Without a zone the date is the same for each viewer. If its midnight were read as UTC, New
    // York would see the event begin at 20:00 on 4 May and Tokyo at 09:00 on 5 May.
    Event all_day = series(at(2024, 5, 5), 1440, {}, std::nullopt);
    all_day.recurrence.reset();
    all_day.all_day = true;
    // One zone ahead of UTC and one behind it, so a shift in either direction would show.
    for (const char* viewer : {"Asia/Tokyo", "America/New_York"}) {
        const auto list_v = recurrence::expand(all_day, day(2024, 5, 5), day(2024, 5, 6),
                                               *time::TimeZone::named(viewer));
        // ASSERT rather than EXPECT, because the next line reads element 0.
        ASSERT_EQ(list_v.size(), 1u) << viewer;
        EXPECT_EQ(list_v[0].start, at(2024, 5, 5)) << viewer;
    }
}

// The end of a series is the latest end among its occurrences, not their latest start. It is
// nullopt when the rule has no end or the walk cannot reach it.
TEST(Recurrence, SeriesEnd) {
    EXPECT_EQ(recurrence::series_end(series(at(2024, 6, 1, 9), 60,
                                            rule(Frequency::Daily, 1, RecurrenceEnd::after(3)))),
              at(2024, 6, 3, 10));
    // From Saturday 1 June the weekly starts are 1, 8, 15 and 22 June. The last one up to 20 June
    // is the 15th, so the series ends that day at 10:00 and not on the until date.
    EXPECT_EQ(recurrence::series_end(
                  series(at(2024, 6, 1, 9), 60,
                         rule(Frequency::Weekly, 1, RecurrenceEnd::until_date(day(2024, 6, 20))))),
              at(2024, 6, 15, 10));
    EXPECT_EQ(recurrence::series_end(series(at(2024, 6, 1, 9), 60, rule(Frequency::Daily))),
              std::nullopt);
    // A count beyond the candidate limit has no end we can tell.
    EXPECT_EQ(recurrence::series_end(series(
                  at(2024, 6, 1, 9), 60, rule(Frequency::Daily, 1, RecurrenceEnd::after(30'000)))),
              std::nullopt);
    // A moved occurrence that ends later raises the end.
    Event e = series(at(2024, 6, 1, 9), 60, rule(Frequency::Daily, 1, RecurrenceEnd::after(3)));
    // The rule alone would end on 3 June at 10:00. This occurrence, moved from 2 to 9 June, ends
    // after that and decides the result.
    e.set_override(at(2024, 6, 2, 9), moved(at(2024, 6, 9, 9), at(2024, 6, 9, 11)));
    EXPECT_EQ(recurrence::series_end(e), at(2024, 6, 9, 11));
}

// Turns one occurrence into a plain event, and an edited event back into the fields in which it
// differs from the series.
TEST(Recurrence, OccurrenceEventAndPatch) {
    Event e = series(at(2024, 6, 1, 9), 90, rule(Frequency::Daily));
    e.location = "Room";
    e.set_override(at(2024, 6, 2, 9), excluded());
    e.set_override(at(2024, 6, 3, 9), moved(at(2024, 6, 3, 11), at(2024, 6, 3, 12), "Moved"));
    // The id is enough to build the event: an excluded occurrence still comes out at the time the
    // rule gives it, with the series' 90 minutes, here 09:00 to 10:30.
    const Event excl = recurrence::occurrence_event(e, at(2024, 6, 2, 9));
    EXPECT_EQ(excl.start, at(2024, 6, 2, 9));
    EXPECT_EQ(excl.end, at(2024, 6, 2, 10, 30));
    // The result stands for a single occurrence. If it kept the rule or the overrides it would
    // expand again from its own start.
    EXPECT_FALSE(excl.recurrence);
    EXPECT_TRUE(excl.overrides.empty());
    EXPECT_EQ(excl.id, "acc/1");
    // Fields set in the override win and the rest come from the series: start and title here are
    // the override's, the location is the series'.
    const Event ch = recurrence::occurrence_event(e, at(2024, 6, 3, 9));
    EXPECT_EQ(ch.start, at(2024, 6, 3, 11));
    EXPECT_EQ(ch.title, "Moved");
    EXPECT_EQ(ch.location, "Room");

    // The length of an all-day series carries over as well: 1,440 minutes from midnight on 5 May
    // end at midnight on 6 May.
    Event all_day = series(at(2024, 5, 1), 1440, rule(Frequency::Daily), std::nullopt);
    const Event one = recurrence::occurrence_event(all_day, at(2024, 5, 5));
    EXPECT_EQ(one.start, at(2024, 5, 5));
    EXPECT_EQ(one.end, at(2024, 5, 6));

    Event edited = ch;
    // Setting the title back to that of the series makes it no change at all, so the patch leaves
    // it out, although the occurrence being edited had a title of its own.
    edited.title = "Series";
    edited.location = "Elsewhere";
    auto patch = recurrence::occurrence_patch(e, edited);
    EXPECT_EQ(patch.title, std::nullopt);
    EXPECT_EQ(patch.location, "Elsewhere");
    // The moved time was not touched in this edit but is still in the patch. The patch compares
    // with the series, not with the override already in place; otherwise saving it would lose the
    // move.
    EXPECT_EQ(patch.start, at(2024, 6, 3, 11));
    // Titles are compared exactly, so one trailing space counts as a change.
    edited.title = "Series ";
    EXPECT_EQ(recurrence::occurrence_patch(e, edited).title, "Series ");
}

// Cutting gives two events: the first keeps the identity of the series and ends before the cut,
// the second begins at the cut. Together they show what the series showed.
TEST(Recurrence, SplittingASeries) {
    Event e = series(at(2024, 6, 1, 9), 60, rule(Frequency::Daily, 1, RecurrenceEnd::after(10)));
    e.set_override(at(2024, 6, 2, 9), excluded());
    e.set_override(at(2024, 6, 5, 9), moved(at(2024, 6, 5, 12), at(2024, 6, 5, 13)));
    // The series has ten days from 1 June. Cutting at 3 June leaves two before it, 1 and 2 June,
    // and eight from it on.
    const auto split = recurrence::end_series_before(e, at(2024, 6, 3, 9));
    ASSERT_TRUE(split);
    const auto& [first, second] = *split;
    EXPECT_EQ(first.recurrence->end, RecurrenceEnd::after(2));
    // Overrides go with their ids: the exclusion of 2 June stays in the first part, and the move
    // of 5 June goes to the second.
    ASSERT_EQ(first.overrides.size(), 1u);
    EXPECT_EQ(first.overrides[0].recurrence_id, at(2024, 6, 2, 9));
    EXPECT_EQ(first.id, "acc/1");
    EXPECT_EQ(second.recurrence->end, RecurrenceEnd::after(8));
    // The second part is a new event, so it must not share the id or uid of the series, or the two
    // would be taken for one.
    EXPECT_TRUE(second.id.empty() && second.uid.empty());
    EXPECT_EQ(second.start, at(2024, 6, 3, 9));
    EXPECT_EQ(second.end, at(2024, 6, 3, 10));
    ASSERT_EQ(second.overrides.size(), 1u);
    EXPECT_EQ(second.overrides[0].recurrence_id, at(2024, 6, 5, 9));
    // 2 + 8: the excluded one of the first part still counts.
    EXPECT_EQ(recurrence::expand(first, day(2024, 1, 1), day(2025, 1, 1), utc).size(), 1u);
    // The moved day still counts as one of the eight: only its time changes, to noon on 5 June.
    EXPECT_EQ(recurrence::expand(second, day(2024, 1, 1), day(2025, 1, 1), utc).size(), 8u);

    // Cutting at the first occurrence would leave nothing before it, so no split is returned.
    EXPECT_FALSE(recurrence::end_series_before(e, at(2024, 6, 1, 9)));
    // The time of day counts as well: 3 June is a day of the series, but at 09:00 and not at
    // 09:30.
    EXPECT_FALSE(recurrence::end_series_before(e, at(2024, 6, 3, 9, 30)));
    Event single = e;
    // Without a rule there is nothing to cut, whatever the id. The overrides are still set here
    // and do not change that.
    single.recurrence.reset();
    EXPECT_FALSE(recurrence::end_series_before(single, at(2024, 6, 3, 9)));

    const Event endless = series(at(2024, 6, 1, 9), 60, rule(Frequency::Weekly));
    // 1 June 2024 is a Saturday; 3 July is no occurrence of the weekly series.
    EXPECT_FALSE(recurrence::end_series_before(endless, at(2024, 7, 3, 9)));
    const auto sat = recurrence::end_series_before(endless, at(2024, 6, 29, 9));
    ASSERT_TRUE(sat);
    // A series without an end has no count to divide, so the first part is ended by date, on the
    // day before the cut. Its last occurrence is then 22 June.
    EXPECT_EQ(sat->first.recurrence->end, RecurrenceEnd::until_date(day(2024, 6, 28)));
    // The new part takes over the open end.
    EXPECT_EQ(sat->second.recurrence->end, RecurrenceEnd::never());
    // The day before the cut lies in another month and year here: cutting at 1 January 2025 gives
    // 31 December 2024.
    const Event monthly = series(at(2024, 6, 1, 9), 60, rule(Frequency::Monthly));
    const auto on_first = recurrence::end_series_before(monthly, at(2025, 1, 1, 9));
    ASSERT_TRUE(on_first);
    EXPECT_EQ(on_first->first.recurrence->end, RecurrenceEnd::until_date(day(2024, 12, 31)));
}

// After a series is edited its overrides still carry the ids of the old rule.
// carry_overrides(changed, previous) rewrites those of the changed series in place, and needs the
// previous one to tell what an override really changed.
TEST(Recurrence, CarryingOverrides) {
    Event before = series(at(2024, 6, 1, 9), 60, rule(Frequency::Daily));
    // Same times as the rule gives, so only the title is its own. The next three are a move, an
    // exclusion and a shorter end, one of each kind that is treated differently below.
    before.set_override(at(2024, 6, 3, 9), moved(at(2024, 6, 3, 9), at(2024, 6, 3, 10), "Kept"));
    before.set_override(at(2024, 6, 4, 9), moved(at(2024, 6, 4, 14), at(2024, 6, 4, 15)));
    before.set_override(at(2024, 6, 5, 9), excluded());
    before.set_override(at(2024, 6, 8, 9), moved(at(2024, 6, 8, 9), at(2024, 6, 8, 9, 30)));

    // The copy brings the overrides along under their old ids, which is what carry_overrides
    // expects to find.
    Event later = before;
    later.start = at(2024, 6, 1, 10);
    later.end = at(2024, 6, 1, 11);
    recurrence::carry_overrides(later, before);
    ASSERT_EQ(later.overrides.size(), 4u);
    EXPECT_EQ(later.overrides[0].recurrence_id, at(2024, 6, 3, 10));
    // This override had not changed the times, so they follow the series by an hour, just like its
    // id.
    EXPECT_EQ(later.overrides[0].start, at(2024, 6, 3, 10));
    EXPECT_EQ(later.overrides[0].end, at(2024, 6, 3, 11));
    EXPECT_EQ(later.overrides[0].title, "Kept");
    EXPECT_EQ(later.overrides[1].recurrence_id, at(2024, 6, 4, 10));
    // Moved by hand to 14:00, this one keeps that time; only its id follows, from 09:00 to 10:00.
    EXPECT_EQ(later.overrides[1].start, at(2024, 6, 4, 14));
    EXPECT_TRUE(later.overrides[2].excluded);
    EXPECT_EQ(later.overrides[2].recurrence_id, at(2024, 6, 5, 10));
    // Shortened to 30 minutes: keeps its own times.
    EXPECT_EQ(later.overrides[3].start, at(2024, 6, 8, 9));

    // 1 June 2024 is a Saturday: only the 8 June override fits the weekly rule.
    Event weekly = before;
    // A daily series has become weekly. The ids of 3, 4 and 5 June came from the old rule and the
    // new one does not give them, so those overrides are dropped instead of turning into added
    // dates.
    weekly.recurrence = rule(Frequency::Weekly);
    recurrence::carry_overrides(weekly, before);
    ASSERT_EQ(weekly.overrides.size(), 1u);
    EXPECT_EQ(weekly.overrides[0].recurrence_id, at(2024, 6, 8, 9));

    Event longer = before;
    // The series now lasts 90 minutes instead of 60. An override that had the old length grows
    // with it, to 10:30, while the one shortened to 30 minutes keeps its end at 09:30.
    longer.end = at(2024, 6, 1, 10, 30);
    recurrence::carry_overrides(longer, before);
    EXPECT_EQ(longer.overrides[0].end, at(2024, 6, 3, 10, 30));
    EXPECT_EQ(longer.overrides[3].end, at(2024, 6, 8, 9, 30));

    Event edited = before;
    edited.start = at(2024, 6, 1, 10);
    edited.end = at(2024, 6, 1, 11);
    // The overrides now differ from those of the previous series, which means they were edited
    // along with the rest. They are then taken as given, and no id is shifted although the start
    // moved.
    edited.overrides.pop_back();
    // Copied before the call, because carry_overrides works in place and there would be nothing
    // left to compare with.
    const auto kept = edited.overrides;
    recurrence::carry_overrides(edited, before);
    EXPECT_EQ(edited.overrides, kept);
}

// Dates added to a series stay with their part when it is split, and move with it by the same
// offset when it is moved or its rule changes.
TEST(Recurrence, AddedDatesFollowASplitOrMovedSeries) {
    // An added date is an override whose id the rule does not give. Here its start equals its id
    // and it lasts 60 minutes, as the series does.
    const auto added = [](CivilDateTime at, std::optional<std::string> title = std::nullopt) {
        return moved(at, time::add_minutes(at, 60), std::move(title));
    };
    // Mondays from 5 January 2026, with two Wednesdays added; split at 2 February.
    Event e = series(at(2026, 1, 5, 9), 60, rule(Frequency::Weekly));
    e.set_override(at(2026, 1, 7, 9), added(at(2026, 1, 7, 9)));
    e.set_override(at(2026, 2, 18, 9), added(at(2026, 2, 18, 9), "Nachtrag"));
    // The Mondays 5 to 26 January and the Wednesday 7 January go to the first part; 2 February and
    // later, with the Wednesday 18 February, go to the second.
    const auto split = recurrence::end_series_before(e, at(2026, 2, 2, 9));
    ASSERT_TRUE(split);
    // Takes the event by value, so the one passed in can still serve as the previous series. Only
    // start and end are shifted; the overrides keep their old ids, and carrying them along is what
    // is being tested.
    const auto moved_by = [](Event changed, std::int64_t minutes) {
        changed.start = time::add_minutes(changed.start, minutes);
        changed.end = time::add_minutes(changed.end, minutes);
        return changed;
    };
    struct Case {
        const char* name;
        Event previous;
        Event changed;
        std::vector<CivilDateTime> expected;
        std::optional<CivilDateTime> titled; // the added date that has a title of its own
    };
    Event fortnightly = e;
    // Only the interval changes. The added Wednesdays must survive that although the new rule does
    // not give them either, since the old one did not.
    fortnightly.recurrence->interval = 2;
    // Worked example for the move by 25 * 60 = 1,500 minutes: Monday 2 February 09:00 becomes
    // Tuesday 3 February 10:00, and the added 18 February 09:00 becomes 19 February 10:00. In the
    // first two rows nothing has changed, so carrying over must leave the overrides alone. Every
    // other week keeps the Mondays 5 and 19 January and 2 and 16 February.
    const Case cases[] = {
        {"the part before the split",
         split->first,
         split->first,
         {at(2026, 1, 5, 9), at(2026, 1, 7, 9), at(2026, 1, 12, 9), at(2026, 1, 19, 9),
          at(2026, 1, 26, 9)},
         std::nullopt},
        {"the part from the split",
         split->second,
         split->second,
         {at(2026, 2, 2, 9), at(2026, 2, 9, 9), at(2026, 2, 16, 9), at(2026, 2, 18, 9),
          at(2026, 2, 23, 9)},
         at(2026, 2, 18, 9)},
        // Saving the new part at another time moves it as a whole.
        {"the part from the split moved a day and an hour later",
         split->second,
         moved_by(split->second, 25 * 60),
         {at(2026, 2, 3, 10), at(2026, 2, 10, 10), at(2026, 2, 17, 10), at(2026, 2, 19, 10),
          at(2026, 2, 24, 10)},
         at(2026, 2, 19, 10)},
        {"the series moved two hours earlier",
         e,
         moved_by(e, -120),
         {at(2026, 1, 5, 7), at(2026, 1, 7, 7), at(2026, 1, 12, 7), at(2026, 1, 19, 7),
          at(2026, 1, 26, 7), at(2026, 2, 2, 7), at(2026, 2, 9, 7), at(2026, 2, 16, 7),
          at(2026, 2, 18, 7), at(2026, 2, 23, 7)},
         at(2026, 2, 18, 7)},
        {"the series every other week",
         e,
         fortnightly,
         {at(2026, 1, 5, 9), at(2026, 1, 7, 9), at(2026, 1, 19, 9), at(2026, 2, 2, 9),
          at(2026, 2, 16, 9), at(2026, 2, 18, 9)},
         at(2026, 2, 18, 9)},
    };
    for (const Case& c : cases) {
        // A copy, since the table is const and carry_overrides changes its first argument.
        Event changed = c.changed;
        recurrence::carry_overrides(changed, c.previous);
        const auto list = recurrence::expand(changed, day(2026, 1, 1), day(2026, 3, 1), utc);
        EXPECT_EQ(starts(list), c.expected) << c.name;
        // Comparing a time with an empty optional is false, so in a row without a titled date each
        // occurrence is expected to have the title of the series.
        for (const auto& o : list)
            EXPECT_EQ(o.event().title, o.start == c.titled ? "Nachtrag" : "Series") << c.name;
    }
}

// A series cut at a date another client added: the part before holds every occurrence whose id
// lies before it, the new part that date and every later one, where the series had them.
TEST(Recurrence, SplittingAtAnAddedDate) {
    // Id and start are passed separately, so a date can be added under one id and shown at another
    // time, as the row with 21 and 29 January does.
    const auto add = [](Event e, CivilDateTime id, CivilDateTime start) {
        e.set_override(id, moved(start, time::add_minutes(start, 60)));
        return e;
    };
    // Mondays from 5 January 2026, ten of them (the last on 9 March) or through 9 March.
    const Event by_count =
        series(at(2026, 1, 5, 9), 60, rule(Frequency::Weekly, 1, RecurrenceEnd::after(10)));
    const Event by_until =
        series(at(2026, 1, 5, 9), 60,
               rule(Frequency::Weekly, 1, RecurrenceEnd::until_date(day(2026, 3, 9))));
    // Its added date falls at 15:00 on a day that also has an occurrence at 09:00. The cut has to
    // run between the two, leaving 09:00 in the first part, which an end given as a whole day
    // cannot express.
    const Event daily = series(at(2026, 1, 5, 9), 60, rule(Frequency::Daily));
    struct Case {
        const char* name;
        Event event;
        CivilDateTime id;
    };
    const Case cases[] = {
        {"inside the rule", add(by_count, at(2026, 1, 7, 9), at(2026, 1, 7, 9)), at(2026, 1, 7, 9)},
        {"inside the rule, ended by date", add(by_until, at(2026, 1, 7, 9), at(2026, 1, 7, 9)),
         at(2026, 1, 7, 9)},
        {"after the rule's end", add(by_count, at(2026, 3, 18, 9), at(2026, 3, 18, 9)),
         at(2026, 3, 18, 9)},
        {"after the rule's end, ended by date",
         add(by_until, at(2026, 3, 18, 9), at(2026, 3, 18, 9)), at(2026, 3, 18, 9)},
        {"moved to another day", add(by_count, at(2026, 1, 21, 9), at(2026, 1, 29, 14)),
         at(2026, 1, 21, 9)},
        {"later on a day of the rule", add(daily, at(2026, 1, 7, 15), at(2026, 1, 7, 15)),
         at(2026, 1, 7, 15)},
    };
    // Lists what is shown by id instead of by start. The range is wide enough to hold the counted
    // and dated series in full and cuts the endless daily one at the same day for each part.
    const auto ids = [](const Event& e) {
        std::vector<CivilDateTime> out;
        for (const auto& o : recurrence::expand(e, day(2025, 12, 1), day(2026, 5, 1), utc))
            out.push_back(o.recurrence_id);
        // expand orders by start, and the date moved from 21 to 29 January comes after the 26th
        // there. Sorting by id makes the lists comparable.
        std::sort(out.begin(), out.end());
        return out;
    };
    // The expected halves come from the series itself: ids before the cut on one side, the cut and
    // later ones on the other. Nothing may be lost, doubled or added by the split.
    for (const Case& c : cases) {
        const auto split = recurrence::end_series_before(c.event, c.id);
        ASSERT_TRUE(split) << c.name;
        std::vector<CivilDateTime> before;
        std::vector<CivilDateTime> from;
        for (const CivilDateTime& id : ids(c.event))
            (id < c.id ? before : from).push_back(id);
        EXPECT_EQ(ids(split->first), before) << c.name;
        EXPECT_EQ(ids(split->second), from) << c.name;
        EXPECT_EQ(split->first.id, "acc/1") << c.name;
        EXPECT_TRUE(split->second.id.empty()) << c.name;
        // The added date keeps its own times in the new part.
        const auto shown =
            recurrence::expand(split->second, day(2025, 12, 1), day(2026, 5, 1), utc);
        // Searched by id and not by start, because the moved date is shown on another day than its
        // id.
        const auto own = std::find_if(shown.begin(), shown.end(),
                                      [&](const auto& o) { return o.recurrence_id == c.id; });
        ASSERT_NE(own, shown.end()) << c.name;
        // Each event in the table has exactly one override, the added date, so front() is that
        // one.
        EXPECT_EQ(own->start, c.event.overrides.front().start) << c.name;
    }
    // Before the series' start it is the first occurrence: nothing lies before it.
    EXPECT_FALSE(recurrence::end_series_before(add(by_count, at(2026, 1, 1, 9), at(2026, 1, 1, 9)),
                                               at(2026, 1, 1, 9)));
    // A day the rule skips and nobody added stays no occurrence.
    EXPECT_FALSE(recurrence::end_series_before(by_count, at(2026, 1, 7, 9)));
}

// occurrence_n computes the candidate a number of steps from the start, counted from 0. An empty
// result ends a walk; a result whose occurs is false is only a step to skip, and the walk goes on.
TEST(Recurrence, CandidatesStopAtTheSpanLimits) {
    EXPECT_FALSE(recurrence::occurrence_n(at(2024, 1, 1), rule(Frequency::Daily, 7'304'485), 1));
    // One day after the last day of the year 9999, which is past the range of dates.
    EXPECT_FALSE(recurrence::occurrence_n(at(9999, 12, 31), rule(Frequency::Daily), 1));
    EXPECT_FALSE(recurrence::occurrence_n(at(2024, 1, 1), rule(Frequency::Yearly, 19'999), 1));
    // One month after 31 January 2024 there is no 31st. The candidate comes back all the same,
    // with at set to the last day of February and check to the first, so a caller can still tell
    // where in time the walk stands.
    const auto c = recurrence::occurrence_n(at(2024, 1, 31), rule(Frequency::Monthly), 1);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->occurs);
    EXPECT_EQ(c->at, at(2024, 2, 29));
    EXPECT_EQ(c->check, day(2024, 2, 1));
    // A start that is no real date gives nothing, not even for step 0.
    EXPECT_FALSE(recurrence::occurrence_n(at(2024, 2, 30), rule(Frequency::Daily), 0));
}

// A start that does not fit its own rule is still the first occurrence and takes one of the count.
TEST(Recurrence, TheStartIsAlwaysTheFirstOccurrence) {
    using recurrence::Weekday;
    // Limits an hourly rule to minute 30, while the series below starts on the full hour.
    recurrence::RuleParts half_past;
    half_past.by_minute = {30};
    struct Case {
        const char* name;
        Event event;
        std::vector<CivilDateTime> expected;
        // Where the series ends: the last expected start plus the length of the event.
        CivilDateTime end;
    };
    // 5 January 2026 is a Monday.
    const Case cases[] = {
        {"weekly on Tuesday and Thursday",
         series(at(2026, 1, 5, 10), 60,
                rule(Frequency::Weekly, 1, RecurrenceEnd::after(4), 0b1010)),
         {at(2026, 1, 5, 10), at(2026, 1, 6, 10), at(2026, 1, 8, 10), at(2026, 1, 13, 10)},
         at(2026, 1, 13, 11)},
        {"every other week on Wednesday",
         series(at(2026, 1, 5, 10), 60, rule(Frequency::Weekly, 2, RecurrenceEnd::after(3), 0b100)),
         {at(2026, 1, 5, 10), at(2026, 1, 7, 10), at(2026, 1, 21, 10)},
         at(2026, 1, 21, 11)},
        {"monthly on the first Friday",
         series(at(2026, 1, 5, 10), 60,
                full(Frequency::Monthly, on_days({{Weekday::Friday, 1}}), RecurrenceEnd::after(3))),
         {at(2026, 1, 5, 10), at(2026, 2, 6, 10), at(2026, 3, 6, 10)},
         at(2026, 3, 6, 11)},
        {"hourly at half past",
         series(at(2026, 1, 5, 10), 15,
                full(Frequency::Hourly, half_past, RecurrenceEnd::after(3))),
         {at(2026, 1, 5, 10), at(2026, 1, 5, 10, 30), at(2026, 1, 5, 11, 30)},
         at(2026, 1, 5, 11, 45)},
    };
    // Weekly example: the rule names Tuesday and Thursday, the start is Monday 5 January. With a
    // count of 4 the occurrences are the 5th itself, then the 6th, 8th and 13th. If the start were
    // not counted, the 15th would follow.
    for (const Case& c : cases) {
        EXPECT_EQ(starts(recurrence::expand(c.event, day(2026, 1, 1), day(2026, 6, 1), utc)),
                  c.expected)
            << c.name;
        // series_end has to count in the same way as expand, or the two would disagree about the
        // last occurrence.
        EXPECT_EQ(recurrence::series_end(c.event), c.end) << c.name;
    }
}

// until_time cuts at an exact moment, while until_date lets the whole day in. An occurrence that
// starts exactly at the until still belongs to the series.
TEST(Recurrence, AnUntilKeepsItsTimeOfDay) {
    recurrence::RuleParts nine_and_eleven;
    // Neither hour is that of the start, 10:00, so the start shows up as an occurrence in addition
    // to them.
    nine_and_eleven.by_hour = {9, 11};
    struct Case {
        const char* name;
        RecurrenceRule rule;
        std::vector<CivilDateTime> expected;
    };
    // In the last row 8 March has the start at 10:00 and 11:00; its 09:00 lies before the start.
    // On 9 March 09:00 fits and 11:00 comes after the until of 10:00, so one day is cut in the
    // middle.
    const Case cases[] = {
        {"a second before the start's time",
         rule(Frequency::Daily, 1, RecurrenceEnd::until_time({2024, 3, 10, 9, 59, 59, 0})),
         {at(2024, 3, 8, 10), at(2024, 3, 9, 10)}},
        {"at the start's time",
         rule(Frequency::Daily, 1, RecurrenceEnd::until_time(at(2024, 3, 10, 10))),
         {at(2024, 3, 8, 10), at(2024, 3, 9, 10), at(2024, 3, 10, 10)}},
        {"between two hours of a day",
         full(Frequency::Daily, nine_and_eleven, RecurrenceEnd::until_time(at(2024, 3, 9, 10))),
         {at(2024, 3, 8, 10), at(2024, 3, 8, 11), at(2024, 3, 9, 9)}},
    };
    for (const Case& c : cases) {
        const Event e = series(at(2024, 3, 8, 10), 60, c.rule);
        EXPECT_EQ(starts(recurrence::expand(e, day(2024, 3, 1), day(2024, 4, 1), utc)), c.expected)
            << c.name;
        // Each table row expects at least one start, which back() needs.
        EXPECT_EQ(recurrence::series_end(e), time::add_minutes(c.expected.back(), 60)) << c.name;
    }
}

TEST(Recurrence, FullRulesKeepTheWallTimeOfTheStartsZone) {
    const auto berlin = *time::TimeZone::named("Europe/Berlin");
    // The first Fridays from here are 6 February, 6 March and 3 April, at 09:00 in Berlin. In UTC
    // that is 08:00 in March and, after the change of clocks, 07:00 in April.
    const Event e =
        series(at(2026, 2, 6, 9), 60,
               full(Frequency::Monthly, on_days({{recurrence::Weekday::Friday, 1}})), berlin);
    const auto list = recurrence::expand(e, day(2026, 3, 1), day(2026, 5, 1), utc);
    // Summer time begins on 29 March.
    EXPECT_EQ(starts(list), (std::vector{at(2026, 3, 6, 8), at(2026, 4, 3, 7)}));
    ASSERT_EQ(list.size(), 2u);
    // The id stays in the zone of the series, so it reads 09:00 on both sides of the clock change,
    // while the start is given to the viewer in UTC.
    EXPECT_EQ(list[1].recurrence_id, at(2026, 4, 3, 9));
    // 6 February lies before the view but is counted: it has index 0, 6 March 1 and 3 April 2.
    EXPECT_EQ(list[1].index, 2u);
}

// Rules that can match no date must come to an end instead of searching on, and must leave just
// the start, which needs no match.
TEST(Recurrence, FullRulesThatNeverMatchLeaveTheStartAlone) {
    using recurrence::Weekday;
    // Takes each Monday of the month and then picks by position in that list. A month has four or
    // five Mondays, so position 6 finds none.
    const auto mondays_at = [](std::vector<std::int16_t> positions) {
        auto parts = on_days({{Weekday::Monday, 0}});
        parts.by_set_position = std::move(positions);
        return parts;
    };
    // The day list holds a single day per month, so there is no second one to pick.
    const auto firsts_at = [](std::vector<std::int16_t> positions) {
        auto parts = month_days_of({1}, {});
        parts.by_set_position = std::move(positions);
        return parts;
    };
    // Both limits apply together. A first Monday falls between the 1st and the 7th, so it cannot
    // be the 20th.
    const auto first_monday_on_the_20th = [](Frequency f) {
        auto parts = on_days({{Weekday::Monday, 1}});
        parts.by_month_day = {20};
        return full(f, parts);
    };
    struct Case {
        const char* name;
        RecurrenceRule rule;
    };
    // With the start on 31 January 2025 the last two rows fail through their interval: steps of
    // twelve months land in January each time, and steps of four years reach 2029, 2033 and so on,
    // none of them a leap year. The row with day -30 fails because February has at most 29 days to
    // count back through.
    const Case cases[] = {
        {"monthly on 31 February", full(Frequency::Monthly, month_days_of({31}, {2}))},
        {"daily on 31 February", full(Frequency::Daily, month_days_of({31}, {2}))},
        {"hourly on 30 February", full(Frequency::Hourly, month_days_of({30}, {2}))},
        {"minutely on the last but 29th of February",
         full(Frequency::Minutely, month_days_of({-30}, {2}))},
        {"monthly in February from the 31st", full(Frequency::Monthly, month_days_of({}, {2}))},
        {"yearly on 30 February", full(Frequency::Yearly, month_days_of({30}, {2}))},
        {"monthly on the sixth Monday", full(Frequency::Monthly, on_days({{Weekday::Monday, 6}}))},
        {"monthly on the sixth of the Mondays", full(Frequency::Monthly, mondays_at({6}))},
        {"monthly on the second of the firsts", full(Frequency::Monthly, firsts_at({2}))},
        {"monthly on a first Monday that is the 20th",
         first_monday_on_the_20th(Frequency::Monthly)},
        {"yearly on a first Monday that is the 20th", first_monday_on_the_20th(Frequency::Yearly)},
        {"every twelve months in February from January",
         full(Frequency::Monthly, month_days_of({}, {2}), RecurrenceEnd::never(), 12)},
        {"every four years on 29 February from a year after a leap year",
         full(Frequency::Yearly, month_days_of({29}, {2}), RecurrenceEnd::never(), 4)},
    };
    for (const Case& c : cases) {
        Event e = series(at(2025, 1, 31, 10), 60, c.rule);
        EXPECT_EQ(starts(recurrence::expand(e, day(2025, 1, 1), day(2030, 1, 1), utc)),
                  std::vector{at(2025, 1, 31, 10)})
            << c.name;
        // A count of 5 that cannot be reached still gives a known end, that of the start at 11:00.
        // This differs from a count beyond the walk's limit, where the result is nullopt.
        e.recurrence->end = RecurrenceEnd::after(5);
        EXPECT_EQ(recurrence::series_end(e), at(2025, 1, 31, 11)) << c.name;
    }
}

TEST(Recurrence, FullRulesReachAsFarAsTheWalk) {
    // Twenty thousand minutes from the start are about 13.9 days.
    const Event e = series(at(2026, 1, 1), 1, full(Frequency::Minutely, {}));
    // 13 January covers the steps 17,280 to 18,719, all below 20,000. The limit falls late on 14
    // January, which is why the 15th is empty.
    EXPECT_EQ(recurrence::expand(e, day(2026, 1, 13), day(2026, 1, 14), utc).size(), 1440u);
    EXPECT_TRUE(recurrence::expand(e, day(2026, 1, 15), day(2026, 1, 16), utc).empty());
    EXPECT_EQ(recurrence::series_end(e), std::nullopt);
    Event counted = e;
    counted.recurrence->end = RecurrenceEnd::after(30'000);
    EXPECT_EQ(recurrence::series_end(counted), std::nullopt);
    // The 90th occurrence starts at 01:29 and lasts a minute, so the series ends at 01:30.
    counted.recurrence->end = RecurrenceEnd::after(90);
    EXPECT_EQ(recurrence::series_end(counted), at(2026, 1, 1, 1, 30));
}

// A view of part of a series shows exactly what a view from the series' start shows within
// that part: same occurrences, same numbers, same overrides, whatever the walk skipped to get
// there. Starts late in the month and on 29 February, long counts, untils, multi-day events,
// zones and overrides moved in from years away are drawn often.
TEST(Recurrence, AViewOfPartOfASeriesMatchesAWalkFromItsStart) {
    const time::TimeZone zones[] = {utc, *time::TimeZone::named("Europe/Berlin"),
                                    *time::TimeZone::named("America/New_York")};
    // Leap years close to 1900, 2000 and 2100, so that a yearly series from 29 February soon meets
    // a century year: 1900 and 2100 lack that day and 2000 has it.
    const int leap_years[] = {1892, 1896, 1996, 2000, 2092, 2096};
    // A fixed seed repeats the same draws on each run with the same standard library, so the case
    // number in a failure can be found again.
    std::mt19937 random(20'260'619);
    // Both bounds are included. The draws share one generator, so adding, removing or reordering a
    // call changes the cases that come after it.
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int i = 0; i < 1'000; ++i) {
        // Some series cross 1900 or 2100, which are no leap years.
        const int year = pick(0, 3) == 0 ? pick(0, 1) * 200 + pick(1890, 1899) : pick(1990, 2024);
        const int month = pick(1, 12);
        const int last = time::days_in_month(year, month);
        // One in three starts falls on the last four days of its month, where monthly steps meet
        // months that are too short.
        const int start_day = pick(0, 2) == 0 ? pick(std::max(1, last - 3), last) : pick(1, last);
        const CivilDateTime start = pick(0, 9) == 0
                                        ? at(leap_years[pick(0, 5)], 2, 29, pick(0, 23))
                                        : at(year, month, start_day, pick(0, 23), 15 * pick(0, 3));
        // One in four events has a length up to four days; the others take a multiple of 15
        // minutes up to three hours. Zero is possible in both.
        const int minutes = pick(0, 3) == 0 ? pick(0, 4 * 1'440) : 15 * pick(0, 12);

        // The interval is usually 1 to 3, and otherwise up to 40 with 0 included, which is read as
        // 1.
        RecurrenceRule r =
            rule(static_cast<Frequency>(pick(0, 3)),
                 static_cast<std::uint32_t>(pick(0, 3) == 0 ? pick(0, 40) : pick(1, 3)));
        // Two in three weekly rules name weekdays. Drawing up to 255 also sets the bit above the
        // seven weekdays at times.
        if (r.frequency == Frequency::Weekly && pick(0, 2) != 0)
            r.weekdays = static_cast<std::uint8_t>(pick(1, 255));
        switch (pick(0, 2)) {
        case 0:
            break;
        case 1:
            // Up to about twenty years ahead and at any minute of the day, so an until often falls
            // between two occurrences or before the time of the last one.
            r.end = RecurrenceEnd::until_time(
                time::add_minutes(start, std::int64_t{pick(0, 20 * 366)} * 1'440 + pick(0, 1'439)));
            break;
        default:
            r.end = RecurrenceEnd::after(static_cast<std::uint32_t>(pick(0, 3'000)));
            break;
        }
        const time::TimeZone& zone = zones[pick(0, 2)];
        const time::TimeZone& viewer = zones[pick(0, 2)];
        // Zone and viewer are drawn separately, so they often differ. One event in six has no zone
        // at all.
        Event e = series(start, minutes, r, pick(0, 5) == 0 ? std::nullopt : std::optional(zone));

        // The view begins anywhere from 40 days before the start to about ten years after it and
        // covers 1 to 62 days; end itself is left out.
        const auto first = *time::add_days(start.date(), pick(-40, 10 * 366));
        const auto end = *time::add_days(first, pick(1, 62));
        for (int k = pick(0, 3); k > 0; --k) {
            // The id comes from occurrence_n, so the override is set on a time the rule really
            // steps to.
            const auto c =
                recurrence::occurrence_n(start, r, static_cast<std::uint32_t>(pick(0, 4'000)));
            // No candidate, or a date the month or year lacks. The draw is used up, so a series
            // may get fewer overrides than k started with.
            if (!c || !c->occurs)
                continue;
            if (pick(0, 1) == 0) {
                e.set_override(c->at, excluded());
            } else {
                // Into the range, or just beside where it was.
                const CivilDateTime to =
                    pick(0, 1) == 0
                        ? CivilDateTime::at(first, static_cast<std::uint8_t>(pick(0, 23)))
                        : time::add_minutes(c->at, pick(-600, 600));
                e.set_override(c->at, moved(to, time::add_minutes(to, pick(0, 120)), "Moved"));
            }
        }

        // The reference view begins five days before the earlier of the series' start and the
        // range, more than the longest event and any zone offset, so nothing is cut off at the
        // front. Its end is that of the view being tested, which leaves only the front edge to
        // filter.
        const auto whole =
            recurrence::expand(e, *time::add_days(std::min(first, start.date()), -5), end, viewer);
        const CivilDateTime from = CivilDateTime::at(first);
        std::vector<recurrence::Occurrence> expected;
        // Applies the front edge by hand: an occurrence belongs if it ends after that midnight or,
        // having no length, lies on it or later. The indexes stay those of the walk from the
        // start.
        std::copy_if(whole.begin(), whole.end(), std::back_inserter(expected), [&](const auto& o) {
            return o.end > from || (o.start == o.end && !(o.start < from));
        });
        const auto part = recurrence::expand(e, first, end, viewer);
        // Prints the whole case before the ASSERT below, which leaves the test at once and by
        // itself would give only the two sizes.
        if (part.size() != expected.size()) {
            fmt::print("start {} {} dur {} freq {} int {} wd {} end {} cnt {} until {} first {} "
                       "end {} zone {} viewer {}\n",
                       start.date().year, start.month * 100 + start.day, minutes, int(r.frequency),
                       r.interval, int(r.weekdays), int(r.end.kind), r.end.count,
                       r.end.until.year * 10000 + r.end.until.month * 100 + r.end.until.day,
                       first.year * 10000 + first.month * 100 + first.day,
                       end.year * 10000 + end.month * 100 + end.day, e.time_zone.has_value(),
                       viewer.name());
            for (auto& o : e.overrides)
                fmt::print("ovr {}-{}-{} {}h ex {} -> {}-{}-{} {}h\n", o.recurrence_id.year,
                           o.recurrence_id.month, o.recurrence_id.day, o.recurrence_id.hour,
                           o.excluded, o.start.year, o.start.month, o.start.day, o.start.hour);
            for (auto& o : part)
                fmt::print("part {}-{}-{} {}h idx {}\n", o.start.year, o.start.month, o.start.day,
                           o.start.hour, o.index);
            for (auto& o : expected)
                fmt::print("exp {}-{}-{} {}h idx {}\n", o.start.year, o.start.month, o.start.day,
                           o.start.hour, o.index);
        }
        // Has to hold before the loop, which reads both lists at the same position.
        ASSERT_EQ(part.size(), expected.size()) << "case " << i;
        for (std::size_t j = 0; j < part.size(); ++j) {
            // Start and index are compared first because they give readable failures; the
            // comparison of whole occurrences after them covers the remaining fields.
            EXPECT_EQ(part[j].start, expected[j].start) << "case " << i;
            EXPECT_EQ(part[j].index, expected[j].index) << "case " << i;
            EXPECT_EQ(part[j], expected[j]) << "case " << i;
        }
    }
}

} // namespace

// Week numbers as RFC 5545 counts them: weeks begin on the rule's week start, week 1 is the first
// with at least four days of its year (the one holding 4 January), a week is numbered in the year
// that holds its fourth day, and -1 is the last week of that year. So only some years have a week
// 53, and which ones depends on the week start.
TEST(Recurrence, WeekNumbersFollowTheYearsOwnWeeks) {
    using recurrence::Weekday;
    // Limits a yearly rule to certain weeks. An empty list of days leaves by_day empty, and the
    // rule then uses the weekday of the start within each week.
    const auto in_weeks = [](std::vector<std::int8_t> weeks, std::vector<Weekday> days,
                             Weekday week_start) {
        recurrence::RuleParts parts;
        for (const Weekday d : days)
            parts.by_day.push_back({d, 0});
        parts.by_week_no = std::move(weeks);
        parts.first_day_of_week = week_start;
        return parts;
    };
    // Works on its own copy of the parts and returns it, so a limit can be added inside the table.
    const auto with = [](recurrence::RuleParts parts, auto&& change) {
        change(parts);
        return parts;
    };
    constexpr auto Mo = Weekday::Monday, Tu = Weekday::Tuesday, We = Weekday::Wednesday,
                   Th = Weekday::Thursday, Fr = Weekday::Friday, Sa = Weekday::Saturday,
                   Su = Weekday::Sunday;
    // The range begins on the day of the start, and end is the first day no longer in it.
    struct Case {
        const char* name;
        CivilDateTime start;
        RecurrenceRule rule;
        Date end;
        std::vector<CivilDateTime> expected;
    };
    // For Mondays of week 1 in December, the week's number and the date's month are checked
    // separately: 30 December 2024 is in week 1 of 2025 and counts, while Monday 4 January 2027 is
    // in week 1 but in January and drops out. The next hit is then 31 December 2029.
    const Case cases[] = {
        // 2025 begins on a Wednesday and has 52 weeks: 29 December 2025 is in week 1 of 2026.
        {"Mondays of week 53",
         at(2020, 12, 28, 9),
         full(Frequency::Yearly, in_weeks({53}, {Mo}, Mo)),
         day(2032, 1, 1),
         {at(2020, 12, 28, 9), at(2026, 12, 28, 9)}},
        {"three Mondays of week 53",
         at(2020, 12, 28, 9),
         full(Frequency::Yearly, in_weeks({53}, {Mo}, Mo), RecurrenceEnd::after(3)),
         day(2040, 1, 1),
         {at(2020, 12, 28, 9), at(2026, 12, 28, 9), at(2032, 12, 27, 9)}},
        {"Mondays of week 1",
         at(2024, 12, 30, 9),
         full(Frequency::Yearly, in_weeks({1}, {Mo}, Mo)),
         day(2028, 1, 10),
         {at(2024, 12, 30, 9), at(2025, 12, 29, 9), at(2027, 1, 4, 9), at(2028, 1, 3, 9)}},
        // From Sunday, week 1 of 2026 begins on 4 January, so 2025 has 53 weeks and its last
        // one begins on 28 December; 2026's last begins on 27 December.
        {"Sundays of the last week from Sunday",
         at(2020, 12, 27, 9),
         full(Frequency::Yearly, in_weeks({-1}, {Su}, Su)),
         day(2028, 1, 1),
         {at(2020, 12, 27, 9), at(2021, 12, 26, 9), at(2022, 12, 25, 9), at(2023, 12, 24, 9),
          at(2024, 12, 22, 9), at(2025, 12, 28, 9), at(2026, 12, 27, 9), at(2027, 12, 26, 9)}},
        // From Sunday only 2020, 2025 and 2031 have a week 53; its Saturday lies in January.
        {"weekends of week 53 from Sunday",
         at(2020, 12, 27, 9),
         full(Frequency::Yearly, in_weeks({53}, {Sa, Su}, Su)),
         day(2032, 6, 1),
         {at(2020, 12, 27, 9), at(2021, 1, 2, 9), at(2025, 12, 28, 9), at(2026, 1, 3, 9),
          at(2031, 12, 28, 9), at(2032, 1, 3, 9)}},
        {"Fridays and Saturdays of week 1 from Saturday",
         at(2021, 1, 2, 9),
         full(Frequency::Yearly, in_weeks({1}, {Fr, Sa}, Sa)),
         day(2026, 6, 1),
         {at(2021, 1, 2, 9), at(2021, 1, 8, 9), at(2022, 1, 1, 9), at(2022, 1, 7, 9),
          at(2022, 12, 31, 9), at(2023, 1, 6, 9), at(2023, 12, 30, 9), at(2024, 1, 5, 9),
          at(2025, 1, 4, 9), at(2025, 1, 10, 9), at(2026, 1, 3, 9), at(2026, 1, 9, 9)}},
        // From Tuesday, week 1 of 2021 runs from 29 December 2020 to Monday 4 January.
        {"Mondays and Tuesdays of week 1 from Tuesday",
         at(2020, 12, 29, 9),
         full(Frequency::Yearly, in_weeks({1}, {Mo, Tu}, Tu)),
         day(2024, 2, 1),
         {at(2020, 12, 29, 9), at(2021, 1, 4, 9), at(2022, 1, 4, 9), at(2022, 1, 10, 9),
          at(2023, 1, 3, 9), at(2023, 1, 9, 9), at(2024, 1, 2, 9), at(2024, 1, 8, 9)}},
        {"week 20 from Sunday on the start's weekday",
         at(2024, 5, 15, 9),
         full(Frequency::Yearly, in_weeks({20}, {}, Su)),
         day(2028, 1, 1),
         {at(2024, 5, 15, 9), at(2025, 5, 14, 9), at(2026, 5, 20, 9), at(2027, 5, 19, 9)}},
        {"Mondays of week 1 in December",
         at(2024, 12, 30, 9),
         full(Frequency::Yearly, with(in_weeks({1}, {Mo}, Mo), [](auto& p) { p.by_month = {12}; })),
         day(2031, 6, 1),
         {at(2024, 12, 30, 9), at(2025, 12, 29, 9), at(2029, 12, 31, 9), at(2030, 12, 30, 9)}},
        {"the first three days of the year in week 1 from Sunday, six times",
         at(2021, 1, 3, 9),
         full(Frequency::Yearly,
              with(in_weeks({1}, {}, Su),
                   [](auto& p) {
                       // With weeks from Sunday, week 1 begins on 3 January in 2021, on the 2nd in
                       // 2022 and on the 1st in 2023. So one, two and three of these days fall in
                       // it, which makes the six that the count allows.
                       p.by_year_day = {1, 2, 3};
                   }),
              RecurrenceEnd::after(6)),
         day(2031, 6, 1),
         {at(2021, 1, 3, 9), at(2022, 1, 2, 9), at(2022, 1, 3, 9), at(2023, 1, 1, 9),
          at(2023, 1, 2, 9), at(2023, 1, 3, 9)}},
        // A year's set is its own days in the weeks named: 2024 holds 1 to 5 January of its
        // week 1 and 30 and 31 December of 2025's.
        {"the last weekday of week 1 in each year from Sunday",
         at(2023, 1, 2, 9),
         full(Frequency::Yearly, with(in_weeks({1}, {Mo, Tu, We, Th, Fr}, Su),
                                      [](auto& p) { p.by_set_position = {-1}; })),
         day(2027, 6, 1),
         {at(2023, 1, 2, 9), at(2023, 1, 6, 9), at(2024, 12, 31, 9), at(2025, 1, 3, 9),
          at(2026, 1, 9, 9), at(2027, 1, 8, 9)}},
        {"Sundays of the last week from Sunday until 2024",
         at(2020, 12, 27, 9),
         full(Frequency::Yearly, in_weeks({-1}, {Su}, Su),
              RecurrenceEnd::until_date(day(2023, 12, 24))),
         day(2028, 1, 1),
         {at(2020, 12, 27, 9), at(2021, 12, 26, 9), at(2022, 12, 25, 9), at(2023, 12, 24, 9)}},
    };
    for (const Case& c : cases) {
        const Event e = series(c.start, 60, c.rule);
        EXPECT_EQ(starts(recurrence::expand(e, c.start.date(), c.end, utc)), c.expected) << c.name;
        // A view of the later years alone shows the same dates, the earlier ones counted.
        const Date later = *time::add_days(c.start.date(), 3 * 366);
        std::vector<CivilDateTime> tail;
        // Filtering by the date of the start is enough here: the events last an hour from 09:00,
        // so none reaches over midnight into the view.
        std::copy_if(c.expected.begin(), c.expected.end(), std::back_inserter(tail),
                     [&](const CivilDateTime& t) { return !(t.date() < later); });
        EXPECT_EQ(starts(recurrence::expand(e, later, c.end, utc)), tail) << c.name << " later";
        // A rule without an end has no last occurrence to check, and its expected list merely
        // stops at the end of the view.
        if (c.rule.end.kind != RecurrenceEnd::Kind::Never) {
            EXPECT_EQ(recurrence::series_end(e), time::add_minutes(c.expected.back(), 60))
                << c.name;
        }
    }
}

// Overrides of ids no rule gives are added dates: they show as occurrences of their own, in
// every kind of walk and also after the rule has ended; one that changes nothing on a date the
// rule gives leaves that occurrence as it is.
TEST(Recurrence, AddedDatesShowAsOccurrences) {
    using recurrence::Weekday;
    const auto added = [](CivilDateTime at, std::optional<std::string> title = std::nullopt) {
        return moved(at, time::add_minutes(at, 60), std::move(title));
    };
    struct Case {
        const char* name;
        RecurrenceRule rule;
        Date first, end;
        std::vector<CivilDateTime> expected;
    };
    // Names the same dates and hour as a plain weekly rule from this start. Only the additional
    // hour part makes it a rule of the third kind in the table, so the expected dates are those of
    // the first row.
    auto mondays_at_nine = on_days({{Weekday::Monday, 0}});
    mondays_at_nine.by_hour = {9};
    // Every Monday from 5 January 2026, or the first Monday of each month, three times.
    const Case cases[] = {
        {"a walked rule",
         rule(Frequency::Weekly, 1, RecurrenceEnd::after(3)),
         day(2026, 1, 1),
         day(2026, 3, 1),
         {at(2026, 1, 5, 9), at(2026, 1, 7, 9), at(2026, 1, 12, 9), at(2026, 1, 19, 9),
          at(2026, 2, 18, 9)}},
        {"a rule computed period by period",
         full(Frequency::Monthly, on_days({{Weekday::Monday, 1}}), RecurrenceEnd::after(3)),
         day(2026, 1, 1),
         day(2026, 4, 1),
         {at(2026, 1, 5, 9), at(2026, 1, 7, 9), at(2026, 2, 2, 9), at(2026, 2, 18, 9),
          at(2026, 3, 2, 9)}},
        {"a rule libical computes",
         full(Frequency::Weekly, mondays_at_nine, RecurrenceEnd::after(3)),
         day(2026, 1, 1),
         day(2026, 3, 1),
         {at(2026, 1, 5, 9), at(2026, 1, 7, 9), at(2026, 1, 12, 9), at(2026, 1, 19, 9),
          at(2026, 2, 18, 9)}},
        {"a view after the rule's end",
         rule(Frequency::Weekly, 1, RecurrenceEnd::after(3)),
         day(2026, 2, 1),
         day(2026, 3, 1),
         {at(2026, 2, 18, 9)}},
        {"a view after a libical rule's end",
         full(Frequency::Weekly, mondays_at_nine, RecurrenceEnd::after(3)),
         day(2026, 2, 1),
         day(2026, 3, 1),
         {at(2026, 2, 18, 9)}},
    };
    // The five rows use the same start and the same overrides, so only the rule and the view
    // decide what is shown.
    for (const Case& c : cases) {
        Event e = series(at(2026, 1, 5, 9), 60, c.rule);
        e.set_override(at(2026, 1, 7, 9), added(at(2026, 1, 7, 9)));
        e.set_override(at(2026, 2, 18, 9), added(at(2026, 2, 18, 9), "Nachtrag"));
        // 25 February is a Wednesday that none of the rules gives. Excluding it has nothing to
        // remove and must not add a date either.
        e.set_override(at(2026, 2, 25, 9), excluded());
        // Changes nothing on a date the rule gives.
        e.set_override(at(2026, 1, 5, 9), added(at(2026, 1, 5, 9)));
        const auto list = recurrence::expand(e, c.first, c.end, utc);
        EXPECT_EQ(starts(list), c.expected) << c.name;
        for (const auto& o : list) {
            EXPECT_EQ(o.recurrence_id, o.start) << c.name;
            // overridden tells whether something differs from the series, not whether an override
            // exists. The added 7 January has the usual title and length and is not marked; 18
            // February has its own title and is.
            EXPECT_EQ(o.overridden, o.start == at(2026, 2, 18, 9)) << c.name;
            EXPECT_EQ(o.event().title, o.start == at(2026, 2, 18, 9) ? "Nachtrag" : "Series")
                << c.name;
        }
    }
}
