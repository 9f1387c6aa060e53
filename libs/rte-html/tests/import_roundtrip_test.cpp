// Own documents survive the way out and back: for generated documents covering every block
// kind, quote depth, list kind and level, alignment, indent, style field, link, special
// character and image, the import of the export is the document again, and exporting that is
// byte-identical.
#include "../../rte-model/tests/doc_text.hpp"
#include "test_images.hpp"

#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <random>
#include <rte_html/export.hpp>
#include <rte_html/import.hpp>

namespace doc = rte_model::doc;
namespace ex = rte_html::export_;
namespace im = rte_html::import;

namespace {

// Looks images up among those of an export, ignoring ASCII case as the mail module does.
class ExportedImages final : public im::ImageResolver {
public:
    // Keeps a reference to the list, so the export it comes from must outlive the resolver.
    explicit ExportedImages(const std::vector<ex::ExportedImage>& images) : images_(images) {}

    // Returns the first entry whose id matches, with the bytes and type of the export. The counter
    // rises on misses too, so it shows how often the import asked.
    std::optional<im::ResolvedImage> image_for_content_id(std::string_view id) const override {
        ++calls;
        for (const ex::ExportedImage& e : images_) {
            if (ostrel_core::text::ascii_iequals(e.content_id, id)) {
                return im::ResolvedImage{e.data, e.mime_type};
            }
        }
        return std::nullopt;
    }

    // Mutable because the lookup is const in the interface.
    mutable int calls = 0;

private:
    const std::vector<ex::ExportedImage>& images_;
};

// Draws random documents from one seeded engine. Each draw moves the engine on, so adding,
// removing or reordering a draw changes everything generated after it, and a failing document can
// only be reached again by generating those before it.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    doc::Document document() {
        // Zero blocks is a valid draw and covers building a document from an empty list.
        std::vector<doc::Block> blocks(pick(0, 8));
        for (doc::Block& b : blocks) {
            b = block();
        }
        return doc::Document::from_blocks(std::move(blocks));
    }

