// Opening an HTML newsletter of about 50, 100 and 200 KB (table layout, many paragraphs, links,
// remote pictures blocked), the way the view does it.
//
// BM_Open prints ours (sanitise, layout, extraction and the strips of the first 800-row viewport)
// beside the floor of litehtml alone parsing and laying out the same sanitised text with our
// container (no painting), and the ratio. Where /usr/bin/chromium exists it also prints headless
// Chromium's parse, style and layout of the same body as a reference column.
// BM_Strip prints the cost of one strip of this size, averaged over all its strips, beside the
// same for the 50 KB newsletter, and the ratio: how much a strip's cost grows with the length.
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <html_view/sanitize.hpp>
#include <html_view/view/container.hpp>
#include <html_view/view/render.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using html_view::view::Layout;
using html_view::view::LayoutReady;
using html_view::view::LayoutRequest;

constexpr float page_width = 800;

void ensure_app() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

std::string section(int i) {
    const std::string n = std::to_string(i);
    return "<tr><td style=\"padding:16px 24px;border-bottom:1px solid #e0e0e0\">"
           "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr>"
           "<td width=\"180\" valign=\"top\"><a href=\"https://news.example/a/" +
           n + "?utm_source=mail\"><img src=\"https://img.news.example/t/" + n +
           ".jpg\" width=\"160\" height=\"120\" alt=\"Bild " + n +
           "\"></a></td>"
           "<td valign=\"top\" style=\"font-family:Arial,sans-serif;font-size:14px;"
           "line-height:20px;color:#333333\">"
           "<h2 style=\"font-size:18px;margin:0 0 8px 0;color:#111111\"><a href=\"https://news."
           "example/a/" +
           n + "\" style=\"color:#1a0dab;text-decoration:none\">Schlagzeile " + n +
           ": Neues aus der Region und der Welt</a></h2>"
           "<p style=\"margin:0 0 8px 0\">Die Stadt plant f&uuml;r das kommende Jahr neue "
           "Radwege, l&auml;ngere &Ouml;ffnungszeiten der B&uuml;chereien und einen Markt am "
           "Samstag. <a href=\"https://news.example/a/" +
           n +
           "/mehr\">Mehr lesen</a></p>"
           "<p style=\"margin:0 0 8px 0\">Au&szlig;erdem: Termine, Leserbriefe und das Wetter "
           "der Woche, dazu ein Interview mit der B&uuml;rgermeisterin &uuml;ber die Pl&auml;ne "
           "der Verwaltung.</p>"
           "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td style=\"background-"
           "color:#1a73e8;padding:6px 12px\"><a href=\"https://news.example/k/" +
           n +
           "\" style=\"color:#ffffff;font-weight:bold;text-decoration:none\">Weiterlesen</a>"
           "</td></tr></table></td></tr></table></td></tr>\n";
}

// A newsletter of at least `bytes` bytes.
std::string newsletter(std::size_t bytes) {
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;"
        "background-color:#f4f4f4} a{color:#1a0dab}</style></head><body>"
        "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
        "style=\"background-color:#f4f4f4\"><tr><td align=\"center\">"
        "<table width=\"640\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
        "style=\"width:640px;background-color:#ffffff\">"
        "<tr><td style=\"padding:16px 24px\"><img src=\"https://img.news.example/logo.png\" "
        "width=\"160\" height=\"40\" alt=\"Nachrichten\"></td></tr>\n";
    const std::string footer =
        "<tr><td style=\"padding:16px 24px;font-size:12px;color:#777777\">Sie erhalten diese "
        "Mail, weil Sie den Newsletter bestellt haben. <a href=\"https://news.example/ab\">"
        "Abbestellen</a></td></tr></table></td></tr></table>"
        "<img src=\"https://track.news.example/o.gif\" width=\"1\" height=\"1\"></body></html>\n";
    for (int i = 0; html.size() + footer.size() < bytes; ++i)
        html += section(i);
    return html + footer;
}

LayoutRequest request_of(std::size_t bytes) {
    LayoutRequest request;
    request.generation = 1;
    request.html = std::make_shared<const std::string>(newsletter(bytes));
    request.params = {page_width, 1};
    return request;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The text litehtml gets: what the layout builds from the sanitiser's output.
std::string litehtml_text(const std::string& html) {
    const auto sanitized =
        html_view::sanitize::sanitize_html(html, [](std::string_view) { return false; }, {});
    return std::string(html_view::view::body_prefix) + sanitized.html;
}

// A JSON string is a JavaScript string literal; "<" is escaped as well, so that "</script" cannot
// end the script it stands in.
std::string js_string(const std::string& text) {
    std::string out =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    for (std::size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at))
        out.replace(at, 1, "\\u003c");
    return out;
}

