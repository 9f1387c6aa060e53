// The search's text folding and a query matched over a mailbox, each beside a floor: for the
// folding, the same bytes copied with ASCII letters lowered (every byte read and written once,
// less than any folding does); for the query, its folded words found with memmem in the folded
// fields they name and its month compared, over the messages' texts folded beforehand, so the
// ratio shows what folding each message again costs. Prints ours, the floor and the ratio.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ostrel_core/search.hpp>
#include <ostrel_core/search/matching.hpp>
#include <string>
#include <vector>

namespace {

namespace search = ostrel_core::search;
namespace matching = search::matching;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::vector<search::MatchTarget> mailbox(std::size_t n) {
    std::vector<search::MatchTarget> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& t = out[i];
        t.message.id = "m" + std::to_string(i);
        t.message.folder = "inbox";
        t.message.from = {"absender" + std::to_string(i % 50) + "@beispiel.de", "Jörg Müller"};
        t.message.to = {{"empfaenger@beispiel.de", "Änne Groß"}};
        t.message.subject = "Re: Rechnung Nr. " + std::to_string(i) + " für März";
        t.message.preview = "Sehr geehrte Damen und Herren, anbei die Rechnung für den Monat März.";
        t.message.date = {1709251200 + static_cast<std::int64_t>(i) * 60, 0};
        // Every third message is from elsewhere, so that the query does not take all of them.
        if (i % 3 == 2)
            t.body_text = std::string(2000, 'x') + " Grüße aus Bonn";
        else
            t.body_text = std::string(2000, 'x') + " Grüße aus Köln";
    }
    return out;
}

std::string ascii_lowered(const std::string& text) {
    std::string out(text.size(), '\0');
    std::transform(text.begin(), text.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

void BM_Fold(benchmark::State& state) {
    const std::string text = "Sehr geehrter Herr Müller, anbei die Größenangaben für die Straße.";
    double ours = 0, floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(matching::fold(text));
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        benchmark::DoNotOptimize(ascii_lowered(text));
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double runs = double(state.iterations());
    state.counters["bytes"] = double(text.size());
    state.counters["ours_ns"] = ours / runs * 1e9;
    state.counters["floor_ns"] = floor / runs * 1e9;
    state.counters["ratio"] = ours / floor;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Fold)->UseManualTime();

bool contains(std::string_view text, const std::string& word) {
    return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

void BM_MatchMailbox(benchmark::State& state) {
    const auto messages = mailbox(static_cast<std::size_t>(state.range(0)));
    search::SearchContext context;
    context.today = search::CivilDate{date::year{2024}, date::month{3}, date::day{6}};
    const auto query = search::parse_query("von:jörg koeln date:this month").narrow(context);
    std::vector<matching::FoldedTexts> folded;
    for (const auto& m : messages)
        folded.emplace_back(m);
    const std::string sender = matching::fold("jörg");
    const std::string anywhere = matching::fold("koeln");
    // March 2024 in UTC, the context's zone.
    constexpr std::int64_t month_begin = 1709251200, month_end = 1711929600;
    double ours = 0, floor = 0;
    std::size_t hits = 0, floor_hits = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        hits = 0;
        for (const auto& m : messages)
            hits += query.matches(m) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
        const double took = seconds(Clock::now() - start);
        ours += took;
        start = Clock::now();
        floor_hits = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const auto at = messages[i].message.date.seconds;
            floor_hits += at >= month_begin && at < month_end &&
                                  contains(folded[i].field(search::scope::Sender), sender) &&
                                  contains(folded[i].all_fields(), anywhere)
                              ? 1
                              : 0;
        }
        benchmark::DoNotOptimize(floor_hits);
        floor += seconds(Clock::now() - start);
        if (floor_hits != hits)
            state.SkipWithError("the floor and the query disagree");
        state.SetIterationTime(took);
    }
    const double runs = double(state.iterations());
    state.counters["messages"] = double(messages.size());
    state.counters["hits"] = double(hits);
    state.counters["ours_us"] = ours / runs * 1e6;
    state.counters["floor_us"] = floor / runs * 1e6;
    state.counters["ratio"] = ours / floor;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages.size()));
}
BENCHMARK(BM_MatchMailbox)->Arg(1000)->Arg(10000)->UseManualTime();

} // namespace
