/*
 * Checks the parts of the editor state beneath the editing commands: caret moves, selection
 * clamping, the style at the caret and the undo history. Caret moves are compared with the
 * system's Unicode grapheme data, which is parsed into byte offsets first; the other tests start
 * from a short notation in which ^ is the caret, [ the anchor and ] the head. The undo tests call
 * push_undo without changing any text, so what they observe is the grouping of steps, the saved
 * selections and the revision count.
 */
#include "doc_text.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <rte_model/state.hpp>
#include <sstream>

namespace doc = rte_model::doc;
namespace state = rte_model::state;
using doc_text::editor;
using doc_text::print;
using state::EditKind;

namespace {

constexpr const char* grapheme_tests = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

// One line of the test data as UTF-8 text with its expected break offsets; the raw line is kept to
// name the case when a check fails.
struct BreakCase {
    std::string text;
    std::vector<std::size_t> boundaries; // byte offsets, including 0 and the end
    std::string line;
};

// Lines like "÷ 0020 × 0308 ÷ 0020 ÷	#  comment".
std::vector<BreakCase> read_break_tests(const char* path) {
    std::vector<BreakCase> out;
    // A file that cannot be opened gives an empty result and no error, so the caller has to check
    // the number of cases.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Without a # the find returns npos and substr keeps the whole line. Lines holding nothing
        // but a comment leave a blank body and are skipped below.
        const std::string body = line.substr(0, line.find('#'));
        if (body.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        BreakCase c;
        c.line = line;
        std::istringstream words(body);
        std::string w;
        while (words >> w) {
            if (w == "\xC3\xB7") { // ÷
                // The offset is the length of the text built so far. For 0020 × 0308 ÷ 0020
                // between two outer ÷ signs the code points take 1, 2 and 1 bytes, which gives the
                // boundaries 0, 3 and 4.
                c.boundaries.push_back(c.text.size());
            } else if (w != "\xC3\x97") { // ×
                ostrel_core::text::append_utf8(c.text,
                                               static_cast<char32_t>(std::stoul(w, nullptr, 16)));
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace

TEST(CaretMoves, EveryLineOfTheUnicodeGraphemeTestsMovesBoundaryByBoundary) {
    const auto cases = read_break_tests(grapheme_tests);
    // Without this a missing or cut-off data file would let the loop below pass with few cases or
    // none.
    ASSERT_GT(cases.size(), 500u) << "unicode-data's " << grapheme_tests << " is missing";
    for (const BreakCase& c : cases) {
        state::EditorState st(doc::Document::from_blocks({doc::Block::plain(c.text)}));
        std::vector<std::size_t> right{st.selection().head.offset};
        // With n boundaries the caret needs n - 1 moves, and the one left over must stay put at
        // the end. The bound also ends the loop when the caret stops too often; the surplus
        // offsets then fail the comparison.
        for (std::size_t i = 0; i < c.boundaries.size(); ++i) {
            st.move_right(false);
            if (st.selection().head.offset == right.back()) {
                break;
            }
            right.push_back(st.selection().head.offset);
        }
        EXPECT_EQ(right, c.boundaries) << c.line;

        // The way back starts where the moves to the right ended, so its offsets are collected
        // from last to first and reversed before the comparison.
        std::vector<std::size_t> left{st.selection().head.offset};
        for (std::size_t i = 0; i < c.boundaries.size(); ++i) {
            st.move_left(false);
            if (st.selection().head.offset == left.back()) {
                break;
            }
            left.push_back(st.selection().head.offset);
        }
        std::reverse(left.begin(), left.end());
        EXPECT_EQ(left, c.boundaries) << c.line;
    }
}

// Stepping from the end of one block to the start of the next costs a move of its own: from offset
// 0 of "ab" the third move reaches offset 0 of "c".
TEST(CaretMoves, CrossBlocksAndStopAtTheEnds) {
    auto st = editor("N:\"^ab\"|N:\"c\"");
    st.move_left(false);
    EXPECT_EQ(print(st), "N:\"^ab\"|N:\"c\"");
    st.move_right(false);
    st.move_right(false);
    st.move_right(false);
    EXPECT_EQ(print(st), "N:\"ab\"|N:\"^c\"");
    st.move_right(false);
    st.move_right(false);
    EXPECT_EQ(print(st), "N:\"ab\"|N:\"c^\"");
    st.move_left(false);
    st.move_left(false);
    EXPECT_EQ(print(st), "N:\"ab^\"|N:\"c\"");
}

// The anchor is at 3 and the head at 1. One plain move goes to an end of the range, 1 or 3, and
// does not step a character further.
TEST(CaretMoves, ABackwardSelectionCollapsesToItsEarlierOrLaterEnd) {
    auto st = editor("N:\"a]bc[d\"");
    st.move_left(false);
    EXPECT_EQ(print(st), "N:\"a^bcd\"");
    st = editor("N:\"a]bc[d\"");
    st.move_right(false);
    EXPECT_EQ(print(st), "N:\"abc^d\"");
}

TEST(CaretMoves, ExtendingNeverMovesTheAnchor) {
    auto st = editor("N:\"a^b\"|N:\"c\"");
    st.move_right(true);
    st.move_right(true);
    EXPECT_EQ(print(st), "N:\"a[b\"|N:\"]c\"");
    // Three moves back take the head from the second block to offsets 2, 1 and 0 of the first,
    // past the anchor at 1, which turns the selection backward.
    st.move_left(true);
    st.move_left(true);
    st.move_left(true);
    EXPECT_EQ(print(st), "N:\"]a[b\"|N:\"c\"");
    st.select_all();
    EXPECT_EQ(print(st), "N:\"[ab\"|N:\"c]\"");
}

TEST(Selection, OutsidePositionsAreClampedNeverRefused) {
    auto st = editor("N:\"a\xC3\xA4\"|N:\"xyz\"");
    // Block and offset are clamped separately: block 9 becomes the last one, 1, and offset 99 its
    // length, 3. An offset inside a character goes back to that character's start.
    st.set_cursor(9, 99, false);
    EXPECT_EQ(st.selection().head, (doc::Position{1, 3}));
    st.set_cursor(0, 2, false); // inside "ä"
    EXPECT_EQ(st.selection().head, (doc::Position{0, 1}));
    st.set_selection({{0, 99}, {5, 1}});
    EXPECT_EQ(st.selection(), (state::Selection{{0, 3}, {1, 1}}));
    // Moving the caret or the selection is no edit, so neither the revision nor the undo history
    // grows.
    EXPECT_EQ(st.revision(), 0u);
    EXPECT_EQ(st.undo_depth(), 0u);
}

TEST(Selection, OnlyAnEffectiveChangeDropsThePendingStyleAndClosesTheGroup) {
    // The pending style is set by formatting commands; here a caret change that stays put must
    // keep the typing group open, and any real move must close it.
    auto st = editor("N:\"ab^c\"");
    st.push_undo(EditKind::Typing);
    st.set_cursor(0, 2, false);
    EXPECT_EQ(st.last_edit(), EditKind::Typing);
    // Offset 99 is clamped to 3, which still differs from 2, so the head really moves and the
    // typing group ends.
    st.set_cursor(0, 99, true);
    EXPECT_EQ(st.last_edit(), EditKind::Other);
}

TEST(Styles, CurrentStyleReadsTheFirstSelectedCharacter) {
    auto st = editor("N:{b}\"ab\"{i}\"cd\"");
    st.set_selection({{0, 2}, {0, 4}});
    EXPECT_TRUE(st.current_style().italic);
    st.set_cursor(0, 2, false);
    EXPECT_TRUE(st.current_style().bold) << "the character before the caret";
    st.set_cursor(0, 0, false);
    EXPECT_TRUE(st.current_style().bold) << "the first run at a block's start";
    st = editor("N:^");
    EXPECT_EQ(st.current_style(), doc::RunStyle{});
}

// Typing at the edge of a link must not lengthen it, so typing_style drops the link there while
// current_style still reports it. The link covers bytes 4 to 8: 7 is inside, 8 is not.
TEST(Styles, TypingStyleKeepsALinkOnlyStrictlyInsideIt) {
    auto st = editor("N:\"see \"{l=https://a.de}\"a.de\"\" now\"");
    st.set_cursor(0, 8, false); // right after the link
    EXPECT_FALSE(st.typing_style().link);
    EXPECT_TRUE(st.current_style().link);
    st.set_cursor(0, 7, false);
    EXPECT_EQ(st.typing_style().link, "https://a.de");
    st = editor("N:{l=https://a.de}\"a.de^\"");
    EXPECT_FALSE(st.typing_style().link) << "nothing follows the caret";
    st = editor("N:{l=https://a.de}\"a.de\"{l=https://b.de}\"b.de\"");
    st.set_cursor(0, 4, false);
    EXPECT_FALSE(st.typing_style().link) << "between two different links";
}

TEST(Undo, RunsOfOneKindShareASnapshotAndOtherAlwaysOpensAStep) {
    auto st = editor("N:\"^\"");
    st.push_undo(EditKind::Typing);
    st.push_undo(EditKind::Typing);
    EXPECT_EQ(st.undo_depth(), 1u);
    st.set_last_edit(EditKind::Other); // a typed space closes the word
    st.push_undo(EditKind::Typing);
    st.push_undo(EditKind::Typing);
    EXPECT_EQ(st.undo_depth(), 2u);
    st.push_undo(EditKind::Deleting);
    st.push_undo(EditKind::Deleting);
    st.push_undo(EditKind::Deleting);
    EXPECT_EQ(st.undo_depth(), 3u);
    st.push_undo(EditKind::Other);
    st.push_undo(EditKind::Other);
    EXPECT_EQ(st.undo_depth(), 5u);
    // The revision counts all nine push_undo calls, also those that joined an open group and saved
    // no snapshot.
    EXPECT_EQ(st.revision(), 9u);
}

TEST(Undo, TheHistoryHoldsFiveHundredSteps) {
    auto st = editor("N:\"abc^\"");
    for (int i = 0; i < 501; ++i) {
        // The caret is set before the push because the step saves the selection. With the offset
        // running through 0 to 3, the selection restored last tells which step was the oldest one
        // kept.
        st.set_cursor(0, static_cast<std::size_t>(i % 4), false);
        st.push_undo(EditKind::Other);
    }
    EXPECT_EQ(st.undo_depth(), 500u);
    int undone = 0;
    while (st.undo()) {
        ++undone;
    }
    EXPECT_EQ(undone, 500);
    // The oldest step, taken at offset 0, was dropped: the earliest kept one was taken at 1.
    EXPECT_EQ(st.selection().head.offset, 1u);
    EXPECT_EQ(st.redo_depth(), 500u);
}

TEST(Undo, RestoresTheEarlierSelectionAndAChangeAfterUndoEndsRedo) {
    auto st = editor("N:\"a^bc\"");
    st.push_undo(EditKind::Other);
    st.set_cursor(0, 3, false);
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:\"a^bc\"");
    EXPECT_EQ(st.last_edit(), EditKind::Other);
    // Redo returns to the caret at 3, where it stood when undo was called, not to the one saved by
    // push_undo.
    ASSERT_TRUE(st.redo());
    EXPECT_EQ(print(st), "N:\"abc^\"");
    ASSERT_TRUE(st.undo());
    st.push_undo(EditKind::Other);
    EXPECT_FALSE(st.redo());
}

TEST(Undo, AnEmptyStackChangesNothing) {
    auto st = editor("N:\"a^\"");
    EXPECT_FALSE(st.undo());
    EXPECT_FALSE(st.redo());
    EXPECT_EQ(st.revision(), 0u);
}

// The edit pushed first makes the revision, the undo depth and the last edit differ from their
// initial values, so the checks show a real reset. Automatic formatting is switched off beforehand
// and has to stay off.
TEST(EditorState, ReplacingTheDocumentResetsAllButAutomaticFormatting) {
    auto st = editor("N:\"ab^\"");
    st.set_auto_format(false);
    st.push_undo(EditKind::Typing);
    st.replace_document(doc::Document::from_plain_text("x\ny"));
    EXPECT_EQ(print(st), "N:\"^x\"|N:\"y\"");
    EXPECT_EQ(st.revision(), 0u);
    EXPECT_EQ(st.undo_depth(), 0u);
    EXPECT_EQ(st.last_edit(), EditKind::Other);
    EXPECT_FALSE(st.auto_format());
}
