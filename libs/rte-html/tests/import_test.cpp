/*
 * Runs whole HTML texts through the import and compares a compact print of the resulting document
 * with the expected one. The first group covers foreign HTML: white space, blocks, styles, hidden
 * parts, links, images and clipboard markers. The second group wraps its content in a root element
 * marked data-ostrel="doc", which switches the import to the stricter reading of own documents.
 * Images are built from generated headers and passed in as data URIs, so no case needs a file or
 * the network.
 */
#include "../../rte-model/tests/doc_text.hpp"
#include "test_images.hpp"

#include <gtest/gtest.h>
#include <rte_html/export.hpp>
#include <rte_html/import.hpp>

namespace doc = rte_model::doc;
namespace im = rte_html::import;

namespace {

// The UTF-8 bytes of U+2028. A <br> inside a paragraph becomes this character within the same
// block, not a new block.
constexpr std::string_view ls = "\xE2\x80\xA8";
// Holds the start tag only; a case that uses it adds the closing </div> itself. The 11pt of the
// root does not appear as a size on the expected runs.
constexpr std::string_view own_root = R"(<div data-ostrel="doc" style="font-size:11pt">)";

// In the printed form "|" separates blocks and braces hold the style of the run that follows. The
// cases show the prefixes: B0 and O1 for list items with their level, Q2 for a quote with its
// depth, S for a signature, Ne and Nc for alignment. An image prints as @ with its width and
// height.
std::string imported(std::string_view html, const im::ImportOptions& options = {}) {
    return doc_text::print(im::import_html(html, options));
}

// Encodes without "=" at the end, which the decoder accepts. The 30-byte headers from
// test_images::png divide by three and never reach the tail code.
std::string data_uri(const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s = "data:image/png;base64,";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            s += alphabet[v >> shift & 63];
        }
    }
    std::uint32_t v = 0;
    for (std::size_t k = i; k < bytes.size(); ++k) {
        // The one or two left-over bytes go to the top of the 24-bit group, where they would sit
        // in a full one, so the same shifts from 18 downwards pick out the characters.
        v |= static_cast<std::uint32_t>(bytes[k]) << (16 - 8 * (k - i));
    }
    // A rest of n bytes needs n + 1 characters: one byte gives two, two bytes give three. The test
    // of i against the size matters when nothing is left over, because k <= 0 would otherwise
    // still add one stray character.
    for (std::size_t k = 0; k <= bytes.size() - i && i < bytes.size(); ++k) {
        s += alphabet[v >> (18 - 6 * k) & 63];
    }
    return s;
}

struct Case {
    std::string html;
    std::string document;
};

// A mismatch does not stop the loop, and the HTML is printed with it, so one run shows each case
// that fails.
void expect_all(const std::vector<Case>& cases, const im::ImportOptions& options = {}) {
    for (const Case& c : cases) {
        EXPECT_EQ(imported(c.html, options), c.document) << c.html;
    }
}

} // namespace

TEST(ImportForeign, WhiteSpaceCollapsesAsInABrowser) {
    // Non-breaking spaces do not collapse. A paragraph holding just one stands for a blank line,
    // yet several in a row leave one empty block, and those at the start and end of the document
    // vanish. Paragraphs that are empty or hold plain space give no block at all. In <pre> each
    // line becomes a block of its own, also the empty one before a leading newline.
    expect_all({
        {"<p>a  b\n c</p>", R"(N:"a b c")"},
        {"<p> \t a </p>", R"(N:"a")"},
        // The space after "b" is pending in bold when " c" begins.
        {"<p>a<b> b </b> c</p>", R"(N:"a"{b}" b ""c")"},
        {"<p>a<br> b</p>", "N:\"a" + std::string(ls) + "b\""},
        {"<p>a<br></p>", R"(N:"a")"},
        {"<p>a&nbsp;&nbsp;b</p>", R"(N:"a  b")"},
        {"<div>a</div>  <div> b</div>", R"(N:"a"|N:"b")"},
        {"<p>&nbsp;</p><p>x</p><p> </p><p></p><p>&nbsp;</p><p>y</p><p>&nbsp;</p>",
         R"(N:"x"|N:|N:"y")"},
        {"<pre>x\ny</pre>", R"(N:"x"|N:"y")"},
        {"<p>a</p><pre>\n  x  </pre>", R"(N:"a"|N:|N:"  x  ")"},
        {"<p>x <span> y</span></p>", R"(N:"x y")"},
    });
}

