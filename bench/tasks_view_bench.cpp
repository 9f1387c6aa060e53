// The tasks module's list refresh while the user types a search, over 2,000, 10,000 and 50,000
// tasks in three lists of the real task store: every keystroke of "milch" runs the whole
// visible-list refresh (the store's folded search over titles, notes, steps and categories, the
// split into open and completed, the sort and the due-date groups).
//
// BM_VisibleListPerKeystroke prints ours per keystroke beside the floor (a plain substring
// search of the folded typed text in the same tasks' folded titles, std::string::find, which
// any search must at least do), the ratio, ours per task, and how much of ours is the store's
// search handing out the found tasks (search_ms_per_key).
#include <benchmark/benchmark.h>
#include <chrono>
#include <ostrel_caldav_tasks/fold.hpp>
#include <ostrel_caldav_tasks/mapping.hpp>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_calendar_model/time.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_tasks_ui/list_pane.hpp>
#include <string>
#include <vector>

namespace {

using namespace ostrel_caldav_tasks;
using Clock = std::chrono::steady_clock;
namespace lp = ostrel_tasks_ui::list_pane;

constexpr Date kToday{2025, 3, 12};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

store::TaskStoreHandle filled_store(std::size_t count, std::vector<std::string>& titles) {
    store::StoreConfig config;
    config.home = "/dav/cal/anna/";
    config.default_list_name = "Aufgaben";
    config.user = "anna@example.com";
    auto handle = store::TaskStoreHandle::create(config);
    const std::vector<std::string> lists = {"/dav/cal/anna/a/", "/dav/cal/anna/b/",
                                            "/dav/cal/anna/s/"};
    const std::vector<std::string> words = {
        "Milch",  "Straße", "Bericht", "Äpfel",   "Zahnarzt",     "Rechnung", "Garten", "Einkauf",
        "Steuer", "Übung",  "Kuchen",  "Fahrrad", "Präsentation", "Öl",       "Brief"};
    store::Guard g = handle.shared().lock();
    g->lists = {{lists[0], "Aufgaben", "c1", true},
                {lists[1], "Einkauf", "c2", true},
                {lists[2], "Geteilt", "c3", false}};
    for (std::size_t i = 0; i < count; ++i) {
        Task t;
        t.list = lists[i % 3];
        // The second word in lower case, as typed titles often are.
        t.title = words[i % words.size()] + " " +
                  ostrel_core::text::to_lower(words[(i / 7) % words.size()]) + " Nr. " +
                  std::to_string(i);
        t.note = i % 4 == 0 ? "Notiz zu " + words[(i / 3) % words.size()] : "";
        if (i % 5 == 0)
            t.steps = {{"Vorbereiten", false}, {words[(i / 11) % words.size()], true}};
        if (i % 6 == 0)
            t.categories = {"Haus", words[(i / 13) % words.size()]};
        if (i % 3 != 0)
            t.due = ostrel_calendar_model::time::add_days(kToday, static_cast<int>(i % 40) - 10);
        t.priority = static_cast<TaskPriority>(i % 3);
        t.important = i % 9 == 0;
        if (i % 8 == 0)
            t.status = Completed{Instant{1'700'000'000 + static_cast<std::int64_t>(i), 0}};
        t.created = Instant{1'600'000'000 + static_cast<std::int64_t>(i), 0};
        const std::string id = "t" + std::to_string(i);
        g->tasks.push_back({t.list + id + ".ics", t.list,
                            mapping::new_calendar(t, id, g->time_zone), std::string("\"1\"")});
        titles.push_back(fold::title_key(t.title));
    }
    return handle;
}

void BM_VisibleListPerKeystroke(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> titles;
    const store::TaskStoreHandle store = filled_store(count, titles);
    const std::vector<std::string> typed = {"m", "mi", "mil", "milc", "milch"};
    const ostrel_tasks_ui::module::NavSelection nav =
        ostrel_tasks_ui::module::nav::View{ostrel_tasks_ui::module::SmartView::All};
    double ours = 0, floor = 0, reading = 0;
    std::size_t shown = 0, scanned = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (const std::string& query : typed) {
            auto start = Clock::now();
            const auto groups = lp::visible_groups(
                store, nav, query, false, true, ostrel_tasks_ui::module::SortOrder::Due, kToday, 1);
            benchmark::DoNotOptimize(groups.data());
            const double took = seconds(Clock::now() - start);
            ours += took;
            iteration += took;
            for (const auto& group : groups)
                shown += group.tasks.size();

            start = Clock::now();
            const std::string key = fold::title_key(query);
            std::size_t hits = 0;
            for (const std::string& title : titles)
                hits += title.find(key) != std::string::npos;
            benchmark::DoNotOptimize(hits);
            benchmark::ClobberMemory();
            floor += seconds(Clock::now() - start);
            scanned += hits;

            start = Clock::now();
            const auto found = store.shared_tasks(std::nullopt, query);
            benchmark::DoNotOptimize(found.data());
            reading += seconds(Clock::now() - start);
        }
        state.SetIterationTime(iteration);
    }
    const double keys = static_cast<double>(state.iterations() * typed.size());
    state.counters["ours_ms_per_key"] = ours / keys * 1e3;
    state.counters["floor_ms_per_key"] = floor / keys * 1e3;
    state.counters["ratio"] = ours / floor;
    state.counters["ours_ns_per_task"] = ours / keys * 1e9 / static_cast<double>(count);
    state.counters["search_ms_per_key"] = reading / keys * 1e3;
    state.counters["shown_per_key"] = static_cast<double>(shown) / keys;
    state.counters["title_hits_per_key"] = static_cast<double>(scanned) / keys;
}

} // namespace

BENCHMARK(BM_VisibleListPerKeystroke)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(2'000)
    ->Arg(10'000)
    ->Arg(50'000);
