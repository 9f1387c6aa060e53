/*
 * Runs the typing commands, Enter, Backspace, Delete and paste, against the rules for quotes,
 * automatic formatting, undo steps and text that is not valid UTF-8. Most cases are table rows
 * with a starting state, a command, the expected state and a flag that is false where the text
 * stays as it was. Tests of the undo history apply the same commands to a state by hand, since
 * they have to look at the states between the steps. In the notation ^ is the caret, [ the anchor
 * and ] the head of a selection.
 */
#include "command_table.hpp"

#include <gtest/gtest.h>
#include <rte_model/state.hpp>

namespace state = rte_model::state;
using namespace command_table;
using doc_text::editor;
using doc_text::print;

TEST(QuoteRule, QuotedTextChangesOnlyAsAWhole) {
    // What counts is whether a quote would lose part of its text or be joined with other text.
    // Deleting from the start of "ab" up to the start of the quote removes a whole paragraph and
    // is allowed; starting after the "a" would leave a rest to be joined to the quote, so it is
    // refused.
    run({
        // Inside a quote nothing changes.
        {"Q1:\"ab^cd\"", type("x"), "Q1:\"ab^cd\"", false},
        {"Q1:\"ab^cd\"", backspace, "Q1:\"ab^cd\"", false},
        {"Q1:\"ab^cd\"", del, "Q1:\"ab^cd\"", false},
        {"Q1:\"ab^cd\"", [](auto& st) { st.paste_plain_text("x"); }, "Q1:\"ab^cd\"", false},
        // At its ends text goes into a paragraph of its own.
        {"Q1:\"abc^\"", type("x"), "Q1:\"abc\"|N:\"x^\"", true},
        {"Q1:\"^abc\"", type("x"), "N:\"x^\"|Q1:\"abc\"", true},
        {"Q2:^", type("x"), "Q2:|N:\"x^\"", true},
        // Enter inside splits it around an empty Normal paragraph.
        {"Q2:\"ab^cd\"", enter, "Q2:\"ab\"|N:^|Q2:\"cd\"", true},
        {"Q1:\"^ab\"", enter, "N:^|Q1:\"ab\"", true},
        {"Q1:\"ab^\"", enter, "Q1:\"ab\"|N:^", true},
        // A whole quote can be typed over; half of one cannot.
        {"Q1:\"[abc]\"", type("x"), "N:\"x^\"", true},
        {"Q1:\"]abc[\"", type("x"), "N:\"x^\"", true},
        {"Q1:\"[ab]c\"", type("x"), "Q1:\"[ab]c\"", false},
        // Ranges from or into a quote.
        {"N:\"a[b\"|Q1:\"c]d\"", type("x"), "N:\"a[b\"|Q1:\"c]d\"", false},
        {"N:\"a[b\"|Q1:\"]cd\"", backspace, "N:\"a[b\"|Q1:\"]cd\"", false},
        {"N:\"[ab\"|Q1:\"]cd\"", backspace, "Q1:\"^cd\"", true},
        {"Q1:\"ab[\"|N:\"c]d\"", backspace, "Q1:\"ab[\"|N:\"c]d\"", false},
        {"Q1:\"ab[\"|N:\"cd\"|N:\"ef]\"", backspace, "Q1:\"ab^\"", true},
        // Backspace after a quote and Delete before one remove only empty paragraphs.
        {"Q1:\"ab\"|N:\"^cd\"", backspace, "Q1:\"ab\"|N:\"^cd\"", false},
        {"Q1:\"ab\"|N:^", backspace, "Q1:\"ab^\"", true},
        {"N:\"x^\"|Q1:\"ab\"", del, "N:\"x^\"|Q1:\"ab\"", false},
        {"N:^|Q1:\"ab\"", del, "Q1:\"^ab\"", true},
        {"Q1:\"ab^\"|N:\"cd\"", del, "Q1:\"ab^\"|N:\"cd\"", false},
    });
}

