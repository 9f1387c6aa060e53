/*
 * Checks commands that move whole pieces of content: copying and pasting fragments, inserting and
 * changing images, and replacing the signature. The commands are run from tables of document
 * before, document after and whether a step is recorded. Positions are a block and an offset
 * within it, and an image takes up one offset, like a character. Quoted text mostly refuses these
 * changes, and several rows exist to show that it stays as it was.
 */
#include "command_table.hpp"

#include <gtest/gtest.h>
#include <rte_model/state.hpp>

namespace doc = rte_model::doc;
namespace state = rte_model::state;
using namespace command_table;
using doc_text::editor;
using doc_text::print;

namespace {

// Only the pointer is captured and the fragment is parsed when the command runs, so the text has
// to outlive the command. String literals do.
Command paste(const char* fragment) {
    return [fragment](state::EditorState& st) {
        // The blocks are held in a variable of their own because the parsed document is a
        // temporary that ends with this line.
        auto blocks = doc_text::document(fragment).blocks();
        st.insert_fragment(blocks);
    };
}

doc::InlineImage picture() {
    return doc::InlineImage{"image/png", "", doc_text::shared_test_bytes(), 10, 10};
}

} // namespace

TEST(Fragments, CopyingCutsTheFirstAndLastBlock) {
    // The first block is cut in its middle and comes out as a plain paragraph, no longer a list
    // item. The last one keeps its alignment although its end is missing.
    auto st = editor("O0:\"one\"|O0:\"tw[o\"|Ne:{b}\"thr]ee\"");
    EXPECT_EQ(print(*st.selected_fragment()), "N:\"o\"|Ne:{b}\"thr\"");
    // The first {b} stands inside the quotation marks, so it is literal text and not a style.
    st = editor("N:\"a{b}\"{b}\"[bc]\"\"d\"");
    EXPECT_EQ(print(*st.selected_fragment()), "N:{b}\"bc\"");
    // Selected from its very start, the first block keeps its kind, here a quote of depth 2.
    st = editor("Q2:\"[ab\"|N:\"c]\"");
    EXPECT_EQ(print(*st.selected_fragment()), "Q2:\"ab\"|N:\"c\"");
    // A caret without a selection gives no fragment at all, as opposed to an empty one.
    st = editor("N:\"a^b\"");
    EXPECT_FALSE(st.selected_fragment());
}

// The first pasted block joins the text before the caret and the last one takes the text after it;
// blocks between them stay whole. An empty paragraph takes on the pasted block's kind, while one
// with text or a signature keeps its own and passes it on. Inside a quote pasting is refused, but
// at its end the text goes into a new plain paragraph below.
TEST(Fragments, PastingJoinsTheBlocksAroundTheCaret) {
    run({
        {"N:\"ab^cd\"", paste("N:{b}\"x\""), "N:\"ab\"{b}\"x^\"\"cd\"", true},
        {"N:\"ab^cd\"", paste("N:\"x\"|N:\"y\"|N:\"z\""), "N:\"abx\"|N:\"y\"|N:\"z^cd\"", true},
        {"N:^", paste("B1:\"x\""), "B1:\"x^\"", true},
        {"N:\"a^b\"", paste("B1:\"x\""), "N:\"ax^b\"", true},
        {"S:\"ab^\"", paste("N:\"x\"|Q1:\"y\""), "S:\"abx\"|S:\"y^\"", true},
        {"N:\"a^\"", paste("Q1:\"x\"|Q2:\"y\""), "N:\"ax\"|N:\"y^\"", true},
        {"N:\"a[b]c\"", paste("N:\"x\""), "N:\"ax^c\"", true},
        {"Q1:\"ab^cd\"", paste("N:\"x\""), "Q1:\"ab^cd\"", false},
        {"Q1:\"ab^\"", paste("N:\"x\""), "Q1:\"ab\"|N:\"x^\"", true},
    });
    auto st = editor("N:\"a^\"");
    EXPECT_FALSE(st.insert_fragment({}));
    // An empty fragment is reported as not inserted and leaves the revision alone, so there is
    // nothing to undo.
    EXPECT_EQ(st.revision(), 0u);
}

TEST(Images, InsertedWithoutStyleAndChangedOnlyWhenDifferent) {
    run({
        {"N:{b}\"ab^\"", [](auto& st) { st.insert_image(picture()); }, "N:{b}\"ab\"@10x10^", true},
        {"N:\"a[bc]d\"", [](auto& st) { st.insert_image(picture()); }, "N:\"a\"@10x10\"^d\"", true},
        {"Q1:\"a^b\"", [](auto& st) { st.insert_image(picture()); }, "Q1:\"a^b\"", false},
        {"N:\"a\"@10x10\"b^\"",
         [](auto& st) {
             // Offset 1 is the image, right behind the "a". A size of zero is raised to 1 by 1 so
             // that the image can't vanish.
             st.set_image_size({0, 1}, 0, 0);
         },
         "N:\"a\"@1x1\"b^\"", true},
        {"N:\"a\"@10x10\"b^\"",
         [](auto& st) {
             st.set_image_size({0, 1}, 10, 10);
         },
         "N:\"a\"@10x10\"b^\"", false},
        {"N:\"a\"@10x10\"b^\"",
         [](auto& st) {
             st.set_image_alt({0, 1}, "Bild");
         },
         "N:\"a\"@10x10/Bild\"b^\"", true},
        {"N:\"a\"@10x10\"b^\"",
         [](auto& st) {
             // Offset 0 is the letter "a" and not an image, so the call does nothing and records
             // nothing.
             st.set_image_alt({0, 0}, "Bild");
         },
         "N:\"a\"@10x10\"b^\"", false},
        {"Q1:\"a\"@10x10\"b^\"",
         [](auto& st) {
             // The position is right, but the image lies in a quote and can't be changed.
             st.set_image_alt({0, 1}, "Bild");
         },
         "Q1:\"a\"@10x10\"b^\"", false},
    });
}

