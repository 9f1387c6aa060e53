/*
 * Runs short HTML bodies through the sanitiser and compares the written HTML byte for byte, so a
 * change in attribute order, quoting or escaping shows up as a failure. Most tests are tables of
 * cases looped over the sanitize() helper, which fixes which remote image counts as loaded and
 * lets a test start with part of the image budget used up. Besides the HTML they check the
 * counters and image lists in the result. Tests of embedded pictures build data: URLs from fixture
 * files, some with a forged size in the PNG header. The tests share no state, so their order does
 * not matter.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <html_view/sanitize.hpp>
#include <iterator>
#include <string>
#include <zlib.h>

namespace {

using namespace html_view::sanitize;
using namespace std::literals;

// A file that cannot be opened gives an empty string and no error, so a test relying on the
// content has to check for that itself.
std::string read_file(const std::string& name) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard base64 with padding. For example the two bytes of "hi" are 0x68 0x69, which give the
// 6-bit values 26, 6 and 36 and so "aGk=", the payload used in the DataUrls test.
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size and not i < size - 2, because the size is unsigned and the
    // subtraction would wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts are needed where char is signed: a byte from 0x80 up would be extended with
        // one bits, and the OR would overwrite the bytes placed above it.
        const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // One byte is left: its 8 bits fill one character and part of a second, and "==" makes up the
    // group of four.
    if (i + 1 == bytes.size()) {
        const auto n = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes are left: 16 bits need three characters, the last padded with two zero bits,
        // and a single "=" completes the group.
        const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

// The PNG fixture with another size in its header (and the header's checksum mended).
std::string png_with_size(std::uint32_t width, std::uint32_t height) {
    // The result is fit for reading the header only, since the pixel data still belongs to the 7 x
    // 5 picture. The writes below index without a check, so the fixture has to be present and hold
    // a whole header.
    std::string png = read_file("images/rgba-7x5.png");
    // In a PNG the width stands at offset 16 and the height at offset 20, four bytes each with the
    // highest first: 4000 is 0xFA0 and is written as 00 00 0F A0.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    // The checksum of a PNG chunk covers its type and data but not its length: 4 + 13 = 17 bytes
    // from offset 12, so the checksum itself stands at 12 + 17 = 29. With the old one left in
    // place, a reader that verifies it would refuse the file for that reason and not for its size.
    const auto crc =
        static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    return png;
}

// The picture has 7 x 5 = 35 pixels, the figure the budget test calculates with.
std::string png_data_url() {
    return "data:image/png;base64," + base64(read_file("images/rgba-7x5.png"));
}

// Only this one address counts as loaded; other remote pictures come out with the
// data-ostrel-blocked marker. With the default usage the budget for embedded images is unspent.
SanitizedHtml sanitize(std::string_view html, DataImageUsage usage = {}) {
    return sanitize_html(
        html, [](std::string_view src) { return src == "https://known.example/a.png"; }, usage);
}

// In "<script/>b</script>" the slash does not close the element, so "b" is script text and is
// dropped. A remote picture with a width or height of 1 or less, or hidden by its style, is
// removed and counted as tracking, while one with a width of 2 stays, and so does a 1 x 1 cid:
// picture. Two spellings of one address, with a login or an upper case scheme, are listed once.
TEST(Sanitize, EdgeCases) {
    // The defaulted members are compared as well, so a case that names no counters or lists
    // asserts that they are zero and empty. The suffix sv on "a\0b" is needed: built from a plain
    // literal, the view would end at the null character.
    const struct {
        std::string_view html;
        std::string_view out;
        std::uint64_t blocked = 0;
        std::uint64_t tracking = 0;
        std::vector<std::string> remote = {};
        std::vector<std::string> inline_images = {};
    } cases[] = {
        {"", ""},
        {"<script>alert('x')</script>after", "after", 1},
        {"<script>a</script><script/>b</script>c", "c", 2},
        {"<p onclick=\"x()\" data-x=1 class=c>t", "<p class=\"c\">t</p>", 1},
        {"<img src=http://t.example/p.gif width=1>", "", 0, 1},
        {"<img src=http://t.example/p.gif height=0>", "", 0, 1},
        {"<img src=http://t.example/p.gif width=\"1px \">", "", 0, 1},
        {"<img src=http://t.example/p.gif style=\"display: none !important\">", "", 0, 1},
        {"<img src=http://t.example/p.gif style=\"MAX-HEIGHT:1px\">", "", 0, 1},
        {"<img src=http://t.example/p.gif width=2>",
         "<img data-ostrel-blocked=\"\" src=\"https://t.example/p.gif\" width=\"2\">",
         0,
         0,
         {"https://t.example/p.gif"}},
        {"<img src=cid:logo@x width=1 height=1>",
         "<img data-ostrel-blocked=\"\" src=\"cid:logo@x\" width=\"1\" height=\"1\">",
         0,
         0,
         {},
         {"cid:logo@x"}},
        {"<img src=http://u:p@img.example/a.png><img src=HTTPS://img.example/a.png>",
         "<img data-ostrel-blocked=\"\" src=\"https://img.example/a.png\"><img "
         "data-ostrel-blocked=\"\" src=\"https://img.example/a.png\">",
         0,
         0,
         {"https://img.example/a.png"}},
        {"<img src=https://known.example/a.png alt=x>",
         "<img src=\"https://known.example/a.png\" alt=\"x\">",
         0,
         0,
         {"https://known.example/a.png"}},
        {"<img src=javascript:x alt=a>", "<img alt=\"a\">", 1},
        {"<a href=javascript:alert(1)>x</a>", "<a>x</a>", 1},
        {"<a href=' java\tscript:alert(1)'>x</a>", "<a>x</a>", 1},
        {"<a href=mailto:nobody>x</a>", "<a>x</a>", 1},
        {"<a href='mailto:a@b?subject=Hi'>x</a>", "<a href=\"mailto:a@b?subject=Hi\">x</a>"},
        {"<a href=HTTP://Example.com/a>x</a>", "<a href=\"http://example.com/a\">x</a>"},
        {"<div background=http://bg.example/b.png>",
         "<div background=\"https://bg.example/b.png\"></div>",
         0,
         0,
         {"https://bg.example/b.png"}},
        {"<td background=javascript:x>", "<td></td>", 1},
        {"</br></img>", "<br>"},
        {"<svg/>after<p>x", "after<p>x</p>", 1},
        {"<svg><p>hidden</p></svg>shown", "shown", 1},
        {"<noscript><p>dropped</p></noscript>kept", "kept", 1},
        {"<title>t</title><iframe src=x><b>t</b></iframe>x", "x", 2},
        {"<plaintext><b>all gone", "", 1},
        {"<object><object></object>still</object>out", "out", 1},
        {"<meta http-equiv=refresh><link rel=x><input>x", "x", 3},
        {"<form><button>go</button></form>", "go", 2},
        {"<custom-el a=1>text</custom-el><font face=x>f</font>", "text<font face=\"x\">f</font>"},
        {"<b><i>x</b>y</i>", "<b><i>x</i></b>y"},
        {"</div><div>a", "<div>a</div>"},
        {"<p title='a\"<&'>1 < 2 & \"3\"",
         "<p title=\"a&quot;&lt;&amp;\">1 &lt; 2 &amp; \"3\"</p>"},
        {"a\0b"sv, "ab"},
        {"<style>p{color:red}</style>", "<style>p{color:red}</style>"},
        {"<style>p{content:'</style'}</style>", "<style>p{content:'\\3c \\2f style'}</style>"},
        {"<style> /* only a comment */ </style>x", "x"},
        {"<style>never closed <b>", ""},
        {"<td>a</td><li>b<tr>", "<td>a</td><li>b<tr></tr></li>"},
    };
    // Each counter and list has its own check, so one run shows which part of a result differs.
    for (const auto& c : cases) {
        const auto result = sanitize(c.html);
        EXPECT_EQ(result.html, c.out) << c.html;
        EXPECT_EQ(result.blocked, c.blocked) << c.html;
        EXPECT_EQ(result.tracking_images, c.tracking) << c.html;
        EXPECT_EQ(result.remote_images, c.remote) << c.html;
        EXPECT_EQ(result.inline_images, c.inline_images) << c.html;
    }
}

