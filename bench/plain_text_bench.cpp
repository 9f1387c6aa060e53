// A plain-text body shown as HTML, on mail-like text of about 64 KB, 512 KB and 4 MB: replies
// with paragraphs, quoted levels one to three deep and characters that need escaping.
//
// BM_PlainTextToHtml prints ours (the whole conversion into the framed document) beside the
// floor (one pass that finds each line feed with memchr and appends the line to an output
// string, which any conversion must at least do) per KB, and the ratio.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ostrel_mail_ui/plain_text.hpp>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string mail_text(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        text += "Hallo Anna,\r\n\r\ndanke für die Zahlen zu Projekt " + n +
                ". Die Summe liegt bei < 5 % & \"passt\" so.\r\n"
                "Viele Grüße\r\nBert\r\n\r\n"
                "> Am Montag schrieb Anna <anna@example.org>:\r\n"
                "> Kannst du die Tabelle " +
                n +
                " prüfen?\r\n>\r\n"
                ">> Ursprünglich: die Werte aus dem dritten Quartal\r\n"
                "> > > noch älter, dreifach zitiert\r\n"
                " > kein Zitat, nur ein Pfeil\r\n\r\n";
    }
    return text;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_PlainTextToHtml(benchmark::State& state) {
    const std::string text = mail_text(std::size_t(state.range(0)) * 1000);
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::string html = ostrel_mail_ui::reading::plain_text_to_html(text);
        benchmark::DoNotOptimize(html.data());
        const double took = seconds(Clock::now() - start);
        ours += took;

        start = Clock::now();
        std::string out;
        out.reserve(text.size());
        const char* at = text.data();
        const char* end = text.data() + text.size();
        while (at < end) {
            const void* found = std::memchr(at, '\n', std::size_t(end - at));
            const char* line_end = found ? static_cast<const char*>(found) : end;
            out.append(at, line_end);
            at = line_end + 1;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double kb =
        static_cast<double>(state.iterations()) * static_cast<double>(text.size()) / 1000;
    state.counters["ours_us_per_kb"] = ours / kb * 1e6;
    state.counters["floor_us_per_kb"] = floor / kb * 1e6;
    state.counters["ratio"] = ours / floor;
}

} // namespace

BENCHMARK(BM_PlainTextToHtml)->Arg(64)->Arg(512)->Arg(4000)->UseManualTime();
