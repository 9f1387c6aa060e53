#include "command_table.hpp"

#include <gtest/gtest.h>
#include <rte_model/state.hpp>

namespace doc = rte_model::doc;
namespace state = rte_model::state;
using namespace command_table;
using doc_text::editor;
using doc_text::print;

namespace {

Command paste(const char* fragment) {
    return [fragment](state::EditorState& st) {
        auto blocks = doc_text::document(fragment).blocks();
        st.insert_fragment(blocks);
    };
}

doc::InlineImage picture() {
    return doc::InlineImage{"image/png", "", doc_text::shared_test_bytes(), 10, 10};
}

} // namespace

TEST(Fragments, CopyingCutsTheFirstAndLastBlock) {
    auto st = editor("O0:\"one\"|O0:\"tw[o\"|Ne:{b}\"thr]ee\"");
    EXPECT_EQ(print(*st.selected_fragment()), "N:\"o\"|Ne:{b}\"thr\"");
    st = editor("N:\"a{b}\"{b}\"[bc]\"\"d\"");
    EXPECT_EQ(print(*st.selected_fragment()), "N:{b}\"bc\"");
    st = editor("Q2:\"[ab\"|N:\"c]\"");
    EXPECT_EQ(print(*st.selected_fragment()), "Q2:\"ab\"|N:\"c\"");
    st = editor("N:\"a^b\"");
    EXPECT_FALSE(st.selected_fragment());
}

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
    EXPECT_EQ(st.revision(), 0u);
}

TEST(Images, InsertedWithoutStyleAndChangedOnlyWhenDifferent) {
    run({
        {"N:{b}\"ab^\"", [](auto& st) { st.insert_image(picture()); }, "N:{b}\"ab\"@10x10^", true},
        {"N:\"a[bc]d\"", [](auto& st) { st.insert_image(picture()); }, "N:\"a\"@10x10\"^d\"", true},
        {"Q1:\"a^b\"", [](auto& st) { st.insert_image(picture()); }, "Q1:\"a^b\"", false},
        {"N:\"a\"@10x10\"b^\"",
         [](auto& st) {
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
             st.set_image_alt({0, 0}, "Bild");
         },
         "N:\"a\"@10x10\"b^\"", false},
        {"Q1:\"a\"@10x10\"b^\"",
         [](auto& st) {
             st.set_image_alt({0, 1}, "Bild");
         },
         "Q1:\"a\"@10x10\"b^\"", false},
    });
}

TEST(Images, TheSelectionCoversAnImageOnlyExactly) {
    auto st = editor("N:\"a[\"@10x10]\"b\"");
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
