/*
 * Checks the rows offered while a search is typed: key words first, then values for the key before
 * the colon. Rows come from `search_suggestions()`, which reads folders, categories and contacts
 * from a data object that the fixtures here fill. Each expected row has the full new text, the
 * label shown and an explanation, and rows are compared in order. Inbox names, key words and
 * explanations follow the interface language, so tests that read them set it before they build
 * data or ask for rows.
 */
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/search_suggestions.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

namespace search = ostrel_mail_ui::search;
using ostrel_core::search::Field;
using ostrel_core::store::Folder;
using ostrel_core::store::FolderRole;
using ostrel_mail_ui::module::AccountFolders;
using ostrel_ui::search_field::SearchSuggestion;
using Rows = std::vector<SearchSuggestion>;

// Resources are registered before the language is chosen. A failed ASSERT only leaves this helper;
// the calling test goes on and then fails on its texts.
void use_language(const char* language) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

Folder folder(const char* id, const char* name, FolderRole role = FolderRole::Other) {
    Folder f;
    f.id = id;
    f.name = name;
    f.role = role;
    return f;
}

// Expected rows depend on this order and on the repeated names. The inboxes are called "INBOX" and
// "inbox" here but are listed under the translated name for their role.
std::vector<AccountFolders> accounts() {
    return {
        {"Arbeit",
         "anna@example.org",
         "a1",
         {folder("a-in", "INBOX", FolderRole::Inbox), folder("a-pr", "Projekte"),
          folder("a-re", "Alte Rechnungen")}},
        {"Privat",
         "",
         "a2",
         {folder("b-re", "Alte Rechnungen"), folder("b-in", "inbox", FolderRole::Inbox),
          folder("b-pr", "Projekte")}},
    };
}

// The last contact has no name, so its rows show the general explanation "Person" instead. "exam"
// begins a word in all three addresses, which one of the cases below uses.
std::vector<search::SearchContact> contacts() {
    return {{"anna.meier@example.org", "Anna Meier"},
            {"bert@example.com", "Bert Brandt"},
            {"noreply@shop.example", std::nullopt}};
}

// The callback counts its calls through `gathered`, which must outlive the returned data; null
// means that nobody counts.
search::SearchSuggestionData data(int* gathered = nullptr) {
    const auto folders = accounts();
    return search::search_suggestion_data(folders, {"Wichtig", "Warten auf Antwort", "Privat"},
                                          [gathered] {
                                              if (gathered != nullptr)
                                                  ++*gathered;
                                              return contacts();
                                          });
}

// `words` and `abouts` are read by the same index, so `abouts` must be at least as long. The
// prefix goes only into the full text, not the label: "  \t" gives "  \tvon:" labelled "von:".
Rows keys_after(const std::string& prefix, std::vector<std::string> words,
                std::vector<std::string> abouts) {
    Rows rows;
    for (std::size_t i = 0; i < words.size(); ++i)
        rows.push_back({prefix + words[i] + ":", words[i] + ":", abouts[i]});
    return rows;
}

// The order is part of the contract, since the same order is expected of the rows for an empty
// search.
TEST(SearchKeys, NineInTheInterfaceLanguageInTableOrder) {
    const std::vector<Field> fields = {Field::Sender, Field::Recipients, Field::Subject,
                                       Field::Has,    Field::Is,         Field::Date,
                                       Field::Folder, Field::Category,   Field::Attachment};
    for (const char* language : {"de", "en"}) {
        use_language(language);
        const auto keys = search::search_keys();
        // The sizes must agree before the loop, which indexes `fields` with positions from `keys`.
        ASSERT_EQ(keys.size(), fields.size()) << language;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].field, fields[i]) << language << " " << i;
            // Each word names its own field to the parser, so a chosen key searches that field.
            EXPECT_EQ(ostrel_core::search::field_for_prefix(keys[i].word), fields[i])
                << keys[i].word;
            EXPECT_FALSE(keys[i].explanation.empty());
        }
    }
}

