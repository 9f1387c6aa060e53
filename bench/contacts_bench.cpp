// The contact store's search and the recipient suggestions over 2,000, 20,000 and 100,000
// contacts (one group per 100), beside their floor: a plain substring scan (memmem) of the same
// words over the contacts' already folded texts. Prints ours, the floor, the ratio, and ours and
// the floor per contact.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <vector>

namespace {

namespace st = ostrel_jmap_contacts::state;
namespace fields = ostrel_jmap_contacts::fields;
using st::Json;

// Times searches over an invented contact book against a scan of the same texts. handle fills a
// store's state with cards built from these two name lists, and folded_texts flattens the store's
// entries to one string per contact. Both benchmarks run their query in the library's loop for its
// own timing, while the ours and floor counters come from separate runs through best_seconds,
// which report turns into milliseconds, a ratio and per-contact figures. The book and the folded
// texts are ready before a clock starts, so building them is in neither figure.
const std::vector<std::string> given = {"Anna",   "Jörg", "Änne",  "Bernd", "Clara",
                                        "Dieter", "Eva",  "Frank", "Gül",   "Hanna"};
const std::vector<std::string> family = {"Müller", "Schmidt",  "Groß", "Weiß",   "Schäfer",
                                         "Becker", "Hoffmann", "Koch", "Öztürk", "Wagner"};

// n must not be 0 when groups is above 0, since member numbers are taken modulo n. The callers
// pass n / 100 groups.
std::unique_ptr<st::ContactsHandle> handle(std::size_t n, std::size_t groups) {
    auto h = std::make_unique<st::ContactsHandle>(
        std::vector<st::ContactsAccount>{{"a", "ich@beispiel.de", true, false, false}}, false);
    h->shared()->with_state([&](st::ContactsState& s) {
        s.books = {{"a", "b", "Kontakte", true, true, Json()}};
        for (std::size_t i = 0; i < n; ++i) {
            fields::Contact c;
            c.given = given[i % given.size()];
            // The family name moves on once per ten contacts, so all 100 name pairs are used
            // before one recurs, and the index at its end keeps the names distinct: contact 123 is
            // Bernd Groß123.
            c.family = family[(i / given.size()) % family.size()] + std::to_string(i);
            c.company = i % 3 == 0 ? "Beispiel GmbH" : "";
            c.emails = {{"person" + std::to_string(i) + "@beispiel.de", fields::EmailKind::Work}};
            c.phones = {{"(030) " + std::to_string(100000 + i), fields::PhoneKind::Work}};
            auto raw =
                ostrel_jmap_contacts::mapping::new_contact_card(c, "b", "urn:" + std::to_string(i));
            s.cards.push_back({"a", "c" + std::to_string(i), std::move(raw), nullptr});
        }
        for (std::size_t g = 0; g < groups; ++g) {
            std::vector<std::string> members;
            // These are the uids given to the contacts above. 19 * 13 = 247 is below the smallest
            // n used here, so the 20 members of a group differ. With n = 2,000, group 1 runs from
            // 97 to 344, while group 19 starts at 1843 and wraps round to 90.
            for (std::size_t m = 0; m < 20; ++m)
                members.push_back("urn:" + std::to_string((g * 97 + m * 13) % n));
            // The g in the uid, and in the card id below, keeps group 5 apart from contact 5.
            auto raw = ostrel_jmap_contacts::mapping::new_group_card(
                "Team " + std::to_string(g), members, "b", "urn:g" + std::to_string(g));
            s.cards.push_back({"a", "g" + std::to_string(g), std::move(raw), nullptr});
        }
    });
    (void)h->all_contacts(); // entries are built once, as after the first view
    return h;
}

// The floor: the words found anywhere by memmem in each contact's folded texts.
std::size_t plain_scan(const std::vector<std::string>& folded,
                       const std::vector<std::string>& words) {
    // A text counts when it holds every word, in whatever order; the first missing word ends its
    // scan.
    std::size_t hits = 0;
    for (const auto& text : folded) {
        bool all = true;
        for (const auto& w : words)
            if (::memmem(text.data(), text.size(), w.data(), w.size()) == nullptr) {
                all = false;
                break;
            }
        hits += all ? 1 : 0;
    }
    return hits;
}

// Keeps the least of five runs, the one least disturbed by other work on the machine. The result
// of f is dropped, so callers hand it to DoNotOptimize themselves.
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

std::vector<std::string> folded_texts(st::ContactStore& store) {
    std::vector<std::string> out;
    for (const auto& e : store.all_contacts()) {
        // The newlines keep a word from matching across the end of one field and the start of the
        // next.
        std::string t = e.display_name + "\n" + e.sort_name + "\n" + e.company;
        for (const auto& m : e.emails)
            t += "\n" + m.address;
        for (const auto& p : e.phones)
            t += "\n" + p.number;
        out.push_back(fields::fold(t));
    }
    return out;
}

// Takes seconds: 0.002 for 20,000 contacts gives 2 ms and 100 ns per contact. contacts leaves out
// the groups, and hits is the store's count, not the scan's.
void report(benchmark::State& state, double ours, double floor, std::size_t hits,
            std::size_t contacts) {
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
    state.counters["ours_ns_per_contact"] = ours * 1e9 / static_cast<double>(contacts);
    // The floor's own figure: a scan of a large book reads from memory instead of the caches.
    state.counters["floor_ns_per_contact"] = floor * 1e9 / static_cast<double>(contacts);
}

void BM_ContactSearch(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto h = handle(n, n / 100);
    const auto folded = folded_texts(*h);
    // Every contact's e-mail address holds "beispiel", so "müller" decides which contacts have
    // both words: ten in each hundred, or 200 of 2,000.
    const std::string text = "müller beispiel";
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = h->search(text).size();
        benchmark::DoNotOptimize(hits);
    }
    const double ours = best_seconds([&] { benchmark::DoNotOptimize(h->search(text)); });
    // plain_scan compares bytes, so the words need the same folding as the texts.
    const std::vector<std::string> words = {fields::fold("müller"), fields::fold("beispiel")};
    const double floor = best_seconds([&] { benchmark::DoNotOptimize(plain_scan(folded, words)); });
    report(state, ours, floor, hits, n);
}
// Each Arg arrives as state.range(0): 2,000 contacts bring 20 groups, 100,000 bring 1,000.
BENCHMARK(BM_ContactSearch)->Unit(benchmark::kMillisecond)->Arg(2'000)->Arg(20'000)->Arg(100'000);

void BM_AddressSuggestions(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto h = handle(n, n / 100);
    const auto folded = folded_texts(*h);
    fields::SuggestionOptions options;
    options.limit = 8;
    const std::string text = "team 1";
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = fields::rank_address_suggestions(*h, text, options).size();
        benchmark::DoNotOptimize(hits);
    }
    const double ours = best_seconds(
        [&] { benchmark::DoNotOptimize(fields::rank_address_suggestions(*h, text, options)); });
    // Already in lower case, so not passed through fold. No name, company or address that handle
    // makes for a contact holds "team", so for those the scan ends at the first word and never
    // looks for the "1".
    const std::vector<std::string> words = {"team", "1"};
    const double floor = best_seconds([&] { benchmark::DoNotOptimize(plain_scan(folded, words)); });
    report(state, ours, floor, hits, n);
}
BENCHMARK(BM_AddressSuggestions)
    ->Unit(benchmark::kMillisecond)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Arg(100'000);

} // namespace