private:
    // Both bounds are included.
    std::size_t pick(std::size_t lo, std::size_t hi) {
        return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
    }
    // Draws from 1 to 100, so chance(25) is true for 1 to 25, a quarter of the values.
    bool chance(int percent) { return pick(1, 100) <= static_cast<std::size_t>(percent); }
    template <typename T, std::size_t N> const T& one_of(const T (&items)[N]) {
        return items[pick(0, N - 1)];
    }

    doc::Block block() {
        doc::Block b;
        // Values 3 to 5 fall through to the default, which makes half of the blocks normal.
        switch (pick(0, 5)) {
        case 0:
            b.kind = doc::Signature{};
            break;
        case 1:
            b.kind = doc::QuoteHeader{};
            break;
        case 2:
            // One quote in ten gets depth 255, the largest the type can hold, so very deep nesting
            // must come back exactly too.
            b.kind = doc::Quote{static_cast<std::uint8_t>(chance(10) ? 255 : pick(1, 4))};
            break;
        default:
            b.kind = doc::Normal{};
        }
        if (chance(40)) {
            b.list = chance(50) ? doc::ListKind::Bullets : doc::ListKind::Numbers;
        }
        // Half the blocks stay at level 0. The rest go no higher than 8, because the import caps
        // levels there and a higher one could not come back equal.
        b.level = static_cast<std::uint8_t>(chance(50) ? 0 : pick(0, 8));
        b.alignment = static_cast<doc::Alignment>(pick(0, 2));
        const std::size_t runs = pick(0, 5);
        for (std::size_t i = 0; i < runs; ++i) {
            b.runs.push_back(chance(12) ? doc::Run::image_run(image()) : text_run());
        }
        // Random neighbours can have the same style. Merging them gives the block the form an
        // imported one has, where such runs are already joined.
        b.normalize_runs();
        return b;
    }

    doc::Run text_run() {
        // Pieces that need care when written as HTML. Joined at random they form double spaces,
        // spaces beside breaks and breaks at the end of a block; the literal "&amp;" must come
        // back as those five characters and not as a single "&".
        static const char* const pieces[] = {
            "a",     "Wort",  " ",  "  ", "\t", "\xC2\xA0",         "\xE2\x80\xA8",
            "&",     "<",     ">",  "\"", "'",  "\xC3\xA4\xC3\x9F", "\xF0\x9F\x98\x80",
            "&amp;", "x;y:z", "1.", "-"};
        doc::Run r;
        // At least one piece is added, so the text is never empty.
        for (std::size_t n = pick(1, 6); n > 0; --n) {
            r.text += one_of(pieces);
        }
        static const char* const families[] = {"Arial", "Times New Roman", "DejaVu Sans Mono",
                                               "Noto_Sans-2.0",
                                               "\xC3\x9C"
                                               "ber"};
        // Addresses with quotes, angle brackets, spaces and an upper-case scheme, all of which
        // must come back unchanged.
        static const char* const links[] = {"https://example.com/a?b=1&c=\"2\"", "http://x.de/<y>",
                                            "mailto:anna@example.com", "HTTPS://Example.COM/%20",
                                            "mailto:a@b.de?subject=a b"};
        doc::RunStyle& s = r.style;
        if (chance(25)) {
            s.font_family = one_of(families);
        }
        if (chance(25)) {
            s.link = one_of(links);
        }
        // One colour in five is pure black or white. Black matters because the import drops it
        // from foreign text but has to keep it in own documents.
        const auto color = [&] {
            return chance(20) ? (chance(50) ? 0x000000u : 0xFFFFFFu)
                              : static_cast<std::uint32_t>(pick(0, 0xFFFFFF));
        };
        if (chance(25)) {
            s.color = color();
        }
        if (chance(25)) {
            s.highlight = color();
        }
        if (chance(25)) {
            // Includes sizes below 6, which the import accepts from own documents only.
            s.font_size = static_cast<std::uint16_t>(pick(1, 96));
        }
        s.bold = chance(30);
        s.italic = chance(30);
        s.underline = chance(30);
        s.strike = chance(30);
        return r;
    }

    // The type is drawn independently of the bytes, so PNG data may be labelled image/webp, and
    // the label must survive as well. The bytes have to be a real picture, since others come back
    // as alternative text. The display size is independent of the pixel size and may be 0.
    doc::InlineImage image() {
        static const char* const types[] = {"image/png", "image/jpeg", "image/gif", "image/bmp",
                                            "image/webp"};
        static const char* const alts[] = {"", "Logo", "a \"b\" & <c>", "  spaced  "};
        std::vector<std::uint8_t> bytes =
            chance(50) ? test_images::png(static_cast<std::uint32_t>(pick(1, 2000)),
                                          static_cast<std::uint32_t>(pick(1, 2000)),
                                          static_cast<std::uint8_t>(pick(0, 3)))
                       : test_images::gif(static_cast<std::uint16_t>(pick(1, 900)),
                                          static_cast<std::uint16_t>(pick(1, 900)));
        return test_images::image(std::move(bytes), one_of(types),
                                  static_cast<std::uint32_t>(pick(0, 1500)),
                                  static_cast<std::uint32_t>(pick(0, 1500)), one_of(alts));
    }

    std::mt19937_64 rng_;
};

} // namespace

