// The calendar page's render of a busy week and a busy month: the occurrences of the event model
// turned into the widgets' records (the time grid's day columns or the month view's items, and
// the side bar's marked days for both mini months) and laid out and painted by the calendar
// widgets into offscreen images, as one render of the page does.
//
// BM_WeekRender (500 occurrences in seven days, about 70 a day between 08:00 and 18:00, some all
// day) and BM_MonthRender (2,000 occurrences over the six-week grid, some of several days) print
// ours per render beside the floor of Qt painting the same frames from ready data (the
// rectangles, images and text runs the widgets painted, read off them once, drawn again into the
// same images with the glyphs shaped beforehand; see frame_floor.hpp), the ratio, and our share
// of a 16 ms frame; also how much of ours is the conversion into the records alone
// (day_columns_ms, month_items_ms) and the earlier floor, a plain scan of the same occurrences
// (scan_ms).
#include "frame_floor.hpp"
#include "list_frame.hpp"

#include <QApplication>
#include <QImage>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostrel_calendar_model/recurrence.hpp>
#include <ostrel_calendar_ui/convert.hpp>
#include <ostrel_calendar_ui/day_columns.hpp>
#include <ostrel_calendar_ui/format.hpp>
#include <ostrel_calendar_ui/items.hpp>
#include <ostrel_calendar_ui/sidebar.hpp>
#include <random>
#include <scheduler/mini_month.hpp>
#include <scheduler/month_view.hpp>
#include <scheduler/time_grid.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace model = ostrel_calendar_model;
namespace time = model::time;
namespace cui = ostrel_calendar_ui;
namespace mv = scheduler::views::month_view;
namespace tgv = scheduler::views::time_grid;
namespace mm = scheduler::views::mini_month;
using time::CivilDateTime;
using time::Date;

struct Gui {
    Gui() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setFont(QFont("DejaVu Sans"));
        ui = ui_kit::App::for_tests();
    }
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<ui_kit::App> ui;
};

void gui() {
    static Gui instance;
}

const time::TimeZone& berlin() {
    static const time::TimeZone zone = *time::TimeZone::named("Europe/Berlin");
    return zone;
}

std::vector<model::calendar::Calendar> calendars() {
    std::vector<model::calendar::Calendar> out;
    const std::uint32_t colours[] = {0x3b82f6, 0xd03030, 0x28a05a};
    for (int i = 0; i < 3; ++i) {
        model::calendar::Calendar c;
        c.id = "A/C" + std::to_string(i);
        c.name = "Kalender " + std::to_string(i);
        c.color = colours[i];
        c.writable = true;
        c.owner = {"", "anna@example.org"};
        out.push_back(std::move(c));
    }
    return out;
}

// `n` single events from `first` on over `days` days: timed ones between 08:00 and 18:00 of a
// quarter to three hours, every 12th all day, and in the month every 15th lasting several days.
std::vector<model::recurrence::Occurrence> busy(std::size_t n, Date first, int days,
                                                bool long_ones) {
    std::mt19937 random(7);
    std::vector<model::recurrence::Occurrence> out;
    const Date end = *time::add_days(first, days);
    for (std::size_t i = 0; i < n; ++i) {
        model::event::Event e;
        e.id = "A/e" + std::to_string(i);
        e.calendar_id = "A/C" + std::to_string(i % 3);
        e.title = "Termin " + std::to_string(i) + " Projekt";
        e.location = i % 4 == 0 ? "Raum 4" : "";
        const Date on = *time::add_days(first, static_cast<std::int64_t>(random() % days));
        if (i % 12 == 0 || (long_ones && i % 15 == 0)) {
            e.all_day = true;
            e.start = CivilDateTime::at(on);
            e.end = CivilDateTime::at(*time::add_days(on, long_ones && i % 15 == 0 ? 3 : 1));
        } else {
            e.time_zone = berlin();
            const auto start = static_cast<std::int64_t>(8 * 60 + random() % (10 * 60));
            e.start = time::add_minutes(CivilDateTime::at(on), start);
            e.end = time::add_minutes(e.start, 15 + static_cast<std::int64_t>(random() % 166));
        }
        e.show_as = i % 9 == 0 ? model::event::ShowAs::Tentative : model::event::ShowAs::Busy;
        for (auto& o : model::recurrence::expand(e, first, end, berlin()))
            out.push_back(std::move(o));
    }
    return out;
}

