#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <ostrel_core/sender_risk/text.hpp>
#include <ostrel_core/text.hpp>
#include <set>
#include <string>
#include <unicode/uchar.h>
#include <vector>

namespace sr = ostrel_core::sender_risk;
namespace tx = ostrel_core::sender_risk::text;
using sr::LookalikeKind;

namespace {

std::string utf8(char32_t c) {
    return ostrel_core::text::encode_utf8(std::u32string(1, c));
}

// The confusable table, transcribed independently of the header.
const std::map<char, std::u32string> kConfusableTable = {
    {'a', U"\u0430\u03B1"},
    {'b', U"\u0432\u03B2"},
    {'c', U"\u0441"},
    {'d', U"\u0501\u0111"},
    {'e', U"\u0435\u0451\u03B5"},
    {'g', U"\u0261"},
    {'h', U"\u04BB\u043D"},
    {'i', U"\u0456\u0457\u03B9\u0131"},
    {'j', U"\u0458"},
    {'k', U"\u043A\u03BA"},
    {'l', U"\u04CF\u0142"},
    {'m', U"\u043C"},
    {'n', U"\u03B7"},
    {'o', U"\u043E\u03BF\u00F8"},
    {'p', U"\u0440\u03C1"},
    {'q', U"\u051B"},
    {'s', U"\u0455"},
    {'t', U"\u0442\u03C4"},
    {'u', U"\u03C5"},
    {'v', U"\u03BD"},
    {'w', U"\u051D\u03C9"},
    {'x', U"\u0445\u03C7"},
    {'y', U"\u0443"},
};

// The transliteration table, written with the letters themselves.
const std::map<std::string, std::u32string> kTransliterationTable = {
    {"a", U"àáâãäåāăą"}, {"ae", U"æ"},   {"c", U"çćĉċč"},    {"d", U"ď"},  {"e", U"èéêëēĕėęě"},
    {"g", U"ĝğġģ"},      {"h", U"ĥħ"},   {"i", U"ìíîïĩīĭį"}, {"j", U"ĵ"},  {"k", U"ķ"},
    {"l", U"ĺļľŀ"},      {"n", U"ñńņň"}, {"o", U"òóôõöōŏő"}, {"oe", U"œ"}, {"r", U"ŕŗř"},
    {"s", U"śŝşš"},      {"ss", U"ß"},   {"t", U"ţťŧ"},      {"th", U"þ"}, {"u", U"ùúûüũūŭůűų"},
    {"w", U"ŵ"},         {"y", U"ýÿŷ"},  {"z", U"źżž"},
};

} // namespace

TEST(ConfusableTable, EveryEntryMapsToItsLetter) {
    std::size_t count = 0;
    for (const auto& [letter, chars] : kConfusableTable) {
        for (char32_t c : chars) {
            ++count;
            EXPECT_EQ(tx::confusable(c), letter) << static_cast<unsigned>(c);
            EXPECT_EQ(tx::fold_lookalike(utf8(c)), std::string(1, letter))
                << static_cast<unsigned>(c);
        }
    }
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(tx::kConfusables.size(), 40u);
    std::set<char32_t> seen;
    for (const auto& entry : tx::kConfusables) {
        EXPECT_TRUE(seen.insert(entry.character).second) << "duplicate";
        const auto& expected = kConfusableTable.at(entry.letter);
        EXPECT_NE(expected.find(entry.character), std::u32string::npos);
    }
    EXPECT_EQ(tx::confusable(U'a'), std::nullopt);
    EXPECT_EQ(tx::confusable(U'\u0410'), std::nullopt); // capital Cyrillic A: lower-cased first
    EXPECT_EQ(tx::fold_lookalike("\u0410"), "a");
}

TEST(ConfusableTable, ShapeNotSound) {
    EXPECT_EQ(tx::confusable(U'\u043D'), 'h'); // Cyrillic en
    EXPECT_EQ(tx::confusable(U'\u03B7'), 'n'); // Greek eta
}