// Six folders give five names: only a name equal to the one right before it is left out, so
// "Projekte" is listed twice.
TEST(SearchSuggestionData, FolderNamesByDisplayNameWithDirectRepeatsCollapsed) {
    use_language("de");
    auto d = data();
    // The second account's first folder repeats the first account's last one; its inbox does
    // not directly follow the other inbox, so both stay.
    EXPECT_EQ(d.folder_names(),
              (std::vector<std::string>{"Posteingang", "Projekte", "Alte Rechnungen", "Posteingang",
                                        "Projekte"}));
    EXPECT_EQ(d.category_names(),
              (std::vector<std::string>{"Wichtig", "Warten auf Antwort", "Privat"}));
    use_language("en");
    // New data is built after the switch, so the inbox name is looked up in English.
    EXPECT_EQ(data().folder_names().front(), "Inbox");
}

struct Case {
    const char* text;
    Rows want;
};

// Each case gets fresh data, so contacts gathered for one text cannot hide a fault in the next.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        auto d = data();
        EXPECT_EQ(search::search_suggestions(c.text, d), c.want) << '"' << c.text << '"';
    }
}

// Blank text offers all the keys, but a blank after a word offers none. A key typed in full is not
// offered again: "an" leaves only "anhang:", while "a" gives both. Case does not matter.
TEST(SearchSuggestions, KeyWordsInGerman) {
    use_language("de");
    const std::vector<std::string> words = {"von",   "an",     "betreff",   "hat",   "ist",
                                            "datum", "ordner", "kategorie", "anhang"};
    // In the order of `words`, so an index picks a key and its explanation together: 3 is "hat", 8
    // is "anhang".
    const std::vector<std::string> abouts = {"Absender (Name oder Adresse)",
                                             "Empfänger (An und Cc)",
                                             "Wort im Betreff",
                                             "Mit Anhang",
                                             "Ungelesen, gelesen oder markiert",
                                             "Heute, gestern, diese Woche, 2026-11, >2026-10-01",
                                             "Ordner",
                                             "Farbkategorie",
                                             "Name eines Anhangs"};
    check({
        {"", keys_after("", words, abouts)},
        {"  \t", keys_after("  \t", words, abouts)},
        {"rechnung ", {}},
        {"rechnung\xE3\x80\x80", {}},
        {"vo", {{"von:", "von:", abouts[0]}}},
        {"VO", {{"von:", "von:", abouts[0]}}},
        {"von", {}},
        {"a", {{"an:", "an:", abouts[1]}, {"anhang:", "anhang:", abouts[8]}}},
        {"rechnung an", {{"rechnung anhang:", "anhang:", abouts[8]}}},
        // The last word begins after any Unicode white space.
        {"x\xC2\xA0ha", {{"x\xC2\xA0hat:", "hat:", abouts[3]}}},
        {"x\xE2\x80\xAF"
         "be",
         {{"x\xE2\x80\xAF"
           "betreff:",
           "betreff:", abouts[2]}}},
        {"q", {}},
        // English words are understood, not offered.
        {"fr", {}},
    });
}

// The mirror of the German case: "vo" begins no English key, and "is" is already complete.
TEST(SearchSuggestions, KeyWordsInEnglish) {
    use_language("en");
    check({
        {"vo", {}},
        {"fr", {{"from:", "from:", "Sender (name or address)"}}},
        {"s", {{"subject:", "subject:", "Word in the subject"}}},
        {"i", {{"is:", "is:", "Unread, read or flagged"}}},
        {"is", {}},
    });
    auto d = data();
    EXPECT_EQ(search::search_suggestions("", d).size(), 9u);
    EXPECT_EQ(search::search_suggestions("", d).front().title, "from:");
}