TEST(ImportRoundTrip, GeneratedDocumentsComeBackEqualAndExportAgainByteForByte) {
    // The fixed seed gives the same documents on every run with the same standard library.
    Generator g(20261219);
    for (int i = 0; i < 2000; ++i) {
        const doc::Document d = g.document();
        const ex::HtmlExport out = ex::write_document_html(d);
        ASSERT_TRUE(im::is_own_document(out.html)) << out.html;
        const ExportedImages resolver(out.images);
        const doc::Document back = im::import_html_with(out.html, {}, resolver);
        // The printed forms are compared first because their difference is readable in a failure
        // message; the full comparison below covers what the print leaves out.
        ASSERT_EQ(doc_text::print(back), doc_text::print(d)) << "document " << i << "\n"
                                                             << out.html;
        ASSERT_TRUE(back == d) << "document " << i; // image bytes and types too
        ASSERT_EQ(ex::write_document_html(back), out) << "document " << i;

        // The same document once more with its pictures inside the HTML, which must come back
        // without a resolver.
        ex::ExportOptions embedded;
        embedded.embed_images = true;
        const std::string html = ex::export_html(d, embedded);
        ASSERT_TRUE(im::import_html(html) == d) << "document " << i << "\n" << html;
    }
}

TEST(ImportRoundTrip, ImagesComeBackFromTheResolverWithTheirBytes) {
    const doc::InlineImage img =
        test_images::image(test_images::png(40, 30, 7), "image/png", 40, 30, "Bild");
    std::vector<doc::Block> blocks(1);
    blocks[0].runs = {doc::Run::image_run(img), doc::Run{"x", {}, {}}, doc::Run::image_run(img)};
    const doc::Document d = doc::Document::from_blocks(blocks);
    const ex::HtmlExport out = ex::write_document_html(d);
    // Both runs show the same picture, so it is exported once although the HTML refers to it
    // twice.
    ASSERT_EQ(out.images.size(), 1u);

    // Upper-cased ids in the HTML still find their image.
    std::string html = out.html;
    const std::string id = out.images[0].content_id;
    std::string upper = id;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Only the first reference is changed: it gets upper case and escaped angle brackets, while
    // the second keeps the plain id. Both forms are therefore tested in one import.
    html.replace(html.find(id), id.size(), "&lt;" + upper + "&gt;");
    ExportedImages resolver(out.images);
    const doc::Document back = im::import_html_with(html, {}, resolver);
    // One lookup per image element, even for the same picture.
    EXPECT_EQ(resolver.calls, 2);
    EXPECT_TRUE(back == d) << doc_text::print(back);
    ASSERT_TRUE(back.block(0).runs[0].image);
    EXPECT_EQ(*back.block(0).runs[0].image->data, *img.data);

    // Without the resolver the images become their alternative text; without one, nothing.
    EXPECT_EQ(doc_text::print(im::import_html(out.html)), R"(N:"\[Bild\]x\[Bild\]")");
    // Runs 0 and 2 are the pictures. With no alternative text and no placeholder set, only the "x"
    // between them is left.
    blocks[0].runs[0].image->alt.clear();
    blocks[0].runs[2].image->alt.clear();
    EXPECT_EQ(doc_text::print(im::import_html(ex::export_html(doc::Document::from_blocks(blocks)))),
              R"(N:"x")");
}

TEST(ImportRoundTrip, WhatOwnDocumentsDoNotCarryBack) {
    // Indents and levels above 8 come back as 8.
    EXPECT_EQ(
        doc_text::print(im::import_html(ex::export_html(doc_text::document(R"(L12:"a"|B11:"b")")))),
        R"(L8:"a"|B8:"b")");
    // An image whose bytes are of no known type comes back as its alternative text.
    std::vector<doc::Block> blocks(1);
    // The bytes decide, not the label: these are declared as PNG but are not one.
    blocks[0].runs = {
        doc::Run::image_run(test_images::image({'x', 'y'}, "image/png", 3, 3, "alt"))};
    // Embedding is needed for the bytes to reach the import at all. With a content id and no
    // resolver the alternative text would appear for any picture, and the test would prove nothing
    // about the bytes.
    ex::ExportOptions embedded;
    embedded.embed_images = true;
    EXPECT_EQ(doc_text::print(
                  im::import_html(ex::export_html(doc::Document::from_blocks(blocks), embedded))),
              R"(N:"\[alt\]")");
}