TEST(TransliterationTable, EveryEntryAndEveryGap) {
    std::map<char32_t, std::string> expected;
    for (const auto& [spelled, chars] : kTransliterationTable) {
        for (char32_t c : chars) {
            expected.emplace(c, spelled);
        }
    }
    EXPECT_EQ(expected.size(), 87u);
    EXPECT_EQ(tx::kTransliterations.size(), 87u);
    const std::set<char32_t> gaps = {0x00F0, 0x00F7, 0x00F8, 0x0111, 0x0131,
                                     0x0133, 0x0138, 0x0142, 0x0149, 0x014B};
    for (char32_t c = 0xDF; c <= 0x17E; ++c) {
        const auto it = expected.find(c);
        if (it != expected.end()) {
            EXPECT_EQ(tx::transliterate(c), it->second) << static_cast<unsigned>(c);
            EXPECT_EQ(tx::fold_lookalike(utf8(c)), it->second) << static_cast<unsigned>(c);
        } else {
            EXPECT_EQ(tx::transliterate(c), std::nullopt) << static_cast<unsigned>(c);
            // Everything without an entry is a capital or one of the listed characters.
            EXPECT_TRUE(u_isUUppercase(static_cast<UChar32>(c)) || gaps.contains(c))
                << static_cast<unsigned>(c);
        }
    }
    EXPECT_EQ(tx::transliterate(U'\u00DE'), std::nullopt);
    EXPECT_EQ(tx::transliterate(U'\u017F'), std::nullopt);
    EXPECT_EQ(tx::transliterate(U'e'), std::nullopt);
}

TEST(FoldLookalike, FoldsScriptsDigitsAndLetterPairs) {
    // "paypal" written with the Cyrillic a, e-free; "example" with Cyrillic e, a and o.
    EXPECT_EQ(tx::fold_lookalike("\u0440\u0430y\u0440\u0430l.com"), "paypal.com");
    EXPECT_EQ(tx::fold_lookalike("\u0435x\u0430mpl\u0435.c\u043Em"), "example.com");
    EXPECT_EQ(tx::fold_lookalike("g00g1e"), "google");
    EXPECT_EQ(tx::fold_lookalike("rnicrosoft"), "microsoft");
    EXPECT_EQ(tx::fold_lookalike("vvindows"), "windows");
    EXPECT_EQ(tx::fold_lookalike("rnn"), "mn");
    EXPECT_EQ(tx::fold_lookalike("rrn"), "rm");
    EXPECT_EQ(tx::fold_lookalike("Stra\u00DFe"), "strasse");
    EXPECT_EQ(tx::fold_lookalike("\u00F8"), "o");
    EXPECT_EQ(tx::fold_lookalike("\u00F0"), "\u00F0");
    EXPECT_EQ(tx::fold_lookalike("M\u00DCLLER"), "muller");
}

TEST(StripSeparators, RemovesHyphensAndDots) {
    EXPECT_EQ(tx::strip_separators("a-b.c-d"), "abcd");
    EXPECT_EQ(tx::strip_separators(""), "");
}

namespace {

// The distance with the whole (n + 1) × (m + 1) table, as the reference of the banded one.
std::uint64_t full_table_distance(std::string_view a_text, std::string_view b_text) {
    const std::u32string a = ostrel_core::text::decode_utf8_lossy(a_text);
    const std::u32string b = ostrel_core::text::decode_utf8_lossy(b_text);
    const std::size_t width = b.size() + 1;
    std::vector<std::uint64_t> d((a.size() + 1) * width);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint64_t& { return d[i * width + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i)
        at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::uint64_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1,
                                           at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, at(i - 2, j - 2) + 1);
            at(i, j) = best;
        }
    return at(a.size(), b.size());
}

} // namespace

