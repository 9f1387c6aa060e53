// Fuzz driver for the search field's completion: whatever is typed or pasted gives its rows in
// linear time, and every row's completion is the text before the last word, then the row's
// label (and a blank after a value).

#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/search_suggestions.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace search = ostrel_mail_ui::search;

namespace {

// The data covers what completion treats differently: names with blanks, which need quotes, an
// address with a non-ASCII letter and a contact without a name.
search::SearchSuggestionData fixture_data() {
    ostrel_core::store::Folder inbox;
    inbox.id = "in";
    inbox.name = "INBOX";
    inbox.role = ostrel_core::store::FolderRole::Inbox;
    ostrel_core::store::Folder bills;
    bills.id = "re";
    bills.name = "Alte Rechnungen";
    const std::vector<ostrel_mail_ui::module::AccountFolders> accounts = {
        {"Arbeit", "", "a1", {inbox, bills}}};
    return search::search_suggestion_data(accounts, {"Wichtig", "Warten auf Antwort"}, [] {
        return std::vector<search::SearchContact>{{"anna.meier@example.org", "Anna Meier"},
                                                  {"m\xC3\xBCller@example.de", std::nullopt}};
    });
}

// Where the last word begins: past the last white-space character.
std::size_t word_start(std::string_view s) {
    std::size_t start = 0;
    // `next_char` moves `i` past the character it reads, so `start` lands after the whole
    // white-space character, even one of several bytes. Text without white space gives 0; text
    // ending in it gives its full length, an empty last word.
    for (std::size_t i = 0; i < s.size();)
        if (ostrel_core::text::is_white_space(ostrel_core::text::next_char(s, i)))
            start = i;
    return start;
}

} // namespace

TEST(SearchSuggestionsFuzz, EveryTextGivesWellFormedRowsInLinearTime) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    // One data object serves every input, so contacts gathered for one text are reused for the
    // next.
    auto data = fixture_data();
    fuzz::Options options;
    // Besides keys in two languages there are quotes, white space of one to three bytes, a
    // combining mark and broken UTF-8, because the split into words must agree with `word_start`
    // on all of them.
    options.tokens = {":",
                      "\"",
                      " ",
                      "\t",
                      "von:",
                      "an:",
                      "ordner:",
                      "datum:",
                      "kategorie:",
                      "hat:",
                      "ist:",
                      "from:",
                      "a",
                      "m\xC3\xBC",
                      "\xC2\xA0",
                      "\xE3\x80\x80",
                      "\xE2\x80\xA8",
                      "\xCC\x88",
                      "\xFF",
                      "\xC3",
                      "\"\"",
                      "::"};
    options.nesting = {{"\"", "\""}};
    const std::vector<std::string> corpus = {
        "",     "vo",    "rechnung von:ann",   "ordner:\"alt", "datum:diese w",
        "hat:", "x:y:z", "kategorie:W ist:ge", "   ",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        const std::string_view prefix = in.substr(0, word_start(in));
        for (const auto& row : search::search_suggestions(in, data)) {
            // This check comes first because `substr` below throws when the value is shorter than
            // the prefix. A failed ASSERT leaves only this lambda call.
            ASSERT_TRUE(row.value.starts_with(prefix));
            const std::string_view rest = std::string_view(row.value).substr(prefix.size());
            // A key such as "von:" ends without a blank, so that its value can follow directly.
            ASSERT_TRUE(rest == row.title || rest == row.title + " ") << row.value;
            ASSERT_NE(row.title.find(':'), std::string::npos);
            EXPECT_FALSE(row.detail.empty());
        }
    }));
}

// A pasted text can be one long word or many blanks; neither may cost more than linear time.
TEST(SearchSuggestionsFuzz, CostGrowsLinearlyWithTheText) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    auto data = fixture_data();
    // The rows are dropped, as only the cost counts here.
    const auto suggest = [&](std::string_view in) { (void)search::search_suggestions(in, data); };
    EXPECT_LT(fuzz::growth([](std::size_t n) { return "von:" + std::string(n, '"') + "a"; },
                           suggest, 20'000),
              20.0)
        << "quotes around a value";
    EXPECT_LT(fuzz::growth([](std::size_t n) { return "ordner:" + std::string(n, 'a'); }, suggest,
                           20'000),
              20.0)
        << "a long value";
    // The last word is empty here, yet the whole text has to be scanned to find that out, and no
    // key may be tried once per blank.
    EXPECT_LT(fuzz::growth([](std::size_t n) { return std::string(n, ' '); }, suggest, 20'000),
              20.0)
        << "blanks only";
    EXPECT_LT(fuzz::growth(
                  [](std::size_t n) {
                      // Whole words are appended, so the text can pass `n` a little: for n = 12
                      // the loop adds three words, 15 characters, before the final "von:m".
                      std::string s;
                      while (s.size() < n)
                          s += "an:a ";
                      return s + "von:m";
                  },
                  suggest, 20'000),
              20.0)
        << "many words";
}
