// BM_CacheMonthOccurrences asks the calendar cache for the occurrences of a month over 2,000
// cached events, 500 of them recurring, as the month view does. The floor is the expansion of
// the same events straight from a vector (no visibility test, no collecting and sorting).
//
// BM_CacheApplyChangedObjects hands the cache 1,000 changed CalendarEvent objects of one
// account, as a changes answer does. The floor is reading the same objects into events with the
// JSCalendar reader alone: what storing, marking and copying cost on top of reading.
//
// BM_StoreNextBatch builds the writer's batch after one event among 10,000 changed; the floor
// is serialising that one object with the JSON library. BM_StoreFullBatch builds the batch of a
// full rewrite of the 10,000 events; the floor is serialising every object.

#include <benchmark/benchmark.h>
#include <chrono>
#include <ostrel_calendar_model/recurrence.hpp>
#include <ostrel_jmap_calendar/cache.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <string>
#include <vector>

namespace {

namespace cm = ostrel_calendar_model;
using ostrel_jmap_calendar::cache::CalendarCache;
using ostrel_jmap_calendar::mapping::Json;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Event number `i` as a server object. The same number gives the same id and uid whatever the
// title, so calling it again with another title makes a changed version of an event already
// stored. Numbers below 500 recur, the others are single.
Json object(int i, const char* title) {
    // Picked by i % 4. None has an end, so a series begun in June 2025 still runs in the month
    // queried.
    static const char* rules[] = {
        R"([{"frequency": "daily"}])",
        R"([{"frequency": "weekly", "byDay": [{"day": "mo"}, {"day": "we"}]}])",
        R"([{"frequency": "monthly"}])", R"([{"frequency": "weekly", "interval": 2}])"};
    Json o = Json::object();
    o["@type"] = "Event";
    o["id"] = "e" + std::to_string(i);
    o["uid"] = "uid-" + std::to_string(i);
    o["calendarIds"] = {{"c1", true}};
    o["title"] = std::string(title) + " " + std::to_string(i);
    // The remainders keep each date and hour valid without padding. Number 10 starts at
    // 2025-06-02T08:00:00; number 517 at 2026-06-23T15:30:00. The single events fall on 10 to 27
    // June 2026, inside the month the query asks for.
    o["start"] =
        i < 500
            ? "2025-06-0" + std::to_string(1 + i % 9) + "T0" + std::to_string(8 + i % 2) + ":00:00"
            : "2026-06-" + std::to_string(10 + i % 18) + "T1" + std::to_string(i % 8) + ":30:00";
    o["duration"] = "PT1H";
    o["timeZone"] = "Europe/Berlin";
    o["description"] = std::string(200, 'x');
    // A braced list whose elements are all pairs beginning with a string becomes a JSON object,
    // not an array, so the nesting of the braces matters here and for the participants.
    o["locations"] = {{"1", {{"@type", "Location"}, {"name", "Raum " + std::to_string(i % 20)}}}};
    o["participants"] = {
        {"p1", {{"calendarAddress", "mailto:a@example.org"}, {"roles", {{"attendee", true}}}}},
        {"p2", {{"calendarAddress", "mailto:b@example.org"}, {"roles", {{"attendee", true}}}}}};
    if (i < 500)
        o["recurrenceRules"] = Json::parse(rules[i % 4]);
    return o;
}

// A cache with one account, one writable calendar and 2,000 events. The objects are appended to
// the caller's vector.
CalendarCache filled(std::vector<Json>& objects) {
    CalendarCache cache({"", "anna@example.org"}, *cm::time::TimeZone::named("Europe/Berlin"));
    cache.set_identity({"", "anna@example.org"}, {{"me", {"", "anna@example.org"}, "P1", true}});
    // The calendar comes before the events, whose `calendarIds` name c1.
    cache.apply_calendars("me",
                          {Json::parse(R"({"id": "c1", "myRights": {"mayWriteAll": true}})")});
    for (int i = 0; i < 2000; ++i)
        objects.push_back(object(i, "Termin"));
    cache.apply_server_objects("me", objects);
    // Switched on after the fill, so the initial load is applied before tracking begins.
    cache.changes().set_tracking(true);
    return cache;
}

// Both sides run in each iteration, one after the other, so slow phases of the machine touch both.
// Only our time is handed to the library.
void BM_CacheMonthOccurrences(benchmark::State& state) {
    std::vector<Json> objects;
    const CalendarCache cache = filled(objects);
    // Copied out of the cache before timing, so the floor expands exactly the events the cache
    // holds.
    std::vector<cm::event::Event> plain;
    for (const auto& [id, entry] : cache.events())
        plain.push_back(entry.event);
    const auto viewer = *cm::time::TimeZone::named("Europe/Berlin");
    const cm::time::Date first{2026, 6, 1};
    const cm::time::Date end{2026, 7, 1};
    double ours = 0;
    double floor = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // The result lives until the end of the iteration, so freeing it is in neither time.
        const auto occurrences = cache.occurrences(first, end, viewer);
        const double took = seconds(Clock::now() - start);
        found = occurrences.size();
        ours += took;
        start = Clock::now();
        std::size_t count = 0;
        for (const auto& e : plain)
            count += cm::recurrence::expand(e, first, end, viewer).size();
        benchmark::DoNotOptimize(count);
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["floor_ms"] = floor / n * 1e3;
    // Both sums cover the same iterations, so the count cancels out and the ratio needs no
    // division by n.
    state.counters["ratio"] = ours / floor;
    state.counters["occurrences"] = static_cast<double>(found);
}
// Manual time makes the library use the value from `SetIterationTime`; without it the floor's work
// would count as ours.
BENCHMARK(BM_CacheMonthOccurrences)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_CacheApplyChangedObjects(benchmark::State& state) {
    std::vector<Json> objects;
    CalendarCache cache = filled(objects);
    std::vector<Json> changed;
    // Doubling the number gives the even ids e0 to e1998, half of the cached events. The first 250
    // are recurring, the other 750 single.
    for (int i = 0; i < 1000; ++i)
        changed.push_back(object(i * 2, "Geändert"));
    const auto zone = *cm::time::TimeZone::named("Europe/Berlin");
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(cache.apply_event_changes("me", changed, {}));
        const double took = seconds(Clock::now() - start);
        // Our time is already fixed here, so taking the recorded changes below is not part of it.
        ours += took;
        (void)cache.changes().take();
        start = Clock::now();
        std::size_t read = 0;
        // Reads the same objects with the same account and zone, and counts the successes so that
        // the results are used.
        for (const Json& o : changed)
            read += ostrel_jmap_calendar::mapping::event_from_json(o, "me", zone).has_value();
        benchmark::DoNotOptimize(read);
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_CacheApplyChangedObjects)->Unit(benchmark::kMillisecond)->UseManualTime();

// Set up like the smaller cache above, but with 10,000 events, and then moved into a store that
// the batch functions work on. The first 500 recur here too.
std::shared_ptr<ostrel_jmap_calendar::persist::CalendarStore> big_store() {
    CalendarCache cache({"", "anna@example.org"}, *cm::time::TimeZone::named("Europe/Berlin"));
    cache.set_identity({"", "anna@example.org"}, {{"me", {"", "anna@example.org"}, "P1", true}});
    cache.apply_calendars("me",
                          {Json::parse(R"({"id": "c1", "myRights": {"mayWriteAll": true}})")});
    std::vector<Json> objects;
    for (int i = 0; i < 10000; ++i)
        objects.push_back(object(i, "Termin"));
    cache.apply_server_objects("me", objects);
    cache.changes().set_tracking(true);
    return std::make_shared<ostrel_jmap_calendar::persist::CalendarStore>(std::move(cache));
}

void BM_StoreNextBatch(benchmark::State& state) {
    // The source below holds only a raw pointer to the store, so this owner has to outlive it.
    const auto store = big_store();
    const ostrel_jmap_calendar::persist::BatchSource source{
        {12, std::nullopt},
        store.get(),
        ostrel_jmap_calendar::persist::BatchSource::Mode::Changes,
        [](const cm::time::TimeZone&) {
            return cm::time::Date{2026, 6, 15};
        }};
    // One of the ids already in the store, e4321, with a new title: a single event, since its
    // number is above 500.
    const Json changed = object(4321, "Geändert");
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        // Applied in each pass and before the clock starts, so each batch follows a change and the
        // cost of applying it is left out. The lock is a temporary that is gone after this
        // statement, so it is not held here while the batch is built.
        store->lock()->apply_event_changes("me", {changed}, {});
        auto start = Clock::now();
        const auto batch = ostrel_jmap_calendar::persist::next_batch(source);
        const double took = seconds(Clock::now() - start);
        benchmark::DoNotOptimize(batch.docs.data());
        ours += took;
        start = Clock::now();
        // The floor is the text of the one changed object.
        benchmark::DoNotOptimize(changed.dump());
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["floor_us"] = floor / n * 1e6;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_StoreNextBatch)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_StoreFullBatch(benchmark::State& state) {
    const auto store = big_store();
    const cm::time::Date today{2026, 6, 15};
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        // Held for the whole pass, as the batch and the floor both read the cache through it. It
        // is taken before the clock starts, so waiting for it is not measured.
        auto cache = store->lock();
        auto start = Clock::now();
        const auto batch =
            ostrel_jmap_calendar::persist::full_batch(*cache, {12, std::nullopt}, today);
        const double took = seconds(Clock::now() - start);
        benchmark::DoNotOptimize(batch.docs.data());
        ours += took;
        start = Clock::now();
        std::size_t bytes = 0;
        // Serialises the stored object of every event; adding up the sizes keeps the work from
        // being optimised away.
        for (const auto& [key, entry] : cache->events())
            bytes += entry.object.dump().size();
        benchmark::DoNotOptimize(bytes);
        floor += seconds(Clock::now() - start);
        state.SetIterationTime(took);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_StoreFullBatch)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
