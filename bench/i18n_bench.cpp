// The two calls made for every visible text: a message lookup with a plural argument, and
// taking the thread's formats set before a date is formatted. Each prints its time per call
// beside a floor (a hash lookup that copies the text) and the ratio.

#include <benchmark/benchmark.h>
#include <chrono>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <unordered_map>

namespace {

constexpr std::string_view resource = R"(mail-count = { $count ->
    [one] One message
   *[other] { $count } messages
}
mail-plain = Inbox
)";

// Nanoseconds per call of `f` over `n` calls.
template <class F> double per_call(std::size_t n, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < n; ++i)
        f();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / static_cast<double>(n);
}

double hash_lookup_floor() {
    std::unordered_map<std::string, std::string> texts{{"mail-count", "5 messages"},
                                                       {"mail-plain", "Inbox"}};
    return per_call(200000, [&] {
        std::string out = texts.find("mail-count")->second;
        benchmark::DoNotOptimize(out);
    });
}

template <class F> void report(benchmark::State& state, F&& ours) {
    for (auto _ : state)
        ours();
    const double floor = hash_lookup_floor();
    const double mine = per_call(200000, ours);
    state.counters["ours_ns"] = mine;
    state.counters["floor_ns"] = floor;
    state.counters["ratio"] = mine / floor;
}

void BM_TrArgsWithPlural(benchmark::State& state) {
    static const bool installed = [] {
        ostrel_i18n::add_resources("en", resource);
        return ostrel_i18n::set_language("en").has_value();
    }();
    if (!installed) {
        state.SkipWithError("no translator");
        return;
    }
    const ostrel_i18n::Args args{{"count", std::int64_t{5}}};
    report(state, [&] { benchmark::DoNotOptimize(ostrel_i18n::tr_args("mail-count", args)); });
}
BENCHMARK(BM_TrArgsWithPlural);

void BM_FormatsForSettings(benchmark::State& state) {
    const auto settings = ostrel_i18n::FormatSettings::from_locale_tag("de");
    report(state, [&] { benchmark::DoNotOptimize(ostrel_i18n::Formats::for_settings(settings)); });
}
BENCHMARK(BM_FormatsForSettings);

} // namespace
