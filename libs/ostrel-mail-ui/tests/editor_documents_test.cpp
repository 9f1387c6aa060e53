// The documents compose starts from: a new body above its signature, and a draft's HTML or text
// opened again with its inline pictures.

#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/editor_documents.hpp>

namespace {

namespace doc = rte_model::doc;
using ostrel_mail_ui::editor::body_document;
using ostrel_mail_ui::editor::document_from_plain_text;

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

TEST(EditorDocuments, ADraftOpensFromItsHtmlWithItsPicturesOrFromItsText) {
    module_fixture::use_language("en");
    // Blank HTML: the text, one paragraph per line.
    const doc::Document text = body_document(" \n ", "Zeile eins\nZeile zwei", {});
    ASSERT_EQ(text.block_count(), 2u);
    EXPECT_EQ(text.block(1).text(), "Zeile zwei");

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

} // namespace
