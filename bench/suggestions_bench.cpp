// One keystroke of the compose window's recipient suggestions with 1,000, 10,000 and 100,000
// sent messages to a few hundred people, over 2,000 contacts, beside its floor: the same list
// made from ready data, each contact's folded match text and its rank (preferred place, then
// order key) made beforehand, the typed words found with memmem, the best eight kept, and the
// known correspondents' lowered texts searched when fewer were found. The known correspondents
// are read once, so ours should stay flat across the sizes; "rebuild_ms", the one read of the
// Sent folder after a change, is what grows.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostrel/shell/suggestions.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/ranking.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <unordered_map>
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

// What the floor has ready before the first keystroke.
struct Ready {
    struct Contact {
        std::string folded; // the match text
        std::size_t rank = 2;
        std::size_t position = 0;
        std::string order;
        std::string name;
        std::string address;
    };
    std::vector<Contact> contacts;
    const ostrel::shell::Correspondents* known = nullptr;
};

Ready ready(st::ContactStore& book, const ostrel::shell::Correspondents& known) {
    std::unordered_map<std::string, std::size_t> preferred;
    for (std::size_t p = 0; p < known.addresses.size(); ++p)
        preferred.try_emplace(fields::address_key(known.addresses[p]), p);
    Ready out;
    out.known = &known;
    for (const auto& e : book.all_contacts()) {
        Ready::Contact c;
        c.folded = fields::match_text(e).folded;
        c.address = e.emails.at(0).address;
        if (const auto p = preferred.find(fields::address_key(c.address)); p != preferred.end()) {
            c.rank = 0;
            c.position = p->second;
        } else if (e.favorite) {
            c.rank = 1;
        }
        c.order = ostrel_jmap_contacts::ranking::order_key(e.sort_name);
        c.name = e.display_name;
        out.contacts.push_back(std::move(c));
    }
    return out;
}

bool holds(std::string_view text, std::string_view word) {
    return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

std::vector<ostrel::shell::Suggestion> floor_keystroke(const Ready& r, const std::string& typed) {
    const auto tokens = fields::search_tokens(typed);
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < r.contacts.size(); ++i)
        if (std::all_of(tokens.begin(), tokens.end(),
                        [&](const auto& t) { return holds(r.contacts[i].folded, t.folded); }))
            hits.push_back(i);
    const auto shown = std::min(hits.size(), ostrel::shell::max_suggestions);
    std::partial_sort(hits.begin(), hits.begin() + std::ptrdiff_t(shown), hits.end(),
                      [&](std::size_t a, std::size_t b) {
                          const auto& x = r.contacts[a];
                          const auto& y = r.contacts[b];
                          return std::tie(x.rank, x.position, x.order, a) <
                                 std::tie(y.rank, y.position, y.order, b);
                      });
    std::vector<ostrel::shell::Suggestion> out;
    for (std::size_t k = 0; k < shown; ++k)
        out.push_back({r.contacts[hits[k]].address, r.contacts[hits[k]].name});
    std::string lower;
    for (const char c : typed)
        lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    for (const auto& k : r.known->entries) {
        if (out.size() >= ostrel::shell::max_suggestions)
            break;
        if ((holds(k.lower_name, lower) || holds(k.lower_address, lower)) &&
            std::none_of(out.begin(), out.end(),
                         [&](const auto& s) { return s.address == k.suggestion.address; }))
            out.push_back(k.suggestion);
    }
    return out;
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
        // A fresh list reads the Sent folders again, as the first keystroke after changed mail
        // does.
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
    const Ready r = ready(*book, *known->list());
    for (const auto& text : keystrokes)
        if (floor_keystroke(r, text) != (*suggest)(text))
            state.SkipWithError("the floor and the suggestions disagree");
    const double floor = typing(
        [&](const std::string& text) { benchmark::DoNotOptimize(floor_keystroke(r, text)); });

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