TEST(ImportForeign, BlocksListsQuotesAndTables) {
    // A table row becomes one block with tabs between its cells, and a row of empty cells gives
    // none. A second paragraph in a list item is printed as L1, one level deeper and without a
    // marker of its own. The level follows the nesting of the lists and stops at 8, so the item
    // inside ten lists is B8. Headings survive just as bold text.
    expect_all({
        {"<table><tr><td>a </td><td>b </td></tr><tr><th>c</th></tr></table>", "N:\"a\tb\"|N:\"c\""},
        {"<table><tr><td></td><td></td></tr></table><p>x</p>", R"(N:"x")"},
        {"<ul><li>x<p>y</p></li></ul>", R"(B0:"x"|L1:"y")"},
        {"<ol><li>a<ol><li>b</li></ol></li></ol>", R"(O0:"a"|O1:"b")"},
        {"<ul><li>a<li>b</ul>", R"(B0:"a"|B0:"b")"},
        {"<li>loose</li>", R"(B0:"loose")"},
        {"<ul><li><ol>in list, no item</ol></li></ul>", R"(N:"in list, no item")"},
        {"<ul><ul><ul><ul><ul><ul><ul><ul><ul><ul><li>deep</li></ul></ul></ul></ul></ul></ul>"
         "</ul></ul></ul></ul>",
         R"(B8:"deep")"},
        {"<blockquote>q<blockquote>qq</blockquote></blockquote><p>n</p>",
         R"(Q1:"q"|Q2:"qq"|N:"n")"},
        {"<p>a</p><hr><p>b</p>", "N:\"a\"|N:\"\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\"|N:\"b\""},
        {R"(<p align="right">r</p><center>c</center><div style="text-align:center"><p>d</p></div>)",
         R"(Ne:"r"|Nc:"c"|Nc:"d")"},
        {R"(<div data-ostrel="signature"><p>-- </p><p>Anna</p></div>)", R"(S:"--"|S:"Anna")"},
        {"<h2>Title</h2><p>t</p>", R"(N:{b}"Title"|N:"t")"},
        // An end tag closes what was opened inside its element; a stray one is ignored.
        {"<b>a<span>b</b>c</i>d", R"(N:{b}"ab""cd")"},
        {"<div>a<span>b</div>c", R"(N:"ab"|N:"c")"},
    });
}

