/*
 * Pins how mail text is folded and normalized for search and how query terms are matched against a
 * message. Folding makes spellings such as "Müller" and "Mueller" equal, normalizing also
 * collapses whitespace, and the text matcher then looks for the needle at word starts. A shared
 * sample message is turned into one text per scope, and those texts are the reference for the
 * cached texts and for the prepared query. Terms that need no text, such as dates, folders and
 * flags, are checked directly against a stored message.
 */
#include <gtest/gtest.h>
#include <ostrel_core/search/matching.hpp>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel_core::search::matching;
namespace search = ostrel_core::search;
namespace term = ostrel_core::search::term;
using ostrel_core::store::Instant;

// An "e" directly after a, o or u is dropped once marks are removed and ligatures are split.
// "Mueller" loses its "e" and meets "Müller" at "muller", while "Größe" becomes "grosse" and keeps
// its last "e" because that follows an "s". The price is that "Noël" gives "nol" and "blue" gives
// "blu", so both sides of a comparison need the same folding.
TEST(Fold, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Müller", "muller"},
        {"Mueller", "muller"},
        {"MÜLLER", "muller"},
        {"Straße", "strasse"},
        {"STRASSE", "strasse"},
        {"Größe", "grosse"},
        {"Groesse", "grosse"},
        {"Æsop", "asop"},
        {"Œuvre", "ouvre"},
        {"Noël", "nol"},
        {"blue", "blu"},
        {"e", "e"},
        {"2024-03-01", "2024-03-01"},
        {"rc-2.0", "rc-2.0"},
        {"Þór", "thor"},
        {"a\u0308e", "a"},                // the dropped mark leaves "a" last, so the "e" goes too
        {"Mu\u0308ller", "muller"},       // a combining diaeresis folds like "ü"
        {"\u1E9E", "ss"},                 // capital sharp s
        {"\u0130", "i"},                  // İ lower-cases to i + U+0307, the mark is dropped
        {"\u03A3\u03A3", "\u03c3\u03c3"}, // no final-sigma context rule
        {"\u01CD\u01CE", "\u01CE\u01CE"}, // Ǎ ǎ: outside the table, only lowered
        {"ĞÜŞİÖÇ", "gusioc"},
        {"Ærø", "aro"},
        {"ÅSA", "asa"},
        {"日本語", "日本語"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(fold(in), want) << in;
    }
}

// Same mapping of marks, ligatures and case, but without dropping the "e", so "Müller" and
// "Mueller" stay different here.
TEST(Fold, LettersOnlyKeepsTheVowelsThatFollowAVowel) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Müller", "muller"},
        {"Mueller", "mueller"},
        {"Groesse", "groesse"},
        {"Ærøskøbing", "aeroskobing"},
        {"Straße", "strasse"},
        {"\u0130", "i"},
        {"\u03A3\u03A3", "\u03c3\u03c3"},
        {"Noël", "noel"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(fold_letters(in), want) << in;
    }
}

TEST(Normalize, CollapsesWhitespace) {
    EXPECT_EQ(normalize(" \tHello \n\n World\u3000 "), "hello world");
    EXPECT_EQ(normalize(""), "");
    EXPECT_EQ(normalize("   "), "");
}

// The needle is normalized inside text_matches, the haystack is taken as it is. That is why "Mül"
// finds "muller", and why a line break in the haystack does not equal a space in the needle. A
// needle that starts with a letter must not follow an alphanumeric character, but "-2024" may
// follow the "c" of "abc". A needle that is empty after normalizing matches any haystack.
TEST(TextMatches, WordStart) {
    struct Case {
        const char* haystack;
        const char* needle;
        bool want;
    };
    const std::vector<Case> cases = {
        {"re: rechnung", "rech", true},
        {"abrechnung", "rech", false},
        {"abc-2024", "-2024", true},
        {"abrechnung rechnung", "Rech", true}, // a later occurrence at a word start counts
        {"herr muller", "Mül", true},          // the haystack is already normalized
        {"anything", "  ", true},
        {"", "x", false},
        {"x", "", true},
        {"max\nmuster", "max muster", false},
        {"herr muller", "ueller", false},
        {"a.rech", "rech", true},
        {"örech", "rech", false}, // ö is alphanumeric
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_matches(c.haystack, c.needle), c.want) << c.haystack << " / " << c.needle;
    }
}

TEST(TextMatches, OccurrencesDoNotOverlap) {
    // The occurrence at 1 follows "b" and is rejected; the search resumes behind it, so the
    // overlapping occurrence at 3, which follows "-", is never examined.
    EXPECT_FALSE(text_matches("ba-a-a", "a-a"));
    EXPECT_TRUE(text_matches("ba-a a-a", "a-a"));
}

namespace {

// The values carry stray whitespace, capitals and umlauts so that the expected texts show
// normalizing at work. The picture is the one attachment with "c1" and true, and its name is
// absent from the expected attachment names.
search::MatchTarget target() {
    search::MatchTarget t;
    t.message.from = {"max@example.org", "Anna Max"};
    t.message.to = {{"Muster@example.org", std::nullopt}, {"b@example.org", "Bea"}};
    t.message.cc = {{"c@example.org", "Cem"}};
    t.message.subject = "  Re:\tRechnung ";
    t.message.preview = "Vorschau\ntext";
    t.body_text = "Der  Körper";
    t.attachments = {{"1", "Ä.pdf", "application/pdf", std::nullopt, 1, false},
                     {"2", "bild.png", "image/png", "c1", 1, true},
                     {"3", "b.txt", "text/plain", std::nullopt, 1, false}};
    return t;
}

} // namespace

