// BM_ExpandMonthView expands 500 recurring events that began 1, 5 or 20 years earlier (the
// argument) into the occurrences of a month view (Europe/Berlin, viewer in the same zone), as the
// calendar cache does for each query; half of them have rules with day lists and set positions
// as other clients write them. It prints our time per event beside the floor of copying
// the same occurrences, computed once beforehand, from a ready vector into the view's output,
// and the ratio: what finding the occurrences costs on top of handing them out. The cost should
// not grow with the age of the series.

#include <benchmark/benchmark.h>
#include <chrono>
#include <ostrel_calendar_model/recurrence.hpp>
#include <string>
#include <vector>

namespace {

namespace cm = ostrel_calendar_model;
using Clock = std::chrono::steady_clock;

std::vector<cm::event::Event> events(int years) {
    const auto berlin = *cm::time::TimeZone::named("Europe/Berlin");
    std::vector<cm::event::Event> out;
    for (int i = 0; i < 500; ++i) {
        cm::event::Event e;
        e.id = "acc/" + std::to_string(i);
        e.title = "Termin " + std::to_string(i);
        e.location = "Raum " + std::to_string(i % 20);
        e.description = std::string(200, 'x');
        e.time_zone = berlin;
        const auto day =
            cm::time::add_days({static_cast<std::int16_t>(2026 - years), 6, 1}, i % 28).value();
        e.start = cm::time::CivilDateTime::at(day, static_cast<std::uint8_t>(8 + i % 9));
        e.end = cm::time::add_minutes(e.start, 30 + 30 * (i % 3));
        cm::recurrence::RecurrenceRule rule;
        using cm::recurrence::Weekday;
        cm::recurrence::RuleParts parts;
        // Half the series are plain rules, half come from other clients with day lists, month
        // days counted from the end and set positions.
        switch (i % 8) {
        case 0:
            rule.frequency = cm::recurrence::Frequency::Daily;
            break;
        case 1:
            rule.frequency = cm::recurrence::Frequency::Weekly;
            rule.weekdays = 0b0010101;
            break;
        case 2:
            rule.frequency = cm::recurrence::Frequency::Monthly;
            break;
        case 3:
            rule.frequency = cm::recurrence::Frequency::Weekly;
            rule.interval = 2;
            break;
        case 4:
            rule.frequency = cm::recurrence::Frequency::Monthly;
            parts.by_day = {{static_cast<Weekday>(i / 8 % 5),
                             static_cast<std::int16_t>(i / 8 % 5 == 4 ? -1 : 1 + i / 8 % 4)}};
            rule.parts = parts;
            break;
        case 5:
            rule.frequency = cm::recurrence::Frequency::Monthly;
            for (int d = 0; d < 5; ++d)
                parts.by_day.push_back({static_cast<Weekday>(d), 0});
            parts.by_set_position = {-1};
            rule.parts = parts;
            break;
        case 6:
            rule.frequency = cm::recurrence::Frequency::Monthly;
            parts.by_month_day = {-1, 15};
            rule.parts = parts;
            break;
        default:
            rule.frequency = cm::recurrence::Frequency::Yearly;
            parts.by_month = {static_cast<std::uint8_t>(1 + i % 12)};
            parts.by_day = {{Weekday::Sunday, -1}};
            rule.parts = parts;
            break;
        }
        if (i % 16 == 9)
            rule.end = cm::recurrence::RecurrenceEnd::until_date({2031, 12, 31});
        e.recurrence = rule;
        out.push_back(std::move(e));
    }
    return out;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ExpandMonthView(benchmark::State& state) {
    const auto list = events(static_cast<int>(state.range(0)));
    const auto viewer = *cm::time::TimeZone::named("Europe/Berlin");
    const cm::time::Date first{2026, 6, 1};
    const cm::time::Date end{2026, 7, 1};
    std::vector<std::vector<cm::recurrence::Occurrence>> ready;
    for (const auto& e : list)
        ready.push_back(cm::recurrence::expand(e, first, end, viewer));
    double ours = 0;
    double floor = 0;
    std::size_t occurrences = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const auto& e : list) {
            const auto found = cm::recurrence::expand(e, first, end, viewer);
            occurrences += found.size();
            benchmark::DoNotOptimize(found.data());
            benchmark::ClobberMemory();
        }
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        for (const auto& r : ready) {
            std::vector<cm::recurrence::Occurrence> copied(r.begin(), r.end());
            benchmark::DoNotOptimize(copied.data());
            benchmark::ClobberMemory();
        }
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(list.size());
    state.counters["ours_us_per_event"] = ours / n * 1e6;
    state.counters["floor_us_per_event"] = floor / n * 1e6;
    state.counters["ratio"] = ours / floor;
    state.counters["occurrences"] =
        static_cast<double>(occurrences) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExpandMonthView)
    ->ArgName("years")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
