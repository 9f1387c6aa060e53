// The message list of a big folder: 100,000 messages in 2,000 date groups. Three steps, each
// beside a floor that does the least the same result needs, with the ratio of the two:
//
// - flatten: the groups into headers and rows; the floor writes the same entries in one loop;
// - heights: one height per entry from the source (tall rows for attachments and categories);
//   the floor copies heights from a ready array of tall flags;
// - scroll and paint: the list 900 px high is scrolled by 300 px and painted into an image, the
//   visible rows fetched from the source; the floor paints the same number of rows as plain
//   rectangles and their three lines of text, with nothing to look up. Its time is also given as
//   a share of a 16 ms frame.
//
// The grouped list of people and tasks takes the same three steps over 100,000 items in 2,000
// groups: filling it with `set_groups`, measuring its rows for a new rem, and scrolling and
// painting its view, each beside the same kind of floor.
#include "list_frame.hpp"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace ml = ostrel_ui::message_list;
using list_frame::Clock;
using list_frame::ms;

constexpr std::size_t kRows = 100'000;
constexpr std::size_t kGroups = 2'000;
constexpr double kFrameMs = 16;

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

Gui& gui() {
    static Gui g;
    return g;
}

std::vector<ml::MessageRow> folder() {
    std::vector<ml::MessageRow> rows(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        auto& r = rows[i];
        r.id = "m" + std::to_string(i);
        r.sender = "Absender " + std::to_string(i % 977);
        r.subject = "Rechnung " + std::to_string(i);
        r.preview = "Sehr geehrte Damen und Herren, anbei die Rechnung";
        r.date = "09:41";
        r.unread = i % 3 == 0;
        r.has_attachment = i % 7 == 0;
        if (i % 11 == 0)
            r.categories = {{"Projekt", QColor("#d03030")}};
    }
    return rows;
}

std::vector<std::size_t> group_sizes() {
    return std::vector<std::size_t>(kGroups, kRows / kGroups);
}

void BM_Flatten(benchmark::State& state) {
    auto sizes = group_sizes();
    double ours = 0, floor = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto flat = ml::flatten_groups(sizes);
        benchmark::DoNotOptimize(flat.entries.data());
        auto t1 = Clock::now();
        std::vector<ml::MessageListEntry> entries(kRows + kGroups);
        std::vector<std::size_t> entry_of_row(kRows);
        std::size_t e = 0, row = 0;
        for (std::size_t g = 0; g < kGroups; ++g) {
            entries[e++] = ml::MessageListEntry::header(g);
            for (std::size_t i = 0; i < sizes[g]; ++i) {
                entry_of_row[row] = e;
                entries[e++] = ml::MessageListEntry::message(row++);
            }
        }
        benchmark::DoNotOptimize(entries.data());
        benchmark::DoNotOptimize(entry_of_row.data());
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, kFrameMs);
}

void BM_Heights(benchmark::State& state) {
    gui();
    auto list = ui_kit::App::current().make<ml::MessageListState>();
    list.update([&](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
        s.replace_rows(std::make_shared<ml::RowList>(folder()),
                       std::vector<std::string>(kGroups, "Heute"), group_sizes(), ctx);
    });
    std::vector<std::uint8_t> tall(kRows);
    const auto& s0 = list.read();
    for (std::size_t i = 0; i < kRows; ++i)
        tall[i] = s0.source->is_tall(i);
    double ours = 0, floor = 0;
    int rounds = 0;
    float rem = 16;
    for (auto _ : state) {
        rem = rem == 16 ? 20 : 16; // a change of rem: built anew
        auto t0 = Clock::now();
        list.update([&](ml::MessageListState& s, auto&) { s.set_rem_size(rem); });
        benchmark::DoNotOptimize(list.read().heights.get());
        auto t1 = Clock::now();
        const auto& entries = list.read().entries;
        auto sizes = std::make_shared<std::vector<ui_kit::widgets::ItemSize>>(entries.size());
        float scale = rem / 16;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            (*sizes)[i].height = (e.kind == ml::MessageListEntry::Kind::Header ? 28
                                  : tall[e.index]                              ? 96
                                                                               : 72) *
                                 scale;
        }
        benchmark::DoNotOptimize(sizes->data());
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, kFrameMs);
}

void BM_ScrollAndPaint(benchmark::State& state) {
    gui();
    auto list = ui_kit::App::current().make<ml::MessageListState>();
    list.update([&](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
        s.replace_rows(std::make_shared<ml::RowList>(folder()),
                       std::vector<std::string>(kGroups, "Heute"), group_sizes(), ctx);
        s.selected = {0, 1, 2};
    });
    ml::MessageListView view(list);
    view.resize(600, 900);
    QApplication::sendPostedEvents();
    QImage image(600, 900, QImage::Format_ARGB32_Premultiplied);
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    double ours = 0, floor = 0;
    int rounds = 0;
    double y = 0;
    const double end = list.read().entry_top(list.read().entries.size());
    for (auto _ : state) {
        y += 300 * 97; // jumps across the folder, so rows are fetched anew
        if (y > end - 900)
            y = std::fmod(y, end - 900);
        auto t0 = Clock::now();
        list.read().scroll.set_offset({0, -y});
        view.rows()->relayout();
        {
            QPainter painter(&image);
            view.render(&painter);
        }
        auto t1 = Clock::now();
        auto range = view.rows()->visible_range();
        list_frame::paint_plain_rows(image, font, range.end - range.begin);
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, kFrameMs);
    state.counters["cache_rows"] = double(list.read().row_cache.size());
}