TEST(FieldText, Scopes) {
    const auto t = target();
    EXPECT_EQ(field_text(t, search::scope::Sender), "max@example.org anna max");
    EXPECT_EQ(field_text(t, search::scope::Recipients),
              "muster@example.org b@example.org bea c@example.org cem");
    EXPECT_EQ(field_text(t, search::scope::Subject), "re: rechnung");
    EXPECT_EQ(field_text(t, search::scope::AttachmentNames), "a.pdf b.txt");
    // Line breaks inside a value become spaces, as in "vorschau text", so a line break here marks
    // a field boundary.
    const std::string all = "re: rechnung\nmax@example.org anna max\n"
                            "muster@example.org b@example.org bea c@example.org cem\n"
                            "a.pdf b.txt\nvorschau text\nder korper";
    EXPECT_EQ(all_fields_text(t), all);
    // Scope values 0 and 9 both give the text of all fields.
    EXPECT_EQ(field_text(t, 0), all);
    EXPECT_EQ(field_text(t, 9), all);
}

TEST(FoldedTexts, HoldTheFieldTextsFoldedOnce) {
    const auto t = target();
    const FoldedTexts folded(t);
    EXPECT_EQ(folded.all_fields(), all_fields_text(t));
    for (const std::uint8_t s :
         {search::scope::Sender, search::scope::Recipients, search::scope::Subject,
          search::scope::AttachmentNames, std::uint8_t{0}, std::uint8_t{9}})
        EXPECT_EQ(folded.field(s), field_text(t, s)) << int(s);
    // Six empty fields still leave their five separators.
    EXPECT_EQ(FoldedTexts(search::MatchTarget{}).all_fields(), "\n\n\n\n\n");
}

// The folded texts are built once and reused for each query. The test compares two ways of
// evaluating a query, so it holds no expected result of its own.
TEST(PreparedQuery, MatchesAsTheQueryDoes) {
    const auto t = target();
    const FoldedTexts folded(t);
    for (const char* text :
         {"rechnung", "betreff:rechnung", "von:anna", "an:bea", "anhang:b.txt", "korper", "koerper",
          "von:bea", "betreff:anna", "\"rechnung max\"", "-", "ist:ungelesen", "", "re: rech"}) {
        const search::SearchQuery q = search::parse_query(text);
        EXPECT_EQ(PreparedQuery(q).matches(folded, t.message), q.matches(t)) << text;
    }
}

// The sender text ends in "max" and the recipients start with "muster", yet the separator keeps a
// phrase from spanning both.
TEST(FieldText, NoMatchAcrossFields) {
    auto t = target();
    t.message.from = {"x@example.org", "Anna Max"};
    t.message.to = {{"muster@example.org", std::nullopt}};
    EXPECT_FALSE(text_matches(all_fields_text(t), "max muster"));
    EXPECT_TRUE(text_matches(all_fields_text(t), "anna max"));
}

TEST(TermMatches, Filters) {
    ostrel_core::store::Message m;
    m.folder = "f1";
    m.categories = {"Rot", "Grün"};
    m.date = Instant{1709251200, 0}; // 2024-03-01 00:00 UTC
    m.unread = true;
    const Instant day_after{1709337600, 0};

    // The start of a range is inclusive and its end exclusive. The second member of Instant takes
    // part in the order: a start of {1709251200, 1} already lies after the message.
    EXPECT_TRUE(term_matches(term::TimeRange{m.date, day_after}, m));
    EXPECT_FALSE(term_matches(term::TimeRange{Instant{1709164800, 0}, m.date}, m));
    EXPECT_FALSE(term_matches(term::TimeRange{Instant{1709251200, 1}, std::nullopt}, m));
    EXPECT_TRUE(term_matches(term::TimeRange{std::nullopt, Instant{1709251200, 1}}, m));
    EXPECT_TRUE(term_matches(term::TimeRange{}, m));

    // Category names are compared folded, so "GRUEN" meets "Grün", while folder ids must be
    // identical. An empty list matches nothing, unlike a time range without bounds.
    EXPECT_TRUE(term_matches(term::Categories{{"rot"}}, m));
    EXPECT_TRUE(term_matches(term::Categories{{"blau", "GRUEN"}}, m));
    EXPECT_FALSE(term_matches(term::Categories{}, m));
    EXPECT_TRUE(term_matches(term::Folders{{"f0", "f1"}}, m));
    EXPECT_FALSE(term_matches(term::Folders{{"F1"}}, m));
    EXPECT_FALSE(term_matches(term::Folders{}, m));

    EXPECT_TRUE(term_matches(term::Unread{true}, m));
    EXPECT_FALSE(term_matches(term::Unread{false}, m));
    EXPECT_TRUE(term_matches(term::Flagged{false}, m));
    EXPECT_FALSE(term_matches(term::HasAttachment{true}, m));

    // Terms that need text or names to be looked up pass here even though "nirgends" occurs
    // nowhere in the message, so a true result does not mean that such a term was checked.
    EXPECT_TRUE(term_matches(term::Text{"nirgends", false, false, 0}, m));
    EXPECT_TRUE(term_matches(term::FolderName{"nirgends", false}, m));
    EXPECT_TRUE(term_matches(term::CategoryName{"nirgends", false}, m));
}
