// Expansion checked against an independent implementation of RFC 5545 recurrence (the rrule of
// python3-dateutil) over a table of generated rules. Our rules coincide with RFC 5545 for what
// is generated here: week start Monday, the month day or the 29 February of the start kept (so
// months or years without that day are skipped), an until date read as the end of that day, and
// a count that includes the start. The start is the first occurrence also where the rule would
// not produce it, as with dateutil's rrule once the start is put in front of its dates.

#include "ostrel_calendar_model/recurrence.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

using namespace ostrel_calendar_model;
using recurrence::Frequency;
using recurrence::RecurrenceEnd;
using time::CivilDateTime;
using time::Date;

struct Generated {
    event::Event event;
    Date range_end;
};

std::string iso(const CivilDateTime& t) {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

std::vector<Generated> generate() {
    const CivilDateTime starts[] = {{2024, 1, 31, 9, 0, 0, 0},
                                    {2024, 2, 29, 18, 30, 0, 0},
                                    {2023, 3, 15, 7, 0, 0, 0},
                                    {2024, 12, 30, 23, 0, 0, 0}};
    std::vector<Generated> out;
    for (const CivilDateTime& start : starts) {
        const int wd = *time::weekday(start.date());
        for (Frequency f :
             {Frequency::Daily, Frequency::Weekly, Frequency::Monthly, Frequency::Yearly}) {
            const std::vector<std::uint8_t> masks =
                f == Frequency::Weekly
                    ? std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(1u << wd | 1u),
                                                static_cast<std::uint8_t>(1u << wd | 0b101'0000),
                                                static_cast<std::uint8_t>(1u << (wd + 1) % 7),
                                                static_cast<std::uint8_t>(0b111'1111 & ~(1u << wd))}
                    : std::vector<std::uint8_t>{0};
            for (std::uint8_t mask : masks) {
                for (std::uint32_t interval : {1u, 2u, 3u}) {
                    const std::uint32_t years = f == Frequency::Yearly ? 12 : 3;
                    for (int end_kind = 0; end_kind < 3; ++end_kind) {
                        event::Event e;
                        e.id = "acc/gen";
                        e.time_zone = time::TimeZone::utc();
                        e.start = start;
                        e.end = time::add_minutes(start, 60);
                        RecurrenceEnd end = RecurrenceEnd::never();
                        if (end_kind == 1)
                            end = RecurrenceEnd::after(7);
                        else if (end_kind == 2)
                            end = RecurrenceEnd::until_date(
                                *time::add_days(start.date(), f == Frequency::Yearly ? 2000 : 200));
                        e.recurrence = recurrence::RecurrenceRule{end, interval, f, mask, {}};
                        Date range_end = start.date();
                        range_end.year = static_cast<std::int16_t>(range_end.year + years);
                        range_end.day = 1;
                        out.push_back({std::move(e), range_end});
                    }
                }
            }
        }
    }
    return out;
}

std::string python_rule(const Generated& g) {
    static const char* freqs[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    const auto& r = *g.event.recurrence;
    const auto& s = g.event.start;
    std::string args = fmt::format("freq={}, interval={}, wkst=MO, dtstart=datetime({}, {}, {}, "
                                   "{}, {})",
                                   freqs[static_cast<int>(r.frequency)], r.interval, s.year,
                                   s.month, s.day, s.hour, s.minute);
    if (r.frequency == Frequency::Weekly && r.weekdays != 0) {
        std::string days;
        for (auto d : recurrence::weekdays_from_mask(r.weekdays))
            days += fmt::format("{},", static_cast<int>(d));
        args += fmt::format(", byweekday=({})", days);
    }
    if (r.end.kind == RecurrenceEnd::Kind::Until)
        args += fmt::format(", until=datetime({}, {}, {}, 23, 59, 59)", r.end.until.year,
                            r.end.until.month, r.end.until.day);
    const std::string count =
        r.end.kind == RecurrenceEnd::Kind::Count ? fmt::format("{}", r.end.count) : "None";
    return fmt::format("print(' '.join(d.strftime('%Y-%m-%dT%H:%M') for d in "
                       "series(datetime({}, {}, {}), {}, {})))\n",
                       g.range_end.year, g.range_end.month, g.range_end.day, count, args);
}

TEST(RecurrenceReference, AgreesWithAnIndependentRfc5545Implementation) {
    if (std::system("python3 -c 'import dateutil.rrule' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-dateutil is not installed";
    const std::vector<Generated> table = generate();
    const auto dir = std::filesystem::temp_directory_path() /
                     fmt::format("ostrel-rrule-{}", static_cast<long>(::getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "rules.py";
    {
        std::ofstream out(script);
        // dateutil leaves out a start the rule does not produce; RFC 5545 counts it first.
        out << "from datetime import datetime\nfrom dateutil.rrule import *\n"
               "def series(end, count, **rule):\n"
               "    start = rule['dtstart']\n"
               "    out = [start]\n"
               "    for d in rrule(**rule):\n"
               "        if d >= end or (count is not None and len(out) >= count):\n"
               "            break\n"
               "        if d > start:\n"
               "            out.append(d)\n"
               "    return [d for d in out if d < end]\n";
        for (const Generated& g : table)
            out << python_rule(g);
    }
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        ::popen(fmt::format("python3 '{}'", script.string()).c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    pipe.reset();
    std::filesystem::remove_all(dir);

    std::istringstream lines(output);
    std::size_t checked = 0;
    std::size_t occurrences = 0;
    for (const Generated& g : table) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected)) << "the reference stopped early";
        std::string ours;
        for (const auto& o : recurrence::expand(g.event, g.event.start.date(), g.range_end,
                                                time::TimeZone::utc())) {
            if (!ours.empty())
                ours += ' ';
            ours += iso(o.start);
            ++occurrences;
        }
        EXPECT_EQ(ours, expected) << python_rule(g);
        ++checked;
    }
    EXPECT_EQ(checked, table.size());
    EXPECT_GT(occurrences, 10 * table.size());
}

} // namespace
