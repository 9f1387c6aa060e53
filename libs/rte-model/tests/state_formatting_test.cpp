/*
 * Checks character and paragraph formatting through tables of editing commands. A row gives the
 * document before, the command, the document after and whether an undo step is recorded. In the
 * notation "^" is the caret, square brackets enclose the selection and braces hold a run's style,
 * so the expected text also pins down where the caret ends up. At a caret, character commands
 * change a pending style that waits for the next typed text; over a selection they change the text
 * itself.
 */
#include "command_table.hpp"

#include <gtest/gtest.h>
#include <rte_model/state.hpp>

namespace doc = rte_model::doc;
using namespace command_table;
using doc_text::editor;
using doc_text::print;

namespace {

// Kept as named commands so that tables can combine them with then and repeat, and tests can call
// them directly on an editor.
Command bold = [](auto& st) { st.toggle_mark(doc::Mark::Bold); };
Command grow = [](auto& st) { st.grow_font(); };
Command shrink = [](auto& st) { st.shrink_font(); };
Command indent = [](auto& st) { st.indent(); };

} // namespace

// A pending style isn't part of the document, so setting it prints nothing new and records no
// step. Moving the caret away and back discards it, which is why the "c" in the second row is
// plain. The style starts from the text at the caret: toggling bold inside bold text makes the
// next letter plain, and growing from 20 gives 22.
TEST(CharacterFormatting, AtACaretThePendingStyleReachesTheTypedText) {
    run({
        {"N:\"ab^\"", then(bold, type("c")), "N:\"ab\"{b}\"c^\"", true},
        {"N:\"ab^\"",
         then(bold, then([](auto& st) { st.move_left(false); },
                         then([](auto& st) { st.move_right(false); }, type("c")))),
         "N:\"abc^\"", true},
        {"N:\"ab^\"", bold, "N:\"ab^\"", false},
        {"N:{b}\"ab^\"", then(bold, type("c")), "N:{b}\"ab\"\"c^\"", true},
        // Cleared at a caret inside a link: the typed text keeps only the link.
        {"N:{b,c=ff0000,l=https://a.de}\"ab^c\"",
         then([](auto& st) { st.clear_formatting(); }, type("x")),
         "N:{b,c=ff0000,l=https://a.de}\"ab\"{l=https://a.de}\"x^\"{b,c=ff0000,l=https://"
         "a.de}\"c\"",
         true},
        {"N:{z=20}\"ab^\"", then(grow, type("c")), "N:{z=20}\"ab\"{z=22}\"c^\"", true},
    });
    // Three changes at one caret build on each other; a later one must not replace the earlier
    // ones.
    auto st = editor("N:\"ab^\"");
    st.toggle_mark(doc::Mark::Bold);
    st.toggle_mark(doc::Mark::Italic);
    st.set_text_color(0x336699);
    st.set_cursor(0, 2, false); // the caret's own place keeps the pending style
    ASSERT_TRUE(st.pending_style());
    EXPECT_TRUE(st.pending_style()->bold);
    EXPECT_TRUE(st.pending_style()->italic);
    EXPECT_EQ(st.pending_style()->color, 0x336699u);
    // While a style is pending, it is what the editor reports as current, not the style of the
    // text at the caret.
    EXPECT_EQ(st.current_style(), *st.pending_style());
}

// Bold is removed only if the whole selection already has it; a mixed selection becomes bold
// throughout, and runs that end up with equal styles merge. Quoted blocks inside the selection are
// passed over. Clearing the formatting leaves the link in place, as it is content and not style.
TEST(CharacterFormatting, OverASelectionEveryNonQuoteBlockChanges) {
    run({
        {"N:{b}\"[ab\"\"cd]\"", bold, "N:{b}\"[abcd]\"", true},
        {"N:{b}\"[abcd]\"", bold, "N:\"[abcd]\"", true},
        {"N:\"a[bc]d\"", [](auto& st) { st.set_highlight(0xFFFF00); },
         "N:\"a[\"{h=ffff00}\"bc]\"\"d\"", true},
        {"N:\"[a\"|Q1:\"b\"|N:\"c]\"", bold, "N:{b}\"[a\"|Q1:\"b\"|N:{b}\"c]\"", true},
        // Kept on purpose: a character command over quoted text alone still records a step.
        {"Q1:\"[ab]\"", bold, "Q1:\"[ab]\"", true},
        {"N:{b,c=ff0000,z=14,l=https://a.de}\"[ab]\"", [](auto& st) { st.clear_formatting(); },
         "N:{l=https://a.de}\"[ab]\"", true},
    });
    auto st = editor("N:\"[ab]\"");
    bold(st);
    // One undo takes back the whole command, and the printed brackets show that the selection
    // comes back too.
    ASSERT_TRUE(st.undo());
    EXPECT_EQ(print(st), "N:\"[ab]\"");
}

