/*
 * Tests the document model from runs and blocks up to whole documents. Expected results are
 * compared as compact text through print where block attributes or styles matter, and as run
 * vectors where the exact run boundaries do. Offsets are bytes of UTF-8, so several cases use two-
 * and three-byte characters to tell bytes from characters. The death tests cover calls that break
 * a precondition and must end the process rather than return.
 */
#include "doc_text.hpp"

#include <gtest/gtest.h>
#include <rte_model/doc.hpp>

namespace doc = rte_model::doc;
using doc_text::print;

namespace {

// The empty optional is what makes this a text run; image runs carry an InlineImage there.
doc::Run text_run(std::string text, doc::RunStyle style = {}) {
    return doc::Run{std::move(text), std::move(style), std::nullopt};
}

doc::RunStyle bold() {
    doc::RunStyle s;
    s.bold = true;
    return s;
}

doc::InlineImage image(doc::ImageBytes bytes, std::uint32_t w = 10, std::uint32_t h = 10) {
    return doc::InlineImage{"image/png", "", std::move(bytes), w, h};
}

} // namespace

TEST(Document, FromPlainTextSplitsAtLineFeedsOnly) {
    EXPECT_EQ(print(doc::Document::from_plain_text("")), "N:");
    // The last line feed opens an empty block of its own, and in the next case the carriage return
    // stays in the text.
    EXPECT_EQ(print(doc::Document::from_plain_text("a\nb\n")), "N:\"a\"|N:\"b\"|N:");
    EXPECT_EQ(print(doc::Document::from_plain_text("a\r\nb")), "N:\"a\r\"|N:\"b\"");
    // Even an empty list of blocks gives a document with one empty block.
    EXPECT_EQ(print(doc::Document::from_blocks({})), "N:");
}

TEST(Normalize, DropsEmptyRunsMergesEqualNeighboursAndStripsMisplacedImages) {
    doc::Block b;
    // The empty run must not keep its two bold neighbours apart: "a", "" and "b" end as the single
    // run "ab".
    b.runs = {text_run("a", bold()), text_run(""), text_run("b", bold())};
    b.normalize_runs();
    EXPECT_EQ(b.runs, std::vector<doc::Run>{text_run("ab", bold())});

    const auto bytes = doc::make_image_bytes({1, 2, 3});
    b.runs = {doc::Run::image_run(image(bytes)), doc::Run::image_run(image(bytes))};
    b.normalize_runs();
    EXPECT_EQ(b.runs.size(), 2u) << "image runs never merge";

    // An image is valid only on a run whose text is exactly one object_replacement; both one wrong
    // letter and two placeholders break that. The image is dropped but the text stays.
    for (std::string text : {std::string("x"), std::string(doc::object_replacement) +
                                                   std::string(doc::object_replacement)}) {
        b.runs = {doc::Run{text, {}, image(bytes)}, text_run("y")};
        b.normalize_runs();
        ASSERT_EQ(b.runs.size(), 1u) << "the image went, so the text joins its neighbour";
        EXPECT_FALSE(b.runs[0].image);
        EXPECT_EQ(b.runs[0].text, text + "y");
    }
}

TEST(Normalize, FormattingTheMiddleOfARunAndBackLeavesOneRun) {
    doc::Block b = doc::Block::plain("abcdef");
    // Bold on bytes 2 to 4 cuts the run into "ab", "cd" and "ef"; clearing it makes the three
    // styles equal again, so they must merge.
    b.set_mark(doc::Mark::Bold, true, 2, 4);
    EXPECT_EQ(print(doc::Document::from_blocks({b})), "N:\"ab\"{b}\"cd\"\"ef\"");
    b.set_mark(doc::Mark::Bold, false, 2, 4);
    EXPECT_EQ(b.runs, std::vector<doc::Run>{text_run("abcdef")});
}

