// Local search of the in-memory store against its floor: a plain substring scan (memmem) of the
// query's search texts over the same already folded texts. Prints ours, the floor and the ratio
// at 1,000, 10,000 and 100,000 messages.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/store/memory.hpp>
#include <string>
#include <vector>

namespace {

namespace s = ostrel_core::store;
namespace matching = ostrel_core::search::matching;

// Both sides' data, filled in one pass: the message at position i of `folded` is the one the store
// holds as "m" + i, so search and floor work on the same mail.
struct Mailbox {
    std::shared_ptr<s::Store> store = std::make_shared<s::Store>();
    std::vector<matching::FoldedTexts> folded;
};

Mailbox mailbox(std::size_t n) {
    Mailbox box;
    box.store->insert_account(s::Account{"Ich", "ich@beispiel.de", "acc"});
    s::Folder inbox;
    inbox.id = "inbox";
    inbox.name = "Posteingang";
    inbox.role = s::FolderRole::Inbox;
    inbox.account = "acc";
    box.store->insert_folder(inbox);
    box.folded.reserve(n);
    // Sender addresses repeat every 50 messages, subjects differ by number, and dates run one
    // minute apart, rising with i.
    for (std::size_t i = 0; i < n; ++i) {
        s::Message m;
        m.id = "m" + std::to_string(i);
        m.folder = "inbox";
        m.from = {"absender" + std::to_string(i % 50) + "@beispiel.de", "Jörg Müller"};
        m.to = {{"empfaenger@beispiel.de", "Änne Groß"}};
        m.subject = "Re: Rechnung Nr. " + std::to_string(i) + " für März";
        m.preview = "Sehr geehrte Damen und Herren, anbei die Rechnung für den Monat März.";
        m.date = {1709251200 + static_cast<std::int64_t>(i) * 60, 0};
        s::MessageBody body;
        // The city stands behind 411 bytes of body text, so finding it means reading past the
        // filler. "Köln" goes into every hundredth message, starting with the first: 10 of 1,000,
        // 1,000 of 100,000.
        body.text = "Guten Tag, " + std::string(400, 'x') +
                    (i % 100 == 0 ? " Grüße aus Köln" : " Grüße aus Bonn");
        // Has to come before the insert, which moves `m` and `body` away. The folding is thus paid
        // here, outside the floor's timing.
        box.folded.emplace_back(ostrel_core::search::MatchTarget{m, body.text, {}});
        box.store->insert_message(std::move(m), std::move(body));
    }
    return box;
}

// The floor: each search text found anywhere by memmem, over every message's folded texts.
std::size_t plain_scan(const std::vector<matching::FoldedTexts>& folded,
                       const std::vector<std::string>& needles) {
    std::size_t hits = 0;
    for (const auto& f : folded) {
        // One missing needle rules the message out and ends its scan early; with no needles at
        // all, every message would count as a hit.
        bool all = true;
        for (const auto& n : needles) {
            const auto text = f.all_fields();
            if (::memmem(text.data(), text.size(), n.data(), n.size()) == nullptr) {
                all = false;
                break;
            }
        }
        hits += all ? 1 : 0;
    }
    return hits;
}

// Shortest of five runs, in seconds, which keeps a single disturbed run out of the figure. The
// starting value of 1e9 only has to exceed any real run.
template <class F> double best_seconds(F&& f) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The mailbox is built ahead of the timed loop, so its cost stays out of the reported time. The
// counters come from separate `best_seconds` runs after the loop, so ours and the floor are
// measured the same way.
void BM_LocalSearch(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Mailbox box = mailbox(n);
    const std::string text = "rechnung köln";
    // The two words of `text`, folded by hand because `plain_scan` compares bytes and the texts it
    // reads are already folded.
    const std::vector<std::string> needles = {matching::normalize("rechnung"),
                                              matching::normalize("köln")};
    // The account's one folder holds all n messages, so the scope leaves nothing out that the
    // floor scans.
    const s::SearchScope scope = s::search_scope::Account{"acc"};
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = box.store->query_messages(scope, text).size();
        benchmark::DoNotOptimize(hits);
    }
    const double ours =
        best_seconds([&] { benchmark::DoNotOptimize(box.store->query_messages(scope, text)); });
    std::size_t floor_hits = 0;
    const double floor = best_seconds([&] { floor_hits = plain_scan(box.folded, needles); });
    // Printed side by side to show whether both sides found the same number of messages; a
    // difference does not stop the run.
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["floor_hits"] = static_cast<double>(floor_hits);
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_LocalSearch)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
