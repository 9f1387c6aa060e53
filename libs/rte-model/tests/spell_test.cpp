/*
 * Checks which words are sent to the spell checker and what becomes of existing marks when the
 * text changes. A mark holds its block, a byte range and the word it was made for, and it is
 * carried from the old paragraphs to the new ones by comparing the two texts. Marks touched by the
 * change are dropped and the rest are moved along with their words.
 */
#include "doc_text.hpp"

#include <gtest/gtest.h>
#include <rte_model/spell.hpp>

namespace spell = rte_model::spell;
using spell::SpellMark;
using spell::WordRange;

namespace {

// Cuts the words out of the block's text by their byte ranges, end exclusive, so a wrong range
// shows up as a wrong word.
std::vector<std::string> words(const char* block) {
    const auto d = doc_text::document(block);
    const std::string t = d.block(0).text();
    std::vector<std::string> out;
    for (const WordRange& w : spell::block_words(d.block(0))) {
        out.push_back(t.substr(w.start, w.end - w.start));
    }
    return out;
}

using Words = std::vector<std::string>;

SpellMark mark(std::size_t block, std::size_t start, std::string word) {
    SpellMark m;
    m.block = block;
    m.start = start;
    // The end is derived from the word's length in bytes and has to be set before the word is
    // moved away on the next line.
    m.end = start + word.size();
    m.word = std::move(word);
    m.checker_text = "de";
    return m;
}

// Packs block and start into one number, so 2003 is block 2, byte 3. This is unambiguous as long
// as starts stay below 1000.
std::vector<std::size_t> starts(const std::vector<SpellMark>& marks) {
    std::vector<std::size_t> out;
    for (const SpellMark& m : marks) {
        out.push_back(m.block * 1000 + m.start);
    }
    return out;
}

} // namespace

TEST(SpellWords, OnlyOrdinaryWordsOfNormalParagraphsAreChecked) {
    EXPECT_EQ(words("S:\"Hallo Welt\""), Words{});
    EXPECT_EQ(words("Q1:\"Hallo Welt\""), Words{});
    EXPECT_EQ(words("N:\"Hallo www.example.com\""), Words{"Hallo"});
    // Anything with an "@" or "://" in it is skipped, even where it isn't a complete address:
    // anna@beispiel has no dot and foo is no known scheme.
    EXPECT_EQ(words("N:\"schreib an anna@beispiel oder foo://bar heute\""),
              (Words{"schreib", "an", "oder", "heute"}));
    EXPECT_EQ(words("N:\"siehe \"{l=https://a.de}\"diese Seite\"\" hier\""),
              (Words{"siehe", "hier"}));
    EXPECT_EQ(words("N:\"Wort\"@5x5\" weiter\""), (Words{"Wort", "weiter"}));
    // The literal is split after the escape because "b" and "e" are hex digits and would be read
    // as part of it. Left out are a single letter, a word with a digit and one in capitals
    // throughout.
    EXPECT_EQ(words("N:\"a abc1 NATO Nato don't \xC3\x9C"
                    "ber\""),
              (Words{"Nato", "don't",
                     "\xC3\x9C"
                     "ber"}));
}

TEST(SpellWords, CheckableWords) {
    // Length is counted in letters, not bytes, and apostrophes and hyphens are allowed between
    // them.
    for (const char* yes : {"Wort", "wort", "\xC3\xA4rger", "l'eau", "co-op", "\xCE\xB1\xCE\xB2"}) {
        EXPECT_TRUE(spell::is_checkable_word(yes)) << yes;
    }
    // The rules go beyond ASCII: the third word contains an Arabic digit, the fourth consists of
    // two capital umlauts. The last has no letter at all.
    for (const char* no : {"a", "NATO", "abc1", "x\xD9\xA3y", "\xC3\x84\xC3\x96", "--"}) {
        EXPECT_FALSE(spell::is_checkable_word(no)) << no;
    }
}

// The text common to both versions at the start and at the end counts as untouched. In the
// deletion across paragraphs, "aaa" and "ccc" lose their marks although both words survive,
// because they now stand in the joined paragraph; "ddd" moves from block 4 to block 2.
TEST(SpellMarks, UntouchedWordsKeepTheirMarksAndChangedOnesLoseThem) {
    // Five misspelled words; one character typed inside the third.
    const std::vector<std::string> before = {"aaa bbb ccc ddd eee"};
    const std::vector<std::string> after = {"aaa bbb cxcc ddd eee"};
    std::vector<SpellMark> marks = {mark(0, 0, "aaa"), mark(0, 4, "bbb"), mark(0, 8, "ccc"),
                                    mark(0, 12, "ddd"), mark(0, 16, "eee")};
    const auto kept = spell::changed_words(marks, before, after);
    // The mark on the third word is gone, and the two behind it move by the one typed byte, from
    // 12 to 13 and from 16 to 17.
    EXPECT_EQ(starts(kept), (std::vector<std::size_t>{0, 4, 13, 17}));
    EXPECT_EQ(kept[0].checker_text, "de");

    // A mark ending exactly where the typing happened goes.
    EXPECT_EQ(starts(spell::changed_words({mark(0, 0, "ab")}, {"ab cd"}, {"abx cd"})),
              std::vector<std::size_t>{});

    // A paragraph inserted before moves the marks to the next block.
    EXPECT_EQ(starts(spell::changed_words({mark(0, 0, "aaa"), mark(1, 3, "bbb")}, {"aaa", "xx bbb"},
                                          {"", "aaa", "xx bbb"})),
              (std::vector<std::size_t>{1000, 2003}));

    // Text deleted across two paragraphs drops their marks and renumbers the rest.
    EXPECT_EQ(
        starts(spell::changed_words({mark(0, 0, "x"), mark(1, 0, "aaa"), mark(2, 0, "bbb"),
                                     mark(3, 0, "ccc"), mark(4, 0, "ddd")},
                                    {"x", "aaa q", "bbb", "ccc", "ddd"}, {"x", "aaa ccc", "ddd"})),
        (std::vector<std::size_t>{0, 2000}));

    // A mark whose text no longer matches goes.
    EXPECT_EQ(starts(spell::changed_words({mark(0, 0, "aaa")}, {"aaa"}, {"aaa"})),
              std::vector<std::size_t>{0});
    // Nothing was edited here, but the mark names "aab" where the text reads "aaa", so position
    // alone doesn't keep it.
    EXPECT_EQ(starts(spell::changed_words({mark(0, 0, "aab")}, {"aaa"}, {"aaa"})),
              std::vector<std::size_t>{});
}
