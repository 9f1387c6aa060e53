/*
 * Checks the HTML writer against exact expected strings, so a change in attribute order, spacing
 * or escaping shows up as a failure. Test documents are mostly written in the short notation that
 * doc_text::document parses; body() exports them and cuts off the root element, leaving the tests
 * to compare what lies inside it. Images need real bytes and are built as blocks by hand, then
 * exported with write_document_html, which returns the HTML together with the list of pictures it
 * refers to. The last test calls the style and escaping helpers directly.
 */
#include "../../rte-model/tests/doc_text.hpp"
#include "test_images.hpp"

#include <gtest/gtest.h>
#include <rte_html/export.hpp>

namespace doc = rte_model::doc;
namespace ex = rte_html::export_;

namespace {

// The opening tag that default options produce. body() removes it by its length, so a new default
// font or size must be entered here too. The quotes around the font name are entities because the
// style attribute itself is enclosed in double quotes.
const std::string root =
    R"(<div data-ostrel="doc" style="font-family:&quot;Segoe UI&quot;, Arial, sans-serif;font-size:11pt">)";

std::string body(std::string_view d) {
    const std::string html = ex::export_html(doc_text::document(d));
    EXPECT_TRUE(html.starts_with(root)) << html;
    EXPECT_TRUE(html.ends_with("</div>")) << html;
    // 6 is the length of "</div>", so what remains is the content between the root tags.
    return html.substr(root.size(), html.size() - root.size() - 6);
}

} // namespace

// A document always holds a block; the empty one is an empty paragraph that keeps its line.
TEST(Export, EmptyParagraphKeepsItsLine) {
    // The document is default-constructed here, without the notation, to show that it already
    // contains one paragraph. The <br> gives the otherwise empty <p> a line to display.
    EXPECT_EQ(ex::export_html(doc::Document()), root + R"(<p style="margin:0"><br></p></div>)");
    EXPECT_EQ(
        body(R"(N:|N:"a"|N:)"),
        R"(<p style="margin:0"><br></p><p style="margin:0">a</p><p style="margin:0"><br></p>)");
}

