// Layout and painting of a long text mail (about 40,000 px, the shape of the long test fixture).
//
// BM_LayoutAndPaint prints ours (sanitise, litehtml layout twice, extraction, and every 512-row
// strip painted) beside the floor of the sanitiser alone on the same text, per KB, and the
// ratio: what layout, extraction and painting cost on top of reading the body once.
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <html_view/sanitize.hpp>
#include <html_view/view/render.hpp>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string long_text() {
    std::string html =
        "<!DOCTYPE html><html><body style=\"font-family:sans-serif;font-size:14px\">\n";
    for (int i = 0; i < 900; ++i)
        html += "<p>Absatz " + std::to_string(i) +
                ": Der Bericht beschreibt die Arbeiten des Quartals, die Kosten und die offenen "
                "Punkte der Planung, damit alle Beteiligten auf demselben Stand sind.</p>\n";
    return html + "</body></html>\n";
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_LayoutAndPaint(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);

    html_view::view::LayoutRequest request;
    request.generation = 1;
    request.html = std::make_shared<const std::string>(long_text());
    request.params = {600, 1};
    double ours = 0;
    double floor = 0;
    std::uint32_t height = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        html_view::view::LayoutReady ready;
        auto layout = html_view::view::Layout::create(request, ready);
        if (!layout) {
            state.SkipWithError("layout failed");
            return;
        }
        height = ready.content_height;
        for (std::uint32_t strip = 0; strip * html_view::view::strip_height < height; ++strip)
            benchmark::DoNotOptimize(layout->paint(strip).pixels.constBits());
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        auto sanitized = html_view::sanitize::sanitize_html(
            *request.html, [](std::string_view) { return false; }, {});
        benchmark::DoNotOptimize(sanitized);
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double kb =
        static_cast<double>(state.iterations()) * static_cast<double>(request.html->size()) / 1000;
    state.counters["height_px"] = height;
    state.counters["ours_us_per_kb"] = ours / kb * 1e6;
    state.counters["floor_us_per_kb"] = floor / kb * 1e6;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_LayoutAndPaint)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