TEST(ImportForeign, StylesFromTagsAndCss) {
    // Neighbours that end up with the same style are expected as one run, so <u> and <ins> give a
    // single "ui", and <mark> joins a yellow background. A weight of 400 inside a bold paragraph
    // switches bold off again for that span.
    expect_all({
        {R"(<font size="7">a</font><font size="0">b</font><font size="12">c</font><font size="+1">d</font>)",
         R"(N:{z=36}"a"{z=8}"b"{z=36}"c"{z=8}"d")"},
        {R"(<span style="font-size:16px">a</span><span style="font-size:200pt">b</span>)",
         R"(N:{z=12}"a"{z=96}"b")"},
        {R"(<span style="color:#000;background-color:#fff">plain</span>)", R"(N:"plain")"},
        {R"(<font color="black" face="Georgia, serif">g</font>)", R"(N:{f=Georgia}"g")"},
        {R"(<mark>m</mark><span style="background:yellow">y</span><td style="background:red">t)",
         "N:{h=ffff00}\"my\"\"\tt\""},
        {R"(<p style="font-weight:bold">b<span style="font-weight:400">n</span></p>)",
         R"(N:{b}"b""n")"},
        {"<u>u</u><ins>i</ins><s>s</s><strike>t</strike><del>d</del><em>e</em><strong>s</strong>",
         R"(N:{u}"ui"{s}"std"{i}"e"{b}"s")"},
    });
}

TEST(ImportForeign, HiddenAndNonContentElementsAreDropped) {
    // Markup inside <script> is text and goes away with it, so the </b> there closes nothing.
    // <xmp> and <plaintext> also hold raw text, but theirs is kept with its tags as characters,
    // and <plaintext> runs to the end of the input.
    expect_all({
        {"<script>var a = '<b>x</b>';</script>s", R"(N:"s")"},
        {"<style>p { color: red }</style><title>T</title><textarea>ta</textarea>v", R"(N:"v")"},
        {R"(<div hidden>h</div><span style="display:none">d</span><p style="visibility:hidden">v</p>x)",
         R"(N:"x")"},
        {"<head><meta charset=utf-8><title>t</title></head><body>b</body>", R"(N:"b")"},
        {"<svg><text>s</text></svg><select><option>o</option></select>x", R"(N:"x")"},
        {"<xmp><b>kept</b></xmp>", R"(N:"<b>kept</b>")"},
        {"<p>a</p><plaintext><i>rest</i>", R"(N:"a"|N:"<i>rest</i>")"},
        {"<!-- comment --><!DOCTYPE html>t", R"(N:"t")"},
    });
}

// A body left without "</head>" is not hidden with the head.
TEST(ImportForeign, BodyClosesAnOpenHead) {
    expect_all({
        {"<html><head><meta charset=utf-8><style>x{}</style><body><p>Text</p></body></html>",
         R"(N:"Text")"},
    });
}

TEST(ImportForeign, LinksOnlyWithWebAndMailSchemes) {
    // The scheme is compared without regard to case, and the address is trimmed and its entities
    // decoded, but its own spelling stays. Any other scheme costs the link, not the text. A
    // refused link inside an accepted one does not inherit the outer address, so "y" has none.
    expect_all({
        {R"(<a href=" https://a.de/x?y=1&amp;z ">a</a>)", R"(N:{l=https://a.de/x?y=1&z}"a")"},
        {R"x(<a href="MAILTO:b@c.de">b</a><a href="javascript:alert(1)">j</a>)x",
         R"(N:{l=MAILTO:b@c.de}"b""j")"},
        {R"(<a href="https://a.de"><b>x</b><a href="ftp://f">y</a></a>)",
         R"(N:{b,l=https://a.de}"x""y")"},
        {R"(<a name="top">t</a><a href="file:///etc/passwd">f</a>)", R"(N:"tf")"},
    });
}

TEST(ImportForeign, ImagesWithoutDataBecomeText) {
    // An image without usable data is replaced by its trimmed alt text, or by the placeholder if
    // it has none. Broken base64 and a data URI that is not marked as base64 are treated like a
    // remote address.
    im::ImportOptions placeholder;
    placeholder.image_placeholder = "[Bild]";
    expect_all({{R"(<p>a <img src="https://tracker.example/logo.png" alt=" Logo "> b</p>)",
                 R"(N:"a \[Logo\] b")"},
                {R"(<img src="http://x/y.png">)", R"(N:"\[Bild\]")"},
                {R"(<img src="cid:unknown@x">)", R"(N:"\[Bild\]")"},
                {R"(<img src="data:image/png;base64,!!!">)", R"(N:"\[Bild\]")"},
                {R"(<img src="data:image/png,abc">)", R"(N:"\[Bild\]")"}},
               placeholder);
    // With neither alt text nor placeholder the image leaves no trace, not even an empty block.
    expect_all({{R"(<img src="http://x/y.png"><p>t</p>)", R"(N:"t")"}});
}

TEST(ImportForeign, ImagesFromDataSizedByTheirAttributes) {
    // With no usable width an image is scaled to at most 600 wide, so 1200x300 becomes 600x150; a
    // height alone does not change that. A width alone sets the height by the ratio, 300 giving
    // 75, and is capped at the natural 1200. If both are given they are taken as they are, even
    // when 7x9 distorts the image. Percentages are ignored.
    const std::string wide = data_uri(test_images::png(1200, 300));
    const std::string small = data_uri(test_images::png(200, 100));
    expect_all({
        {"<img src=\"" + wide + "\">", "N:@600x150"},
        {"<img src=\"" + wide + "\" width=\"300\">", "N:@300x75"},
        {"<img src=\"" + wide + "\" width=\"3000px\">", "N:@1200x300"},
        {"<img src=\"" + wide + "\" height=\"10\">", "N:@600x150"},
        {"<img src=\"" + wide + "\" width=\" 7px \" height=\"+9\">", "N:@7x9"},
        {"<img src=\"" + wide + "\" width=\"1\">", "N:@1x1"}, // height at least 1
        {"<img src=\"" + small + "\" width=\"50%\">", "N:@200x100"},
        {"<p>x <img alt=a src=\"  " + small + " \"> y</p>", "N:\"x \"@200x100/a\" y\""},
    });
    // The MIME type comes from the bytes, not from the data URI's header.
    const doc::Document d =
        im::import_html("<img src=\"DATA:IMAGE/JPEG; BASE64 ," +
                        small.substr(std::string("data:image/png;base64,").size()) + "\">");
    // Capitals and spaces in the header must not keep the data from being recognised. The
    // assertion ends the test before the next line would read an image that is not there.
    ASSERT_TRUE(d.block(0).runs[0].image);
    EXPECT_EQ(d.block(0).runs[0].image->mime_type, "image/png");
}

TEST(ImportForeign, ClipboardMarkersAndHeader) {
    // Content counts from the start marker to the last end marker, which is why "mid" stays. A
    // clipboard header is skipped up to the first tag; if no tag follows, the result is an empty
    // document.
    expect_all({
        {"<html><body>before<!--StartFragment--><b>in</b><!--EndFragment-->mid<!--EndFragment-->"
         "after</body></html>",
         R"(N:{b}"in""mid")"},
        {"Version:0.9\r\nStartHTML:0000000105\r\n<p>v</p>", R"(N:"v")"},
        {"Version:1.0 without any tag", "N:"},
    });
    EXPECT_EQ(im::strip_fragment_markers("a<!--StartFragment-->b"), "b");
    // "Version:" is a header only at the very beginning; here it is ordinary text.
    EXPECT_EQ(im::strip_fragment_markers("<p>Version:</p>"), "<p>Version:</p>");
}

TEST(ImportOwn, TextOutsideTheRootAndForeignConventionsAreIgnored) {
    // The same HTML would read differently as foreign: the spaces around "a" would collapse, the
    // font size would apply, black would be dropped and the heading would be bold.
    const std::string html =
        "before<p>x</p>" + std::string(own_root) +
        R"(<p style="margin:0"><font size="7">  a  </font><span style="color:#000000">b</span><h1>h</h1></p></div>after)";
    EXPECT_EQ(imported(html), R"(N:"  a  "{c=000000}"b"|N:"h")");
    EXPECT_TRUE(im::is_own_document(html));
    EXPECT_FALSE(im::is_own_document(R"(<div data-ostrel="signature">x</div>)"));
    // The root is looked for between the fragment markers. In the last case it opens before the
    // start marker, so it does not count.
    EXPECT_TRUE(im::is_own_document(
        R"(<p>x<!--StartFragment--><div data-ostrel="doc"></div><!--EndFragment-->)"));
    EXPECT_FALSE(im::is_own_document(
        R"(<div data-ostrel="doc"><!--StartFragment--><p>x</p><!--EndFragment-->)"));
}

// Any received mail can carry data-ostrel="doc": the reading trusts no more than the export
// writes.
TEST(ImportOwn, TrustsNoMoreThanTheExportWrites) {
    EXPECT_EQ(imported(std::string(own_root) +
                       R"(<p style="margin:0"><span style="font-size:500pt">big</span></p></div>)"),
              R"(N:{z=96}"big")");
    const std::vector<std::uint8_t> png = test_images::png(10, 20);
    // The written type wins over the bytes only if it is an accepted one: image/gif is kept, in
    // lower case, although the data is a PNG. For the others the type is read from the bytes.
    for (const auto& [written, kept] :
         std::vector<std::pair<std::string, std::string>>{{"image/gif", "image/gif"},
                                                          {"image/svg+xml", "image/png"},
                                                          {"text/html", "image/png"},
                                                          {"IMAGE/GIF", "image/gif"}}) {
        const doc::Document d = im::import_html(
            std::string(own_root) + "<p style=\"margin:0\"><img src=\"" + data_uri(png) +
            "\" width=\"10\" height=\"20\" alt=\"\" data-ostrel-type=\"" + written +
            "\"></p></div>");
        // The size is tested first, so runs[0] is not touched when there are no runs.
        ASSERT_TRUE(d.block(0).runs.size() == 1 && d.block(0).runs[0].image) << written;
        EXPECT_EQ(d.block(0).runs[0].image->mime_type, kept) << written;
    }
    // Remote sources are not fetched in own documents either.
    EXPECT_EQ(
        imported(
            std::string(own_root) +
            R"(<p style="margin:0"><img src="https://x/y" alt="Logo"><img src="https://x/z" alt=""></p></div>)"),
        R"(N:"\[Logo\]")");
}

TEST(ImportOwn, NestingDeeperThanTheLimitIsReadWithTheDeepestStyle) {
    std::string html;
    // Alternates <b> and <span>, so a bold element is open from the first step on and the text
    // must still come out bold, however many levels are dropped.
    for (int i = 0; i < 20000; ++i) {
        html += i % 2 ? "<span>" : "<b>";
    }
    html += "deep";
    for (int i = 0; i < 20000; ++i) {
        // These end tags match nothing that is open and must all be ignored. In the second check
        // below, it is the outer </p></div> that closes the whole pile, so "after" is no longer
        // bold.
        html += "</i>";
    }
    EXPECT_EQ(imported(html), R"(N:{b}"deep")");
    EXPECT_EQ(imported("<div><p>" + html + "</p></div><p>after</p>"), R"(N:{b}"deep"|N:"after")");
}
