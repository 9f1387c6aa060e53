// The in-memory store: building it costs the same per message at 1,000, 10,000 and 100,000
// messages (its counters are kept per change), and a query walks the tables in place.
//
// Each row prints ours and the floor per message and their ratio:
// - build: inserting the messages and bodies into the store, against moving the same records
//   into a plain vector and a hash map by id (what any store must at least do);
//   `per_msg_vs_1k` is our cost per message divided by ours at 1,000 messages, and
//   `floor_per_msg_vs_1k` the same of the floor: how much of the growth is the memory's.
// - query: a query over all messages of an account, against the same query prepared once per
//   call and matched over texts folded beforehand, its hits copied and put in the canonical
//   order as ours are (the least work of the same list, without the store around it).
// Times are processor time of this thread, so that a machine shared with other work does not
// blur them.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>
#include <map>
#include <ostrel_core/search.hpp>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/store/memory.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace s = ostrel_core::store;
namespace search = ostrel_core::search;

constexpr int kFolders = 20;

// Memory freed by one run stays with the process for the next, so that the figures at 100,000
// show the store and the floor, not the kernel handing out and zeroing fresh pages each run.
const bool kKeepMemory = [] {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

std::string folder_id(std::size_t i) {
    return "f" + std::to_string(i % kFolders);
}

std::vector<std::pair<s::Message, s::MessageBody>> mail(std::size_t n) {
    std::vector<std::pair<s::Message, s::MessageBody>> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& [m, b] = out[i];
        m.id = s::MessageId("m" + std::to_string(i));
        m.folder = s::FolderId(folder_id(i));
        m.from = {"absender" + std::to_string(i % 50) + "@beispiel.de", "Jörg Müller"};
        m.to = {{"empfaenger@beispiel.de", "Änne Groß"}};
        m.subject = "Re: Rechnung Nr. " + std::to_string(i) + " für März";
        m.preview = "Sehr geehrte Damen und Herren, anbei die Rechnung für den Monat März.";
        m.date = {1709251200 + static_cast<std::int64_t>(i) * 60, 0};
        m.unread = i % 3 == 0;
        b.text = std::string(2000, 'x') + " Grüße aus Köln " + std::to_string(i);
    }
    return out;
}

// Processor time of this thread: both sides run on it alone, so a machine shared with other
// work does not blur the figures.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void report(benchmark::State& state, double ours, double floor, std::size_t n) {
    const auto runs = static_cast<double>(state.iterations());
    const double per_ours = ours / runs / static_cast<double>(n) * 1e9;
    const double per_floor = floor / runs / static_cast<double>(n) * 1e9;
    state.counters["ours_ns_per_msg"] = per_ours;
    state.counters["floor_ns_per_msg"] = per_floor;
    state.counters["ratio"] = per_ours / per_floor;
}

// Cost per message of the last run at each size, ours and the floor's.
std::map<std::pair<std::string, std::size_t>, double>& per_size() {
    static std::map<std::pair<std::string, std::size_t>, double> per_message;
    return per_message;
}

// The cost per message at `n` over the cost at 1,000 (sizes run in ascending order).
double against_1k(const std::string& what, std::size_t n, double per) {
    auto& sizes = per_size();
    sizes[{what, n}] = per;
    const auto first = sizes.find({what, 1000});
    return first == sizes.end() ? 0 : per / first->second;
}

void BM_BuildStore(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        double took = 0;
        auto input = mail(n);
        auto copy = input;
        {
            const double start = thread_seconds();
            s::Store store;
            store.insert_account(s::Account{"Ich", "ich@beispiel.de", "acc"});
            for (int f = 0; f < kFolders; ++f) {
                s::Folder folder;
                folder.id = s::FolderId(folder_id(static_cast<std::size_t>(f)));
                folder.account = s::AccountId("acc");
                folder.name = "Ordner " + std::to_string(f);
                store.insert_folder(std::move(folder));
            }
            for (auto& [m, b] : input) {
                store.insert_message(std::move(m), std::move(b));
            }
            benchmark::DoNotOptimize(store.folders(s::AccountId("acc")));
            took = thread_seconds() - start;
            ours += took;
        }
        {
            const double start = thread_seconds();
            std::vector<s::Message> messages;
            std::unordered_map<s::MessageId, s::MessageBody> bodies;
            for (auto& [m, b] : copy) {
                bodies[m.id] = std::move(b);
                messages.push_back(std::move(m));
            }
            benchmark::DoNotOptimize(messages.data());
            benchmark::DoNotOptimize(bodies.size());
            floor += thread_seconds() - start;
        }
        state.SetIterationTime(took);
    }
    report(state, ours, floor, n);
    const double runs = static_cast<double>(state.iterations()) * static_cast<double>(n);
    state.counters["per_msg_vs_1k"] = against_1k("ours", n, ours / runs);
    state.counters["floor_per_msg_vs_1k"] = against_1k("floor", n, floor / runs);
}
BENCHMARK(BM_BuildStore)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_QueryStore(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto input = mail(n);
    s::Store store;
    store.insert_account(s::Account{"Ich", "ich@beispiel.de", "acc"});
    std::vector<s::Folder> folders;
    for (int f = 0; f < kFolders; ++f) {
        s::Folder folder;
        folder.id = s::FolderId(folder_id(static_cast<std::size_t>(f)));
        folder.account = s::AccountId("acc");
        folder.name = "Ordner " + std::to_string(f);
        folders.push_back(folder);
        store.insert_folder(std::move(folder));
    }
    std::vector<std::pair<s::Message, search::matching::FoldedTexts>> folded;
    folded.reserve(n);
    for (auto& [m, b] : input) {
        folded.emplace_back(
            m, search::matching::FoldedTexts(search::MatchTarget{m, b.text, b.attachments}));
        store.insert_message(std::move(m), std::move(b));
    }
    constexpr std::string_view text = "von:jörg koeln";
    const s::SearchScope scope = s::search_scope::Account{s::AccountId("acc")};
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        double start = thread_seconds();
        const auto found = store.query_messages(scope, text);
        benchmark::DoNotOptimize(found.data());
        const double took = thread_seconds() - start;
        ours += took;
        start = thread_seconds();
        const search::matching::PreparedQuery query(
            search::parse_query(text).narrow(search::now_local(folders)));
        std::vector<s::Message> hits;
        for (const auto& [m, f] : folded) {
            if (query.matches(f, m))
                hits.push_back(m);
        }
        std::stable_sort(hits.begin(), hits.end(), s::CanonicalOrder{});
        benchmark::DoNotOptimize(hits.data());
        floor += thread_seconds() - start;
        if (hits.size() != found.size())
            state.SkipWithError("the floor and the store disagree");
        state.SetIterationTime(took);
    }
    report(state, ours, floor, n);
}
BENCHMARK(BM_QueryStore)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