// A cell's spans are written as browsers read them, within the HTML table model's limits:
// litehtml keeps a cell for each column spanned, so colspan="2147483647" asked for 32 GiB.
TEST(Sanitize, TableSpansAreReadAsBrowsersReadThemAndClamped) {
    // The same value goes into both attributes. White space and a sign may lead, and digits count
    // up to the first other character, so " +7px" is 7 and "2.9" is 2. No number, or a negative
    // one, gives 1. The colspan is then held to 1 to 1000 and the rowspan to 0 to 65534, which is
    // why "-0" gives 1 and 0. The 23-digit value exceeds 64 bits and must end at the limit, not
    // wrap round to a small number.
    const struct {
        std::string_view value;
        std::string_view colspan;
        std::string_view rowspan;
    } cases[] = {
        {"3", "3", "3"},
        {" +7px", "7", "7"},
        {"\t\n12 columns", "12", "12"},
        {"1000", "1000", "1000"},
        {"1001", "1000", "1001"},
        {"10000000", "1000", "65534"},
        {"2147483647", "1000", "65534"},
        {"99999999999999999999999", "1000", "65534"},
        {"65534", "1000", "65534"},
        {"65535", "1000", "65534"},
        {"0", "1", "0"},
        {"-0", "1", "0"},
        {"-3", "1", "1"},
        {"", "1", "1"},
        {"x2", "1", "1"},
        {"2.9", "2", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string value(c.value);
        // The cell is written although no table surrounds it, so the expected text can be the bare
        // td; the sanitiser adds its end tag.
        EXPECT_EQ(sanitize("<td colspan=\"" + value + "\" rowspan=\"" + value + "\">").html,
                  "<td colspan=\"" + std::string(c.colspan) + "\" rowspan=\"" +
                      std::string(c.rowspan) + "\"></td>");
    }
}

// Of the 600 opened elements 512 are written and 88 drop out. The input closes none of them, so
// the end tags counted here are those the sanitiser adds at the end.
TEST(Sanitize, NestingLimit) {
    std::string html;
    for (int i = 0; i < 600; ++i) {
        html += "<div>";
    }
    html += "x";
    const auto result = sanitize(html);
    std::size_t starts = 0;
    std::size_t ends = 0;
    // The search text "<div>" does not occur inside "</div>", so the two counts stay apart.
    for (auto at = result.html.find("<div>"); at != std::string::npos;
         at = result.html.find("<div>", at + 1)) {
        ++starts;
    }
    for (auto at = result.html.find("</div>"); at != std::string::npos;
         at = result.html.find("</div>", at + 1)) {
        ++ends;
    }
    EXPECT_EQ(starts, 512u);
    EXPECT_EQ(ends, 512u);
    // End tags of unwritten elements write nothing; the written ones still close.
    std::string closed = html;
    for (int i = 0; i < 600; ++i) {
        closed += "</div>";
    }
    // The 600 end tags have to be matched with unwritten elements as well. Were the first 88 of
    // them to close written elements instead, the rest would find nothing open, and any they wrote
    // would make the text differ.
    EXPECT_EQ(sanitize(closed).html, result.html);
}

// A refused url() or function in a property is replaced by "none" and the rest of the declaration
// stays, whereas url spelled with escapes takes the whole style attribute with it. A dropped
// @import or @font-face is counted as blocked; @charset and @namespace go uncounted. An attribute
// or sheet with nothing left in it is not written at all.
TEST(Sanitize, Css) {
    // In the expected text the space after a hex escape is part of the escape: "\2f f.png" means
    // "/f.png", but without the space the "f" would be read as a further hex digit. The zero font
    // size gets its unit in the shorthand too, where "0/0" becomes "0px/0" and the line height
    // stays bare.
    const struct {
        std::string_view html;
        std::string_view out;
        std::uint64_t blocked = 0;
        std::vector<std::string> remote = {};
    } cases[] = {
        {"<p style='position:fixed;top:0'>", "<p style=\"position:absolute;top:0\"></p>"},
        {"<p style='width:expression(alert(1))'>", "<p style=\"width:none\"></p>", 1},
        {"<p style='color:url(http://x.example/a)'>", "<p style=\"color:none\"></p>", 1},
        {"<p style=\"background:url('http://x.example/a b.png') no-repeat\"></p>",
         "<p style=\"background:url(&quot;https://x.example/a%20b.png&quot;) no-repeat\"></p>",
         0,
         {"https://x.example/a%20b.png"}},
        {"<p style='background-image:url(javascript:x)'>",
         "<p style=\"background-image:none\"></p>", 1},
        {"<p style='background:u\\72l(http://x.example/a)'>", "<p></p>", 1},
        {"<p style='background:\\75\\72\\6c(http://x.example/a);color:red'>", "<p></p>", 1},
        // An escaped quote outside a string is no quote: it is written as a hex escape.
        {"<p style='font-family:\\\"x\\\"'>", "<p style=\"font-family:\\22 x\\22 \"></p>"},
        {"<p style='behavior:url(x.htc);-moz-binding:url(y)'>",
         "<p style=\"x-removed:none;x-removed:none\"></p>", 4},
        {"<p style='color:red /* c */'>", "<p style=\"color:red \"></p>"},
        {"<p style='/* only */'>", "<p></p>"},
        {"<style>@import url(http://x/a.css);p{color:red}</style>", "<style>p{color:red}</style>",
         1},
        {"<style>@font-face{font-family:x;src:url(http://x/f.woff)}p{}</style>",
         "<style>p{}</style>", 1},
        {"<style>@charset \"utf-8\";@namespace x;a{}</style>", "<style>a{}</style>"},
        {"<style>@media screen{p{color:red}}</style>",
         "<style>@media screen{p{color:red}}</style>"},
        {"<p style='background:image-set(\"a.png\" 1x)'>", "<p style=\"background:none\"></p>", 1},
        // Strings hold nothing a reader that does not know strings could take for CSS.
        {"<p style='content:\"url(x)\"'>", "<p style=\"content:&quot;url\\28 x\\29 &quot;\"></p>"},
        {"<style>b{content:'}p{background:url(https://x.example/f.png)}'}</style>",
         "<style>b{content:'\\7d p\\7b background\\3a url\\28 https\\3a \\2f \\2f "
         "x.example\\2f f.png\\29 \\7d '}</style>"},
        {"<style>p{content:\"/*\"}q{color:red}r{content:'*/'}</style>",
         "<style>p{content:\"\\2f \\2a \"}q{color:red}r{content:'\\2a \\2f '}</style>"},
        {"<p style='background:rgb(0,0,0) url(cid:bg@x)'>",
         "<p style=\"background:rgb(0,0,0) url(&quot;cid:bg@x&quot;)\"></p>"},
        // A bare zero font size gets its unit; other zeros and numbers stay as they are.
        {"<p style='font-size:0;line-height:0;margin:0'>",
         "<p style=\"font-size:0px;line-height:0;margin:0\"></p>"},
        {"<p style='font: 0/0 a'>", "<p style=\"font: 0px/0 a\"></p>"},
        {"<style>p{font-size:00 !important}</style>",
         "<style>p{font-size:00px !important}</style>"},
        {"<p style='font-size:0.5em;font-size:1.0em;font-size:0%;font-size:10'>",
         "<p style=\"font-size:0.5em;font-size:1.0em;font-size:0%;font-size:10\"></p>"},
    };
    // The blocked count is compared in each case, so harmless CSS that is merely rewritten also
    // has to count nothing.
    for (const auto& c : cases) {
        const auto result = sanitize(c.html);
        EXPECT_EQ(result.html, c.out) << c.html;
        EXPECT_EQ(result.blocked, c.blocked) << c.html;
        EXPECT_EQ(result.remote_images, c.remote) << c.html;
    }
}

// The search resumes one character after the last hit, so overlapping hits count separately. A
// shorter text is also found inside a longer one: "display:table" would match
// "display:table-cell", and callers add a closing quote to tell them apart.
std::size_t count_of(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// litehtml reads a URL out of the parentheses of any function in an image property, so a
// declaration with a function the filter does not know goes whole.
TEST(Sanitize, UnknownCssFunctionsTakeTheirDeclaration) {
    // The count has no default, so each case must state it. Functions side by side count one each,
    // as element() and cross-fade() give 2, but one nested in a refused function adds nothing:
    // calc with an inner parenthesis gives 1. A dropped declaration takes the semicolon after it,
    // not the one before, hence the "color:red;" left in the second case. An unknown function in a
    // selector removes the whole rule. Known colour functions match in either case and keep their
    // spelling.
    const struct {
        std::string_view html;
        std::string_view out;
        std::uint64_t blocked;
    } cases[] = {
        {"<p style='background-image:foo(https://x.example/a.png);color:red'>",
         "<p style=\"color:red\"></p>", 1},
        {"<p style='color:red;background:image(\"https://x.example/a.png\")'>",
         "<p style=\"color:red;\"></p>", 1},
        {"<p style='background-image:(https://x.example/a.png)'>", "<p></p>", 1},
        {"<p style='list-style:square Foo-Bar(x) inside;color:red'>", "<p style=\"color:red\"></p>",
         1},
        {"<p style='width:calc(100% - (2px));color:rgb(1,2,3)'>",
         "<p style=\"color:rgb(1,2,3)\"></p>", 1},
        {"<p style='color:rgba(0,0,0,.5);border-color:hsl(0,0%,0%) HSLA(0,0%,0%,1)'>",
         "<p style=\"color:rgba(0,0,0,.5);border-color:hsl(0,0%,0%) HSLA(0,0%,0%,1)\"></p>", 0},
        {"<p style='color:rgb(foo(https://x.example/a.png))'>", "<p></p>", 1},
        {"<style>li:nth-child(2) a:not(.x){background:linear-gradient(red,blue);color:red}</style>",
         "<style>li:nth-child(2) a:not(.x){color:red}</style>", 1},
        {"<style>@media screen and (max-width:600px){p{background-image:element(#x) cross-fade(a)}"
         "}</style>",
         "<style>@media screen and (max-width:600px){p{}}</style>", 2},
        {"<style>a:foo(https://x.example/a.png){color:red}p{color:blue}</style>",
         "<style>p{color:blue}</style>", 1},
        {"<style>p{color:red}@page{margin:foo(1cm)}</style>", "<style>p{color:red}@page{}</style>",
         1},
        // Selectors keep plain pseudo-class arguments only; a style attribute is declarations
        // throughout, braces or not.
        {"<style>a:not(https://x.example/a.png){color:red}b:lang(en){}</style>",
         "<style>b:lang(en){}</style>", 1},
        {"<style>@media x{a;background-image:not(https://x.example/a.png){}}</style>",
         "<style>@media x{a;}</style>", 1},
        {"<p style='@media x{a;background-image:not(https://x.example/a.png)}'>",
         "<p style=\"@media x{a;}\"></p>", 1},
    };
    for (const auto& c : cases) {
        const auto result = sanitize(c.html);
        EXPECT_EQ(result.html, c.out) << c.html;
        EXPECT_EQ(result.blocked, c.blocked) << c.html;
        // An address inside a dropped declaration must not be listed either, or it would appear
        // among the pictures of the message although nothing in the output shows it.
        EXPECT_TRUE(result.remote_images.empty()) << c.html;
    }
}

// CSS ends a string at CR, LF, CRLF and FF; a string the filter read on past one would hide
// what follows it from the filter but not from the engine.
TEST(Sanitize, CssStringsEndAtEveryNewline) {
    // The newlines are given as character references, so they appear in the attribute's value only
    // once the HTML has been decoded.
    for (const std::string_view newline : {"&#10;", "&#13;", "&#13;&#10;", "&#12;"}) {
        const std::string html = "<p style=\"font-family:'a" + std::string(newline) +
                                 ";background-image:url(javascript:x);color:'\">";
        // After the newline the ";" ends the font-family declaration, and url(javascript:x) is met
        // as a real url() and refused. A count of 0 would mean that the filter had read on to the
        // quote after "color:" and taken everything between for string text.
        const auto result = sanitize(html);
        EXPECT_EQ(result.blocked, 1u) << html;
        EXPECT_EQ(result.html.find("javascript"), std::string::npos) << result.html;
    }
    // In a style element the form feed stands in the raw text, as references are not decoded
    // there.
    const auto sheet =
        sanitize("<style>p{font-family:'a\f;background-image:url(javascript:x);color:'}</style>");
    EXPECT_EQ(sheet.blocked, 1u);
    EXPECT_EQ(sheet.html.find("javascript"), std::string::npos) << sheet.html;
    // An escaped newline continues the string, as in CSS.
    const auto result = sanitize("<p style=\"content:'a\\&#13;&#10;url(x)'\">");
    // Backslash, CR and LF vanish together, which joins "a" and "url" in the expected text. If the
    // escape covered only the CR, the LF would end the string and url(x) would be refused and
    // counted.
    EXPECT_EQ(result.blocked, 0u);
    EXPECT_EQ(result.html, "<p style=\"content:'aurl\\28 x\\29 '\"></p>");
}

// The header of a data: URL reaches the CSS text unchanged, so only a picture type with plain
// parameters passes.
TEST(Sanitize, DataUrlHeadersNameAPictureType) {
    // The payload is a real picture in each case, so the header alone decides whether the URL
    // passes.
    const std::string payload = base64(read_file("images/rgba-7x5.png"));
    // The type has to match in full, so "image/pngx" fails, and "base64" is required. The declared
    // type need not agree with the bytes: the image/jpg case carries the PNG payload and is kept.
    // The quote and parenthesis in the fourth header would end the url() in the written CSS and
    // start a new declaration.
    const struct {
        std::string header;
        bool kept;
    } cases[] = {
        {"image/png;base64", true},
        {"IMAGE/PNG;BASE64", true},
        {"image/jpg;name=a.png;charset=utf-8;base64", true},
        {"image/png;x\");background-image:url(https://x.example/t.png);base64", false},
        {"image/png;x');color:red;base64", false},
        {"image/png;name=a b;base64", false},
        {"image/svg+xml;base64", false},
        {"image/pngx;base64", false},
        {"image/png", false},
    };
    for (const auto& c : cases) {
        // The same URL goes through the classifier, the decoder and the CSS filter, which have to
        // agree; if one were more lenient, a header refused in one place could pass in another.
        const std::string url = "data:" + c.header + "," + payload;
        EXPECT_EQ(classify_image_source(url).kind,
                  c.kept ? ImageSource::Kind::Data : ImageSource::Kind::Refused)
            << c.header;
        EXPECT_EQ(decode_data_url(url).has_value(), c.kept) << c.header;
        const auto css = sanitize("<p style='background:url(" + url + ")'>");
        EXPECT_EQ(css.html.find("x.example"), std::string::npos) << css.html;
        // The word "color" stands only in a refused header, so finding it would mean that part of
        // the header had reached the output.
        EXPECT_EQ(css.html.find("color"), std::string::npos) << css.html;
        EXPECT_EQ(css.blocked, c.kept ? 0u : 1u) << c.header;
        EXPECT_TRUE(css.remote_images.empty()) << c.header;
    }
}

// litehtml lays out a table in a table cell several times over; CSS table boxes (and the
// anonymous tables around stray parts) nest as real tables do and are flattened as deep.
TEST(Sanitize, TableBoxesNestNoDeeperThanTheLimit) {
    const auto repeat = [](std::string_view unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += unit;
        }
        return out;
    };
    // Expected counts are expressed through the constant, so the cases stay valid when it changes,
    // as long as it stays below the 20 repetitions.
    const std::size_t limit = max_table_nesting;
    // The closing quote in a search text such as "display:table\"" keeps it from matching the
    // table-cell declarations. A cell directly in its table shares the table's level, so both are
    // found limit times. Where a repetition opens several boxes the limit is used up faster: a
    // table whose row and cell are tables themselves takes three levels, hence limit / 3, and a
    // stray cell inside a real one makes two, hence limit / 2.
    const struct {
        std::string html;
        std::string_view kept; // what is written once per level up to the limit
        std::size_t levels;    // how often it stands in the output
    } cases[] = {
        {repeat("<div style='display:table'><div style='display:table-cell'>", 20),
         "display:table\"", limit},
        {repeat("<div style='display:table'><div style='display:table-cell'>", 20),
         "display:table-cell\"", limit},
        {repeat("<span style='display:table-cell'>", 20), "<span style=\"display:table-cell\">",
         limit},
        {repeat("<div style='display:inline-table;color:red'><div style='display:table-row'>"
                "<div style='display:table-cell'>",
                20),
         "display:table-row", limit},
        // A group in a group, a row in a row: CSS wraps each in a new anonymous table.
        {repeat("<div style='display:table-row-group'>", 20), "display:table-row-group", limit},
        {repeat("<div style='display:table-row'>", 20), "display:table-row", limit},
        {repeat("<table><tr><td>", 20), "<table>", limit},
        {repeat("<table><tr style=display:table><td style=display:inline-table>", 20), "<table",
         limit / 3},
        {repeat("<table><tr><td>", 20), "<td>", limit},
        {repeat("<table><tr><td><div style='display:table-cell'>", 20), "<table>", limit / 2},
        // Within one table, rows, groups and cells stay at its level.
        {"<table><tbody><tr><td>a<td>b<tr><td>c</table>" +
             repeat("<div style='display:table'><div style='display:table-row-group'>"
                    "<div style='display:table-row'><div style='display:table-cell'>",
                    3),
         "display:table-row-group", 3},
    };
    for (const auto& c : cases) {
        const auto result = sanitize(c.html);
        EXPECT_EQ(count_of(result.html, c.kept), c.levels) << c.html << "\n" << result.html;
    }
    // Past the limit the boxes are plain blocks, their other declarations kept.
    const auto deep = sanitize(cases[3].html).html;
    // The cases are picked by position: 3 is the one with inline-table and a colour, 6 the plain
    // nested tables. A case inserted before them would change what is tested here.
    EXPECT_EQ(count_of(deep, "display:inline-table;color:red"), limit);
    // Only the outermost div of each repetition has a colour, so this counts the flattened levels
    // exactly; the row and cell divs held nothing but their display.
    EXPECT_EQ(count_of(deep, "style=\"color:red\""), 20 - limit);
    const auto tables = sanitize(cases[6].html).html;
    // A flattened level turns its table, tr and td into one div each, three per level, and the end
    // tags must follow suit or the output would close elements it had not opened.
    EXPECT_EQ(count_of(tables, "<div>"), 3 * (20 - limit));
    EXPECT_EQ(count_of(tables, "</div>"), 3 * (20 - limit));
    // Style sheets hold no table displays: their rules may reach any element.
    EXPECT_EQ(sanitize("<style>.c{display:table-cell}p{color:red;display:TABLE !important}"
                       ".d{display:block}</style>")
                  .html,
              "<style>.c{}p{color:red;}.d{display:block}</style>");
}

// Every element counts against the limit of open elements, those whose end tag may be left
// out as well; their implied ends keep siblings siblings.
TEST(Sanitize, ElementsWithOptionalEndTagsCountAndClose) {
    const auto repeat = [](std::string_view unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += unit;
        }
        return out;
    };
    // Outside a ruby element, rt elements do not close each other, so they nest until the limit;
    // inside one, rt and rp do, and all 5000 are written. A repetition of li and ul opens two
    // elements, so half the limit is reached by each. Of eight nested tables those past
    // max_table_nesting become divs, and so do the cells in them: 8 - max_table_nesting for the
    // tables plus 10000 for the cells, or for 5000 rows with a cell each.
    const struct {
        std::string html;
        std::string_view start;
        std::size_t starts;
    } cases[] = {
        {repeat("<rt>", 10000), "<rt>", max_written_open},
        {repeat("<rp>x", 10000), "<rp>", max_written_open},
        {repeat("<li><ul>", 5000), "<li>", max_written_open / 2},
        {repeat("<dd><dl>", 5000), "<dd>", max_written_open / 2},
        {repeat("<table>", 8) + repeat("<td>", 10000), "<div>", 8 - max_table_nesting + 10000},
        {"<ruby>" + repeat("<rt>a<rp>b", 5000), "<rt>", 5000},
        {"<ul>" + repeat("<li>x", 5000), "<li>", 5000},
        {"<dl>" + repeat("<dt>x<dd>y", 5000), "<dd>", 5000},
        {"<table>" + repeat("<tr><td>x<td>y", 5000), "<td>", 10000},
        {repeat("<table>", 8) + repeat("<tr><td>x", 5000), "<div>", 8 - max_table_nesting + 10000},
        {repeat("<p>x", 5000), "<p>", 5000},
        {repeat("<p>x<div>y</div>", 5000), "<p>", 5000},
    };
    for (const auto& c : cases) {
        const auto result = sanitize(c.html);
        EXPECT_EQ(count_of(result.html, c.start), c.starts) << c.html.substr(0, 60);
        // Turns "<rt>" into "</rt>", which works because the start texts are bare tags without
        // attributes. Equal counts show that each written element is closed.
        std::string end(c.start);
        end.insert(1, "/");
        EXPECT_EQ(count_of(result.html, end), c.starts) << c.html.substr(0, 60);
    }
    // A new p, a ul or an hr ends the open p, and a li ends the li before it, while the "e" after
    // the list stays outside any paragraph.
    EXPECT_EQ(sanitize("<p>a<p>b<ul><li>c<li>d</ul>e<p>f<hr>g").html,
              "<p>a</p><p>b</p><ul><li>c</li><li>d</li></ul>e<p>f</p><hr>g");
    // The "</p>" matches nothing open and is still written where it stood, unlike a stray
    // "</div>", which is dropped.
    EXPECT_EQ(sanitize("<table><tr><td>a<td>b<tr><td>c</td></p></table>").html,
              "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></p></tr></table>");
}