TEST(SplitRunAt, MakesBoundariesOnlyInsideRuns) {
    doc::Block b;
    // The bold run takes bytes 0 to 3 and "b" byte 3 to 4. The result of split_run_at is the index
    // of the run that starts at the offset.
    b.runs = {text_run("a\xC3\xA4", bold()), text_run("b")}; // "aä" bold, "b"
    EXPECT_EQ(b.split_run_at(0), 0u);
    // At the end of the text or beyond it there is no such run, so the run count comes back and
    // nothing is split.
    EXPECT_EQ(b.split_run_at(4), 2u);
    EXPECT_EQ(b.split_run_at(99), 2u);
    EXPECT_EQ(b.runs.size(), 2u);
    EXPECT_EQ(b.split_run_at(3), 1u) << "a run boundary already";
    // Offset 1 lies inside the bold run, which is cut in two; index 1 is its right half, and both
    // halves stay bold.
    EXPECT_EQ(b.split_run_at(1), 1u);
    EXPECT_EQ(b.runs.size(), 3u);
    EXPECT_EQ(b.runs[0], text_run("a", bold()));
    EXPECT_EQ(b.runs[1], text_run("\xC3\xA4", bold()));
}

TEST(SplitRunAtDeathTest, AnOffsetInsideACharacterIsABrokenInvariant) {
    doc::Block b = doc::Block::plain("a\xC3\xA4");
    // Byte 2 is the second byte of the two-byte character, so a cut there would leave invalid
    // UTF-8 on both sides.
    EXPECT_DEATH(b.split_run_at(2), "inside a character");
    EXPECT_DEATH(b.insert_text(2, "x", {}), "inside a character");
}

TEST(DocumentDeathTest, IndexesPastTheBlocksAreBrokenInvariants) {
    const doc::Document d = doc::Document::from_plain_text("a\nb");
    EXPECT_DEATH((void)d.block(2), "past the document");
    EXPECT_DEATH((void)d.block_offsets_before({3, 0}), "past the document");
    EXPECT_DEATH((void)d.text_between({1, 0}, {0, 1}), "ends before it starts");
    doc::Document one;
    // A default document already holds one block, and a document may not become empty.
    EXPECT_DEATH(one.remove_blocks(0, 1), "last block");
}

TEST(StyleAt, TakesTheRunBeforeABoundary) {
    doc::Block b;
    b.runs = {text_run("ab", bold()), text_run("cd")};
    // No run comes before offset 0, so the first run answers; offset 2 is the boundary and belongs
    // to the bold run on its left; 99 falls to the last run, and a block without runs gives the
    // default style.
    EXPECT_EQ(b.style_at(0), bold());
    EXPECT_EQ(b.style_at(2), bold());
    EXPECT_EQ(b.style_at(3), doc::RunStyle{});
    EXPECT_EQ(b.style_at(99), doc::RunStyle{});
    EXPECT_EQ(doc::Block{}.style_at(0), doc::RunStyle{});
}

TEST(Block, InsertRemoveAndSplitKeepTheParagraphsRole) {
    doc::Block b = doc::Block::plain("hello");
    b.insert_text(5, " you", {});
    b.insert_text(0, "", bold());
    EXPECT_EQ(b.runs.size(), 1u) << "same style joins, empty text changes nothing";
    b.insert_text(0, ">", bold());
    // A range whose end comes before its start removes nothing, as the unchanged text shows.
    b.remove_range(3, 1);
    EXPECT_EQ(b.text(), ">hello you");
    // Bytes 0 to 2 are ">h", which spans the bold run and the start of the plain one; the emptied
    // bold run must go too.
    b.remove_range(0, 2);
    EXPECT_EQ(b.runs, std::vector<doc::Run>{text_run("ello you")});

    doc::Block item = doc::Block::plain("one two");
    item.kind = doc::Quote{1};
    item.list = doc::ListKind::Numbers;
    item.level = 2;
    item.alignment = doc::Alignment::Center;
    // Kind, list, level and alignment are copied to the tail, and the space at the cut goes with
    // it.
    const doc::Block tail = item.split_off(3);
    EXPECT_EQ(print(doc::Document::from_blocks({item, tail})), "Q1O2c:\"one\"|Q1O2c:\" two\"");
}

