// The contacts sync's full fetch of 20,000 cards from the in-process JMAP contacts server and
// its cache load of 2,000, 20,000 and 100,000 cards, beside their floors: the same get of every
// card posted to the same server over the same connection with its answer text parsed by the
// JSON library (the server's share is on both sides), and the document store reading the same
// file. Prints ours, the floor and the ratio, and for the load ours per card.
#include <benchmark/benchmark.h>
#include <chrono>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <cstdlib>
#include <filesystem>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/request.hpp>
#include <ostrel_jmap_contacts/persist.hpp>
#include <ostrel_jmap_contacts/remote.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace {

namespace st = ostrel_jmap_contacts::state;
namespace persist = ostrel_jmap_contacts::persist;
using contacts_test_server::Json;

Json card(std::size_t i) {
    return Json::object(
        {{"@type", "Card"},
         {"kind", "individual"},
         {"uid", "urn:uuid:" + std::to_string(i)},
         {"addressBookIds", Json::object({{"B1", true}})},
         {"name",
          Json::object({{"components",
                         Json::array({Json::object({{"kind", "given"}, {"value", "Anna"}}),
                                      Json::object({{"kind", "surname"},
                                                    {"value", "Berg" + std::to_string(i)}})})}})},
         {"emails", Json::object({{"e1", Json::object({{"address", "a" + std::to_string(i) +
                                                                       "@beispiel.de"}})}})},
         {"phones",
          Json::object({{"p1", Json::object({{"number", "+49 30 " + std::to_string(i)}})}})}});
}

template <class F> double best_seconds(F&& f, int runs = 3) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void report(benchmark::State& state, double ours, double floor) {
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
}

void BM_FullFetch(benchmark::State& state) {
    contacts_test_server::FakeContactsServer server;
    {
        auto l = server.lock();
        for (std::size_t i = 0; i < 20'000; ++i)
            server.put_card("A", card(i));
    }
    contacts_test_server::ClientRemote remote(server.session_url());
    (void)remote.connect();
    const auto fetch = [&] {
        auto all = remote.get_all_cards("A");
        st::ContactsState s({{"A", "ich", true, false, false}}, false);
        (void)s.apply_all_cards("A", std::move(all->state), std::move(all->list));
        benchmark::DoNotOptimize(s.cards.size());
    };
    for (auto _ : state)
        fetch();
    // The server sets no limit per get, so ours asks for every card in one get as the floor does.
    ostrel_jmap::client::Request request(
        {"urn:ietf:params:jmap:core", ostrel_jmap_contacts::remote::CONTACTS_CAPABILITY});
    request.add_call("ContactCard/get", Json::object({{"accountId", "A"}, {"ids", nullptr}}));
    const auto raw = [&] {
        auto text = remote.client()->post_request(request);
        if (!text)
            std::abort();
        return Json::parse(*text);
    };
    if (raw()["methodResponses"][0][1]["list"].size() != 20'000)
        std::abort();
    const double ours = best_seconds(fetch);
    const double floor = best_seconds([&] { benchmark::DoNotOptimize(raw()); });
    report(state, ours, floor);
}
BENCHMARK(BM_FullFetch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CacheLoad(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() / "ostrel-contacts-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "kontakte.sqlite";
    {
        auto shared = std::make_shared<st::Shared>(std::vector<st::ContactsAccount>{}, false);
        (void)persist::start(shared, path);
        shared->with_state([&](st::ContactsState& s) {
            s.accounts = {{"A", "ich", true, false, false}};
            for (std::size_t i = 0; i < n; ++i)
                s.cards.push_back({"A", "C" + std::to_string(i), card(i), nullptr});
            s.changes.mark_full_rewrite();
            st::save_if_dirty(s, *shared);
        });
        shared->writer()->shutdown();
    }
    // Only the load is timed: each loaded record is shut down and freed after its clock stops,
    // as the floor's snapshot is the only thing it frees.
    std::vector<std::shared_ptr<st::Shared>> loaded;
    const auto load = [&] {
        auto shared = std::make_shared<st::Shared>(std::vector<st::ContactsAccount>{}, false);
        benchmark::DoNotOptimize(persist::start(shared, path));
        loaded.push_back(std::move(shared));
    };
    const auto release = [&] {
        for (const auto& shared : loaded)
            shared->writer()->shutdown();
        loaded.clear();
    };
    for (auto _ : state) {
        load();
        state.PauseTiming();
        release();
        state.ResumeTiming();
    }
    double ours = 1e9;
    for (int i = 0; i < 3; ++i) {
        ours = std::min(ours, best_seconds(load, 1));
        release();
    }
    const double floor = best_seconds([&] {
        auto store = ostrel_store::file::Store::open(path);
        benchmark::DoNotOptimize((*store)->load());
    });
    report(state, ours, floor);
    state.counters["ours_us_per_card"] = ours * 1e6 / static_cast<double>(n);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CacheLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Arg(100'000);

} // namespace
