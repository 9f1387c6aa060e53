// The documents compose starts from: a new body above its signature, a draft's HTML or text
// opened again with its inline pictures, plain text with its quote levels, and a reply's body.

#include <document_print.hpp>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/editor_documents.hpp>

namespace {

namespace doc = rte_model::doc;
using ostrel_mail_ui::editor::body_document;
using ostrel_mail_ui::editor::document_from_paragraph;
using ostrel_mail_ui::editor::document_from_paragraphs;
using ostrel_mail_ui::editor::document_from_plain_text;
using ostrel_mail_ui::editor::document_from_quoted_text;
using ostrel_mail_ui::editor::document_from_two_paragraphs;
using ostrel_mail_ui::editor::paragraph_from_text;
using ostrel_mail_ui::editor::quote_header_paragraphs;
using ostrel_mail_ui::editor::reply_document;

using document_print::print;

TEST(EditorDocuments, ANewBodyStandsOneBlankLineAboveItsSignature) {
    doc::Block signature = doc::Block::plain("Gruß, Anna");
    signature.kind = doc::Signature{};
    const doc::Document with = document_from_plain_text({signature});
    ASSERT_EQ(with.block_count(), 3u);
    EXPECT_EQ(with.block(0), doc::Block());
    EXPECT_EQ(with.block(1), doc::Block());
    EXPECT_EQ(with.block(2), signature);
    EXPECT_EQ(document_from_plain_text({}), doc::Document());
}

// The small builders: a paragraph of one unstyled run, line breaks kept in it, and documents of
// the paragraphs given, never empty.
TEST(EditorDocuments, TheBuildersMakeUnstyledParagraphsAndNeverAnEmptyDocument) {
    const doc::Block line = paragraph_from_text("eins\nzwei");
    ASSERT_EQ(line.runs.size(), 1u);
    EXPECT_EQ(line.runs[0].text, "eins\nzwei");
    EXPECT_EQ(line.runs[0].style, doc::RunStyle{});
    EXPECT_TRUE(std::holds_alternative<doc::Normal>(line.kind));
    EXPECT_EQ(paragraph_from_text(""), doc::Block());

    struct Case {
        const char* name;
        doc::Document built;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"no paragraphs", document_from_paragraphs({}), {"N:"}},
        {"one", document_from_paragraph(paragraph_from_text("a")), {"N:'a'"}},
        {"two",
         document_from_two_paragraphs(paragraph_from_text("a"), paragraph_from_text("")),
         {"N:'a'", "N:"}},
        {"several in order",
         document_from_paragraphs(
             {paragraph_from_text("a"), paragraph_from_text("b"), paragraph_from_text("c")}),
         {"N:'a'", "N:'b'", "N:'c'"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(print(c.built), c.printed) << c.name;
}

TEST(EditorDocuments, ADraftOpensFromItsHtmlWithItsPicturesOrFromItsText) {
    module_fixture::use_language("en");
    // Blank HTML: the text, one paragraph per line, its ">" lines quotes of their depth.
    EXPECT_EQ(print(body_document(" \n ", "Zeile eins\r\n>> Zeile zwei\n", {})),
              (std::vector<std::string>{"N:'Zeile eins'", "Q2:'Zeile zwei'"}));

    // A 1 × 1 PNG.
    const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
        0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    ostrel_core::store::InlineImage logo{"<Logo@Example>", "image/png", "logo.png", {}};
    for (unsigned char b : png)
        logo.data.push_back(std::byte(b));
    const ostrel_core::store::InlineImage images[] = {logo};
    const doc::Document html = body_document(
        R"(<p>Hallo <img src="cid:logo@example"> und <img src="cid:fehlt"></p>)", "Hallo", images);
    const std::string joined = html.text();
    // The known picture is an image run; the unknown one, without alternative text, the
    // placeholder.
    EXPECT_NE(joined.find("\xEF\xBF\xBC"), std::string::npos) << joined;
    EXPECT_NE(joined.find("[Image]"), std::string::npos) << joined;
}

TEST(EditorDocuments, PlainTextKeepsItsQuoteLevels) {
    struct Case {
        const char* text;
        std::vector<std::string> blocks;
    };
    const Case cases[] = {
        {"", {"N:"}},
        {"Hallo\n\nGruß", {"N:'Hallo'", "N:", "N:'Gruß'"}},
        // Only the unbroken run of markers at the start counts, one blank after it goes.
        {"> > a", {"Q1:'> a'"}},
        {">>b\n>> b\n>>>", {"Q2:'b'", "Q2:'b'", "Q3:"}},
        {" > kein Zitat\r\nzwei", {"N:' > kein Zitat'", "N:'zwei'"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(print(document_from_quoted_text(c.text)), c.blocks) << c.text;
    // The depth stops at 255, in a body and in a reply.
    const std::string deep = std::string(300, '>') + " tief";
    EXPECT_EQ(print(document_from_quoted_text(deep)), (std::vector<std::string>{"Q255:'tief'"}));
    EXPECT_EQ(print(reply_document({}, {}, std::string(254, '>') + "a\n" + deep)),
              (std::vector<std::string>{"N:", "N:", "Q255:'a'", "Q255:'tief'"}));
}

TEST(EditorDocuments, QuoteHeaderLinesAreABoldLabelThenTheValue) {
    EXPECT_EQ(print(doc::Document::from_blocks(quote_header_paragraphs(
                  {{"Von:", "Ben <ben@example.org>"}, {"An:", ""}, {"", "ohne Namen"}}))),
              (std::vector<std::string>{"H:*Von:*' Ben <ben@example.org>'", "H:*An:*' '",
                                        "H:' ohne Namen'"}));
    EXPECT_TRUE(quote_header_paragraphs({}).empty());
}

TEST(EditorDocuments, AReplyIsRoomToWriteTheSignatureTheHeaderAndTheQuote) {
    doc::Block signature = doc::Block::plain("Gruß, Anna");
    EXPECT_EQ(print(reply_document({signature, doc::Block::plain("Büro")}, {{"Von:", "Ben"}},
                                   "Frage?\n> alt\n>>älter\ntext")),
              (std::vector<std::string>{"N:", "N:", "S:'Gruß, Anna'", "S:'Büro'", "H:*Von:*' Ben'",
                                        "Q1:'Frage?'", "Q2:'alt'", "Q3:'älter'", "Q1:'text'"}));
    // Without signature and header the quote follows the room to write; an empty answered text
    // is one empty quote.
    EXPECT_EQ(print(reply_document({}, {}, "> a")),
              (std::vector<std::string>{"N:", "N:", "Q2:'a'"}));
    EXPECT_EQ(print(reply_document({}, {}, "")), (std::vector<std::string>{"N:", "N:", "Q1:"}));
}

} // namespace