// A caret at the end of a quote counts as outside it and as editable, because text typed there
// goes into a paragraph of its own. A range within the quote is not editable.
TEST(QuoteRule, QueriesForTheContextMenu) {
    auto st = editor("Q1:\"ab^cd\"");
    EXPECT_TRUE(st.caret_inside_quote());
    EXPECT_FALSE(st.selection_editable());
    st.set_cursor(0, 4, false);
    EXPECT_FALSE(st.caret_inside_quote());
    EXPECT_TRUE(st.selection_editable());
    st.set_selection({{0, 1}, {0, 2}});
    EXPECT_FALSE(st.selection_editable());
}

TEST(AutomaticFormatting, ListMarkersAndAddressesBecomeListsAndLinks) {
    // A marker becomes a list when its space is typed at a caret; the last two rows type the space
    // over a selection and stay plain. An existing indentation level is kept, as L2 turning into
    // B2 shows, and "2. " starts no list. A run that already has a link keeps its address even if
    // its text looks like another one.
    run({
        {"N:^", type("1. "), "O0:^", true},
        {"N:^", type("1) "), "O0:^", true},
        {"N:^", type("* "), "B0:^", true},
        {"N:^", type("- "), "B0:^", true},
        {"N:^", type("2. "), "N:\"2. ^\"", true},
        {"L2:^", type("- "), "B2:^", true},
        {"H:^", type("- "), "H:\"- ^\"", true},
        {"N:\"^text\"", type("* "), "B0:\"^text\"", true},
        {"N:^", type("see www.a.de "), "N:\"see \"{l=https://www.a.de}\"www.a.de\"\" ^\"", true},
        {"N:^", type("mail a@b.de "), "N:\"mail \"{l=mailto:a@b.de}\"a@b.de\"\" ^\"", true},
        {"N:{l=https://x.de}\"www.a.de^\"", type(" "), "N:{l=https://x.de}\"www.a.de\"\" ^\"",
         true},
        {"N:\"1.[x]\"", type(" "), "N:\"1. ^\"", true},
        {"N:\"www.a.de[x]\"", type(" "), "N:\"www.a.de ^\"", true},
    });
    auto st = editor("N:^");
    st.set_auto_format(false);
    type("- www.a.de ")(st);
    EXPECT_EQ(print(st), "N:\"- www.a.de ^\"");
}

// The first undo takes back only the conversion and leaves the typed characters, including the
// space that triggered it, so an unwanted list or link can be refused without typing again.
TEST(AutomaticFormatting, EachAutomaticChangeIsItsOwnUndoStep) {
    auto st = editor("N:^");
    type("1. ")(st);
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:\"1. ^\"");
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:^");

    st = editor("N:^");
    type("www.a.de ")(st);
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:\"www.a.de ^\"");
}

TEST(UndoGroups, WordsAndRunsOfDeletionsAreOneStepEach) {
    // The space belongs to the word it ends: typing "ab cd" gives the steps "ab " and "cd".
    auto st = editor("N:^");
    type("ab cd")(st);
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:\"ab ^\"");
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:^");
    EXPECT_FALSE(st.undo());

    st = editor("N:^");
    // Going from typing to deleting and back to typing opens a new step each time, so three undos
    // lead back to the empty paragraph.
    type("abcd")(st);
    repeat(3, backspace)(st);
    EXPECT_EQ(print(st), "N:\"a^\"");
    type("x")(st);
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:\"a^\"");
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:\"abcd^\"") << "three Backspaces are one step";
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:^");
}