TEST(Sanitize, ProbesRealImages) {
    const struct {
        std::string file;
        std::uint32_t width, height;
    } cases[] = {
        {"images/rgba-7x5.png", 7, 5},  {"images/rgb-9x4.jpg", 9, 4},
        {"images/pixel-1x1.gif", 1, 1}, {"images/rgba-6x3.webp", 6, 3},
        {"images/rgb-5x8.bmp", 5, 8},
    };
    for (const auto& c : cases) {
        const std::string bytes = read_file(c.file);
        // A missing fixture reads as empty. The test has to stop here, since size() - 1 further
        // down would wrap to a huge limit.
        ASSERT_FALSE(bytes.empty()) << c.file;
        const auto probe = probe_image(bytes, 1 << 20);
        ASSERT_TRUE(probe) << c.file;
        EXPECT_EQ(probe->width, c.width) << c.file;
        EXPECT_EQ(probe->height, c.height) << c.file;
        // Four bytes per pixel is the least a decoded picture may be counted at: 7 x 5 gives 140.
        EXPECT_GE(probe->decoded_bytes, std::uint64_t{c.width} * c.height * 4) << c.file;
        // The second argument limits the size of the encoded bytes, and one byte less than the
        // file is already too little.
        EXPECT_EQ(probe_image(bytes, bytes.size() - 1).error(), ProbeError::TooLarge);
    }
    const std::string png = read_file("images/rgba-7x5.png");
    // The cut at 20 bytes falls inside the header, after the width and before the height.
    EXPECT_EQ(probe_image(png.substr(0, 20), 1 << 20).error(), ProbeError::Undecodable);
    EXPECT_EQ(probe_image("<svg xmlns='http://www.w3.org/2000/svg'/>", 1 << 20).error(),
              ProbeError::Unsupported);
    // A PNG header that claims 5000 x 4000 pixels is refused before anything is decoded.
    EXPECT_EQ(probe_image(png_with_size(4000, 4000), 1 << 20)->width, 4000u);
    // 4000 x 4000 is exactly 16,000,000 pixels and still passes; one more row gives 16,004,000 and
    // is refused. The limit itself is thus allowed.
    EXPECT_EQ(probe_image(png_with_size(4000, 4001), 1 << 20).error(), ProbeError::Undecodable);
    // A picture with no width has no pixels and would stay under the size limit, so it needs a
    // refusal of its own.
    EXPECT_EQ(probe_image(png_with_size(0, 5), 1 << 20).error(), ProbeError::Undecodable);
}

