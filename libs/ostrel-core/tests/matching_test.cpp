#include <gtest/gtest.h>
#include <ostrel_core/search/matching.hpp>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel_core::search::matching;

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

TEST(Normalize, CollapsesWhitespace) {
    EXPECT_EQ(normalize(" \tHello \n\n World\u3000 "), "hello world");
    EXPECT_EQ(normalize(""), "");
    EXPECT_EQ(normalize("   "), "");
}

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
