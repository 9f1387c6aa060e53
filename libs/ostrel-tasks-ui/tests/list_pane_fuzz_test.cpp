// Fuzz driver for the folding of search text and titles, and for the visible list's search
// filter: every input folds in linear time to what whole-string lower-casing and the letter
// table give, and a search shows exactly the tasks one of whose texts holds the folded input.
#include "task_store.hpp"

#include <gtest/gtest.h>
#include <map>
#include <ostrel_core/text.hpp>
#include <ostrel_tasks_ui/list_pane.hpp>
#include <set>
#include <test_support/fuzz.hpp>

namespace {

using namespace task_store;
namespace fuzz = test_support::fuzz;
namespace lp = ostrel_tasks_ui::list_pane;
namespace text = ostrel_core::text;

// The letter table as written down: each character of the right side folds to the left.
const std::map<char32_t, std::string>& letter_table() {
    // The lambda builds the map on the first call and the static keeps it until the program ends,
    // so the returned reference stays valid for every caller.
    static const std::map<char32_t, std::string> table = [] {
        // The right-hand letters are lower case only, so a text has to be lower-cased before its
        // characters are looked up here.
        const std::vector<std::pair<std::string, std::string>> rows = {
            {"ss", "ß"},       {"ae", "æ"},       {"oe", "œ"},  {"a", "àáâãäåāăą"}, {"c", "çćĉč"},
            {"d", "ďđ"},       {"e", "èéêëēėęě"}, {"g", "ğģ"},  {"i", "ìíîïīįı"},   {"l", "ļľł"},
            {"n", "ñńņň"},     {"o", "òóôõöøōő"}, {"r", "ŕř"},  {"s", "śşšș"},      {"t", "ţťț"},
            {"u", "ùúûüūůűų"}, {"y", "ýÿ"},       {"z", "źżž"},
        };
        std::map<char32_t, std::string> t;
        for (const auto& [to, from] : rows) {
            // The letters take more than one byte in UTF-8, so the row is decoded first: "çćĉč"
            // gives four keys, each mapped to "c".
            const std::u32string letters = text::decode_utf8_lossy(from);
            for (char32_t c : letters)
                t[c] = to;
        }
        return t;
    }();
    return table;
}

// Slow and plain: lower-case the whole trimmed text, then fold character by character.
std::string reference_key(std::string_view in) {
    std::string out;
    // The text is lowered as a whole before it is split, because a capital sigma depends on its
    // place: "ΟΔΟΣ" ends in ς, not σ. Lowering also has to precede the table, which then turns the
    // ä from "Ä" into "a".
    for (char32_t c : text::decode_utf8_lossy(text::to_lower(text::trim(in)))) {
        // Combining marks are dropped, so "e" followed by U+0301 gives the same key as the single
        // letter é.
        if (c >= 0x300 && c <= 0x36F)
            continue;
        if (const auto it = letter_table().find(c); it != letter_table().end())
            out += it->second;
        else
            text::append_utf8(out, c);
    }
    return out;
}

// The mix covers letters that fold to two characters, marks without a base, wide and no-break
// spaces, and bytes that are not valid UTF-8.
const std::vector<std::string> kTokens = {
    "Straße", "STRASSE", "ß",    "\u1E9E", "Ä",     "ä",     "a\u0308", "\u0301",
    "İ",      "ı",       "Σ",    "ς",      "Œ",     "æ",     " ",       "\t",
    "\u00A0", "\u3000",  "\xFF", "\xC3",   "milch", "Milch", "ö",       "Ø"};

TEST(TitleKeyFuzz, EveryTextFoldsInLinearTimeAsLowerCasingAndTheTableSay) {
    fuzz::Options options;
    options.tokens = kTokens;
    options.nesting = {};
    const std::vector<std::string> corpus = {" Straße fegen ", "ÄPFEL und Œuvre", "İstanbul ΟΔΟΣ",
                                             "e\u0301te", "plain ascii Title 42"};
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        // Broken bytes in the input must still come out as a valid key, so validity is checked as
        // well as equality.
        const std::string key = lp::title_key(in);
        EXPECT_EQ(key, reference_key(in));
        EXPECT_TRUE(text::is_valid_utf8(key));
    }));
    // A needle that nearly matches everywhere must not make the search quadratic.
    const auto bait = [](std::size_t n) {
        // For n = 8 this is "aaaaaaaa|aaaab". The needle matches four characters at many starting
        // points and then fails on the "b", so a search that restarts each time does work
        // proportional to n squared.
        return std::string(n, 'a') + "|" + std::string(n / 2, 'a') + "b";
    };
    const auto contains = [](std::string_view in) {
        // The growth helper passes a single string, so the bar carries both arguments: the
        // haystack before it, the needle after it.
        const std::size_t bar = in.find('|');
        (void)lp::folded_contains(in.substr(0, bar), in.substr(bar + 1));
    };
    EXPECT_LT(fuzz::growth(bait, contains, 20'000), 20.0);
}

TEST(SearchFilterFuzz, ASearchShowsExactlyTheTasksWhoseTextsHoldTheFoldedInput) {
    const Store s;
    s.three_lists();
    // The text worth finding sits in a different place from task to task: a title, a step, a note
    // or a category. One task is completed and one title is padded with blanks.
    const std::vector<Item> items = {
        {"t1", kListA, "Straße fegen"},
        {"t2", kListB, "Milch kaufen", std::nullopt, TaskPriority::Normal, false, Instant{5, 0}},
        {"t3",
         kShared,
         "Bericht",
         Date{2025, 3, 1},
         TaskPriority::High,
         true,
         {},
         {},
         {{"Äpfel zählen", false}}},
        {"t4",
         kListA,
         "ΟΔΟΣ",
         {},
         TaskPriority::Low,
         false,
         {},
         {},
         {},
         TaskRecurrence::None,
         "e\u0301te im Garten"},
        {"t5",
         kListB,
         "Einkauf",
         {},
         TaskPriority::Normal,
         false,
         {},
         {},
         {},
         TaskRecurrence::None,
         "",
         {"Haus", "Œuvre"}},
        {"t6", kListA, "  İstanbul\t"},
    };
    for (const Item& item : items)
        s.add(item);
    const std::vector<Task> all = s->all_tasks();
    // The expected set is drawn from this list, so a task the store had dropped would be missing
    // on both sides and go unnoticed without this count.
    ASSERT_EQ(all.size(), items.size());

    fuzz::Options options;
    options.tokens = kTokens;
    options.nesting = {};
    options.max_size = 4096;
    options.inputs = 1500;
    const std::vector<std::string> corpus = {"strasse",  "MILCH", "apfel", "ete", "oeuvre",
                                             "istanbul", "οδος",  " ",     "a"};
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        // The view of all tasks, flat and with completed ones shown, leaves the search text as the
        // one thing that can hide a task.
        const auto groups = lp::visible_groups(
            *s, ostrel_tasks_ui::module::nav::View{ostrel_tasks_ui::module::SmartView::All}, in,
            true, true, ostrel_tasks_ui::module::SortOrder::Title, Date{2025, 3, 12}, 1);
        std::set<std::string> shown;
        // The insert fails on a repeated href, which catches a task listed in two groups;
        // comparing the sets alone would not.
        for (const auto& g : groups)
            for (const Task& t : g.tasks)
                EXPECT_TRUE(shown.insert(t.href).second) << t.href;
        std::set<std::string> expected;
        // An input such as a lone U+0301 is not blank but folds to an empty key. Searching for an
        // empty string succeeds at position 0, so every task is expected, just as for a blank
        // input.
        const std::string needle = reference_key(in);
        const bool searching = !text::trim(in).empty();
        for (const Task& t : all) {
            const auto holds = [&](std::string_view field) {
                return reference_key(field).find(needle) != std::string::npos;
            };
            bool match = holds(t.title) || holds(t.note);
            for (const TaskStep& step : t.steps)
                match = match || holds(step.title);
            for (const std::string& c : t.categories)
                match = match || holds(c);
            if (!searching || match)
                expected.insert(t.href);
        }
        EXPECT_EQ(shown, expected);
    }));
}

} // namespace