TEST(Images, TheSelectionCoversAnImageOnlyExactly) {
    auto st = editor("N:\"a[\"@10x10]\"b\"");
    // The selection has to contain the image and nothing else. One more letter, or the paragraph
    // break behind it, is enough for no image to be reported.
    const auto covered = st.selected_image();
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->offset, 1u);
    EXPECT_EQ(covered->image->width, 10u);
    st = editor("N:\"a[\"@10x10\"b]\"");
    EXPECT_FALSE(st.selected_image());
    st = editor("N:\"a[\"@10x10|N:\"]b\"");
    EXPECT_FALSE(st.selected_image());
    st = editor("N:\"a]\"@10x10[\"b\"");
    EXPECT_TRUE(st.selected_image()) << "either direction";
}

namespace {

// An empty text becomes an empty list of blocks without going through the parser, since removing a
// signature is different from setting one with an empty paragraph.
Command sign(const char* blocks) {
    return [blocks](state::EditorState& st) {
        st.replace_signature(blocks[0] == '\0' ? std::vector<doc::Block>{}
                                               : doc_text::document(blocks).blocks());
    };
}

} // namespace

// A stretch is a run of neighbouring signature blocks, replaced as a whole, so two old blocks can
// give way to one new one. The caret keeps its block and offset where it can: offset 5 in "lange"
// becomes 2 in "ab". A step is recorded in every row, even where there was no signature to remove.
TEST(Signature, ReplacesTheFirstStretchOrGoesAboveTheQuoteOrAtTheEnd) {
    run({
        // Replaced where it stands, the quoted message untouched.
        {"N:^|N:|S:\"alt\"|S:\"zwei\"|H:\"Von:\"|Q1:\"x\"", sign("N:\"neu\""),
         "N:^|N:|S:\"neu\"|H:\"Von:\"|Q1:\"x\"", true},
        // Without one: right above the quote header, or the quote, or at the end.
        {"N:^|N:|H:\"Von:\"|Q1:\"x\"", sign("N:\"neu\""), "N:^|N:|S:\"neu\"|H:\"Von:\"|Q1:\"x\"",
         true},
        {"N:\"a^\"|Q2:\"x\"", sign("N:\"neu\""), "N:\"a^\"|S:\"neu\"|Q2:\"x\"", true},
        {"N:\"a^\"", sign("N:\"neu\"|N:\"zwei\""), "N:\"a^\"|S:\"neu\"|S:\"zwei\"", true},
        // Only the first stretch counts.
        {"S:\"a\"|N:^|S:\"b\"", sign("N:\"neu\""), "S:\"neu\"|N:^|S:\"b\"", true},
        // Every given block becomes a signature paragraph and keeps its runs.
        {"N:^", sign("Q1:{b}\"x\"|H:\"y\""), "N:^|S:{b}\"x\"|S:\"y\"", true},
        // An empty list removes it; a document of nothing else keeps one empty paragraph.
        {"N:^|S:\"alt\"", sign(""), "N:^", true},
        {"S:\"al^t\"", sign(""), "N:^", true},
        {"N:\"a^\"", sign(""), "N:\"a^\"", true},
        // The caret inside a longer signature is clamped into the shorter one.
        {"N:|S:\"lange^\"", sign("N:\"ab\""), "N:|S:\"ab^\"", true},
        // The same signature again is still a step of its own.
        {"N:^|S:\"a\"", sign("N:\"a\""), "N:^|S:\"a\"", true},
    });
}

TEST(Signature, IsOneUndoStepAndDropsThePendingStyle) {
    // The caret stands outside the signature, so it should be in the same place after the
    // replacement, the undo and the redo.
    auto st = editor("N:\"ab^\"|S:\"alt\"");
    st.toggle_mark(doc::Mark::Bold);
    // Makes sure a style is really pending; otherwise the check after the replacement would pass
    // without proving anything.
    ASSERT_TRUE(st.pending_style());
    st.replace_signature(doc_text::document("N:\"neu\"|N:\"zwei\"").blocks());
    EXPECT_FALSE(st.pending_style());
    EXPECT_EQ(print(st), "N:\"ab^\"|S:\"neu\"|S:\"zwei\"");
    // A single undo has to bring back the old signature although one block was replaced by two.
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:\"ab^\"|S:\"alt\"");
    ASSERT_TRUE(st.redo());
    EXPECT_EQ(print(st), "N:\"ab^\"|S:\"neu\"|S:\"zwei\"");
}
