// The people list per keystroke over 2,000, 20,000 and 100,000 contacts (one group per 100):
// typing "müller 1" a character at a time, beside its floor: a plain substring scan (memmem) of
// the same words over the contacts' already folded texts. BM_PeopleListPerKeystroke is the
// module's part of a keystroke (the book's contacts as the last rebuild read them, filtered by
// the typed words over their kept match texts and picked out in their kept order under their
// initials, the counts kept); BM_PeoplePagePerKeystroke is the page as shown, in a window on the
// offscreen platform: the keys typed into its search field and everything they make happen
// before the next frame, the list's and the status line's syncs included. Prints ours and the
// floor per keystroke, the ratio and ours per contact.
#include "offscreen_app.hpp"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <ostrel_people_ui/init.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_people_ui/people_view.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <vector>

namespace {

namespace st = ostrel_jmap_contacts::state;
namespace fields = ostrel_jmap_contacts::fields;
namespace pm = ostrel_people_ui::module;
namespace kit = ui_kit::widgets;
using st::Json;

// One offscreen application for both benchmarks, as the program sets it up.
struct Gui {
    // Members are constructed before the constructor body runs, so the application is already in
    // place when the body asks for App::current().
    bench_app::OffscreenApp app;
    Gui() {
        ostrel_ui::icons::install_icon_assets();
        ostrel_ui::theme::install_themes(ui_kit::App::current());
        ostrel_ui::init(ui_kit::App::current());
        ostrel_people_ui::init(ui_kit::App::current());
        (void)ostrel_i18n::set_language("de");
    }
};

// The static is built on the first call and then shared, so whichever benchmark runs first pays
// for the setup, outside its timed loop.
Gui& gui() {
    static Gui g;
    return g;
}

// Ten names in each list: the given name follows the last digit of a contact's index, the family
// name its tens digit.
const std::vector<std::string> given = {"Anna",   "Jörg", "Änne",  "Bernd", "Clara",
                                        "Dieter", "Eva",  "Frank", "Gül",   "Hanna"};
const std::vector<std::string> family = {"Müller", "Schmidt",  "Groß", "Weiß",   "Schäfer",
                                         "Becker", "Hoffmann", "Koch", "Öztürk", "Wagner"};

// Fills a new store with n contacts and n / 100 groups. Everything is computed from the index,
// with nothing random, so each run of the same size searches the same data.
std::shared_ptr<st::ContactsHandle> handle(std::size_t n) {
    auto h = std::make_shared<st::ContactsHandle>(
        std::vector<st::ContactsAccount>{{"a", "ich@beispiel.de", true, false, false}}, false);
    h->shared()->with_state([&](st::ContactsState& s) {
        // The cards below refer to this account "a" and book "b" by these ids, so they have to
        // stay in step.
        s.books = {{"a", "b", "Kontakte", true, true, Json()}};
        for (std::size_t i = 0; i < n; ++i) {
            fields::Contact c;
            c.given = given[i % given.size()];
            // The index makes each family name unique. Contact 37, for example, is Frank Weiß37:
            // 37 % 10 picks given[7] and 37 / 10 picks family[3].
            c.family = family[(i / given.size()) % family.size()] + std::to_string(i);
            c.company = i % 3 == 0 ? "Beispiel GmbH" : "";
            c.favorite = i % 50 == 0;
            c.emails = {{"person" + std::to_string(i) + "@beispiel.de", fields::EmailKind::Work}};
            // For n up to 100,000 the number stays six digits long and begins with 1.
            c.phones = {{"(030) " + std::to_string(100000 + i), fields::PhoneKind::Work}};
            // The "urn:" + i given here is what the groups below use to name their members, so
            // both must be built the same way.
            auto raw =
                ostrel_jmap_contacts::mapping::new_contact_card(c, "b", "urn:" + std::to_string(i));
            s.cards.push_back({"a", "c" + std::to_string(i), std::move(raw), nullptr});
        }
        for (std::size_t g = 0; g < n / 100; ++g) {
            std::vector<std::string> members;
            // Twenty members, 13 apart, starting at g * 97 and wrapping at n. With n = 2,000,
            // group 19 starts at 1843 and its last member is 2090 % 2000 = 90. The largest offset,
            // 247, is below n, so no member repeats within a group.
            for (std::size_t m = 0; m < 20; ++m)
                members.push_back("urn:" + std::to_string((g * 97 + m * 13) % n));
            auto raw = ostrel_jmap_contacts::mapping::new_group_card(
                "Team " + std::to_string(g), members, "b", "urn:g" + std::to_string(g));
            s.cards.push_back({"a", "g" + std::to_string(g), std::move(raw), nullptr});
        }
    });
    (void)h->all_contacts(); // entries are built once, as after the first view
    return h;
}

// Counts the texts that contain every word, compared byte by byte, so both sides must be folded
// beforehand. An empty word list counts every text.
std::size_t plain_scan(const std::vector<std::string>& folded,
                       const std::vector<std::string>& words) {
    std::size_t hits = 0;
    for (const auto& text : folded) {
        bool all = true;
        for (const auto& w : words)
            if (::memmem(text.data(), text.size(), w.data(), w.size()) == nullptr) {
                // One missing word settles the text, so the remaining words are not searched for.
                all = false;
                break;
            }
        hits += all ? 1 : 0;
    }
    return hits;
}

// Makes one text per contact. The line feeds keep the end of one field from running into the start
// of the next. The benchmarks call this before any timing, so folding the contacts is not part of
// the floor.
std::vector<std::string> folded_texts(st::ContactStore& store) {
    std::vector<std::string> out;
    for (const auto& e : store.all_contacts()) {
        std::string t = e.display_name + "\n" + e.sort_name + "\n" + e.company;
        for (const auto& m : e.emails)
            t += "\n" + m.address;
        for (const auto& p : e.phones)
            t += "\n" + p.number;
        out.push_back(fields::fold(t));
    }
    return out;
}

// Returns the shortest of three runs, which drops runs slowed by other work on the machine. Since
// f is repeated, it has to leave things as it found them.
template <class F> double best_seconds(F&& f) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The typed prefixes of the query, one per keystroke.
std::vector<std::string> keystrokes(const std::string& text) {
    // "müller 1" is nine bytes but yields eight prefixes: the cut after the first byte of ü (0xC3,
    // top two bits set) is left out, so "m" is followed by "mü".
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= text.size(); ++i)
        if ((static_cast<unsigned char>(text[i - 1]) & 0xC0) != 0xC0) // whole characters only
            out.push_back(text.substr(0, i));
    return out;
}