// Values are matched by their beginning and disappear once typed in full, with or without quotes.
// Every value of a key carries that key's explanation. "betreff" and "anhang" take free text, so
// they offer nothing.
TEST(SearchSuggestions, ValuesOfTheFixedKeys) {
    use_language("de");
    const std::string has = "Mit Anhang";
    const std::string is = "Ungelesen, gelesen oder markiert";
    const std::string date = "Heute, gestern, diese Woche, 2026-11, >2026-10-01";
    // "datum:letzte" fits both "letzte woche" and "letzter monat"; one more letter, "letzter",
    // leaves only the second.
    check({
        {"hat:", {{"hat:anhang ", "hat:anhang", has}}},
        {"hat:an", {{"hat:anhang ", "hat:anhang", has}}},
        {"hat:anhang", {}},
        {"hat:\"anhang\"", {}},
        {"hat:x", {}},
        // The key as typed, whichever language.
        {"HAS:", {{"HAS:anhang ", "HAS:anhang", has}}},
        {"ist:",
         {{"ist:ungelesen ", "ist:ungelesen", is},
          {"ist:gelesen ", "ist:gelesen", is},
          {"ist:markiert ", "ist:markiert", is}}},
        {"ist:ge", {{"ist:gelesen ", "ist:gelesen", is}}},
        {"neu ist:GE", {{"neu ist:gelesen ", "ist:gelesen", is}}},
        // Dates go in without quotes although they hold a blank.
        {"datum:d",
         {{"datum:diese woche ", "datum:diese woche", date},
          {"datum:dieser monat ", "datum:dieser monat", date}}},
        // A blank ends the word: what follows it ("w") begins no key.
        {"datum:\"letzte w", {}},
        {"datum:letzte",
         {{"datum:letzte woche ", "datum:letzte woche", date},
          {"datum:letzter monat ", "datum:letzter monat", date}}},
        {"datum:letzter", {{"datum:letzter monat ", "datum:letzter monat", date}}},
        {"datum:heute", {}},
        {"betreff:", {}},
        {"betreff:a", {}},
        {"anhang:", {}},
        {"subject:", {}},
        // A key part that names no field.
        {"foo:bar", {}},
        {"xyz:", {}},
        {":", {}},
        {":an", {}},
    });
}

// A name with blanks is completed in quotes, since a blank would otherwise end the value; an
// opening quote already typed is not doubled. Equal folder names from two accounts give two equal
// rows.
TEST(SearchSuggestions, FolderAndCategoryValues) {
    use_language("de");
    const std::string in = "Ordner";
    const std::string cat = "Farbkategorie";
    check({
        {"ordner:alt", {{"ordner:\"Alte Rechnungen\" ", "ordner:\"Alte Rechnungen\"", in}}},
        {"ordner:\"alt", {{"ordner:\"Alte Rechnungen\" ", "ordner:\"Alte Rechnungen\"", in}}},
        {"ordner:\"alte rechnungen\"", {}},
        {"ordner:pro",
         {{"ordner:Projekte ", "ordner:Projekte", in},
          {"ordner:Projekte ", "ordner:Projekte", in}}},
        // Only the start of the name counts for folders.
        {"ordner:rechnungen", {}},
        {"in:post",
         {{"in:Posteingang ", "in:Posteingang", in}, {"in:Posteingang ", "in:Posteingang", in}}},
        {"kategorie:w",
         {{"kategorie:Wichtig ", "kategorie:Wichtig", cat},
          {"kategorie:\"Warten auf Antwort\" ", "kategorie:\"Warten auf Antwort\"", cat}}},
        {"von:x kategorie:PRI", {{"von:x kategorie:Privat ", "kategorie:Privat", cat}}},
    });
}