TEST(Sanitize, DataUrls) {
    const std::string url = png_data_url();
    const auto decoded = decode_data_url(url);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->probe.width, 7u);
    EXPECT_EQ(decoded->bytes, read_file("images/rgba-7x5.png"));
    // White space, "%" and padding are ignored; an unpadded payload decodes as well.
    std::string spaced = url;
    // The text before the payload, "data:image/png;base64,", is 22 characters long, so position 40
    // lies well inside the payload and the header stays intact.
    spaced.insert(40, " \n%");
    EXPECT_TRUE(decode_data_url(spaced));
    std::string unpadded = url;
    while (unpadded.ends_with('=')) {
        unpadded.pop_back();
    }
    EXPECT_TRUE(decode_data_url(unpadded));
    // These fail for different reasons: no base64 marker, a type that is not a picture, and a
    // payload without a single base64 character.
    EXPECT_FALSE(decode_data_url("data:image/png,raw"));
    EXPECT_FALSE(decode_data_url("data:text/plain;base64,aGk="));
    EXPECT_FALSE(decode_data_url("data:image/png;base64,!!!!"));
    EXPECT_FALSE(decode_data_url("data:image/png;base64,iVBORw0KGgo")); // truncated header
}

// The three numbers of DataImageUsage are what earlier bodies have used up: images, pixels and
// decoded bytes. Going over one of them is enough for a refusal, and refused_data_images counts
// the refusals due to the budget.
TEST(Sanitize, EmbeddedImageBudget) {
    const std::string url = png_data_url();
    // A repeated image is judged and counted once.
    auto result = sanitize("<img src='" + url + "'><img src='" + url + "'>");
    EXPECT_EQ(result.html, "<img src=\"" + url + "\"><img src=\"" + url + "\">");
    EXPECT_EQ(result.refused_data_images, 0u);

    // With room for one more image, the same text twice is one image; a second text (the same
    // bytes written with a space) is another, and over the count.
    result = sanitize("<img src='" + url + "'><img src='" + url + "'>", DataImageUsage{499, 0, 0});
    EXPECT_EQ(result.refused_data_images, 0u);
    std::string other = url;
    // Position 30 is inside the payload, where white space is ignored when decoding. Images are
    // told apart by their text, so this is a second image with the same bytes.
    other.insert(30, " ");
    result = sanitize("<img src='" + url + "'><img src='" + url + "'><img src=\"" + other + "\">",
                      DataImageUsage{499, 0, 0});
    // The first image brings the count from 499 to 500, its repetition adds nothing, and the
    // respaced one would be number 501.
    EXPECT_EQ(result.refused_data_images, 1u);
    EXPECT_TRUE(result.html.ends_with("<img data-ostrel-blocked=\"\">")) << result.html;

    // Without a predicate no remote image counts as loaded.
    EXPECT_EQ(sanitize_html("<img src=https://known.example/a.png>", {}, {}).html,
              "<img data-ostrel-blocked=\"\" src=\"https://known.example/a.png\">");

    // The 501st distinct image is refused: the budget already holds 500.
    result = sanitize("<img src='" + url + "'>", DataImageUsage{500, 0, 0});
    // The refused image keeps its element and gets the marker, but the src is gone, so nothing of
    // the data reaches the output.
    EXPECT_EQ(result.html, "<img data-ostrel-blocked=\"\">");
    EXPECT_EQ(result.refused_data_images, 1u);

    // Pixels over the budget are refused, decoded bytes as well.
    result = sanitize("<img src='" + url + "'>", DataImageUsage{0, 64'000'000 - 34, 0});
    // 64,000,000 - 34 + 35 is one pixel over the budget; with 35 less in the next case the sum is
    // exactly 64,000,000 and the image is kept.
    EXPECT_EQ(result.refused_data_images, 1u);
    result = sanitize("<img src='" + url + "'>", DataImageUsage{0, 64'000'000 - 35, 0});
    EXPECT_EQ(result.refused_data_images, 0u);
    result = sanitize("<div background='" + url + "'>", DataImageUsage{0, 0, 268'435'456});
    // A refused background attribute is dropped without a marker, unlike an img. The byte budget
    // was used up to the last byte, so even this small picture no longer fits.
    EXPECT_EQ(result.html, "<div></div>");
    EXPECT_EQ(result.refused_data_images, 1u);

    // One image over 16,000,000 pixels is refused (marker, no src) and not counted.
    result =
        sanitize("<img src='data:image/png;base64," + base64(png_with_size(4000, 4001)) + "'>");
    EXPECT_EQ(result.html, "<img data-ostrel-blocked=\"\">");
    // The counter stays at zero because the picture fails on its own size; the budget was empty
    // and had room.
    EXPECT_EQ(result.refused_data_images, 0u);

    // A truncated PNG header is refused uncounted.
    result = sanitize("<img src='data:image/png;base64,iVBORw0KGgo='>");
    EXPECT_EQ(result.html, "<img data-ostrel-blocked=\"\">");
    EXPECT_EQ(result.refused_data_images, 0u);
    // An embedded picture that cannot be read adds to neither counter, although its element
    // carries the marker.
    EXPECT_EQ(result.blocked, 0u);

    // In CSS a refused image becomes "none".
    result = sanitize("<p style=\"background:url('" + url + "')\">", DataImageUsage{500, 0, 0});
    // The whole url() is replaced, quotes included, so the declaration stays valid CSS.
    EXPECT_EQ(result.html, "<p style=\"background:none\"></p>");
}

} // namespace

