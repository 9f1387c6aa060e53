// The HTML tokenizer and the sanitiser on newsletter-like mail bodies of about 50, 100 and 200 KB.
//
// BM_Tokenize prints ours (our tokenizer into a sink that only counts) beside the floor (one
// memchr pass over the same text finding every '<' and '&', where any tokenizer must stop) per
// KB, and the ratio; gumbo parsing the same text (its tokenizer and tree builder) per KB beside.
// BM_Sanitize prints the whole sanitiser beside the floor of our tokenizer alone, so the ratio is
// what the sink's tables, URL checks and CSS filter add.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <gumbo.h>
#include <html_tokens/tokenizer.hpp>
#include <html_view/sanitize.hpp>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A newsletter of at least `bytes` bytes.
std::string newsletter(std::size_t bytes) {
    std::string html = "<!DOCTYPE html><html><head><style>body{margin:0;font-family:Arial} "
                       "td.x{background:url(https://img.example/bg.png)}</style></head><body>";
    for (int i = 0; html.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        html +=
            "<table width=\"600\" cellpadding=\"0\" style=\"border-collapse:collapse;color:#333\">"
            "<tr><td class=\"x\" style=\"padding:8px 12px;font-size:14px\">"
            "<a href=\"https://news.example/article/" +
            n +
            "?utm_source=mail&amp;utm_medium=x\">"
            "Schlagzeile Nummer " +
            n +
            " &ndash; gr&ouml;&szlig;er als gedacht</a><br>"
            "<img src=\"https://img.example/p/" +
            n +
            ".jpg\" width=\"560\" height=\"200\" "
            "alt=\"Bild " +
            n +
            "\"><p>Lorem ipsum dolor sit amet, consectetur adipiscing "
            "elit &amp; sed do eiusmod tempor.</p></td></tr></table>"
            "<img src=\"http://track.example/o/" +
            n + ".gif\" width=\"1\" height=\"1\">";
    }
    html += "</body></html>";
    return html;
}

struct CountingSink : html_tokens::Sink {
    std::size_t tokens = 0;
    html_tokens::TextState start_tag(const html_tokens::StartTag&) override {
        ++tokens;
        return html_tokens::TextState::Data;
    }
    void end_tag(std::string_view) override { ++tokens; }
    void characters(std::string_view) override { ++tokens; }
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Every '<' and '&' of the text, found by memchr.
std::size_t marks(const std::string& html) {
    std::size_t n = 0;
    for (const char c : {'<', '&'}) {
        const char* at = html.data();
        const char* const end = html.data() + html.size();
        while ((at = static_cast<const char*>(std::memchr(at, c, std::size_t(end - at)))) !=
               nullptr) {
            ++n;
            ++at;
        }
    }
    return n;
}

void BM_Tokenize(benchmark::State& state) {
    const std::string html = newsletter(std::size_t(state.range(0)) * 1000);
    double ours = 0;
    double floor = 0;
    double gumbo = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        CountingSink sink;
        html_tokens::tokenize(html, sink);
        benchmark::DoNotOptimize(sink.tokens);
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        found = marks(html);
        benchmark::DoNotOptimize(found);
        floor += seconds(Clock::now() - start);
        start = Clock::now();
        GumboOutput* output =
            gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        gumbo += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double kb =
        static_cast<double>(state.iterations()) * static_cast<double>(html.size()) / 1000;
    state.counters["kb"] = static_cast<double>(html.size()) / 1000;
    state.counters["marks"] = static_cast<double>(found);
    state.counters["ours_us_per_kb"] = ours / kb * 1e6;
    state.counters["floor_us_per_kb"] = floor / kb * 1e6;
    state.counters["gumbo_us_per_kb"] = gumbo / kb * 1e6;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_Tokenize)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Sanitize(benchmark::State& state) {
    const std::string html = newsletter(std::size_t(state.range(0)) * 1000);
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto result =
            html_view::sanitize::sanitize_html(html, [](std::string_view) { return false; }, {});
        benchmark::DoNotOptimize(result);
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        CountingSink sink;
        html_tokens::tokenize(html, sink);
        benchmark::DoNotOptimize(sink.tokens);
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double kb =
        static_cast<double>(state.iterations()) * static_cast<double>(html.size()) / 1000;
    state.counters["kb"] = static_cast<double>(html.size()) / 1000;
    state.counters["ours_us_per_kb"] = ours / kb * 1e6;
    state.counters["floor_us_per_kb"] = floor / kb * 1e6;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_Sanitize)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