TEST(Document, MapsJoinedOffsetsAndClampsPositions) {
    const doc::Document d = doc::Document::from_plain_text("ab\ncd");
    EXPECT_EQ(d.text(), "ab\ncd");
    // The line feed between blocks counts as one byte: offset 2 is the end of "ab", 3 the start of
    // "cd", and position {1, 1} maps back to 3 + 1 = 4.
    EXPECT_EQ(d.position_of_offset(2), (doc::Position{0, 2}));
    EXPECT_EQ(d.position_of_offset(3), (doc::Position{1, 0}));
    EXPECT_EQ(d.position_of_offset(99), (doc::Position{1, 2}));
    EXPECT_EQ(d.block_offsets_before({1, 1}), 4u);
    // The block index is clamped first, to 1, and then the offset to the length of that block.
    EXPECT_EQ(d.clamp_position(7, 99), (doc::Position{1, 2}));
    EXPECT_EQ(d.text_between({0, 1}, {1, 1}), "b\nc");

    const doc::Document wide = doc::Document::from_plain_text("x\xE2\x82\xAC"); // "x€"
    // The euro sign takes bytes 1 to 4, so offsets 2 and 3 fall inside it and move back to its
    // start.
    EXPECT_EQ(wide.clamp_position(0, 3), (doc::Position{0, 1}));
    EXPECT_EQ(wide.clamp_position(0, 2), (doc::Position{0, 1}));
    EXPECT_EQ(wide.clamp_position(0, 4), (doc::Position{0, 4}));
}

TEST(Document, SignatureRangeIsTheFirstStretchOfSignatureBlocks) {
    // The end is exclusive: blocks 1 and 2 are the range, and the separate signature block at
    // index 4 is left out.
    EXPECT_EQ(doc_text::document("N:|S:|S:|N:|S:").signature_range(), (doc::BlockRange{1, 3}));
    EXPECT_FALSE(doc_text::document("N:|Q1:").signature_range());
}

TEST(FontFamily, OnlyPlainNamesAreSafe) {
    // The last literal is in two pieces because the "b" and "e" after \x9C are hex digits and
    // would be read as part of the escape.
    for (const char* good : {"Noto Sans", "DejaVu Sans Mono", "Font-1.2_x",
                             "\xC3\x9C"
                             "ber"}) {
        EXPECT_TRUE(doc::is_safe_font_family(good)) << good;
    }
    // Covers the empty name, spaces at either end and punctuation; the last name ends in a
    // no-break space, U+00A0.
    for (const char* bad :
         {"", " Arial", "Arial ", "Arial, sans-serif", "Ari\"al", "a;b", "f(x)", "a\xC2\xA0"}) {
        EXPECT_FALSE(doc::is_safe_font_family(bad)) << bad;
    }
    EXPECT_TRUE(doc::is_safe_font_family(std::string(64, 'a')));
    EXPECT_FALSE(doc::is_safe_font_family(std::string(65, 'a')));
    // 64 two-byte letters are 64 characters.
    std::string umlauts;
    for (int i = 0; i < 64; ++i) {
        umlauts += "\xC3\xA4";
    }
    EXPECT_TRUE(doc::is_safe_font_family(umlauts));
}

TEST(RunEquality, ImagesCompareByContentAndShareTheirBytes) {
    const auto shared = doc::make_image_bytes({1, 2, 3});
    const doc::Run a = doc::Run::image_run(image(shared));
    const doc::Run b = doc::Run::image_run(image(shared));
    // Same bytes in a separate allocation, so equality has to look at the content and not at the
    // pointer.
    const doc::Run c = doc::Run::image_run(image(doc::make_image_bytes({1, 2, 3})));
    const doc::Run other = doc::Run::image_run(image(doc::make_image_bytes({1, 2, 4})));
    EXPECT_TRUE(doc::runs_equal({a}, {b}));
    EXPECT_TRUE(doc::runs_equal({a}, {c}));
    EXPECT_FALSE(doc::runs_equal({a}, {other}));
    EXPECT_FALSE(doc::runs_equal({a}, {a, b}));
    // A difference in height alone is enough to make two image runs unequal.
    EXPECT_NE(a, doc::Run::image_run(image(shared, 10, 11)));

    doc::Block block;
    block.runs = {a};
    const doc::Document d = doc::Document::from_blocks({block});
    // Counted after the runs, the block and the document have taken their shares, so the clone's
    // one image run accounts for exactly one more.
    const long before = shared.use_count();
    const doc::Document copy = d.clone();
    EXPECT_EQ(shared.use_count(), before + 1) << "a copy shares the bytes";
    EXPECT_EQ(copy.block(0).runs[0].image->data.get(), shared.get());
}