namespace {

// Only a doctype before any tag or text decides the mode, as the HTML parser's first insertion
// mode does; the quirks-mode doctypes are the HTML standard's list.
TEST(Sanitize, StandardsModeComesFromALeadingDoctype) {
    // A byte order mark, white space and comments may come before the doctype, but a tag or a
    // single letter may not. The HTML 4.01 Transitional identifier gives standards mode only when
    // a system identifier follows it, which the two neighbouring cases show. Public identifiers
    // are compared without regard to case. The last case shows that a second doctype changes
    // nothing.
    const struct {
        std::string_view html;
        bool standards;
    } cases[] = {
        {"<p>x</p>", false},
        {"", false},
        {"<!DOCTYPE html><p>x</p>", true},
        {"<!doctype HTML>", true},
        {"\xEF\xBB\xBF \n<!-- note --><!DOCTYPE html>", true},
        {"<p>x</p><!DOCTYPE html>", false},
        {"x<!DOCTYPE html>", false},
        {"<!DOCTYPE>", false},
        {"<!DOCTYPE svg>", false},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", true},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", false},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
         "\"http://www.w3.org/TR/html4/loose.dtd\">",
         true},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
         true},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">", false},
        {"<!DOCTYPE html PUBLIC \"-//w3c//dtd html 4.0 transitional//en\" \"x.dtd\">", false},
        {"<!DOCTYPE html PUBLIC \"HTML\">", false},
        {"<!DOCTYPE html SYSTEM "
         "\"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd\">",
         false},
        {"<!DOCTYPE html><!DOCTYPE foo>", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize(c.html).standards_mode, c.standards) << c.html;
    }
    // The doctype itself is not written.
    EXPECT_EQ(sanitize("<!DOCTYPE html><p>x</p>").html, "<p>x</p>");
}

} // namespace
