#include <benchmark/benchmark.h>
#include <ostrel_core/search.hpp>
#include <ostrel_core/search/matching.hpp>
#include <string>
#include <vector>

namespace {

namespace search = ostrel_core::search;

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
        t.body_text = std::string(2000, 'x') + " Grüße aus Köln";
    }
    return out;
}

void BM_Fold(benchmark::State& state) {
    const std::string text = "Sehr geehrter Herr Müller, anbei die Größenangaben für die Straße.";
    for (auto _ : state) {
        benchmark::DoNotOptimize(search::matching::fold(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Fold);

void BM_MatchMailbox(benchmark::State& state) {
    const auto messages = mailbox(static_cast<std::size_t>(state.range(0)));
    search::SearchContext context;
    context.today = search::CivilDate{date::year{2024}, date::month{3}, date::day{6}};
    const auto query = search::parse_query("von:jörg koeln date:this month").narrow(context);
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const auto& m : messages) {
            hits += query.matches(m) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages.size()));
}
BENCHMARK(BM_MatchMailbox)->Arg(1000);

} // namespace