TEST(Export, RootStyleFormatsTheBaseSizeAndColour) {
    ex::ExportOptions o;
    o.font_size = 12.5f;
    // The pattern runs on to the end of the tag, which also proves that no colour is written while
    // text_color is unset.
    EXPECT_TRUE(ex::export_html(doc::Document(), o).find("font-size:12.5pt\">") !=
                std::string::npos);
    // Trailing zeros go: 12.0 is written as 12, while 12.5 and 10.25 keep their decimals.
    o.font_size = 12.0f;
    EXPECT_TRUE(ex::export_html(doc::Document(), o).find("font-size:12pt\">") != std::string::npos);
    // The colour keeps its leading zeros, so 0x00ff0a gives #00ff0a. The family name is escaped
    // for the attribute but otherwise written as given, with no fallback fonts added.
    o.font_size = 10.25f;
    o.text_color = 0x00ff0a;
    o.font_family = "A&B \"<x>\"";
    EXPECT_TRUE(
        ex::export_html(doc::Document(), o)
            .starts_with(
                R"(<div data-ostrel="doc" style="font-family:A&amp;B &quot;&lt;x&gt;&quot;;font-size:10.25pt;color:#00ff0a">)"));
}

TEST(Export, SmallExampleIsWrittenByteForByte) {
    EXPECT_EQ(
        ex::export_html(doc_text::document(R"(N:"Hi "{b}"there"|B0:"one")")),
        root +
            R"(<p style="margin:0">Hi <b>there</b></p><ul style="margin:0;padding:0 0 0 40px;list-style-type:disc"><li>one</li></ul></div>)");
}

// HTML collapses ordinary spaces, so a space becomes &nbsp; at either end of a paragraph, next to
// a line break and after another space: "a  b" keeps its first space and turns the second into
// &nbsp;. Real tabs and no-break spaces get a marked span, which tells them apart from such
// protected spaces. A break at the very end is written twice because browsers do not show a final
// <br> as a new line.
TEST(Export, SpacesTabsAndBreaks) {
    const struct {
        const char* doc;
        const char* html;
    } cases[] = {
        {R"(N:"a  b")", R"(<p style="margin:0">a &nbsp;b</p>)"},
        {R"(N:" a ")", R"(<p style="margin:0">&nbsp;a&nbsp;</p>)"},
        {"N:\"a \xE2\x80\xA8 b\"", R"(<p style="margin:0">a&nbsp;<br>&nbsp;b</p>)"},
        {"N:\"a\xE2\x80\xA8\"", R"(<p style="margin:0">a<br><br></p>)"},
        {"N:\"a\tb\"",
         R"(<p style="margin:0">a<span data-ostrel-c="tab">&nbsp;&nbsp;&nbsp; </span>b</p>)"},
        {"N:\"a\xC2\xA0 b\"",
         R"(<p style="margin:0">a<span data-ostrel-c="nbsp">&nbsp;</span> b</p>)"},
        {R"(N:"<a & b>\"")", R"(<p style="margin:0">&lt;a &amp; b&gt;"</p>)"},
        // The space before the next run looks at that run's first character.
        {"N:\"a \"{b}\"\xE2\x80\xA8x\"", R"(<p style="margin:0">a&nbsp;<b><br>x</b></p>)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body(c.doc), c.html) << c.doc;
    }
}

TEST(Export, ParagraphStylesAndRunWrappers) {
    // The indent is 40px per level, so level 2 gives 80px. Start alignment is the default and is
    // not written.
    EXPECT_EQ(
        body(R"(L2c:"x"|e:"y")"),
        R"(<p style="margin:0 0 0 80px;text-align:center">x</p><p style="margin:0;text-align:right">y</p>)");
    // The wrappers have a fixed order from the outside in: link, span, then b, i, u, s. Font names
    // with spaces take single quotes, which need no escaping inside the attribute.
    EXPECT_EQ(
        body(R"(N:{b,i,u,s,c=000000,h=ffffff,z=14,f=Times New Roman,l=https://a.de/?x="1"&y}"t")"),
        R"(<p style="margin:0"><a href="https://a.de/?x=&quot;1&quot;&amp;y"><span style="font-family:'Times New Roman';font-size:14pt;color:#000000;background-color:#ffffff"><b><i><u><s>t</s></u></i></b></span></a></p>)");
    // Other schemes and unsafe family names are left out; the text stays.
    EXPECT_EQ(body(R"(N:{l=ftp://a.de}"f"{l=file:///x}"g"{f=a;b}"h"{f=x:y}"i")"),
              R"(<p style="margin:0">fghi</p>)");
    // Neighbouring runs with the same link are wrapped one by one.
    EXPECT_EQ(
        body(R"(N:{l=mailto:a@b.de}"a"{b,l=mailto:a@b.de}"b")"),
        R"(<p style="margin:0"><a href="mailto:a@b.de">a</a><a href="mailto:a@b.de"><b>b</b></a></p>)");
}

TEST(Export, ListsOpenCloseAndRestart) {
    // An item at level 1 with no parent still needs two lists. The outer item is only a carrier,
    // so its marker is switched off.
    EXPECT_EQ(
        body(R"(N:"p"|O1:"a")"),
        R"(<p style="margin:0">p</p><ol style="margin:0;padding:0 0 0 40px;list-style-type:decimal"><li style="list-style-type:none"><ol style="margin:0;padding:0 0 0 40px;list-style-type:lower-alpha"><li>a</li></ol></li></ol>)");
    // A paragraph indented under the list keeps the count; the list reopens at 2.
    EXPECT_EQ(
        body(R"(O0:"a"|L1:"p"|O0:"b")"),
        R"(<ol style="margin:0;padding:0 0 0 40px;list-style-type:decimal"><li>a</li></ol><p style="margin:0 0 0 40px">p</p><ol start="2" style="margin:0;padding:0 0 0 40px;list-style-type:decimal"><li>b</li></ol>)");
    // A change of list kind at the same level closes the first list. The new one has no start
    // attribute because its count begins at 1.
    EXPECT_EQ(
        body(R"(B0:"a"|O0:"b")"),
        R"(<ul style="margin:0;padding:0 0 0 40px;list-style-type:disc"><li>a</li></ul><ol style="margin:0;padding:0 0 0 40px;list-style-type:decimal"><li>b</li></ol>)");
    // A deeper list opens inside the item above it, which therefore stays open. The bullets repeat
    // after three levels, so level 3 is a disc again; the return to level 0 closes three lists at
    // once.
    EXPECT_EQ(
        body(R"(B0:"a"|B1c:"b"|B2:"c"|B3:"d"|B0e:"e")"),
        R"(<ul style="margin:0;padding:0 0 0 40px;list-style-type:disc"><li>a<ul style="margin:0;padding:0 0 0 40px;list-style-type:circle"><li style="text-align:center">b<ul style="margin:0;padding:0 0 0 40px;list-style-type:square"><li>c<ul style="margin:0;padding:0 0 0 40px;list-style-type:disc"><li>d</li></ul></li></ul></li></ul></li><li style="text-align:right">e</li></ul>)");
}

TEST(Export, QuotesAndSections) {
    const std::string q =
        R"(<blockquote style="margin:0 0 0 4px;border-left:2px solid #c8c8c8;padding:0 0 0 8px">)";
    // Going from depth 1 to 2 opens just one more quote inside the first, and the normal paragraph
    // closes both.
    EXPECT_EQ(
        body(R"(Q1:"a"|Q2:"b"|N:"c")"),
        q + R"(<p style="margin:0">a</p>)" + q +
            R"(<p style="margin:0">b</p></blockquote></blockquote><p style="margin:0">c</p>)");
    // Neighbouring signature blocks share one div even when the second is a list item.
    EXPECT_EQ(
        body(R"(N:"x"|S:"s"|SB0:"t"|H:"h"|Q1:"q")"),
        R"(<p style="margin:0">x</p><div data-ostrel="signature"><p style="margin:0">s</p><ul style="margin:0;padding:0 0 0 40px;list-style-type:disc"><li>t</li></ul></div><div data-ostrel="quote-header" style="border-top:1px solid #c8c8c8;margin-top:12px;padding-top:8px"><p style="margin:0">h</p></div>)" +
            q + R"(<p style="margin:0">q</p></blockquote>)");
    // A list inside a quote closes before the quote does.
    EXPECT_EQ(
        body(R"(Q1O0:"a")"),
        q + R"(<ol style="margin:0;padding:0 0 0 40px;list-style-type:decimal"><li>a</li></ol></blockquote>)");
}

TEST(Export, ImagesByContentIdOnceEach) {
    const doc::InlineImage img =
        test_images::image(test_images::png(2, 1), "image/png", 20, 10, "A \"b\"");
    const doc::InlineImage other = test_images::image(test_images::gif(1, 1), "image/x-icon", 1, 1);
    std::vector<doc::Block> blocks(1);
    blocks[0].runs = {doc::Run::image_run(img), doc::Run{"x", {}, {}}, doc::Run::image_run(img),
                      doc::Run::image_run(other)};
    const ex::HtmlExport out = ex::write_document_html(doc::Document::from_blocks(blocks));

    // Three image runs but two distinct pictures: the repeated one is listed once.
    ASSERT_EQ(out.images.size(), 2u);
    // FNV-1a over the bytes, then the MIME type.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : *img.data) {
        h = (h ^ b) * 0x100000001b3ull;
    }
    // With the type in the hash, equal bytes under two types get different ids.
    for (const char c : std::string_view("image/png")) {
        h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    }
    // 16 hex digits and the terminating null; the zero padding keeps the id at a fixed length.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    const std::string id = std::string("img-") + hex + "@ostrel.invalid";
    EXPECT_EQ(out.images[0].content_id, id);
    EXPECT_EQ(out.images[0].file_name, "bild-1.png");
    EXPECT_EQ(out.images[0].mime_type, "image/png");
    EXPECT_EQ(out.images[0].data, img.data); // shared, not copied
    // The number counts listed pictures, so the repeat uses none up. A type without a known
    // extension gives .bin.
    EXPECT_EQ(out.images[1].file_name, "bild-2.bin");
    const std::string tag =
        R"(<img src="cid:)" + id +
        R"(" width="20" height="10" alt="A &quot;b&quot;" data-ostrel-type="image/png">)";
    EXPECT_EQ(out.html,
              root + R"(<p style="margin:0">)" + tag + "x" + tag + R"(<img src="cid:)" +
                  out.images[1].content_id +
                  R"(" width="1" height="1" alt="" data-ostrel-type="image/x-icon"></p></div>)");
}

