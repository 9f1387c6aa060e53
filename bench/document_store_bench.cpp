// The document store's load against SQLite reading the same rows: the goal is at most 2 times.
//
// Each row prints ours (`Store::load`: the three tables read as text, checked as UTF-8 and put
// into the snapshot) and the floor (the same three SELECTs stepped with SQLite's own calls, each
// text copied into a string) per document, and their ratio, at 1,000, 10,000 and 100,000
// documents.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostrel_store/file.hpp>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace file = ostrel_store::file;
using Clock = std::chrono::steady_clock;

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/ostrel-document-bench-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A contacts cache as the program keeps it: documents of about 400 bytes of JSON, a few meta
// values and a short queue.
void fill(const std::shared_ptr<file::Store>& store, std::size_t n) {
    file::WriteBatch b;
    b.full_rewrite = true;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string id = "karte-" + std::to_string(i);
        b.docs.push_back({"card", id,
                          "{\"id\":\"" + id + "\",\"name\":\"Jörg Müller " + std::to_string(i) +
                              "\",\"emails\":[\"joerg" + std::to_string(i) +
                              "@beispiel.de\"],\"note\":\"" + std::string(300, 'n') + "\"}"});
    }
    for (int i = 0; i < 5; ++i)
        b.meta.emplace_back("schluessel-" + std::to_string(i), "\"wert\"");
    b.queue = std::vector<std::string>(10, "{\"op\":\"put\"}");
    (void)store->write(b);
}

// SQLite's own reading of the same rows, the texts copied into strings.
std::size_t read_raw(sqlite3* db) {
    std::size_t bytes = 0;
    std::vector<std::string> row;
    for (const char* sql :
         {"SELECT key, value FROM meta", "SELECT kind, id, json FROM docs ORDER BY kind, id",
          "SELECT json FROM queue ORDER BY seq"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(st);
            row.clear();
            for (int c = 0; c < columns; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
                bytes += row.back().size();
            }
            benchmark::DoNotOptimize(row.data());
        }
        sqlite3_finalize(st);
    }
    return bytes;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_DocumentStoreLoad(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    TempDir dir;
    const fs::path path = dir.path / "kontakte.sqlite";
    auto opened = file::Store::open(path);
    if (!opened) {
        state.SkipWithError("cannot open the store");
        return;
    }
    fill(*opened, n);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto snap = (*opened)->load();
        const double took = seconds(Clock::now() - start);
        ours += took;
        if (!snap || snap->docs_of_kind("card").size() != n) {
            state.SkipWithError("the load lost documents");
            break;
        }
        start = Clock::now();
        benchmark::DoNotOptimize(read_raw(raw));
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    sqlite3_close_v2(raw);
    const double runs = static_cast<double>(state.iterations()) * static_cast<double>(n);
    state.counters["ours_ns_per_doc"] = ours / runs * 1e9;
    state.counters["floor_ns_per_doc"] = floor / runs * 1e9;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_DocumentStoreLoad)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