// The floor scans the folded words of each keystroke (and the empty query lists everyone).
double floor_seconds(const std::vector<std::string>& folded,
                     const std::vector<std::string>& typed) {
    // The words are split and folded here, ahead of the timing, so the floor measures scanning
    // alone.
    std::vector<std::vector<std::string>> words;
    for (const auto& text : typed) {
        std::vector<std::string> w;
        for (const auto& token : fields::search_tokens(text))
            w.push_back(token.folded);
        words.push_back(std::move(w));
    }
    // The empty list stands for clearing the field. It brings the count to nine, the same divisor
    // the benchmarks use for ours.
    words.emplace_back();
    return best_seconds([&] {
               for (const auto& w : words)
                   benchmark::DoNotOptimize(plain_scan(folded, w));
           }) /
           static_cast<double>(words.size());
}

// Takes seconds per keystroke. With ours = 0.002, floor = 0.0005 and n = 2,000 it reports 2 ms,
// 0.5 ms, a ratio of 4 and 1,000 ns per contact. n leaves out the groups.
void report(benchmark::State& state, std::size_t n, std::size_t listed, double ours, double floor) {
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["ours_ms_per_key"] = ours * 1e3;
    state.counters["floor_ms_per_key"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
    state.counters["ours_ns_per_contact"] = ours * 1e9 / static_cast<double>(n);
}

void BM_PeopleListPerKeystroke(benchmark::State& state) {
    gui();
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto h = handle(n);
    const auto module = pm::PeopleModule::create(ui_kit::App::current(), h, {});
    const auto folded = folded_texts(*h);
    const auto typed = keystrokes("müller 1");
    // One round is eight typed prefixes and one clearing. The count is taken after each prefix, so
    // the returned one belongs to the full query.
    const auto type_all = [&] {
        std::size_t listed = 0;
        for (const auto& text : typed)
            module.update([&](pm::PeopleModule& m, pm::PeopleModule::Ctx& ctx) {
                m.set_query(text, ctx);
                listed = m.listed_count();
            });
        // Clearing brings back the unfiltered list, so every round starts from the same state.
        module.update(
            [](pm::PeopleModule& m, pm::PeopleModule::Ctx& ctx) { m.set_query("", ctx); });
        return listed;
    };
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = type_all();
        benchmark::DoNotOptimize(listed);
    }
    // The counters come from these three extra rounds, divided by nine keys; the library's own
    // time covers a whole round.
    const double ours = best_seconds([&] { benchmark::DoNotOptimize(type_all()); }) /
                        static_cast<double>(typed.size() + 1);
    const double floor = floor_seconds(folded, typed);
    report(state, n, listed, ours, floor);
}
BENCHMARK(BM_PeopleListPerKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Iterations(2);

void BM_PeoplePagePerKeystroke(benchmark::State& state) {
    gui();
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto h = handle(n);
    const auto module = pm::PeopleModule::create(ui_kit::App::current(), h, {});
    // The view is owned here and declared after the module, so it is destroyed first.
    std::unique_ptr<ostrel_people_ui::panes::PeopleView> view(
        ostrel_people_ui::panes::render_panes(module));
    view->resize(1200, 700);
    view->show();
    // Handles what showing the window has queued, so that it does not count towards the first key.
    kit::testing::run_pending();
    auto* search = view->search_input();
    search->setFocus();
    const auto folded = folded_texts(*h);
    const auto typed = keystrokes("müller 1");
    const QString text = QString::fromUtf8("müller 1");
    const auto type_all = [&] {
        // QString holds ü as a single QChar, so this loop sends eight keys, matching the eight
        // prefixes in typed.
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(search, &press);
            // Run after every key, so each letter's updates are finished, and timed, before the
            // next one arrives.
            kit::testing::run_pending();
        }
        // Read before the query is cleared, or it would count the unfiltered list.
        const std::size_t listed = module.read().listed_count();
        module.update(
            [](pm::PeopleModule& m, pm::PeopleModule::Ctx& ctx) { m.set_query("", ctx); });
        kit::testing::run_pending();
        return listed;
    };
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = type_all();
        benchmark::DoNotOptimize(listed);
    }
    if (!module.read().query().empty() || listed == 0)
        state.SkipWithError("the typing did not reach the list");
    const double ours = best_seconds([&] { benchmark::DoNotOptimize(type_all()); }) /
                        static_cast<double>(typed.size() + 1);
    report(state, n, listed, ours, floor_seconds(folded, typed));
}
BENCHMARK(BM_PeoplePagePerKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Iterations(2);

} // namespace
