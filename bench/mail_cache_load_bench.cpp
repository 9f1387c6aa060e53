// Loading the mail cache against its floor: SQLite reading the same rows into strings. Prints
// ours, the floor and the ratio at 10,000, 20,000 and 100,000 messages: for the load alone, and
// for what start-up does before it can show the first folder (the load, the engine taking in
// that folder's messages, and its message list; the other messages follow after the clock has
// stopped, their time printed as rest_ms). The messages table has no folder column, so the
// first folder's rows cannot be read apart from the others: its floor is the same read of every
// row.
//
// The rows are decoded on `decode_threads` threads beside the reading one, so both sides are
// timed on the wall clock from opening the file until the rows are in hand (the best of seven);
// what they read is freed after the clock stops, on both sides alike. Beside the ratio of the
// bests, the lowest and highest ratio of one round. Run under `taskset -c 0` for the figures of
// one core.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostrel_jmap/persist/sqlite.hpp>
#include <ostrel_jmap/sync/engine.hpp>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace persist = ostrel_jmap::persist;
namespace s = ostrel_core::store;

fs::path cache_with(std::size_t n) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("ostrel-cache-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "postfach.sqlite";
    auto cache = persist::sqlite::Sqlite::open(path, 1u << 30, 1u << 30);
    if (!cache)
        std::abort();
    persist::WriteBatch batch;
    batch.wipe = true;
    persist::Structure structure;
    structure.accounts.push_back(s::Account{"Ich", "ich@beispiel.de", "acc"});
    for (const char* id : {"acc/inbox", "acc/archive"}) {
        ostrel_jmap::model::FolderEntry entry;
        entry.folder.id = id;
        entry.folder.account = "acc";
        entry.folder.name = id;
        entry.folder.role = std::string_view(id) == "acc/inbox"
                                ? ostrel_jmap::model::FolderRole::Inbox
                                : ostrel_jmap::model::FolderRole::Other;
        structure.folders.push_back(entry);
    }
    batch.structure = structure;
    for (std::size_t i = 0; i < n; ++i) {
        s::Message m;
        m.id = "acc/M" + std::to_string(100000 + i);
        m.folder = i % 2 == 0 ? "acc/inbox" : "acc/archive";
        m.from = {"absender" + std::to_string(i % 50) + "@beispiel.de", "Jörg Müller"};
        m.to = {{"empfaenger@beispiel.de", "Änne Groß"}};
        m.subject = "Re: Rechnung Nr. " + std::to_string(i) + " für März";
        m.preview = "Sehr geehrte Damen und Herren, anbei die Rechnung für den Monat März.";
        m.date = {1709251200 + static_cast<std::int64_t>(i) * 60, 0};
        m.unread = i % 3 == 0;
        m.categories = {"Rot"};
        batch.message_changes.emplace_back(m.id, m);
    }
    if (!(*cache)->write(batch))
        std::abort();
    return path;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// The floor: every row of the tables a load reads, as strings.
Rows raw_rows(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    Rows rows;
    for (const char* sql : {"SELECT id, json FROM messages", "SELECT position, json FROM folders",
                            "SELECT position, json FROM accounts"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

persist::LoadedCache our_load(const fs::path& path, persist::RowIntake* intake = nullptr) {
    auto cache = persist::sqlite::Sqlite::open(path, 1u << 30, 1u << 30);
    if (!cache)
        std::abort();
    auto loaded = (*cache)->load(intake);
    if (!loaded.cache)
        std::abort();
    return std::move(*loaded.cache);
}

// Start-up up to the first folder's list, as the program does it: the load, the engine taking in
// that folder's messages (while the rows are read), and the list of the folder shown first (the
// fixture writes an inbox).
struct Listed {
    std::unique_ptr<ostrel_jmap::sync::Engine> engine;
    ostrel_core::store::SharedList list;
    ostrel_jmap::sync::LoadedRest rest;
};

Listed first_folder_listing(const fs::path& path) {
    Listed listed{std::make_unique<ostrel_jmap::sync::Engine>(std::vector<s::Account>{}), {}, {}};
    const auto intake = listed.engine->first_folder_intake(false);
    listed.rest =
        listed.engine->begin_loaded_cache(our_load(path, intake.get()), false, intake.get());
    const auto first = listed.engine->first_shown_folder();
    if (!first)
        std::abort();
    listed.list = listed.engine->message_list(*first);
    return listed;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rounds of timed runs; each side of a figure keeps its best. The sides take turns within a
// round, so a machine that gets busier or quieter meanwhile shifts both alike.
constexpr int kRounds = 7;

// One run of `read`, its result freed outside the timing; its seconds.
template <class F> double time_into(double& best, F&& read) {
    const auto start = Clock::now();
    auto result = read();
    const double took = seconds_since(start);
    best = std::min(best, took);
    benchmark::DoNotOptimize(result);
    return took;
}

// The spread of the rounds' own ratios (ours over the floor of the same round).
struct Spread {
    double low = 1e9;
    double high = 0;
    void add(double ours, double floor) {
        low = std::min(low, ours / floor);
        high = std::max(high, ours / floor);
    }
    void print(benchmark::State& state) const {
        state.counters["ratio_low"] = low;
        state.counters["ratio_high"] = high;
    }
};

void BM_MailCacheLoad(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const fs::path path = cache_with(n);
    std::size_t messages = 0;
    for (auto _ : state)
        messages = our_load(path).messages.size();
    double ours = 1e9;
    double floor = 1e9;
    Spread spread;
    for (int i = 0; i < kRounds; ++i) {
        const double f = time_into(floor, [&] { return raw_rows(path); });
        spread.add(time_into(ours, [&] { return our_load(path); }), f);
    }
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["threads"] = static_cast<double>(persist::sqlite::decode_threads());
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
    spread.print(state);
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_MailCacheLoad)->Arg(10'000)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_FirstFolderListing(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const fs::path path = cache_with(n);
    std::size_t listed = 0;
    for (auto _ : state) {
        Listed l = first_folder_listing(path);
        listed = l.list->size();
        l.engine->finish_loaded_cache(std::move(l.rest));
    }
    double ours = 1e9;
    double floor = 1e9;
    double rest = 1e9;
    Spread spread;
    for (int i = 0; i < kRounds; ++i) {
        const double f = time_into(floor, [&] { return raw_rows(path); });
        Listed l;
        spread.add(time_into(ours,
                             [&] {
                                 l = first_folder_listing(path);
                                 benchmark::DoNotOptimize(l.list->data());
                                 return 0;
                             }),
                   f);
        const auto start = Clock::now();
        l.engine->finish_loaded_cache(std::move(l.rest));
        rest = std::min(rest, seconds_since(start));
        if (l.engine->state().messages.size() != n)
            std::abort();
    }
    state.counters["messages"] = static_cast<double>(n);
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["threads"] = static_cast<double>(persist::sqlite::decode_threads());
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
    spread.print(state);
    state.counters["rest_ms"] = rest * 1e3;
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_FirstFolderListing)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