TEST(Enter, ListsEndOnEmptyItemsAndFormattingCarriesOver) {
    // Enter on an empty item lowers its level by one and at level 0 leaves the list. An empty
    // paragraph has no run that could show a style, so two rows type an x after Enter: bold and
    // colour carry over, a link does not. Enter also links an address right before the caret, as a
    // space does.
    run({
        {"B2:^", enter, "B1:^", true},
        {"B0:^", enter, "N:^", true},
        {"O1:\"ab^\"", enter, "O1:\"ab\"|O1:^", true},
        {"N:\"a^b\"", enter, "N:\"a\"|N:\"^b\"", true},
        {"N:\"a[b\"|N:\"c]d\"", enter, "N:\"a\"|N:\"^d\"", true},
        {"N:{b,c=ff0000}\"abc^\"", then(enter, type("x")),
         "N:{b,c=ff0000}\"abc\"|N:{b,c=ff0000}\"x^\"", true},
        {"N:{l=https://a.de}\"a.de^\"", then(enter, type("x")),
         "N:{l=https://a.de}\"a.de\"|N:\"x^\"", true},
        {"N:\"go www.a.de^\"", enter, "N:\"go \"{l=https://www.a.de}\"www.a.de\"|N:^", true},
    });
}

TEST(Deletion, GraphemesListStepsAndBlockJoins) {
    // One press removes a whole grapheme, such as the three bytes of e with its combining mark. At
    // the start of a list item Backspace first takes the marker, then one level at a time, and
    // joins the block with the one before only once it is plain. A join keeps the kind of the
    // first block, but an empty first block is simply removed.
    run({
        {"N:\"ae\xCC\x88^x\"", backspace, "N:\"a^x\"", true}, // e + combining diaeresis
        {"N:\"a^\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDx\"", del, "N:\"a^x\"", true}, // thumbs up, tone
        {"B2:\"^x\"", backspace, "L2:\"^x\"", true},
        {"L2:\"^x\"", backspace, "L1:\"^x\"", true},
        {"N:\"a\"|L1:\"^x\"", repeat(2, backspace), "N:\"a^x\"", true},
        {"S:|N:\"^ab\"", backspace, "N:\"^ab\"", true},
        {"N:\"ab\"|S:\"^cd\"", backspace, "N:\"ab^cd\"", true},
        {"N:\"^ab\"", backspace, "N:\"^ab\"", false},
        {"N:\"ab^\"|N:\"cd\"", del, "N:\"ab^cd\"", true},
        {"N:\"ab^\"", del, "N:\"ab^\"", false},
        {"N:\"[ab]\"", del, "N:^", true},
    });
}

TEST(Typing, SoftBreaksReplaceRangeAndPastedLineBreaks) {
    run({
        {"N:\"ab^\"", [](auto& st) { st.insert_soft_break(); }, "N:\"ab\xE2\x80\xA8^\"", true},
        {"N:^", [](auto& st) { st.paste_plain_text("a\r\nb\rc"); }, "N:\"a\"|N:\"b\"|N:\"c^\"",
         true},
        {"N:\"Hallo Welt^\"",
         [](auto& st) {
             // "Welt" starts at byte 6, and the end offset 99 is clamped to the end of the block,
             // 10.
             st.replace_range({0, 6}, {0, 99}, "Wald");
         },
         "N:\"Hallo Wald^\"", true},
        {"Q1:\"zitat\"|N:^",
         [](auto& st) {
             // The replacement inside the quote is refused, yet the given range stays behind as
             // the selection.
             st.replace_range({0, 1}, {0, 2}, "x");
         },
         "Q1:\"z[i]tat\"|N:", false},
        {"N:{b}\"ab^\"", type("c"), "N:{b}\"abc^\"", true},
        {"O0:\"a^\"", [](auto& st) { st.paste_plain_text("b\nc"); }, "O0:\"ab\"|O0:\"c^\"", true},
    });
}

