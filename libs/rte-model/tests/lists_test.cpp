/*
 * Checks the numbers of list items, the markers made from them and the plain text that contains
 * both. Documents are written in a short notation, with blocks separated by "|": O is a numbered
 * item, B a bullet, L an indented paragraph, Q a quote and S a signature, with the level or depth
 * as a digit. Numbering depends on the blocks before an item, so the tables give whole sequences.
 */
#include "doc_text.hpp"

#include <gtest/gtest.h>
#include <rte_model/lists.hpp>
#include <rte_model/state.hpp>

namespace doc = rte_model::doc;
namespace lists = rte_model::lists;
using Numbers = std::vector<std::optional<std::uint32_t>>;

namespace {

// The result has one entry per block, in document order, and is empty for blocks that carry no
// number.
Numbers numbers(std::string_view text) {
    return lists::number_list_items(doc_text::document(text).blocks());
}

} // namespace

// A plain paragraph ends the list and the count restarts at 1, but an indented one (L1) lies
// inside the item above it, so level 0 goes on to 2. A change of quote depth, or between signature
// and normal text, also starts a new list.
TEST(Numbering, LevelsOpenCloseAndRestart) {
    const std::optional<std::uint32_t> none;
    struct Case {
        const char* blocks;
        Numbers expected;
    } cases[] = {
        {"O0:|O0:|O1:|O1:|O0:", {1, 2, 1, 2, 3}},
        // A bullet at level 1 closes level 1; level 0 keeps counting.
        {"O0:|O1:|B1:|O1:|O0:", {1, 1, none, 1, 2}},
        {"O0:|N:\"x\"|O0:", {1, none, 1}},
        {"O0:|L1:\"x\"|O0:", {1, none, 2}},
        {"O2:", {1}},
        {"Q1O0:|Q2O0:|Q1O0:|Q1O0:", {1, 1, 1, 2}},
        {"O0:|S:|O0:", {1, none, 1}},
        {"SO0:|SO0:|O0:", {1, 2, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numbers(c.blocks), c.expected) << c.blocks;
    }
}

// The style repeats every three levels: decimal, letters, Roman. Letters have no zero digit, so z
// (26) is followed by aa (27) and zz (702) by aaa (703). Roman numerals cover 1 to 3999; outside
// that range the number is written in decimal.
TEST(Markers, DecimalLettersAndRomanByLevel) {
    struct Case {
        std::uint8_t level;
        std::uint32_t number;
        const char* marker;
    } cases[] = {
        {0, 1, "1."},          {0, 10, "10."},
        {1, 1, "a."},          {1, 26, "z."},
        {1, 27, "aa."},        {1, 28, "ab."},
        {1, 52, "az."},        {1, 53, "ba."},
        {1, 702, "zz."},       {1, 703, "aaa."},
        {1, 0, "."},           {2, 4, "iv."},
        {2, 1994, "mcmxciv."}, {2, 3999, "mmmcmxcix."},
        {2, 4000, "4000."},    {2, 0, "0."},
        {3, 7, "7."},          {4, 2, "b."},
        {5, 9, "ix."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lists::marker_text(c.level, c.number), c.marker)
            << int(c.level) << " " << c.number;
    }
    const Numbers n = numbers("O0:|O0:|O1:|O1:|O0:");
    // These levels repeat the ones in the text above by hand and must match it block for block.
    // Each block there is numbered, which the dereference below relies on.
    const std::uint8_t levels[] = {0, 0, 1, 1, 0};
    std::vector<std::string> markers;
    for (std::size_t i = 0; i < n.size(); ++i) {
        markers.push_back(lists::marker_text(levels[i], *n[i]));
    }
    EXPECT_EQ(markers, (std::vector<std::string>{"1.", "2.", "a.", "b.", "3."}));
}

// Each level indents by two blanks. A line break inside an item indents the next line to the width
// of the marker, three blanks for "1. ", and an empty quoted line is a bare ">" with no blank
// behind it. An image's description is trimmed and put in brackets; if nothing is left, the image
// leaves no trace.
TEST(PlainText, WritesIndentsMarkersQuotesAndImages) {
    struct Case {
        const char* blocks;
        const char* text;
    } cases[] = {
        {"N:", ""},
        {"N:|N:", "\n"},
        {"O0:\"eins\"|O0:\"zwei\"", "1. eins\n2. zwei"},
        {"B1:\"x\"", "  \xE2\x97\xA6 x"},
        {"B0:\"a\"|B2:\"c\"", "\xE2\x80\xA2 a\n    \xE2\x96\xAA c"},
        {"L2:\"indented\"", "    indented"},
        {"Q2:", ">>"},
        {"Q1:\"zitat\"", "> zitat"},
        {"Q1:\"a\xE2\x80\xA8\"", "> a\n>"},
        {"O0:\"one\xE2\x80\xA8two\"", "1. one\n   two"},
        {"N:\"a\"@5x5/  word  \"b\"", "a[word]b"},
        {"N:\"a\"@5x5/   \"b\"", "ab"},
        {"N:{b,l=https://x.de}\"link\"", "link"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc_text::document(c.blocks).to_plain_text(), c.text) << c.blocks;
    }
}

TEST(PlainText, TheEditorsTextHasNoQuotePrefixes) {
    // The document's own plain text would start with "> zitat"; the editor's version leaves the
    // prefix out.
    const rte_model::state::EditorState st(doc_text::document("Q1:\"zitat\"|N:\"antwort\""));
    EXPECT_EQ(st.to_plain_text(), "zitat\nantwort");
}
