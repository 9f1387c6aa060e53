// Fitting a ribbon of 40 commands (eight groups of five) to its bar, as every render of a
// compose window does. BM_Fit prints ours (the costs of ready label widths laid into a prefix and
// an overflow list) beside the floor (the same widths summed from a ready vector, one scan that
// stops at the first that passes the space) per fit, and the ratio. BM_MeasureAndFit adds what
// a render also pays: shaping the 40 labels with QFontMetricsF at 0.875 rem, on the offscreen
// platform with DejaVu Sans, beside a floor that shapes the same labels too, from texts and font
// metrics made beforehand, and scans their costs as above.
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <vector>

namespace {

namespace fit = ostrel_ui::ribbon::fit;
using Clock = std::chrono::steady_clock;

constexpr int kGroups = 8;
constexpr int kPerGroup = 5;
// About two thirds of the commands fit: the scan does real work on both sides of the overflow.
constexpr float kBarWidth = 2400;

std::vector<std::string> labels() {
    const char* words[] = {"Reply",  "Reply all", "Forward",   "Move",  "Archive",
                           "Delete", "Flag",      "Mark read", "Print", "Categorise"};
    std::vector<std::string> out;
    for (int i = 0; i < kGroups * kPerGroup; ++i)
        out.push_back(std::string(words[i % 10]) + " " + std::to_string(i));
    return out;
}

std::vector<std::vector<float>> costs(const std::vector<float>& label_widths) {
    std::vector<std::vector<float>> groups(kGroups);
    for (int i = 0; i < kGroups * kPerGroup; ++i)
        groups[std::size_t(i / kPerGroup)].push_back(
            fit::command_width({label_widths[std::size_t(i)], i % 7 == 3, i % 5 == 4}));
    return groups;
}

// The floor: the same costs, flat and with the dividers already added, summed until one passes.
std::size_t scan(const std::vector<float>& flat, float space) {
    benchmark::DoNotOptimize(flat.data());
    benchmark::ClobberMemory();
    float used = 0;
    std::size_t n = 0;
    for (float w : flat) {
        if (used + w > space)
            break;
        used += w;
        ++n;
    }
    return n;
}

std::vector<float> flatten(const std::vector<std::vector<float>>& groups) {
    std::vector<float> flat;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t p = 0; p < groups[g].size(); ++p)
            flat.push_back(groups[g][p] + (p == 0 && g > 0 ? fit::kDivider : 0));
    return flat;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Gui {
    Gui() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app = std::make_unique<QGuiApplication>(argc, argv);
        QGuiApplication::setFont(QFont("DejaVu Sans"));
        ui = ui_kit::App::for_tests();
    }
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<ui_kit::App> ui;
};

Gui& gui() {
    static Gui g;
    return g;
}

std::vector<float> measured(const QFont& font, const std::vector<std::string>& text) {
    std::vector<float> out;
    out.reserve(text.size());
    for (const auto& t : text)
        out.push_back(ostrel_ui::ribbon::label_width(font, t));
    return out;
}

void BM_Fit(benchmark::State& state) {
    gui();
    const QFont font("DejaVu Sans");
    const auto groups = costs(measured(font, labels()));
    const auto flat = flatten(groups);
    const auto space = fit::space_for(kBarWidth);
    double ours = 0, floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        fit::Fit f = fit::fit(groups, space);
        benchmark::DoNotOptimize(f.shown.data());
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        std::size_t n = scan(flat, *space);
        benchmark::DoNotOptimize(n);
        floor += seconds(Clock::now() - start);
        if (n != f.shown.size())
            state.SkipWithError("the floor and the fit disagree");
        state.SetIterationTime(took);
    }
    const double runs = double(state.iterations());
    state.counters["ours_ns_per_fit"] = ours / runs * 1e9;
    state.counters["floor_ns_per_fit"] = floor / runs * 1e9;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_Fit)->UseManualTime();

void BM_MeasureAndFit(benchmark::State& state) {
    gui();
    const QFont font("DejaVu Sans");
    const auto text = labels();
    const auto space = fit::space_for(kBarWidth);
    QFont sized = font;
    sized.setPixelSize(std::max(1, int(std::lround(ui_kit::widgets::Metrics::px(0.875)))));
    const QFontMetricsF metrics(sized);
    std::vector<QString> ready;
    for (const auto& t : text)
        ready.push_back(QString::fromStdString(t));
    std::vector<float> flat(ready.size());
    double ours = 0, floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        fit::Fit f = fit::fit(costs(measured(font, text)), space);
        benchmark::DoNotOptimize(f.shown.data());
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        for (std::size_t i = 0; i < ready.size(); ++i) {
            const int k = int(i);
            flat[i] = fit::command_width(
                          {float(metrics.horizontalAdvance(ready[i])), k % 7 == 3, k % 5 == 4}) +
                      (k % kPerGroup == 0 && k > 0 ? fit::kDivider : 0);
        }
        std::size_t n = scan(flat, *space);
        benchmark::DoNotOptimize(n);
        floor += seconds(Clock::now() - start);
        if (n != f.shown.size())
            state.SkipWithError("the floor and the fit disagree");
        state.SetIterationTime(took);
    }
    const double runs = double(state.iterations());
    state.counters["ours_ns_per_fit"] = ours / runs * 1e9;
    state.counters["floor_ns_per_fit"] = floor / runs * 1e9;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_MeasureAndFit)->UseManualTime();

} // namespace
