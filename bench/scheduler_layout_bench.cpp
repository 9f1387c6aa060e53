// The calendar's two layouts on busy calendars: a month grid of six weeks with 2,000 bars, and a
// week of seven time-grid days with 500 appointments that overlap heavily (about 70 a day between
// 08:00 and 18:00).
//
// Each benchmark prints ours (the whole layout of the month, or of the seven days) beside the
// floor (a copy of the same items sorted by start with std::sort, which any layout needs) per
// item, and the ratio.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <random>
#include <scheduler/lane_layout.hpp>
#include <scheduler/overlap_layout.hpp>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace dg = scheduler::layout::day_grid;
namespace tg = scheduler::layout::time_grid;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Mostly one- or two-day items, a few spanning weeks, some reaching in from before the grid.
std::vector<dg::DaySpan> month_items(std::size_t n) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> start(-3, 44);
    std::uniform_int_distribution<int> length(0, 9);
    std::vector<dg::DaySpan> spans;
    for (std::size_t i = 0; i < n; ++i) {
        const int first = start(random);
        const int days = length(random);
        const int extra = days < 6 ? days / 3 : days * 2;
        spans.push_back({i, first, first + extra, random() % 8 == 0});
    }
    return spans;
}

std::vector<std::vector<tg::TimedSpan>> week_items(std::size_t n) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> start(8 * 60, 18 * 60);
    std::uniform_int_distribution<int> length(2, 12);
    std::vector<std::vector<tg::TimedSpan>> days(7);
    for (std::size_t i = 0; i < n; ++i) {
        const int s = start(random) / 5 * 5;
        std::vector<tg::TimedSpan>& day = days[i % 7];
        day.push_back({day.size(), s, s + length(random) * 15});
    }
    return days;
}

void BM_MonthLanes(benchmark::State& state) {
    const std::vector<dg::DaySpan> spans = month_items(std::size_t(state.range(0)));
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        dg::MonthLayout layout = dg::layout_month(spans, 42, 3);
        benchmark::DoNotOptimize(layout.bars.data());
        benchmark::DoNotOptimize(layout.overflow.data());
        const double took = seconds(Clock::now() - start);
        ours += took;

        start = Clock::now();
        std::vector<dg::DaySpan> sorted = spans;
        std::sort(sorted.begin(), sorted.end(), [](const dg::DaySpan& a, const dg::DaySpan& b) {
            return a.start_day < b.start_day;
        });
        benchmark::DoNotOptimize(sorted.data());
        benchmark::ClobberMemory();
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double items = static_cast<double>(state.iterations()) * double(spans.size());
    state.counters["ours_ns_per_item"] = ours / items * 1e9;
    state.counters["floor_ns_per_item"] = floor / items * 1e9;
    state.counters["ratio"] = ours / floor;
}

void BM_WeekOverlap(benchmark::State& state) {
    const std::vector<std::vector<tg::TimedSpan>> days = week_items(std::size_t(state.range(0)));
    const tg::TimeGridLayoutOptions options{15, true};
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const std::vector<tg::TimedSpan>& day : days) {
            std::vector<tg::PlacedSpan> placed = tg::layout_day(day, options);
            benchmark::DoNotOptimize(placed.data());
        }
        const double took = seconds(Clock::now() - start);
        ours += took;

        start = Clock::now();
        for (const std::vector<tg::TimedSpan>& day : days) {
            std::vector<tg::TimedSpan> sorted = day;
            std::sort(
                sorted.begin(), sorted.end(),
                [](const tg::TimedSpan& a, const tg::TimedSpan& b) { return a.start < b.start; });
            benchmark::DoNotOptimize(sorted.data());
        }
        benchmark::ClobberMemory();
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double items = static_cast<double>(state.iterations()) * double(state.range(0));
    state.counters["ours_ns_per_item"] = ours / items * 1e9;
    state.counters["floor_ns_per_item"] = floor / items * 1e9;
    state.counters["ratio"] = ours / floor;
}

} // namespace

BENCHMARK(BM_MonthLanes)->Arg(2000)->UseManualTime();
BENCHMARK(BM_WeekOverlap)->Arg(500)->UseManualTime();