QColor to_color(std::uint32_t rgb) {
    return QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// Every occurrence's start and end read once.
double scan_ms(const std::vector<model::recurrence::Occurrence>& occurrences,
               std::vector<std::int64_t>& sums) {
    const auto start = list_frame::Clock::now();
    sums.clear();
    for (const auto& o : occurrences)
        sums.push_back(std::int64_t{o.start.hour} * 60 + o.start.minute + o.end.hour * 60 +
                       o.end.minute);
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
    return list_frame::ms(list_frame::Clock::now() - start);
}

// The side bar's part of a render: the marks of both mini months from the occurrences, the two
// records, and the two widgets painted.
void render_minis(cui::ViewKind view, const Date& anchor, const Date& today,
                  const cui::WeekConfig& week,
                  const std::vector<model::recurrence::Occurrence>& occurrences,
                  std::array<mm::MiniMonthView, 2>& minis, QImage& image) {
    const auto months = cui::texts::sidebar_months(view, anchor, week);
    const auto range = cui::sidebar::marks_range({months[0].year, months[0].month, 1});
    auto records = cui::sidebar::mini_months(view, anchor, today, week,
                                             cui::sidebar::covered_dates(occurrences, range), {});
    for (std::size_t i = 0; i < minis.size(); ++i) {
        minis[i].set_month(std::move(records[i]));
        minis[i].render(&image);
    }
}

// The frames of one render, read off the widgets once they show it.
struct Frames {
    frame_floor::Frame main;
    std::array<frame_floor::Frame, 2> minis;
    std::size_t items() const {
        return frame_floor::items(main) + frame_floor::items(minis[0]) +
               frame_floor::items(minis[1]);
    }
};

Frames read_frames(QWidget& main, QSize main_size, std::array<mm::MiniMonthView, 2>& minis,
              QSize mini_size) {
    return {frame_floor::record(main, main_size),
            {frame_floor::record(minis[0], mini_size), frame_floor::record(minis[1], mini_size)}};
}

double paint_ms(const Frames& frames, QImage& main_image, QImage& mini_image) {
    const auto start = list_frame::Clock::now();
    frame_floor::paint(main_image, frames.main);
    for (const auto& mini : frames.minis)
        frame_floor::paint(mini_image, mini);
    benchmark::DoNotOptimize(main_image.constBits());
    benchmark::DoNotOptimize(mini_image.constBits());
    return list_frame::ms(list_frame::Clock::now() - start);
}

struct Fixture {
    cui::WeekConfig week;
    std::vector<model::calendar::Calendar> cals = calendars();
    Fixture() { week.display_zone = berlin(); }
};

void BM_WeekRender(benchmark::State& state) {
    gui();
    Fixture f;
    const Date monday{2026, 3, 23};
    const Date today{2026, 3, 25};
    const auto occurrences = busy(std::size_t(state.range(0)), monday, 7, false);
    const auto days = cui::texts::visible_dates(cui::ViewKind::Week, today, f.week);

    tgv::TimeGridView grid;
    grid.resize(1200, 800);
    std::array<mm::MiniMonthView, 2> minis;
    for (auto& mini : minis)
        mini.resize(mini.sizeHint());
    QImage body_image(QSize(1200, 24 * 48), QImage::Format_ARGB32_Premultiplied);
    QImage mini_image(minis[0].sizeHint(), QImage::Format_ARGB32_Premultiplied);
    std::vector<std::int64_t> sums;
    std::optional<Frames> frames;
    double ours = 0, floor = 0, converting = 0, scan = 0;
    int rounds = 0;
    std::size_t blocks = 0;
    for (auto _ : state) {
        const auto start = list_frame::Clock::now();
        const auto columns = cui::event_view::day_columns(days, occurrences, f.cals, f.week, today);
        converting += list_frame::ms(list_frame::Clock::now() - start);
        tgv::TimeGrid record = tgv::TimeGrid::create("calendar-grid");
        for (std::size_t d = 0; d < columns.size(); ++d) {
            tgv::TimeGridDay day;
            day.label = columns[d].label;
            day.is_today = columns[d].is_today;
            day.timed = columns[d].timed;
            day.all_day = columns[d].all_day;
            if (columns[d].off_day)
                record.off_days.push_back(d);
            record.days.push_back(std::move(day));
        }
        grid.set_grid(std::move(record));
        grid.body()->render(&body_image);
        render_minis(cui::ViewKind::Week, today, today, f.week, occurrences, minis, mini_image);
        const double took = list_frame::ms(list_frame::Clock::now() - start);
        ours += took;
        if (!frames)
            frames = read_frames(*grid.body(), body_image.size(), minis, mini_image.size());
        floor += paint_ms(*frames, body_image, mini_image);
        scan += scan_ms(occurrences, sums);
        benchmark::DoNotOptimize(body_image.constBits());
        state.SetIterationTime(took / 1000);
        ++rounds;
    }
    blocks = grid.body()->blocks().size();
    list_frame::report(state, ours, floor, rounds, 16);
    state.counters["occurrences"] = double(occurrences.size());
    state.counters["blocks"] = double(blocks);
    state.counters["day_columns_ms"] = converting / rounds;
    state.counters["scan_ms"] = scan / rounds;
    state.counters["floor_items"] = frames ? double(frames->items()) : 0;
}

void BM_MonthRender(benchmark::State& state) {
    gui();
    Fixture f;
    const Date today{2026, 3, 12};
    // March 2026 from Monday: 23 February … 5 April.
    const auto occurrences = busy(std::size_t(state.range(0)), Date{2026, 2, 23}, 42, true);
    const auto config = f.week;

    mv::MonthViewWidget month;
    month.resize(1200, 800);
    std::array<mm::MiniMonthView, 2> minis;
    for (auto& mini : minis)
        mini.resize(mini.sizeHint());
    QImage month_image(month.size(), QImage::Format_ARGB32_Premultiplied);
    QImage mini_image(minis[0].sizeHint(), QImage::Format_ARGB32_Premultiplied);
    const auto labels = cui::convert::scheduler_labels(config);
    std::vector<std::int64_t> sums;
    std::optional<Frames> frames;
    double ours = 0, floor = 0, converting = 0, scan = 0;
    int rounds = 0;
    for (auto _ : state) {
        const auto start = list_frame::Clock::now();
        mv::MonthView record = mv::MonthView::create(
            "calendar-month", today.year, today.month,
            [config](scheduler::labels::Date d) {
                return cui::convert::month_day_label(d, config);
            },
            [](std::uint64_t count) { return "+" + std::to_string(count); });
        for (std::size_t c = 0; c < 7; ++c)
            record.weekday_labels[c] = std::string(labels.weekdays[c].view());
        record.today = cui::convert::date_to_widget(today);
        record.max_lanes = 3;
        const auto entries = cui::views::month_items(occurrences, f.cals, config);
        converting += list_frame::ms(list_frame::Clock::now() - start);
        for (const auto& entry : entries)
            record.items.push_back({to_color(entry.color), entry.id, entry.title,
                                    cui::convert::date_to_widget(entry.start),
                                    cui::convert::date_to_widget(entry.end), entry.emphasized,
                                    entry.faded});
        month.set_view(std::move(record));
        month.render(&month_image);
        render_minis(cui::ViewKind::Month, today, today, config, occurrences, minis, mini_image);
        const double took = list_frame::ms(list_frame::Clock::now() - start);
        ours += took;
        if (!frames)
            frames = read_frames(month, month_image.size(), minis, mini_image.size());
        floor += paint_ms(*frames, month_image, mini_image);
        scan += scan_ms(occurrences, sums);
        benchmark::DoNotOptimize(month_image.constBits());
        state.SetIterationTime(took / 1000);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, 16);
    state.counters["occurrences"] = double(occurrences.size());
    state.counters["bars"] = double(month.layout().bars.size());
    state.counters["month_items_ms"] = converting / rounds;
    state.counters["scan_ms"] = scan / rounds;
    state.counters["floor_items"] = frames ? double(frames->items()) : 0;
}

} // namespace

BENCHMARK(BM_WeekRender)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthRender)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
