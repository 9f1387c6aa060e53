// One send pass of the contacts sync over 1,000 queued edits against the in-process JMAP
// contacts server, beside its floor: the same 2,000 calls (the server's card, then the update)
// made straight through the contacts remote. Prints ours (the best pass), the floor and the
// ratio.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <limits>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace {

namespace st = ostrel_jmap_contacts::state;
using contacts_test_server::Json;

// Measures how long st::send_pending takes to empty a queue of name edits, and how long the bare
// remote calls for the same cards take. Setup puts this many cards on the server once and keeps
// their ids. For each pass, edited copies the server's present cards into a new state and queues
// the edits there. The floor walks the kept ids after the last pass, so both sides use the same
// server, cards and connection.
constexpr std::size_t EDITS = 1'000;

Json card(std::size_t i) {
    return Json::object({{"@type", "Card"},
                         {"kind", "individual"},
                         {"uid", "urn:uuid:" + std::to_string(i)},
                         {"addressBookIds", Json::object({{"B1", true}})},
                         {"name", Json::object({{"full", "Anna Berg" + std::to_string(i)}})}});
}

struct Setup {
    contacts_test_server::FakeContactsServer server;
    std::vector<std::string> ids;

    Setup() {
        // Held for the whole fill and released when the constructor returns, before the benchmark
        // connects.
        auto l = server.lock();
        for (std::size_t i = 0; i < EDITS; ++i)
            ids.push_back(server.put_card("A", card(i)));
    }

    // A state holding the server's cards, each with one queued edit of its name.
    std::shared_ptr<st::Shared> edited(int round) {
        auto shared = std::make_shared<st::Shared>(
            std::vector<st::ContactsAccount>{{"A", "ich", true, false, false}}, false);
        auto l = server.lock();
        // An own copy, which stays valid after the unlock, so the state is filled without holding
        // the server's lock.
        const auto cards = server.cards("A");
        l.unlock();
        shared->with_state([&](st::ContactsState& s) {
            s.books = {{"A", "B1", "Kontakte", true, true, Json()}};
            for (const auto& c : cards)
                s.cards.push_back({"A", c["id"], c, nullptr});
            // Runs once all cards are in the state, because each edit refers to its card by
            // account and id. The round number makes every pass a real change: pass 2 writes "Anna
            // 2" over the "Anna 1" that pass 1 sent.
            for (const auto& c : cards) {
                ostrel_jmap_contacts::fields::Contact contact;
                contact.given = "Anna " + std::to_string(round);
                (void)s.update_contact("A/" + c["id"].get<std::string>(), contact);
            }
        });
        return shared;
    }
};

void BM_SendPass(benchmark::State& state) {
    // Declared before the remote and so destroyed after it: the server outlives its client.
    Setup setup;
    contacts_test_server::ClientRemote remote(setup.server.session_url());
    if (!remote.connect()) {
        state.SkipWithError("no connection to the contacts server");
        return;
    }
    int round = 0;
    double ours = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        // Building the state and its queue is kept out of the library's time as well as out of
        // ours.
        state.PauseTiming();
        auto shared = setup.edited(++round);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(st::send_pending(*shared, remote).end);
        ours = std::min(
            ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        // A pass that stopped early would look fast, so a time only stands if the queue is empty.
        const bool sent = shared->with_state([](st::ContactsState& s) { return s.queue.empty(); });
        if (!sent)
            state.SkipWithError("the queue was not sent");
        state.ResumeTiming();
    }

    // The floor: the same calls, without the state.
    const Json patch = Json::object({{"name", Json::object({{"full", "Anna X"}})}});
    const auto start = std::chrono::steady_clock::now();
    for (const auto& id : setup.ids) {
        // Both the result and the card inside it are tested before the card is used; a failed call
        // would otherwise shorten the floor.
        const auto got = remote.get_card("A", id);
        if (!got || !*got) {
            state.SkipWithError("the floor could not read a card");
            return;
        }
        benchmark::DoNotOptimize(*got);
        if (!remote.update_card("A", id, patch)) {
            state.SkipWithError("the floor could not update a card");
            return;
        }
    }
    const double floor =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
}
// The count is fixed because each iteration needs a newly built queue; ours is the better of these
// two passes, while the floor is run once.
BENCHMARK(BM_SendPass)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