// Sizes move along a fixed ladder from 8 to 72, and text without a size counts as 10. A size
// between two rungs goes to the next one in the chosen direction: 13 grows to 14 and shrinks to
// 12. Sizes outside the ladder can come back to it, 100 down to 72 and 6 up to 8, but a step that
// would lead further out changes nothing and records nothing.
TEST(CharacterFormatting, FontSizeStepsAndFontNames) {
    run({
        {"N:\"[ab]\"", grow, "N:{z=11}\"[ab]\"", true},
        {"N:\"[ab]\"", shrink, "N:{z=9}\"[ab]\"", true},
        {"N:{z=72}\"[ab]\"", grow, "N:{z=72}\"[ab]\"", false},
        {"N:{z=100}\"[ab]\"", grow, "N:{z=100}\"[ab]\"", false},
        {"N:{z=8}\"[ab]\"", shrink, "N:{z=8}\"[ab]\"", false},
        {"N:{z=13}\"[ab]\"", grow, "N:{z=14}\"[ab]\"", true},
        {"N:{z=13}\"[ab]\"", shrink, "N:{z=12}\"[ab]\"", true},
        {"N:{z=100}\"[ab]\"", shrink, "N:{z=72}\"[ab]\"", true},
        {"N:{z=6}\"[ab]\"", grow, "N:{z=8}\"[ab]\"", true},
        {"N:\"[ab]\"", [](auto& st) { st.set_font_family("Noto Sans"); }, "N:{f=Noto Sans}\"[ab]\"",
         true},
        {"N:{f=Noto Sans}\"[ab]\"", [](auto& st) { st.set_font_family(std::nullopt); },
         "N:\"[ab]\"", true},
    });
    // Commas, quotation marks, semicolons and braces are refused in a font name. The whole name is
    // rejected, not stripped, and revision 0 shows that no edit took place.
    for (const char* bad : {"Arial, sans-serif", "Ari\"al", "a;b{}"}) {
        auto st = editor("N:\"[ab]\"");
        st.set_font_family(bad);
        EXPECT_EQ(print(st), "N:\"[ab]\"") << bad;
        EXPECT_EQ(st.revision(), 0u) << bad;
    }
    auto st = editor("N:\"ab^\"");
    st.grow_font();
    EXPECT_EQ(st.pending_style()->font_size, 11u);
    // The second step starts from the pending 11, not from the size of the text around the caret,
    // which is still unset.
    st.grow_font();
    EXPECT_EQ(st.pending_style()->font_size, 12u) << "steps at one caret add up";
}

// Toggling a list follows the same rule as bold: a mixed selection becomes a list, and only a
// selection made up entirely of that kind is turned back, losing its levels as well. Switching
// between kinds, or from an indented paragraph to a list, keeps the level. Outdenting at level 0
// leaves the bullet alone. Unlike a character command, a list command over quoted text alone
// records no step.
TEST(ParagraphFormatting, ListsAlignmentAndLevels) {
    run({
        {"B0:\"[a\"|N:\"b]\"", [](auto& st) { st.toggle_list(doc::ListKind::Bullets); },
         "B0:\"[a\"|B0:\"b]\"", true},
        {"B0:\"[a\"|B2:\"b]\"", [](auto& st) { st.toggle_list(doc::ListKind::Bullets); },
         "N:\"[a\"|N:\"b]\"", true},
        {"L2:\"a^\"", [](auto& st) { st.toggle_list(doc::ListKind::Numbers); }, "O2:\"a^\"", true},
        {"O1:\"a^\"", [](auto& st) { st.toggle_list(doc::ListKind::Bullets); }, "B1:\"a^\"", true},
        {"N:\"a^\"", repeat(8, indent), "L8:\"a^\"", true},
        {"L8:\"a^\"", indent, "L8:\"a^\"", false},
        {"B0:\"a^\"", [](auto& st) { st.outdent(); }, "B0:\"a^\"", false},
        {"B3:\"a^\"", [](auto& st) { st.outdent(); }, "B2:\"a^\"", true},
        {"Nc:\"a^\"", [](auto& st) { st.set_alignment(doc::Alignment::Center); }, "Nc:\"a^\"",
         false},
        {"N:\"[a\"|Q1:\"b\"|N:\"c]\"", [](auto& st) { st.set_alignment(doc::Alignment::End); },
         "Ne:\"[a\"|Q1:\"b\"|Ne:\"c]\"", true},
        {"Q1:\"[ab]\"", [](auto& st) { st.toggle_list(doc::ListKind::Bullets); }, "Q1:\"[ab]\"",
         false},
    });
    auto st = editor("N:\"a^\"");
    // Calls 1 to 8 raise the level from 0 to 8, the highest there is, and each is an undo step of
    // its own.
    repeat(9, indent)(st);
    EXPECT_EQ(st.undo_depth(), 8u) << "the ninth indent records nothing";
}
