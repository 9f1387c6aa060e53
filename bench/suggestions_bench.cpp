// One keystroke of the compose window's recipient suggestions with 1,000, 10,000 and 100,000
// sent messages to a few hundred people, over 2,000 contacts, beside its floor: the address
// book's ranking alone with the same preference list and limit, which every keystroke needs
// anyway. The known correspondents are read once, so ours should stay flat across the sizes;
// "rebuild_ms", the one read of the Sent folder after a change, is what grows.
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <ostrel/shell/suggestions.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <vector>

namespace {

namespace st = ostrel_jmap_contacts::state;
namespace fields = ostrel_jmap_contacts::fields;
namespace store = ostrel_core::store;
using st::Json;

const std::vector<std::string> given = {"Anna",   "Jörg", "Änne",  "Bernd", "Clara",
                                        "Dieter", "Eva",  "Frank", "Gül",   "Hanna"};
const std::vector<std::string> family = {"Müller", "Schmidt",  "Groß", "Weiß",   "Schäfer",
                                         "Becker", "Hoffmann", "Koch", "Öztürk", "Wagner"};
constexpr std::size_t kPeople = 400;

std::string person_address(std::size_t i) {
    return "person" + std::to_string(i) + "@beispiel.de";
}
std::string person_name(std::size_t i) {
    return given[i % given.size()] + " " + family[(i / given.size()) % family.size()];
}

std::shared_ptr<st::ContactsHandle> address_book(std::size_t n) {
    auto h = std::make_shared<st::ContactsHandle>(
        std::vector<st::ContactsAccount>{{"a", "ich@beispiel.de", true, false, false}}, false);
    h->shared()->with_state([&](st::ContactsState& s) {
        s.books = {{"a", "b", "Kontakte", true, true, Json()}};
        for (std::size_t i = 0; i < n; ++i) {
            fields::Contact c;
            c.given = given[i % given.size()];
            c.family = family[(i / given.size()) % family.size()];
            // The correspondents are the first `kPeople` of them and some strangers.
            c.emails = {{person_address(i), fields::EmailKind::Work}};
            auto raw =
                ostrel_jmap_contacts::mapping::new_contact_card(c, "b", "urn:" + std::to_string(i));
            s.cards.push_back({"a", "c" + std::to_string(i), std::move(raw), nullptr});
        }
    });
    (void)h->all_contacts(); // entries are built once, as after the first view
    return h;
}

// One account whose Sent folder holds `n` messages, each to one to three of `kPeople` people
// (every fourth one a stranger not in the book) with a copy to one more now and then.
std::shared_ptr<store::Store> mail(std::size_t n) {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"Ich", "ich@beispiel.de", "A"});
    store::Folder sent;
    sent.name = "Gesendet";
    sent.id = "A-sent";
    sent.account = "A";
    sent.role = store::FolderRole::Sent;
    s->insert_folder(sent);
    const auto address = [](std::size_t k) -> ostrel_core::Address {
        if (k % 4 == 3)
            return {"fremd" + std::to_string(k) + "@anderswo.de", std::nullopt};
        return {person_address(k), person_name(k)};
    };
    for (std::size_t i = 0; i < n; ++i) {
        store::Message m;
        m.id = "m" + std::to_string(i);
        m.folder = "A-sent";
        m.date = {static_cast<std::int64_t>(1'700'000'000 + i * 600), 0};
        m.subject = "Nachricht " + std::to_string(i);
        const std::size_t first = (i * 7919) % kPeople;
        for (std::size_t r = 0; r <= i % 3; ++r)
            m.to.push_back(address((first + r * 31) % kPeople));
        if (i % 5 == 0)
            m.cc.push_back(address((first + 97) % kPeople));
        s->insert_message(std::move(m), {});
    }
    return s;
}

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

// The keystrokes of typing a name.
const std::vector<std::string> keystrokes = {"m", "mü", "mül", "müll", "mülle", "müller"};

void BM_ComposeKeystroke(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto book = address_book(2'000);
    const auto source = mail(n);
    auto known = ostrel::shell::known_correspondents(source);
    const auto calendar = std::make_shared<ostrel::sources::calendar::CalendarProxy>();
    const auto suggest = ostrel::shell::compose_suggestions(known, book, calendar);

    const double rebuild = best_seconds([&] {
        // A fresh list reads the Sent folders again, as the first keystroke after changed mail does.
        benchmark::DoNotOptimize(ostrel::shell::known_correspondents(source)->list());
    });

    std::size_t shown = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        shown = (*suggest)(keystrokes[k++ % keystrokes.size()]).size();
        benchmark::DoNotOptimize(shown);
    }
    const auto typing = [&](const auto& one) {
        return best_seconds([&] {
                   for (const auto& text : keystrokes)
                       one(text);
               }) /
               static_cast<double>(keystrokes.size());
    };
    const double ours =
        typing([&](const std::string& text) { benchmark::DoNotOptimize((*suggest)(text)); });
    fields::SuggestionOptions options;
    options.preferred = known->list()->addresses;
    options.limit = ostrel::shell::max_suggestions;
    const double floor = typing([&](const std::string& text) {
        benchmark::DoNotOptimize(fields::rank_address_suggestions(*book, text, options));
    });

    state.counters["shown"] = static_cast<double>(shown);
    state.counters["correspondents"] = static_cast<double>(known->list()->entries.size());
    state.counters["ours_us"] = ours * 1e6;
    state.counters["floor_us"] = floor * 1e6;
    state.counters["ratio"] = ours / floor;
    state.counters["rebuild_ms"] = rebuild * 1e3;
}
BENCHMARK(BM_ComposeKeystroke)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000);

} // namespace
