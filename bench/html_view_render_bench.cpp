// Layout and painting of long text mails of about 50, 100 and 200 KB (the shape of the long test
// fixture: paragraphs one under another, 14,000 to 56,000 px high).
//
// BM_LayoutAndPaint prints ours (sanitise, litehtml layout, extraction, and every 512-row strip
// painted) beside the floor of the sanitiser alone on the same text, per KB, and the ratio: what
// layout, extraction and painting cost on top of reading the body once. It also prints the layout
// and the average strip alone, so that their growth from one size to the next shows.
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <html_view/sanitize.hpp>
#include <html_view/view/render.hpp>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A text mail of at least `bytes` bytes.
std::string long_text(std::size_t bytes) {
    std::string html =
        "<!DOCTYPE html><html><body style=\"font-family:sans-serif;font-size:14px\">\n";
    for (int i = 0; html.size() < bytes; ++i)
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
    request.html =
        std::make_shared<const std::string>(long_text(std::size_t(state.range(0)) * 1000));
    request.params = {600, 1};
    double ours = 0;
    double floor = 0;
    double laying_out = 0;
    double strips = 0;
    std::uint32_t height = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        html_view::view::LayoutReady ready;
        auto layout = html_view::view::Layout::create(request, ready);
        if (!layout) {
            state.SkipWithError("layout failed");
            return;
        }
        laying_out += seconds(Clock::now() - start);
        height = ready.content_height;
        std::uint32_t strip = 0;
        for (; strip * html_view::view::strip_height < height; ++strip)
            benchmark::DoNotOptimize(layout->paint(strip).pixels.constBits());
        strips += strip;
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
    const double n = static_cast<double>(state.iterations());
    state.counters["kb"] = static_cast<double>(request.html->size()) / 1000;
    state.counters["height_px"] = height;
    state.counters["layout_ms"] = laying_out / n * 1e3;
    state.counters["strip_ms"] = (ours - laying_out) / strips * 1e3;
    state.counters["ours_us_per_kb"] = ours / kb * 1e6;
    state.counters["floor_us_per_kb"] = floor / kb * 1e6;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_LayoutAndPaint)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
