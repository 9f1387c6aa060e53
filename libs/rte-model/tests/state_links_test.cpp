/*
 * Checks how links are found, set and removed on an editor state that is built from a compact text
 * notation and printed back in it. There ^ is the caret, [ the anchor and ] the head of a
 * selection, | separates blocks, and l= in braces gives the link of the run that follows. Cases
 * that need return values or undo drive a state directly instead of going through a table.
 */
#include "command_table.hpp"

#include <gtest/gtest.h>
#include <rte_model/state.hpp>

namespace state = rte_model::state;
using namespace command_table;
using doc_text::editor;
using doc_text::print;

TEST(LinkAtCursor, InsideOrRightAfterALinkButNotRightBeforeIt) {
    auto st = editor("N:\"see \"{l=https://a.de}\"a.de\"{b,l=https://a.de}\"/x\"\" now\"");
    // The linked runs cover bytes 4 to 8 and 8 to 10, so 5 lies inside the first run and 10 right
    // after the second.
    for (std::size_t offset : {5u, 4u + 6u}) {
        st.set_cursor(0, offset, false);
        EXPECT_EQ(st.link_at_cursor(), (state::LinkAtCursor{"https://a.de", 0, 4, 10}))
            << "runs of one address form one span, whatever their style; offset " << offset;
    }
    st.set_cursor(0, 4, false);
    EXPECT_FALSE(st.link_at_cursor());
    st.set_selection({{0, 10}, {0, 12}});
    EXPECT_FALSE(st.link_at_cursor()) << "a selection starting after the link";

    st = editor("N:{l=https://a.de}\"a\"{l=https://b.de}\"b\"");
    st.set_cursor(0, 1, false);
    EXPECT_EQ(st.link_at_cursor()->address, "https://a.de");
    EXPECT_EQ(st.link_dialog_values(), (state::LinkDialogValues{"https://a.de", "a"}));
    // The selection covers both links, and the dialog takes the address of the first.
    st.set_selection({{0, 0}, {0, 2}});
    EXPECT_EQ(st.link_dialog_values().address, "https://a.de");

    st = editor("N:\"a[bc]d\"");
    EXPECT_EQ(st.link_dialog_values(), (state::LinkDialogValues{"", "bc"}));
    st = editor("N:\"a[b\"|N:\"c]d\"");
    EXPECT_EQ(st.link_dialog_values(), (state::LinkDialogValues{"", ""}));
}

TEST(InsertLink, SetsReplacesAndRefuses) {
    const auto link = [](const char* address, const char* text) {
        return [=](state::EditorState& st) { st.insert_link(address, text); };
    };
    run({
        {"N:\"x ^\"", link("www.a.de", ""), "N:\"x \"{l=https://www.a.de}\"https://www.a.de^\"",
         true},
        {"N:\"x ^\"", link("me@a.de", ""), "N:\"x \"{l=mailto:me@a.de}\"me@a.de^\"", true},
        {"N:{b}\"a[bc]d\"", link("a.de", "Seite"), "N:{b}\"a\"{b,l=https://a.de}\"Seite^\"{b}\"d\"",
         true},
        {"N:\"a[b\"|Q1:\"c\"|N:\"d]e\"", link("a.de", "ignored"),
         "N:\"a[\"{l=https://a.de}\"b\"|Q1:\"c\"|N:{l=https://a.de}\"d]\"\"e\"", true},
        {"N:^", link("a.de", "zwei\r\nZeilen"), "N:{l=https://a.de}\"zwei  Zeilen^\"", true},
        {"N:\"a[b]c\"", link("two words", ""), "N:\"a[b]c\"", false},
        {"N:\"a[b]c\"", link("ftp://a.de", ""), "N:\"a[b]c\"", false},
        {"Q1:\"ab^cd\"", link("a.de", ""), "Q1:\"ab^cd\"", false},
        {"Q1:\"abcd^\"", link("a.de", "x"), "Q1:\"abcd\"|N:{l=https://a.de}\"x^\"", true},
    });
    // The caret at offset 8 only touches the link, yet the whole link is replaced and its bold
    // style kept.
    auto st = editor("N:\"see \"{b,l=https://a.de}\"a.de^\"");
    ASSERT_TRUE(st.insert_link("b.de", "Bee"));
    EXPECT_EQ(print(st), "N:\"see \"{b,l=https://b.de}\"Bee^\"");
    ASSERT_TRUE(st.undo());
    // The step was recorded with the link selected as the target.
    EXPECT_EQ(print(st), "N:\"see [\"{b,l=https://a.de}\"a.de]\"");
    EXPECT_FALSE(st.insert_link("ftp://x.de", "x"));
}

TEST(RemoveLink, AtACaretTheWholeLinkOverASelectionOnlyItsPart) {
    run({
        {"N:{l=https://a.de}\"ab^cd\"", [](auto& st) { st.remove_link(); }, "N:\"ab^cd\"", true},
        {"N:{l=https://a.de}\"a[bc]d\"", [](auto& st) { st.remove_link(); },
         "N:{l=https://a.de}\"a[\"\"bc]\"{l=https://a.de}\"d\"", true},
        {"N:\"ab^\"", [](auto& st) { st.remove_link(); }, "N:\"ab^\"", false},
        {"Q1:{l=https://a.de}\"ab^cd\"", [](auto& st) { st.remove_link(); },
         "Q1:{l=https://a.de}\"ab^cd\"", false},
    });
}