TEST(Paste, AddressesInThePastedTextBecomeLinksAsASecondStep) {
    run({
        {"N:^", [](auto& st) { st.paste_plain_text("www.a.de\nme@x.org"); },
         "N:{l=https://www.a.de}\"www.a.de\"|N:{l=mailto:me@x.org}\"me@x.org^\"", true},
        // The address already there stays plain unless the pasted text holds the same
        // characters.
        {"N:\"www.b.de ^\"", [](auto& st) { st.paste_plain_text("und x"); },
         "N:\"www.b.de und x^\"", true},
        {"N:\"www.b.de ^\"", [](auto& st) { st.paste_plain_text("www.b.de"); },
         "N:{l=https://www.b.de}\"www.b.de\"\" \"{l=https://www.b.de}\"www.b.de^\"", true},
        {"N:\"a[b\"|Q1:\"c]d\"", [](auto& st) { st.paste_plain_text("www.a.de"); },
         "N:\"a[b\"|Q1:\"c]d\"", false},
    });
    // Pasting leaves two steps, the inserted text and its links, so the first undo gives the same
    // characters without links.
    auto st = editor("N:^");
    st.paste_plain_text("see www.a.de");
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:\"see www.a.de^\"");
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:^");
}

TEST(Paste, ALongPasteIsLinkedInLinearTime) {
    std::string pasted;
    // The piece is 25 bytes long, so the loop adds it 8000 times, which makes 24,000 addresses.
    // Nothing here measures time; a cost growing with the square of the paste would show as a very
    // slow test.
    while (pasted.size() < 200'000) {
        pasted += "www.a.de www.b.de a@b.de ";
    }
    auto st = editor("N:\"before www.c.de ^\"");
    st.paste_plain_text(pasted);
    // One step for the text and one for all links together, however many addresses there are.
    EXPECT_EQ(st.undo_depth(), 2u);
}

// Text from outside may hold bytes that are not UTF-8; they count as characters of their own, so
// that no caret move or deletion lands inside something an operation cannot cut.
TEST(MalformedText, CaretMovesAndDeletionsPassOverStrayBytes) {
    // The literal is split because \x takes as many hex digits as follow and would swallow the b.
    // The text has 11 bytes: strays at 1, 3, 4 and 10, "ä" at 5 and 6, and U+FFFD at 7 to 9.
    const std::string text = "a\x80"
                             "b\xE2\x82\xC3\xA4\xEF\xBF\xBD\xBF";
    auto st = editor("N:^");
    st.paste_plain_text(text);
    std::vector<std::size_t> left;
    // The bound of 20 is above the 11 bytes, so it suffices if each move passes at least one byte,
    // and a caret that gets stuck fails the check below instead of looping forever.
    for (int i = 0; i < 20 && st.selection().head.offset > 0; ++i) {
        st.move_left(false);
        left.push_back(st.selection().head.offset);
    }
    EXPECT_EQ(st.selection().head.offset, 0u);
    for (std::size_t inside : {6u, 8u, 9u}) { // inside "ä" and a real U+FFFD
        EXPECT_TRUE(std::find(left.begin(), left.end(), inside) == left.end()) << inside;
    }
    // From offset 0, a round deletes the character after the caret, types an x, steps over the
    // next character and deletes that one backwards. This brings deletion in both directions to
    // the stray bytes; once nothing follows the caret, a round only adds and removes its x.
    for (int i = 0; i < 20; ++i) {
        st.delete_forward();
        st.insert_text("x");
        st.move_right(false);
        st.delete_backward();
    }
    for (int i = 0; i < 40; ++i) {
        st.delete_backward();
    }
    st.select_all();
    st.delete_forward();
    EXPECT_EQ(print(st), "N:^");
    EXPECT_EQ(st.document().clamp_position(0, 0), (rte_model::doc::Position{0, 0}));
    // Of two stray bytes each is a character, so 1 is a boundary, while the three bytes of an
    // encoded U+FFFD belong together.
    EXPECT_TRUE(rte_model::doc::is_char_boundary("\x80\x80", 1));
    EXPECT_FALSE(rte_model::doc::is_char_boundary("\xEF\xBF\xBD", 2)) << "a real U+FFFD";
}
