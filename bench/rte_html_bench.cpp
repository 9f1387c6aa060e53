// The rich-text HTML conversions on a long mail body (about 200 KB of HTML).
//
// BM_ImportForeign prints the import of newsletter-like foreign HTML beside the floor of our
// tokenizer alone into a sink that only counts, per KB, and the ratio: what the element stack,
// the white-space collapse and the run building add. BM_ImportOwn does the same for our own
// export of a long document. BM_Export prints the export beside the floor of joining the
// document's text (one copy of every character), per KB of HTML written.
#include <benchmark/benchmark.h>
#include <chrono>
#include <html_tokens/tokenizer.hpp>
#include <rte_html/export.hpp>
#include <rte_html/import.hpp>
#include <string>

namespace {

namespace doc = rte_model::doc;
using Clock = std::chrono::steady_clock;

// The pieces repeat 400 times and differ only in the number put into the link, the headline and
// the image address. Each carries a run of spaces, a line break between tags, an entity, a nested
// list and tags without an end tag, so the import has white space to collapse and elements to open
// and close throughout.
std::string foreign_body() {
    std::string html = "<html><head><style>p{margin:0}</style></head><body>";
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        html += "<table width=\"600\"><tr><td style=\"padding:8px;font-size:14px;color:#333\">"
                "<a href=\"https://news.example/article/" +
                n + "?utm=mail\"><b>Schlagzeile " + n +
                "</b></a><br>\n  <font face=\"Arial\" size=\"2\">Lorem ipsum dolor   sit "
                "amet, <span style=\"font-weight:bold\">consectetur</span> adipiscing elit "
                "&amp; sed do eiusmod tempor.</font></td><td>x</td></tr></table>"
                "<ul><li>eins</li><li>zwei<ul><li>drei</li></ul></li></ul>"
                "<img src=\"https://img.example/" +
                n + ".jpg\" alt=\"Bild\">";
    }
    return html + "</body></html>";
}

// Each block has three runs of differing style, so a paragraph can't be handled as one piece of
// text. List and quote are chosen independently and can meet: block 7 gives 7 % 3 == 1 and 7 % 7
// == 0, so it is a numbered item at level 1 inside a quote.
doc::Document long_document() {
    std::vector<doc::Block> blocks;
    for (int i = 0; i < 1500; ++i) {
        doc::Block b;
        // HTML collapses repeated white space and reserves the ampersand, so this text can't be
        // written out verbatim and still read back the same.
        b.runs.push_back(doc::Run{"Ein Absatz mit  zwei Leerzeichen & einem Tab\t", {}, {}});
        doc::Run bold{"fett und verlinkt", {}, {}};
        bold.style.bold = true;
        bold.style.link = "https://example.com/" + std::to_string(i);
        b.runs.push_back(bold);
        doc::Run sized{" klein, grau.", {}, {}};
        sized.style.font_size = 9;
        sized.style.color = 0x666666;
        b.runs.push_back(sized);
        if (i % 3 == 1) {
            b.list = doc::ListKind::Numbers;
            b.level = static_cast<std::uint8_t>(i % 2);
        }
        if (i % 7 == 0) {
            b.kind = doc::Quote{1};
        }
        blocks.push_back(std::move(b));
    }
    return doc::Document::from_blocks(std::move(blocks));
}

// Does the least a sink can do, so the time measured with it is the tokenizer's own. Answering
// Data to every start tag keeps the tokenizer in its ordinary text state, even after a style tag.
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

// Both sides run in every iteration over the same string, but only the import's time is reported
// as the iteration time; the floor appears in the counters alone.
void import_beside_tokenizer(benchmark::State& state, const std::string& html) {
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // The document lives until the end of the loop body, so freeing it falls outside both
        // timed spans.
        doc::Document d = rte_html::import::import_html(html);
        benchmark::DoNotOptimize(d);
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        CountingSink sink;
        html_tokens::tokenize(html, sink);
        benchmark::DoNotOptimize(sink.tokens);
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    // The KB of all iterations together, matching the summed times: 50 rounds over 200,000 bytes
    // make 10,000 KB, and 0.05 s in total then gives 5 µs per KB.
    const double kb =
        static_cast<double>(state.iterations()) * static_cast<double>(html.size()) / 1000;
    state.counters["ours_us_per_kb"] = ours / kb * 1e6;
    state.counters["floor_us_per_kb"] = floor / kb * 1e6;
    state.counters["ratio"] = ours / floor;
}

void BM_ImportForeign(benchmark::State& state) {
    import_beside_tokenizer(state, foreign_body());
}
BENCHMARK(BM_ImportForeign)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ImportOwn(benchmark::State& state) {
    // The export runs once, before the timed loop.
    import_beside_tokenizer(state, rte_html::export_::export_html(long_document()));
}
BENCHMARK(BM_ImportOwn)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Export(benchmark::State& state) {
    const doc::Document d = long_document();
    double ours = 0;
    double floor = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::string html = rte_html::export_::export_html(d);
        benchmark::DoNotOptimize(html);
        const double took = seconds(Clock::now() - start);
        ours += took;
        // Added after the clock is read, and summed over the rounds, so the total needs no
        // multiplying by the iteration count.
        bytes += html.size();
        start = Clock::now();
        std::string text = d.text();
        benchmark::DoNotOptimize(text);
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    // The floor is divided by the HTML's size too, not by that of the text it copies, so both
    // figures share one unit.
    const double kb = static_cast<double>(bytes) / 1000;
    state.counters["ours_us_per_kb"] = ours / kb * 1e6;
    state.counters["floor_us_per_kb"] = floor / kb * 1e6;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