BENCHMARK(BM_Flatten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Heights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollAndPaint)->Unit(benchmark::kMillisecond);

// The grouped list of a big address book: 100,000 items in 2,000 groups, the same three steps.
namespace gl = ostrel_ui::grouped_list;

gl::GroupedListState::Input address_book() {
    gl::GroupedListState::Input input;
    input.reserve(kGroups);
    std::size_t per = kRows / kGroups;
    for (std::size_t g = 0; g < kGroups; ++g) {
        std::vector<gl::GroupedItem> items;
        items.reserve(per);
        for (std::size_t i = 0; i < per; ++i) {
            std::string id = "c" + std::to_string(g * per + i);
            items.push_back({id, "Kontakt " + id});
        }
        input.emplace_back(gl::GroupHeader{"g" + std::to_string(g), "Gruppe " + std::to_string(g)},
                           std::move(items));
    }
    return input;
}

void BM_GroupedFlatten(benchmark::State& state) {
    gui();
    auto list = ui_kit::App::current().make<gl::GroupedListState>(gl::GroupedListState());
    const auto book = address_book();
    double ours = 0, floor = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto input = book; // copies share their texts
        auto t0 = Clock::now();
        list.update([&](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
            s.set_groups(std::move(input), ctx);
        });
        benchmark::DoNotOptimize(list.read().rows.data());
        auto t1 = Clock::now();
        // The floor lays the items out in one list and writes the rows, with no selection or
        // folded groups to mind.
        auto floor_input = book;
        auto t1b = Clock::now();
        std::vector<gl::GroupedItem> items;
        items.reserve(kRows);
        std::vector<gl::Row> rows;
        rows.reserve(kRows + kGroups);
        std::size_t item = 0;
        for (std::size_t g = 0; g < kGroups; ++g) {
            rows.push_back(gl::Row::header(g));
            for (auto& it : floor_input[g].second) {
                items.push_back(std::move(it));
                rows.push_back(gl::Row::item(item++));
            }
        }
        benchmark::DoNotOptimize(items.data());
        benchmark::DoNotOptimize(rows.data());
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1b);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, kFrameMs);
}

void BM_GroupedHeights(benchmark::State& state) {
    gui();
    auto list = ui_kit::App::current().make<gl::GroupedListState>(gl::GroupedListState());
    list.update([&](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
        s.set_groups(address_book(), ctx);
    });
    double ours = 0, floor = 0;
    int rounds = 0;
    float rem = 16;
    for (auto _ : state) {
        rem = rem == 16 ? 20 : 16; // a change of rem: measured anew
        auto t0 = Clock::now();
        list.update([&](gl::GroupedListState& s, auto&) { s.measure_rows(rem); });
        benchmark::DoNotOptimize(list.read().row_sizes.get());
        auto t1 = Clock::now();
        const auto& rows = list.read().rows;
        auto sizes = std::make_shared<std::vector<ui_kit::widgets::ItemSize>>(rows.size());
        float scale = rem / 16;
        for (std::size_t i = 0; i < rows.size(); ++i)
            (*sizes)[i].height = (rows[i].kind == gl::Row::Kind::Header ? 32 : 52) * scale;
        benchmark::DoNotOptimize(sizes->data());
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, kFrameMs);
}

void BM_GroupedScrollAndPaint(benchmark::State& state) {
    gui();
    auto list = ui_kit::App::current().make<gl::GroupedListState>(gl::GroupedListState());
    list.update([&](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
        s.set_groups(address_book(), ctx);
        s.select_id("c3", ctx);
    });
    gl::GroupedList view(list);
    view.resize(600, 900);
    QApplication::sendPostedEvents();
    QImage image(600, 900, QImage::Format_ARGB32_Premultiplied);
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    double ours = 0, floor = 0;
    int rounds = 0;
    double y = 0;
    const double end = view.rows()->content_height();
    for (auto _ : state) {
        y += 300 * 97; // jumps across the book
        if (y > end - 900)
            y = std::fmod(y, end - 900);
        auto t0 = Clock::now();
        list.read().scroll.set_offset({0, -y});
        view.rows()->relayout();
        {
            QPainter painter(&image);
            view.render(&painter);
        }
        auto t1 = Clock::now();
        auto range = view.rows()->visible_range();
        {
            QPainter painter(&image);
            painter.setFont(font);
            double top = 0;
            for (std::size_t i = range.begin; i < range.end; ++i) {
                painter.fillRect(QRectF(0, top, 600, 52), QColor("#eef5d6"));
                painter.drawText(QPointF(12, top + 30), QStringLiteral("Kontakt c12345"));
                top += 52;
            }
        }
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, kFrameMs);
}

BENCHMARK(BM_GroupedFlatten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupedHeights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupedScrollAndPaint)->Unit(benchmark::kMillisecond);

} // namespace
