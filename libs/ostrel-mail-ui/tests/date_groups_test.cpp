/*
 * Checks how message dates become section headings and row texts in a mail list. Each moment is
 * turned into a calendar day in the display zone and compared with a given "today", which keeps
 * nearly all expectations independent of the clock. Single dates are sorted into groups first,
 * then whole lists are cut into labelled runs, and last come the text forms for rows and headers.
 * The interface language is global state, so a test sets it before it compares translated text.
 */
#include <algorithm>
#include <bit>
#include <chrono>
#include <date/tz.h>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <vector>

using namespace date::literals;
using namespace std::chrono_literals;
using ostrel_core::store::Instant;
using ostrel_core::store::Message;
using namespace ostrel_mail_ui::list;
using Kind = DateGroup::Kind;

namespace {

// Shared by the display settings and by local(), so that wall-clock times in the tables mean the
// same zone as the code under test. Its offset is one hour in winter and two in summer, which
// keeps its midnight apart from that of UTC.
const char* const kZone = "Europe/Berlin";

void use_language(const char* language) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

// A null locale leaves the settings' own default in place, which the test of the language fallback
// relies on. Weekdays count from 1 for Monday, so 7 starts the week on Sunday.
DisplaySettings berlin(const char* locale, std::uint8_t first_weekday = 1) {
    DisplaySettings settings;
    settings.time_zone = *ostrel_i18n::TimeZone::named(kZone);
    settings.first_weekday = first_weekday;
    if (locale)
        settings.locale = locale;
    return settings;
}

// The moment of a wall-clock time in Berlin.
Instant local(date::year_month_day day, int hour = 12, int minute = 0, int second = 0) {
    const auto at = date::local_days(day) + std::chrono::hours(hour) +
                    std::chrono::minutes(minute) + std::chrono::seconds(second);
    // When the clocks go back, a local time such as 02:30 on 25 October 2026 occurs twice, and
    // to_sys without a choice throws for it. Here the first of the two is taken.
    const auto utc = date::locate_zone(kZone)->to_sys(at, date::choose::earliest);
    return Instant{utc.time_since_epoch().count(), 0};
}

// Takes the fields as UTC with no zone involved, so that a test can state by hand where Berlin's
// midnight falls instead of relying on the conversion it checks.
Instant utc(date::year_month_day day, int hour, int minute = 0, int second = 0) {
    const auto at = date::sys_days(day) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                    std::chrono::seconds(second);
    return Instant{at.time_since_epoch().count(), 0};
}

// The rows keep the order of the dates given and nothing is sorted here, so a caller that needs
// newest first must list them that way. The ids m0, m1 and so on follow the position.
std::vector<std::shared_ptr<const Message>> rows_at(const std::vector<Instant>& dates) {
    std::vector<std::shared_ptr<const Message>> rows;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        auto message = std::make_shared<Message>();
        message->id = ostrel_core::store::MessageId("m" + std::to_string(i));
        message->date = dates[i];
        rows.push_back(std::move(message));
    }
    return rows;
}

std::string day_text(date::year_month_day day) {
    return date::format("%F", date::sys_days(day));
}

} // namespace