// Headless Chromium's parse, style and layout of `html` in milliseconds (the best of five in one
// page), or nothing when Chromium is missing or its answer cannot be read.
std::optional<double> chromium_layout_ms(const std::string& html) {
    static const char* chromium = "/usr/bin/chromium";
    if (access(chromium, X_OK) != 0)
        return std::nullopt;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("html-view-open-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "profile");
    const auto page = dir / "page.html";
    {
        std::ofstream out(page, std::ios::binary);
        out << "<!DOCTYPE html><html><body><pre id=\"t\"></pre><script>\nconst src = "
            << js_string(html)
            << ";\nlet best = Infinity;\nfor (let i = 0; i < 5; ++i) {\n"
               "  const d = document.createElement('div');\n"
               "  const t0 = performance.now();\n"
               "  d.innerHTML = src;\n  document.body.appendChild(d);\n"
               "  void d.offsetHeight;\n"
               "  best = Math.min(best, performance.now() - t0);\n  d.remove();\n}\n"
               "document.getElementById('t').textContent = 'layout-ms:' + best;\n"
               "</script></body></html>\n";
    }
    std::string command = std::string(chromium) +
                          " --headless --disable-gpu --disable-quic --no-first-run "
                          "--disable-background-networking --disable-component-update "
                          "--disable-sync --user-data-dir=" +
                          (dir / "profile").string() + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --dump-dom file://" + page.string() + " 2>/dev/null";
    std::optional<double> result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::string output;
        char buffer[4096];
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
        const auto at = output.find("layout-ms:");
        if (at != std::string::npos)
            result = std::strtod(output.c_str() + at + 10, nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}

void BM_Open(benchmark::State& state) {
    ensure_app();
    const LayoutRequest request = request_of(std::size_t(state.range(0)) * 1000);
    const std::string text = litehtml_text(*request.html);
    const std::string master = std::string(html_view::view::master_style_sheet()) + "\n" +
                               html_view::view::user_agent_rules(request.params);
    litehtml::context context;
    context.load_master_stylesheet(master.c_str());
    const auto provider = std::make_shared<html_view::extract::ResourceProvider>(
        std::make_shared<const html_view::extract::ImageMap>());
    const std::uint32_t viewport_strips =
        (html_view::view::layout_viewport_height + html_view::view::strip_height - 1) /
        html_view::view::strip_height;

    double ours = 0;
    double floor = 0;
    std::uint32_t height = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        LayoutReady ready;
        auto layout = Layout::create(request, ready);
        if (!layout) {
            state.SkipWithError("layout failed");
            return;
        }
        for (std::uint32_t strip = 0; strip < viewport_strips; ++strip)
            benchmark::DoNotOptimize(layout->paint(strip).pixels.constBits());
        const double took = seconds(Clock::now() - start);
        height = ready.content_height;
        ours += took;

        start = Clock::now();
        {
            html_view::view::Container container(provider, int(page_width),
                                                 html_view::view::layout_viewport_height, 1);
            auto document = litehtml::document::createFromUTF8(text.c_str(), &container, &context);
            document->render(int(page_width));
            benchmark::DoNotOptimize(document->height());
            document.reset();
        }
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double n = double(state.iterations());
    state.counters["kb"] = double(request.html->size()) / 1000;
    state.counters["height_px"] = height;
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["ratio"] = ours / floor;
    if (const auto chromium = chromium_layout_ms(*request.html))
        state.counters["chromium_ms"] = *chromium;
}
BENCHMARK(BM_Open)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();

// Paints every strip of `layout` once; the total time.
double paint_all(const Layout& layout) {
    const auto start = Clock::now();
    for (std::uint32_t strip = 0; strip * html_view::view::strip_height < layout.content_height();
         ++strip)
        benchmark::DoNotOptimize(layout.paint(strip).pixels.constBits());
    return seconds(Clock::now() - start);
}

std::uint32_t strips_of(const Layout& layout) {
    return (layout.content_height() + html_view::view::strip_height - 1) /
           html_view::view::strip_height;
}

void BM_Strip(benchmark::State& state) {
    ensure_app();
    LayoutReady ready;
    const auto small = Layout::create(request_of(50'000), ready);
    const auto layout = Layout::create(request_of(std::size_t(state.range(0)) * 1000), ready);
    if (!small || !layout) {
        state.SkipWithError("layout failed");
        return;
    }
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        const double took = paint_all(*layout) / strips_of(*layout);
        ours += took;
        floor += paint_all(*small) / strips_of(*small);
        state.SetIterationTime(took);
    }
    const double n = double(state.iterations());
    state.counters["strips"] = strips_of(*layout);
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["floor_50kb_ms"] = floor / n * 1e3;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_Strip)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