TEST(EditDistance, OptimalStringAlignment) {
    struct Case {
        const char* a;
        const char* b;
        std::uint64_t distance;
    };
    const Case cases[] = {
        {"abcd", "abdc", 1},
        {"kitten", "sitting", 3},
        {"", "", 0},
        {"\u00E4\u00F6\u00FC", "", 3}, // characters, not bytes
        {"", "abc", 3},
        {"ca", "abc", 3}, // OSA, not full Damerau
        {"\u00E4x", "x\u00E4", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tx::edit_distance_capped(c.a, c.b, 100), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(full_table_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    }
}

TEST(EditDistance, CappedAgreesWithTheFullTable) {
    std::uint32_t state = 7;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    const char32_t alphabet[] = {U'a', U'b', U'c', U'\u00E4'};
    for (int round = 0; round < 2000; ++round) {
        std::u32string a(next() % 9, U'a');
        std::u32string b(next() % 9, U'a');
        for (auto& c : a) {
            c = alphabet[(next() >> 16) % 4];
        }
        for (auto& c : b) {
            c = alphabet[(next() >> 16) % 4];
        }
        const std::string a8 = ostrel_core::text::encode_utf8(a);
        const std::string b8 = ostrel_core::text::encode_utf8(b);
        const std::uint64_t full = full_table_distance(a8, b8);
        for (std::uint64_t cap = 0; cap <= 5; ++cap) {
            ASSERT_EQ(tx::edit_distance_capped(a8, b8, cap), std::min(full, cap))
                << a8 << " / " << b8 << " cap " << cap;
        }
    }
}

TEST(DomainsLookAlike, LongDomainsNeedNoQuadraticTable) {
    // 50,000 characters each: a full table would need 20 GB.
    std::string known(50000, 'a');
    known += ".com";
    std::string candidate = known;
    candidate[10000] = 'b';
    EXPECT_EQ(sr::domains_look_alike(candidate, known), LookalikeKind::Edit);
    candidate[20000] = 'c';
    candidate[30000] = 'c';
    EXPECT_EQ(sr::domains_look_alike(candidate, known), std::nullopt);
}

TEST(AdjacentSwap, OnlyOneNeighbourSwap) {
    EXPECT_TRUE(tx::is_adjacent_swap("abcd", "abdc"));
    EXPECT_TRUE(tx::is_adjacent_swap("\u00E4b", "b\u00E4"));
    EXPECT_FALSE(tx::is_adjacent_swap("abcd", "abcd"));
    EXPECT_FALSE(tx::is_adjacent_swap("abc", "abcd"));
    EXPECT_FALSE(tx::is_adjacent_swap("abcd", "dbca")); // not neighbours
    EXPECT_FALSE(tx::is_adjacent_swap("abcd", "abce")); // one difference
    EXPECT_FALSE(tx::is_adjacent_swap("abcd", "baed")); // not crosswise
}

TEST(DomainsLookAlike, Kinds) {
    // "Ten letters before the top-level label": "technology".
    const std::string known = "technology.com";
    EXPECT_EQ(sr::domains_look_alike("techno1ogy.com", known), LookalikeKind::Homoglyph);
    EXPECT_EQ(sr::domains_look_alike("techno-logy.com", known), LookalikeKind::Separators);
    EXPECT_EQ(sr::domains_look_alike("tehcnology.com", known), LookalikeKind::Swap);
    EXPECT_EQ(sr::domains_look_alike("technlogy.com", known), LookalikeKind::Edit);
    EXPECT_EQ(sr::domains_look_alike("tecnnlogy.com", known), LookalikeKind::Edit); // distance 2
    EXPECT_EQ(sr::domains_look_alike("tcnnlogy.com", known), std::nullopt);         // distance 3
    EXPECT_EQ(sr::domains_look_alike(known, known), LookalikeKind::Homoglyph);
    EXPECT_EQ(sr::domains_look_alike("technology.net", known), std::nullopt);
}

TEST(DomainsLookAlike, NameLengthThresholds) {
    // Four characters before the top-level label: a distance of 1 does not count.
    EXPECT_EQ(sr::domains_look_alike("bnak.de", "bank.de"), std::nullopt);
    // Five: it does.
    EXPECT_EQ(sr::domains_look_alike("bnaks.de", "banks.de"), LookalikeKind::Swap);
    // Distance 2 needs at least nine characters; eight is not enough.
    EXPECT_EQ(sr::domains_look_alike("abcdefxy.de", "abcdefgh.de"), std::nullopt);
    EXPECT_EQ(sr::domains_look_alike("abcdefgxy.de", "abcdefghi.de"), LookalikeKind::Edit);
    // Only hyphens or dots differ: Separators, not an edit kind.
    EXPECT_EQ(sr::domains_look_alike("ba-nk.de", "bank.de"), LookalikeKind::Separators);
    EXPECT_EQ(sr::domains_look_alike("ban.k.de", "bank.de"), LookalikeKind::Separators);
    // A known domain without "." measures its whole length.
    EXPECT_EQ(sr::domains_look_alike("lcoalhost", "localhost"), LookalikeKind::Swap);
    // L counts characters of the known domain as passed, not of its folding.
    EXPECT_EQ(sr::domains_look_alike("m\u00FCnchne.de", "m\u00FCnchen.de"), LookalikeKind::Swap);
}

TEST(MixesScripts, LatinGreekCyrillic) {
    EXPECT_FALSE(tx::mixes_scripts("\u043F\u0440\u0438\u043C\u0435\u0440")); // all Cyrillic
    EXPECT_TRUE(tx::mixes_scripts("p\u03B1ypal"));                           // Latin and Greek
    EXPECT_TRUE(tx::mixes_scripts("\u0440aypal"));                           // Cyrillic first
    EXPECT_FALSE(tx::mixes_scripts("example"));
    EXPECT_FALSE(tx::mixes_scripts("123-456"));
    EXPECT_FALSE(tx::mixes_scripts(""));
    EXPECT_FALSE(tx::mixes_scripts("a\u00D7b"));     // multiplication sign is not counted
    EXPECT_FALSE(tx::mixes_scripts("m\u00FCnchen")); // Latin-1 letters are Latin
    EXPECT_FALSE(tx::mixes_scripts("a\u4E2D"));      // outside the three ranges: ignored
    EXPECT_TRUE(tx::mixes_scripts("\u1F00a"));       // Greek extended
}

TEST(NameKey, OrderCommasRemarksAndTitles) {
    const auto key = tx::name_key("Anna Schmidt");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, "anna schmidt");
    EXPECT_EQ(tx::name_key("Schmidt, Anna"), key);
    EXPECT_EQ(tx::name_key("Schmidt Anna"), key);
    EXPECT_EQ(tx::name_key("Dr. Anna Schmidt (Vertrieb)"), key);
    EXPECT_EQ(tx::name_key("Anna [extern] Schmidt"), key);
    EXPECT_EQ(tx::name_key("Prof. Dr. Ing. Anna Schmidt"), key);
    EXPECT_EQ(tx::name_key("Anna2Schmidt"), key); // splits at the digit
    EXPECT_EQ(tx::name_key("ANNA SCHMIDT"), key);
    EXPECT_EQ(tx::name_key("\uFF21nna Schmidt"), key); // NFKC: full-width A
}

TEST(NameKey, NoKey) {
    EXPECT_EQ(tx::name_key("Anna"), std::nullopt);
    EXPECT_EQ(tx::name_key("anna@example.com"), std::nullopt);
    EXPECT_EQ(tx::name_key("Anna Schmidt <anna@example.com>"), std::nullopt);
    EXPECT_EQ(tx::name_key("Dr. Schmidt"), std::nullopt);
    EXPECT_EQ(tx::name_key("Herr Schmidt"), std::nullopt);
    EXPECT_EQ(tx::name_key("A Schmidt"), std::nullopt); // one-letter words drop
    EXPECT_EQ(tx::name_key(""), std::nullopt);
    EXPECT_EQ(tx::name_key("(Anna Schmidt)"), std::nullopt);
}

TEST(NameKey, UmlautsAndSpellings) {
    EXPECT_EQ(tx::name_key("J\u00FCrgen M\u00FCller"), tx::name_key("Juergen Mueller"));
    EXPECT_EQ(tx::name_key("J\u00FCrgen M\u00FCller"), "jurgen muller");
    EXPECT_EQ(tx::name_key("Bj\u00F6rn Gr\u00E4f"), tx::name_key("Bjoern Graef"));
    EXPECT_EQ(tx::name_key("Hans Stra\u00DFer"), "hans strasser");
    // Cyrillic look-alikes fold to Latin.
    EXPECT_EQ(tx::name_key("\u0410nna Schmidt"), "anna schmidt");
    // Other alphabets stay letters.
    EXPECT_EQ(tx::name_key("\u674E\u56DB \u5F20\u4E09"), "\u5F20\u4E09 \u674E\u56DB");
}

TEST(NameKey, Brackets) {
    // A ")" without "(" produces nothing: the letters on both sides join.
    EXPECT_EQ(tx::name_key("Anna Sch)midt"), "anna schmidt");
    // Depth never goes below zero, and nesting is counted.
    EXPECT_EQ(tx::name_key("Anna ((x) y) Schmidt"), "anna schmidt");
    EXPECT_EQ(tx::name_key("Anna ]] (x) Schmidt"), "anna schmidt");
    // Equal words are both kept; sorting is byte-wise with prefixes first.
    EXPECT_EQ(tx::name_key("Anna Anna"), "anna anna");
    EXPECT_EQ(tx::name_key("Annabelle Anna"), "anna annabelle");
}

TEST(NameWords, LongestFirstWithoutTitles) {
    EXPECT_EQ(sr::name_words("Dr Anna Schmidt"), (std::vector<std::string>{"Schmidt", "Anna"}));
    EXPECT_EQ(sr::name_words("Prof. Herr Jo Schmidt"), (std::vector<std::string>{"Schmidt"}));
    EXPECT_EQ(sr::name_words("Anna Bert Carl"),
              (std::vector<std::string>{"Anna", "Bert", "Carl"})); // stable among equals
    EXPECT_EQ(sr::name_words("Anna Anna Schmidt"),
              (std::vector<std::string>{"Schmidt", "Anna"})); // neighbouring repeat removed
    EXPECT_EQ(sr::name_words("Anna Bert Anna"),
              (std::vector<std::string>{"Anna", "Bert", "Anna"})); // separated repeats stay
    EXPECT_EQ(sr::name_words("M\u00FCller-L\u00FCdenscheidt, J\u00FCrgen"),
              (std::vector<std::string>{"L\u00FCdenscheidt", "M\u00FCller", "J\u00FCrgen"}));
    EXPECT_EQ(sr::name_words("jo@b.de"), std::vector<std::string>{});
    EXPECT_EQ(sr::name_words("anna@firma.com"),
              (std::vector<std::string>{"firma", "anna", "com"})); // runs, not addresses
    EXPECT_EQ(sr::name_words(""), std::vector<std::string>{});
    // A name of many words is looked up by its longest few.
    std::string crowd;
    for (int i = 0; i < 500; ++i) {
        crowd += std::string(static_cast<std::size_t>(3 + i % 12), static_cast<char>('a' + i % 26));
        crowd += ' ';
    }
    const auto few = sr::name_words(crowd);
    ASSERT_EQ(few.size(), sr::kMaxNameWords);
    EXPECT_EQ(few.front(), std::string(14, 'l'));
    EXPECT_TRUE(std::ranges::all_of(few, [](const std::string& w) { return w.size() == 14; }));
    EXPECT_TRUE(sr::is_name_word("Anna"));
    EXPECT_FALSE(sr::is_name_word("Frau"));
}