// The pairs of moments lie just before and just after a local midnight, so an error in the offset,
// or a cut at UTC midnight, moves at least one of them into the wrong group.
TEST(DateGroup, CutsTheDayAtMidnightInTheDisplayZone) {
    use_language("en");
    struct Case {
        date::year_month_day today;
        Instant at;
        DateGroup expected;
    };
    const std::vector<Case> cases{
        // Summer time: Berlin's midnight of 14 October is 22:00 UTC the day before.
        {2026_y / 10 / 14, utc(2026_y / 10 / 13, 22, 0, 1), DateGroup::of_kind(Kind::Today)},
        {2026_y / 10 / 14, utc(2026_y / 10 / 13, 21, 59, 59), DateGroup::of_kind(Kind::Yesterday)},
        {2026_y / 10 / 14, utc(2026_y / 10 / 14, 21, 59, 59), DateGroup::of_kind(Kind::Today)},
        {2026_y / 10 / 14, utc(2026_y / 10 / 14, 22, 0, 0), DateGroup::of_kind(Kind::Future)},
        // Winter time, one hour: the first second of 2027 in Berlin is still 2026 in UTC.
        {2027_y / 1 / 1, utc(2026_y / 12 / 31, 23, 0, 1), DateGroup::of_kind(Kind::Today)},
        {2027_y / 1 / 1, utc(2026_y / 12 / 31, 22, 59, 59), DateGroup::of_kind(Kind::Yesterday)},
        // The day after the clocks go back has 25 hours; 23:59:59 still belongs to it.
        {2026_y / 10 / 25, local(2026_y / 10 / 25, 23, 59, 59), DateGroup::of_kind(Kind::Today)},
        {2026_y / 10 / 25, local(2026_y / 10 / 24, 23, 59, 59),
         DateGroup::of_kind(Kind::Yesterday)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(date_group(berlin("en"), c.today, c.at), c.expected)
            << c.at.seconds << " from " << day_text(c.today);

    // The same moments in UTC are both the day before.
    DisplaySettings in_utc = berlin("en");
    in_utc.time_zone = ostrel_i18n::TimeZone::utc();
    EXPECT_EQ(date_group(in_utc, 2026_y / 10 / 14, utc(2026_y / 10 / 13, 22, 0, 1)),
              DateGroup::of_kind(Kind::Yesterday));
}

// The extreme second counts lie billions of years away, far outside what date::year can hold, and
// adding the zone's offset to the largest one would overflow. They are therefore held to the years
// -9999 and 9999: the latest becomes 31 December 9999 and counts as the future, the earliest falls
// into January of -9999.
TEST(DateGroup, DatesBeyondTheCalendarAreHeldToItsEnds) {
    use_language("en");
    const auto today = 2026_y / 10 / 14;
    const Instant latest{std::numeric_limits<std::int64_t>::max(), 0};
    const Instant earliest{std::numeric_limits<std::int64_t>::min(), 0};
    EXPECT_EQ(date_group(berlin("en"), today, latest), DateGroup::of_kind(Kind::Future));
    EXPECT_EQ(date_group(berlin("en"), today, earliest), DateGroup::of_month(-9999, 1));
    EXPECT_EQ(local_date_time(berlin("en"), latest).first, 9999_y / 12 / 31);
    EXPECT_EQ(row_date_text(berlin("en"), today, latest), "12/31/9999");
}

TEST(DateGroup, LabelsInBothLanguages) {
    struct Case {
        DateGroup group;
        const char* en;
        const char* de;
    };
    // Weekday groups are numbered from 1 for Monday to 7 for Sunday, whichever day the week starts
    // on. Month groups carry their year in the label, which keeps August 2025 apart from August
    // 2024.
    const std::vector<Case> cases{
        {DateGroup::of_kind(Kind::Future), "Upcoming", "Künftig"},
        {DateGroup::of_kind(Kind::Today), "Today", "Heute"},
        {DateGroup::of_kind(Kind::Yesterday), "Yesterday", "Gestern"},
        {DateGroup::of_weekday(1), "Monday", "Montag"},
        {DateGroup::of_weekday(7), "Sunday", "Sonntag"},
        {DateGroup::of_kind(Kind::LastWeek), "Last Week", "Letzte Woche"},
        {DateGroup::of_kind(Kind::EarlierThisMonth), "Earlier This Month",
         "Früher in diesem Monat"},
        {DateGroup::of_month(2026, 9), "September 2026", "September 2026"},
        {DateGroup::of_month(2025, 3), "March 2025", "März 2025"},
    };
    // Interface language and locale change together here, so the translated phrases and the names
    // of months and weekdays are expected in the same language.
    for (const char* language : {"en", "de"}) {
        use_language(language);
        for (const Case& c : cases)
            EXPECT_EQ(group_label(berlin(language), c.group),
                      std::string(language) == "en" ? c.en : c.de)
                << language;
    }
}

TEST(DateGroups, CutsNewestFirstRowsIntoSections) {
    use_language("en");
    const auto today = 2026_y / 10 / 14; // a Wednesday
    struct Case {
        const char* name;
        std::uint8_t first_weekday;
        // Newest first in each entry, the order in which rows of one group stand next to each
        // other.
        std::vector<Instant> dates;
        std::vector<Section> expected;
    };
    // With Monday as first day the current week starts on 12 October, so 11 and 5 October are last
    // week and 4 October is earlier this month. With Sunday it starts on 11 October: that day gets
    // its weekday name, last week runs from 4 to 10 October, and 3 October is earlier this month.
    // Midnight on 1 August is still July in UTC but counts as August in Berlin.
    const std::vector<Case> cases{
        {"no rows", 1, {}, {}},
        {"one row", 1, {local(today, 9)}, {{"Today", 1}}},
        {"today, yesterday and two months ago",
         1,
         {local(today, 18), local(today, 0, 0, 1), local(2026_y / 10 / 13, 23, 59, 59),
          local(2026_y / 8 / 30), local(2026_y / 8 / 10), local(2026_y / 8 / 1, 0, 0, 0)},
         {{"Today", 2}, {"Yesterday", 1}, {"August 2026", 3}}},
        {"the future on top",
         1,
         {local(2027_y / 2 / 1), local(2026_y / 10 / 15, 0, 0, 0), local(today, 8)},
         {{"Upcoming", 2}, {"Today", 1}}},
        {"the whole week from Monday",
         1,
         {local(2026_y / 10 / 12, 10), local(2026_y / 10 / 11), local(2026_y / 10 / 5),
          local(2026_y / 10 / 4), local(2026_y / 10 / 1), local(2026_y / 9 / 30)},
         {{"Monday", 1}, {"Last Week", 2}, {"Earlier This Month", 2}, {"September 2026", 1}}},
        {"the whole week from Sunday",
         7,
         {local(2026_y / 10 / 12, 10), local(2026_y / 10 / 11), local(2026_y / 10 / 10),
          local(2026_y / 10 / 4), local(2026_y / 10 / 3)},
         {{"Monday", 1}, {"Sunday", 1}, {"Last Week", 2}, {"Earlier This Month", 1}}},
        {"one month of two years",
         1,
         {local(2025_y / 8 / 3), local(2025_y / 8 / 2), local(2024_y / 8 / 3)},
         {{"August 2025", 2}, {"August 2024", 1}}},
    };
    for (const Case& c : cases) {
        const auto rows = rows_at(c.dates);
        EXPECT_EQ(date_groups(berlin("en", c.first_weekday), today, rows), c.expected) << c.name;
    }
}

TEST(DateGroups, AroundTheFirstOfMarchAndOfJanuary) {
    use_language("de");
    struct Case {
        date::year_month_day today;
        std::vector<Instant> dates;
        std::vector<Section> expected;
    };
    // Yesterday is decided before the week: on Monday 1 March 2027, 28 February is "Gestern"
    // although it belongs to the week before. Weeks also go before months, so from 1 January 2027
    // the 28th of December is "Montag" and the 21st "Letzte Woche", and only the 20th falls back
    // to its month.
    const std::vector<Case> cases{
        // Wednesday 1 March 2028, after a 29 February.
        {2028_y / 3 / 1,
         {local(2028_y / 2 / 29), local(2028_y / 2 / 28), local(2028_y / 2 / 21),
          local(2028_y / 2 / 20)},
         {{"Gestern", 1}, {"Montag", 1}, {"Letzte Woche", 1}, {"Februar 2028", 1}}},
        // Monday 1 March 2027: yesterday is 28 February, and nothing is "earlier this month".
        {2027_y / 3 / 1,
         {local(2027_y / 2 / 28), local(2027_y / 2 / 22), local(2027_y / 2 / 21)},
         {{"Gestern", 1}, {"Letzte Woche", 1}, {"Februar 2027", 1}}},
        // Friday 1 January 2027.
        {2027_y / 1 / 1,
         {local(2027_y / 1 / 1, 0, 0, 1), local(2026_y / 12 / 31, 23, 59, 59),
          local(2026_y / 12 / 28), local(2026_y / 12 / 21), local(2026_y / 12 / 20)},
         {{"Heute", 1}, {"Gestern", 1}, {"Montag", 1}, {"Letzte Woche", 1}, {"Dezember 2026", 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(date_groups(berlin("de"), c.today, rows_at(c.dates)), c.expected)
            << day_text(c.today);
}

TEST(DateGroups, LargeListMatchesALinearScanWithLogarithmicEvaluations) {
    use_language("en");
    const auto today = 2026_y / 10 / 14;
    const DisplaySettings settings = berlin("en");
    // 100,000 rows from two days ahead back over about three years, newest first.
    constexpr std::size_t n = 100'000;
    std::vector<Instant> dates;
    const Instant newest = local(2026_y / 10 / 16, 12);
    // A step of 977 seconds puts about 88 rows on each day and does not divide a day evenly, so
    // the group borders fall at irregular row numbers. The cast keeps the subtraction signed.
    for (std::size_t i = 0; i < n; ++i)
        dates.push_back(Instant{newest.seconds - static_cast<std::int64_t>(i) * 977, 0});
    const auto rows = rows_at(dates);

    // The reference result asks for the group of every row in turn, with no search that could skip
    // a border.
    std::vector<Section> linear;
    std::optional<DateGroup> current;
    for (const auto& row : rows) {
        const DateGroup g = date_group(settings, today, row->date);
        // The optional is empty for the first row, which forces a new section before linear.back()
        // is ever used.
        if (current && *current == g) {
            ++linear.back().count;
        } else {
            linear.push_back({group_label(settings, g), 1});
            current = g;
        }
    }
    // Makes sure the dates really spread over many groups, since with only a few the comparison
    // and the bound below would prove little.
    ASSERT_GT(linear.size(), 30u);
    EXPECT_EQ(date_groups(settings, today, rows), linear);

    // Runs the search directly with a counting callback, because date_groups gives no view of how
    // often it works out a group.
    std::size_t evaluations = 0;
    const auto runs = group_runs(rows.size(), [&](std::size_t row) {
        ++evaluations;
        return date_group(settings, today, rows[row]->date);
    });
    ASSERT_EQ(runs.size(), linear.size());
    // For 100,000 rows the bit width is 17, so each group may cost 18 evaluations. The 43 groups
    // of this list then allow 774 calls, where the linear scan needs 100,000.
    const std::size_t per_group = std::bit_width(n) + 1; // the start, then one probe per halving
    EXPECT_LE(evaluations, runs.size() * per_group)
        << evaluations << " evaluations for " << runs.size() << " groups";
}

// Searching for borders relies on newest-first order, so with mixed rows the labels may not fit
// and are not checked. What must still hold is that no section is empty and the counts add up to
// the five rows, so that no row is lost or shown twice.
TEST(DateGroups, RowsOutOfOrderStillCoverEveryRowOnce) {
    use_language("en");
    const auto today = 2026_y / 10 / 14;
    const auto rows = rows_at({local(2026_y / 10 / 1), local(today), local(2026_y / 10 / 2),
                               local(2025_y / 1 / 1), local(today)});
    std::size_t covered = 0;
    for (const Section& section : date_groups(berlin("en"), today, rows)) {
        EXPECT_GE(section.count, 1u);
        covered += section.count;
    }
    EXPECT_EQ(covered, rows.size());
}

TEST(RowDateText, ShowsTimeWeekdayOrDate) {
    struct Case {
        const char* name;
        date::year_month_day today;
        std::uint8_t first_weekday;
        Instant at;
        const char* en;
        const char* de;
    };
    // Today shows the time alone, yesterday and earlier days of this week the weekday with the
    // time, and everything else the date, even tomorrow. Sunday 11 October shows both sides: seen
    // from Monday the 12th it is yesterday and keeps its weekday, seen from Wednesday the 14th it
    // is last week and becomes a date. English times have a narrow no-break space, U+202F, before
    // AM or PM, which a plain space would not match.
    const std::vector<Case> cases{
        {"today", 2026_y / 10 / 14, 1, local(2026_y / 10 / 14, 14, 5), "2:05\u202FPM", "14:05"},
        {"yesterday", 2026_y / 10 / 14, 1, local(2026_y / 10 / 13, 0, 0, 0), "Tue 12:00\u202FAM",
         "Di 00:00"},
        {"earlier this week", 2026_y / 10 / 14, 1, local(2026_y / 10 / 12, 9, 30),
         "Mon 9:30\u202FAM", "Mo 09:30"},
        {"yesterday in the previous week", 2026_y / 10 / 12, 1, local(2026_y / 10 / 11, 23, 59),
         "Sun 11:59\u202FPM", "So 23:59"},
        {"last week", 2026_y / 10 / 14, 1, local(2026_y / 10 / 11, 8), "10/11/2026", "11.10.2026"},
        {"tomorrow", 2026_y / 10 / 14, 1, local(2026_y / 10 / 15, 8), "10/15/2026", "15.10.2026"},
        {"far ahead", 2026_y / 10 / 14, 1, local(2027_y / 3 / 2, 8), "3/2/2027", "02.03.2027"},
    };
    for (const char* language : {"en", "de"}) {
        use_language(language);
        for (const Case& c : cases)
            EXPECT_EQ(row_date_text(berlin(language, c.first_weekday), c.today, c.at),
                      std::string(language) == "en" ? c.en : c.de)
                << c.name << " in " << language;
    }
}

TEST(DateTimeForms, HeaderLongAndRelative) {
    const Instant at = local(2026_y / 11 / 10, 5, 54);
    use_language("de");
    EXPECT_EQ(format_date_time(berlin("de"), at), "Di 10.11.2026 05:54");
    EXPECT_EQ(format_long_date_time(berlin("de"), at), "Dienstag, 10. November 2026 05:54");
    use_language("en");
    EXPECT_EQ(format_date_time(berlin("en"), at), "Tue 11/10/2026 5:54\u202FAM");
    EXPECT_EQ(format_long_date_time(berlin("en"), at), "Tuesday, November 10, 2026 5:54\u202FAM");

    struct Case {
        date::year_month_day today;
        RelativeDateTime expected;
    };
    // The first three texts depend on the moment alone and only the last on the reference day.
    // Just the same day and the day before it are told apart, so from 11 November the moment, then
    // yesterday, is "other" as well.
    const std::vector<Case> cases{
        {2026_y / 11 / 10, {"Tuesday", "Tue 11/10/2026", "5:54\u202FAM", "today"}},
        {2026_y / 11 / 9, {"Tuesday", "Tue 11/10/2026", "5:54\u202FAM", "tomorrow"}},
        {2026_y / 11 / 11, {"Tuesday", "Tue 11/10/2026", "5:54\u202FAM", "other"}},
        {2026_y / 11 / 1, {"Tuesday", "Tue 11/10/2026", "5:54\u202FAM", "other"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_relative_date_time(berlin("en"), c.today, at), c.expected)
            << day_text(c.today);

    // Without a given day, against today's date in the display zone.
    const DisplaySettings settings = berlin("en");
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // Three days ahead is neither today nor tomorrow even if midnight passes while the test runs,
    // so "other" holds on both calls and the comparison cannot depend on the hour.
    const Instant in_three_days{(now + 72h).time_since_epoch().count(), 0};
    const auto relative = format_relative_date_time(settings, in_three_days);
    EXPECT_EQ(relative.day, "other");
    EXPECT_EQ(relative, format_relative_date_time(settings, today(settings), in_three_days));
}

TEST(DisplaySettings, FormatsFollowTheLocaleElseTheInterfaceLanguage) {
    // Without a locale the same settings object follows each change of the interface language, so
    // the language is looked up when formatting and not when the settings are made.
    DisplaySettings settings = berlin(nullptr);
    const auto day = 2026_y / 11 / 10;
    use_language("de");
    EXPECT_EQ(format_date(settings, day), "10.11.2026");
    use_language("en");
    EXPECT_EQ(format_date(settings, day), "11/10/2026");
    // A locale that is set wins over the interface language, which is still English here.
    settings.locale = "de-AT";
    EXPECT_EQ(format_date(settings, day), "10.11.2026");
    EXPECT_EQ(settings.format_settings().time_zone.name(), kZone);

    settings.first_weekday = 7;
    EXPECT_EQ(settings.format_settings().first_weekday, 7);
    // Sunday may be given as 0 or as 7, and both must yield the same name.
    EXPECT_EQ(weekday_short(settings, 0), weekday_short(settings, 7));
}