TEST(Export, EmbeddedImagesAreDataUris) {
    ex::ExportOptions o;
    o.embed_images = true;
    // One, two and three bytes cover two, one and no padding characters. 0xFB 0xFF splits into the
    // six-bit values 62, 63 and 60, which are "+", "/" and "8", and so reaches the last two
    // characters of the alphabet.
    for (const auto& [bytes, base64] :
         std::vector<std::pair<std::vector<std::uint8_t>, std::string>>{{{'a'}, "YQ=="},
                                                                        {{'a', 'b'}, "YWI="},
                                                                        {{'a', 'b', 'c'}, "YWJj"},
                                                                        {{0xFB, 0xFF}, "+/8="}}) {
        std::vector<doc::Block> blocks(1);
        blocks[0].runs = {doc::Run::image_run(test_images::image(bytes, "image/png", 1, 2))};
        const ex::HtmlExport out = ex::write_document_html(doc::Document::from_blocks(blocks), o);
        EXPECT_TRUE(out.images.empty());
        EXPECT_NE(out.html.find(R"(<img src="data:image/png;base64,)" + base64 +
                                R"(" width="1" height="2" alt="" data-ostrel-type="image/png">)"),
                  std::string::npos)
            << out.html;
    }
}

TEST(Export, StepsOnTheirOwn) {
    EXPECT_EQ(ex::block_style(doc::Alignment::Start, 0, true), "margin:0");
    EXPECT_EQ(ex::block_style(doc::Alignment::End, 3, true), "margin:0 0 0 120px;text-align:right");
    // With false as the last argument the margin is left out, whatever the level; list items are
    // written this way, since their lists carry the indent.
    EXPECT_EQ(ex::block_style(doc::Alignment::Start, 3, false), "");
    EXPECT_EQ(ex::block_style(doc::Alignment::Center, 0, false), "text-align:center");
    std::string out;
    // The apostrophe stays as it is because attributes are written in double quotes.
    ex::escape_attribute(out, "a&\"<>'b");
    EXPECT_EQ(out, "a&amp;&quot;&lt;&gt;'b");
}