// A contact is found by the start of any word in its address or name, so "mei" finds Anna but
// "xample" finds nobody. Accents are ignored: "Brändt" finds Brandt. The completion inserts the
// address, never the name, and a fully typed address offers nothing.
TEST(SearchSuggestions, PeopleByAddressStartAndWordStarts) {
    use_language("de");
    const SearchSuggestion anna = {"von:anna.meier@example.org ", "von:anna.meier@example.org",
                                   "Anna Meier"};
    const SearchSuggestion bert = {"von:bert@example.com ", "von:bert@example.com", "Bert Brandt"};
    // With no name to show, the explanation is also what "von:pers" matches.
    const SearchSuggestion shop = {"von:noreply@shop.example ", "von:noreply@shop.example",
                                   "Person"};
    check({
        {"von:", {anna, bert, shop}},
        {"von:ann", {anna}},
        // A word of the display name.
        {"von:brand", {bert}},
        {"von:Brändt", {bert}},
        // A word of the address.
        {"von:mei", {anna}},
        {"von:shop", {shop}},
        {"von:nore", {shop}},
        // A nameless contact through its explanation.
        {"von:pers", {shop}},
        {"von:exam", {anna, bert, shop}},
        {"von:xample", {}},
        {"von:anna.meier@example.org", {}},
        {"an:bert", {{"an:bert@example.com ", "an:bert@example.com", "Bert Brandt"}}},
        {"empfänger:bert",
         {{"empfänger:bert@example.com ", "empfänger:bert@example.com", "Bert Brandt"}}},
    });
}

// Gathering contacts may be costly, so it waits for the first key that takes people and is then
// shared by sender and recipient keys.
TEST(SearchSuggestionData, ContactsAreGatheredOnceAndOnlyWhenNeeded) {
    use_language("de");
    int gathered = 0;
    auto d = data(&gathered);
    // The four rows are "Posteingang" and "Projekte" from each account. Neither this nor the key
    // list may touch the contacts.
    EXPECT_EQ(search::search_suggestions("ordner:p", d).size(), 4u);
    EXPECT_EQ(search::search_suggestions("", d).size(), 9u);
    EXPECT_EQ(gathered, 0);
    EXPECT_FALSE(d.contacts_filled());
    // The counter must stay at 1 over these three lookups, although each asks for different
    // people.
    EXPECT_EQ(search::search_suggestions("von:a", d).size(), 1u);
    EXPECT_EQ(search::search_suggestions("an:b", d).size(), 1u);
    EXPECT_EQ(search::search_suggestions("von:", d).size(), 3u);
    EXPECT_EQ(gathered, 1);
    EXPECT_EQ(d.contacts(), contacts());

    // A null callback is allowed: people keys then offer nothing, and the contacts count as filled
    // after the first lookup.
    search::SearchSuggestionData none({}, {}, nullptr);
    EXPECT_TRUE(search::search_suggestions("von:", none).empty());
    EXPECT_TRUE(none.contacts_filled());
}

// A match must lie inside one word and begin at its start. "anna meier" therefore does not match
// itself, as the blank splits it into two words.
TEST(StartsAWord, WordsAreRunsOfLettersAndDigits) {
    struct WordCase {
        const char* text;
        const char* needle;
        bool want;
    };
    // An empty needle matches as soon as the text has any word, so "a" passes while "" and "--"
    // fail. Digits continue a word: "2y" starts one in "x 2y" but not in "x2y". Chinese characters
    // count as letters that run together, so the second of two starts no word.
    for (const WordCase& c : std::vector<WordCase>{
             {"anna meier", "mei", true},
             {"anna meier", "anna", true},
             {"anna meier", "nna", false},
             {"anna meier", "anna meier", false},
             {"a.meier@x.org", "org", true},
             {"ab", "abc", false},
             {"a", "", true},
             {"", "", false},
             {"--", "", false},
             {"x2y", "2y", false},
             {"x 2y", "2y", true},
             // Latin-1 signs up to U+00A9 separate; ª is a letter and ² a digit.
             {"\xC2\xA9"
              "b",
              "b", true},
             {"\xC2\xAB"
              "anna\xC2\xBB",
              "anna", true},
             {"\xC2\xAA"
              "b",
              "b", false},
             {"x\xC2\xB2y", "\xC2\xB2y", false},
             {"x\xC2\xB1y", "y", true},
             {"uber", "ber", false},
             {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x9C\xAC", false},
             {"a\xE3\x80\x80"
              "b",
              "b", true},
             // A malformed byte separates.
             {"a\xFF"
              "b",
              "b", true},
         })
        EXPECT_EQ(search::starts_a_word(c.text, c.needle), c.want)
            << '"' << c.text << "\" / \"" << c.needle << '"';
}

} // namespace
