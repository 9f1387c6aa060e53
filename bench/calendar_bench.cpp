// BM_ExpandMonthView expands 500 recurring events that began a year earlier into the
// occurrences of a month view (Europe/Berlin, viewer in the same zone), as the calendar cache
// does for each query. It prints our time per event beside the floor of a plain walk over the
// same candidate days with the date library alone (no rule test, no zone conversion, no copies)
// and the ratio: what rule evaluation, conversion and the event copies cost on top of walking.

#include <benchmark/benchmark.h>
#include <chrono>
#include <date/date.h>
#include <ostrel_calendar_model/recurrence.hpp>
#include <string>
#include <vector>

namespace {

namespace cm = ostrel_calendar_model;
using Clock = std::chrono::steady_clock;

std::vector<cm::event::Event> events() {
    const auto berlin = *cm::time::TimeZone::named("Europe/Berlin");
    std::vector<cm::event::Event> out;
    for (int i = 0; i < 500; ++i) {
        cm::event::Event e;
        e.id = "acc/" + std::to_string(i);
        e.title = "Termin " + std::to_string(i);
        e.location = "Raum " + std::to_string(i % 20);
        e.description = std::string(200, 'x');
        e.time_zone = berlin;
        const auto day = cm::time::add_days({2025, 6, 1}, i % 28).value();
        e.start = cm::time::CivilDateTime::at(day, static_cast<std::uint8_t>(8 + i % 9));
        e.end = cm::time::add_minutes(e.start, 30 + 30 * (i % 3));
        cm::recurrence::RecurrenceRule rule;
        switch (i % 4) {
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
        default:
            rule.frequency = cm::recurrence::Frequency::Weekly;
            rule.interval = 2;
            break;
        }
        e.recurrence = rule;
        out.push_back(std::move(e));
    }
    return out;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ExpandMonthView(benchmark::State& state) {
    const auto list = events();
    const auto viewer = *cm::time::TimeZone::named("Europe/Berlin");
    const cm::time::Date first{2026, 6, 1};
    const cm::time::Date end{2026, 7, 1};
    double ours = 0;
    double floor = 0;
    std::size_t occurrences = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const auto& e : list) {
            const auto found = cm::recurrence::expand(e, first, end, viewer);
            occurrences += found.size();
            benchmark::DoNotOptimize(found.data());
        }
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        // The floor: the candidate days from each start up to the end of the range.
        const date::sys_days limit{date::year(2026) / 7 / 3};
        std::size_t days = 0;
        for (const auto& e : list) {
            date::sys_days d{date::year(e.start.year) / e.start.month / e.start.day};
            for (; d <= limit; d += date::days(1))
                ++days;
        }
        benchmark::DoNotOptimize(days);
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
BENCHMARK(BM_ExpandMonthView)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
