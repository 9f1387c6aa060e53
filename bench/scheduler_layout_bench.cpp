// The calendar's two layouts on busy calendars: a month grid of six weeks with 2,000 bars, and a
// week of seven time-grid days with 500 appointments that overlap heavily (about 70 a day between
// 08:00 and 18:00).
//
// Each benchmark prints ours (the whole layout of the month, or of the seven days) beside the
// floor (a copy of the same items sorted by start with std::sort, which any layout needs) per
// item, and the ratio.
//
// The month view's frame: a six-week month of 2,000 items handed to the widget and painted into
// an image, beside the floor of Qt painting the same rectangles, images and text runs read off
// the drawn widget once, with the glyphs shaped beforehand (frame_floor.hpp); and as a share of
// a 16 ms frame.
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

// The month view's frame.
#include "frame_floor.hpp"
#include "list_frame.hpp"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <cstdlib>
#include <memory>
#include <scheduler/month_view.hpp>
#include <string>
#include <ui_kit/app.hpp>

namespace {

namespace mv = scheduler::views::month_view;

struct MonthGui {
    MonthGui() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Another benchmark of this file may have made them already.
        if (QApplication::instance() == nullptr) {
            app = std::make_unique<QApplication>(argc, argv);
            QApplication::setFont(QFont("DejaVu Sans"));
        }
        if (!ui_kit::App::exists())
            ui = ui_kit::App::for_tests();
    }
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<ui_kit::App> ui;
};

void month_gui() {
    static MonthGui gui;
}

// September 2024 from Monday: 26 August … 6 October, six rows; the items as month_items spreads
// them over the grid.
mv::MonthView busy_month(std::size_t n) {
    using namespace date::literals;
    mv::MonthView v = mv::MonthView::create(
        "month", 2024, 9, [](date::year_month_day d) { return std::to_string(unsigned(d.day())); },
        [](std::uint64_t count) { return "+" + std::to_string(count) + " more"; });
    v.weekday_labels = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                        "Friday", "Saturday", "Sunday"};
    v.today = 2024_y / 9 / 12;
    v.max_lanes = 3;
    const QColor colours[] = {QColor(208, 48, 48), QColor(40, 96, 208), QColor(40, 160, 90)};
    const date::sys_days first{2024_y / 8 / 26};
    for (const dg::DaySpan& span : month_items(n)) {
        mv::MonthItem item;
        item.id = "ev" + std::to_string(span.index) + "#0";
        item.title = "Termin " + std::to_string(span.index) + " Projekt";
        item.color = colours[span.index % 3];
        item.start = first + date::days{span.start_day};
        item.end = first + date::days{span.end_day};
        item.emphasized = span.emphasized;
        item.faded = span.index % 9 == 0;
        if (span.index % 10 == 0)
            v.private_ids.push_back(item.id);
        v.items.push_back(std::move(item));
    }
    return v;
}

void BM_MonthViewFrame(benchmark::State& state) {
    month_gui();
    const mv::MonthView record = busy_month(std::size_t(state.range(0)));
    mv::MonthViewWidget view;
    view.resize(1200, 800);
    view.set_view(record);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const frame_floor::Frame shown = frame_floor::record(view, image.size());
    double ours = 0;
    double floor = 0;
    int rounds = 0;
    for (auto _ : state) {
        mv::MonthView copy = record;
        auto start = Clock::now();
        view.set_view(std::move(copy));
        view.render(&image);
        const double took = list_frame::ms(Clock::now() - start);
        ours += took;

        start = Clock::now();
        frame_floor::paint(image, shown);
        floor += list_frame::ms(Clock::now() - start);
        benchmark::DoNotOptimize(image.constBits());
        state.SetIterationTime(took / 1000);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, 16);
    std::size_t bars = 0;
    for (std::size_t b = 0; b < view.layout().bars.size(); ++b)
        bars += view.bar_rect(b).isEmpty() ? 0 : 1;
    state.counters["bars_drawn"] = double(bars);
    state.counters["floor_items"] = double(frame_floor::items(shown));
}

} // namespace

BENCHMARK(BM_MonthViewFrame)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The time grid's frame: the week of 500 overlapping appointments handed to the widget (laid
// out once per day) and its whole 24-hour body painted into an image, beside the same floor as
// the month view's: what the body painted, read off once and painted again from ready data; and
// as a share of a 16 ms frame.
#include <scheduler/time_grid.hpp>

namespace {

namespace tgv = scheduler::views::time_grid;

tgv::TimeGrid busy_week(std::size_t n) {
    tgv::TimeGrid g = tgv::TimeGrid::create("week");
    g.hour_height = 48;
    g.min_duration = 15;
    g.now_minute = 11 * 60 + 20;
    g.off_days = {5, 6};
    const QColor colours[] = {QColor(208, 48, 48), QColor(40, 96, 208), QColor(40, 160, 90)};
    const std::vector<std::vector<tg::TimedSpan>> days = week_items(n);
    for (std::size_t d = 0; d < days.size(); ++d) {
        tgv::TimeGridDay day;
        day.label = "Day " + std::to_string(d + 1);
        day.is_today = d == 2;
        for (const tg::TimedSpan& span : days[d]) {
            tgv::TimedItem item;
            item.id = "ev" + std::to_string(d) + "-" + std::to_string(span.key) + "#0";
            item.title = "Termin " + std::to_string(span.key) + " Projekt";
            if (span.key % 4 == 0)
                item.detail = tgv::SharedString("Raum 4");
            item.color = colours[span.key % 3];
            item.start = span.start;
            item.end = span.end;
            item.faded = span.key % 9 == 0;
            if (span.key % 10 == 0)
                g.private_ids.push_back(item.id);
            day.timed.push_back(std::move(item));
        }
        g.days.push_back(std::move(day));
    }
    return g;
}

void BM_TimeGridWeekFrame(benchmark::State& state) {
    month_gui();
    const tgv::TimeGrid record = busy_week(std::size_t(state.range(0)));
    tgv::TimeGridView view;
    view.resize(1200, 800);
    view.set_grid(record);
    QWidget* body = view.body();
    QImage image(body->size(), QImage::Format_ARGB32_Premultiplied);
    const frame_floor::Frame shown = frame_floor::record(*body, image.size());
    double ours = 0;
    double floor = 0;
    int rounds = 0;
    for (auto _ : state) {
        tgv::TimeGrid copy = record;
        auto start = Clock::now();
        view.set_grid(std::move(copy));
        body->render(&image);
        const double took = list_frame::ms(Clock::now() - start);
        ours += took;

        start = Clock::now();
        frame_floor::paint(image, shown);
        floor += list_frame::ms(Clock::now() - start);
        benchmark::DoNotOptimize(image.constBits());
        state.SetIterationTime(took / 1000);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, 16);
    state.counters["blocks_drawn"] = double(view.body()->blocks().size());
    state.counters["floor_items"] = double(frame_floor::items(shown));
}

} // namespace

BENCHMARK(BM_TimeGridWeekFrame)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);
