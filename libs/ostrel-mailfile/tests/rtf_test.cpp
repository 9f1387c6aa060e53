/*
 * Checks the three steps that turn an RTF body into text: decompress unpacks the bytes, to_html
 * recovers embedded HTML or plain text from the RTF, and html_to_text reduces HTML to text. Two
 * helpers build compressed input, one from a hex dump and one from chosen header values, so that
 * sizes and types can be made to disagree with the data. The remaining tests compare literal
 * inputs with exact output. In the text tables each expected text ends in a line feed, even for
 * empty input.
 */
#include "test_util.hpp"

#include <gtest/gtest.h>
#include <ostrel_mailfile/rtf.hpp>
#include <string>
#include <vector>

namespace ostrel_mailfile::rtf {
namespace {

// Takes two digits at a time and skips blanks and line feeds between pairs. The bound i + 1 < size
// also covers an empty string without underflow; a single digit left at the end is ignored, and
// std::stoi throws on a pair that does not start with a hex digit.
std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ' || hex[i] == '\n') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Returns the 16 header bytes only. The caller passes comp as 12 plus the size of the data it
// appends, or another value on purpose to test a mismatch.
std::string header(std::uint32_t comp, std::uint32_t raw, std::string_view type) {
    std::string h;
    for (std::uint32_t v : {comp, raw}) {
        for (int i = 0; i < 4; ++i) {
            h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    h += type;
    h += std::string("\x01\x02\x03\x04", 4); // CRC, never checked
    return h;
}

// The worked examples of the compressed RTF format's documentation.
const std::string simple_example = from_hex(
    "2d 00 00 00 2b 00 00 00 4c 5a 46 75 f1 c5 c7 a7 03 00 0a 00 72 63 70 67 31 32 35 42 32 0a "
    "f3 20 68 65 6c 09 00 20 62 77 05 b0 6c 64 7d 0a 80 0f a0");
// Four letters come back five times. That needs a copy byte by byte, whose source runs on into
// bytes it has just written; a block copy would read bytes that are not there yet.
const std::string overlap_example = from_hex(
    "1a 00 00 00 1c 00 00 00 4c 5a 46 75 e2 d4 4b 51 41 00 04 20 57 58 59 5a 0d 6e 7d 01 0e b0");

TEST(DecompressTest, PublishedExamplesDecode) {
    EXPECT_EQ(decompress(simple_example, 1000),
              std::string("{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"));
    // The reference copies bytes it is writing at the same time.
    EXPECT_EQ(decompress(overlap_example, 1000), std::string("{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}"));
}

TEST(DecompressTest, WrongCrcAndShortCompSizeAreTolerated) {
    // Bytes 12 to 15 of the header hold the CRC, so this changes nothing else.
    std::string wrong_crc = simple_example;
    wrong_crc[12] = 0;
    EXPECT_EQ(decompress(wrong_crc, 1000), decompress(simple_example, 1000));
    // COMPSIZE 12 leaves only the first control byte and a few literals usable.
    std::string short_size = simple_example;
    // COMPSIZE 16 less the 12 header bytes it counts leaves 4 data bytes. The bytes behind them
    // are ignored although present, and what was decoded up to there is returned instead of an
    // error.
    short_size[0] = 16;
    const auto cut = decompress(short_size, 1000);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, "{\\rtf1\\ansi\\");
}

TEST(DecompressTest, SizeAndTypeRules) {
    // Eleven bytes cannot hold the 16-byte header, so there is no result. The next case has a
    // whole header and no data, which is valid and gives an empty string: callers must tell the
    // two apart.
    EXPECT_EQ(decompress(header(0, 0, "LZFu").substr(0, 11), 100), std::nullopt);
    EXPECT_EQ(decompress(header(12, 0, "LZFu"), 100), std::string());
    // RAWSIZE 43 against bounds 42 and 43.
    EXPECT_EQ(decompress(simple_example, 42), std::nullopt);
    // The bound is inclusive, and it is compared with the declared size.
    EXPECT_TRUE(decompress(simple_example, 43));
    // MELA data is stored as it is. COMPSIZE 22 covers 12 header bytes and 10 of data, and RAWSIZE
    // 5 then cuts the result. With an unknown type the same bytes give no result.
    EXPECT_EQ(decompress(header(22, 5, "MELA") + "0123456789", 100), std::string("01234"));
    EXPECT_EQ(decompress(header(22, 5, "ABCD") + "0123456789", 100), std::nullopt);
    // A COMPSIZE that ends inside the header.
    EXPECT_EQ(decompress(header(8, 5, "MELA") + "0123456789", 100), std::nullopt);
}

TEST(DecompressTest, OutputWithoutEndMarkerIsCutToRawSize) {
    // Literal runs only: 9 groups of eight literals give 72 bytes; RAWSIZE says 20.
    std::string data;
    // A zero control byte marks the next eight bytes as literals, so a group takes 9 bytes and
    // yields 8. Cut at 20, the output is two whole groups and four letters of the third.
    for (int g = 0; g < 9; ++g) {
        data.push_back('\0');
        data += "abcdefgh";
    }
    const auto out =
        decompress(header(static_cast<std::uint32_t>(data.size() + 12), 20, "LZFu") + data, 100);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "abcdefghabcdefghabcd");
}

TEST(DecompressTest, ForgedReferencesStopNearRawSize) {
    // Each reference copies 17 bytes; without an end marker the output would grow with the
    // input, but decoding stops once it passes RAWSIZE + 4096.
    std::string data;
    for (int g = 0; g < 20'000; ++g) {
        data.push_back('\xFF');
        for (int t = 0; t < 8; ++t) {
            data += "\x00\x0F";
        }
    }
    const auto out =
        decompress(header(static_cast<std::uint32_t>(data.size() + 12), 100, "LZFu") + data, 1000);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), 100U);
}

TEST(HtmlToTextTest, Cases) {
    // Rules the rows fix: tag names ignore case but entity names do not, so "&LT;" stays. An
    // unclosed style element swallows the rest. A numeric reference to a surrogate is left as
    // written. Everything from "<" to ">" is a tag, so "a < b > c" loses its middle, and the
    // blanks left on both sides become one. Wide Unicode spaces collapse like blanks, while a
    // decoded "&nbsp;" is kept. Neighbouring block ends give one line break, not several.
    const struct {
        std::string html;
        std::string text;
    } cases[] = {
        {"<p>Hallo</p><p>Welt</p>", "Hallo\nWelt\n"},
        {"a<br>b", "a\nb\n"},
        {"a<br />b", "a\nb\n"},
        {"a<br/>b", "ab\n"}, // the name is br/
        {"x<style>p{}</style>y", "xy\n"},
        {"x<SCRIPT>alert(1)</Script >y", "xy\n"},
        {"x<style>rest without end", "x\n"},
        {"&lt;b&gt;", "<b>\n"},
        {"&LT;b", "&LT;b\n"},
        {"&#228;&#xE4;&#XE4;&#x+e4;", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\n"},
        {"&#xD800;", "&#xD800;\n"},
        {"&amp;&quot;&apos;&nbsp;.", "&\"'\xC2\xA0.\n"},
        {"&#000000065;", "&#000000065;\n"}, // ";" eleven bytes after "&"
        {"&#00000065;", "A\n"},             // ";" ten bytes after "&"
        {"a < b > c", "a c\n"},
        {"a  \t\n b", "a b\n"},
        {"<div>a</div>  <div>b</div>", "a\nb\n"},
        {"", "\n"},
        {"\xE2\x80\x83x\xE3\x80\x80y", "x y\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
    }
}

TEST(RtfToHtmlTest, PlainRtf) {
    const struct {
        std::string rtf;
        std::string text;
    } cases[] = {
        {"{\\rtf1\\ansi Hello\\par World}", "Hello\nWorld\n"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\generator X;}Text}", "Text\n"},
        {"{\\rtf1 \\'e4}", "\xC3\xA4\n"},
        {"{\\rtf1\\ansicpg1251 \\'e4}", "\xD0\xB4\n"},
        {"{\\rtf1 \\u8364?}", "\xE2\x82\xAC\n"},
        {"{\\rtf1\\uc0 \\u8364?}", "\xE2\x82\xAC?\n"},
        {"{\\rtf1 \\u-4064?}", "\xEF\x80\xA0\n"},
        {"{\\rtf1 \\u8364\\u8364 x}", "\xE2\x82\xAC\n"}, // x falls back for the second
        {"{\\rtf1 a\\\nb}", "ab\n"},
        {"}{\\rtf1 a}", "a\n"},
        {"{\\rtf1 \\lquote x\\rquote\\tab\\emdash\\~\\_}",
         "\xE2\x80\x98x\xE2\x80\x99\t\xE2\x80\x94\xC2\xA0\xE2\x80\x91\n"},
        {"{\\rtf1 \\'zz\\'+f}", "\x0F\n"},
        {"{\\rtf1 \\{\\}\\\\}", "{}\\\n"},
        {"{\\rtf1 x\\", "x\n"},
    };
    for (const auto& c : cases) {
        const RtfBody body = to_html(c.rtf);
        EXPECT_EQ(body.text, c.text) << c.rtf;
        // Without "\fromhtml" there is no HTML at all, which differs from an empty one.
        EXPECT_EQ(body.html, std::nullopt) << c.rtf;
    }
}

TEST(RtfToHtmlTest, EncapsulatedHtml) {
    const std::string rtf = "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag19 <p>}Hallo"
                            "{\\*\\htmltag <br>\\par}\\htmlrtf {\\b nur RTF}\\htmlrtf0 "
                            "{\\*\\htmltag </p>}\\sect}";
    const RtfBody body = to_html(rtf);
    // The HTML joins the content of the htmltag groups with the text between them, and "\par"
    // inside such a group becomes a line feed. What stands between "\htmlrtf" and "\htmlrtf0" is
    // meant for RTF readers and is dropped.
    EXPECT_EQ(body.html, "<p>Hallo<br>\n</p>");
    EXPECT_EQ(body.text, "Hallo\n");
    // "\fromhtml" after the first 2,048 bytes does not count.
    const std::string late = "{\\rtf1 " + std::string(3000, 'x') + "\\fromhtml1 y}";
    // Here the mark starts at byte 3007, behind 7 bytes of opening and 3000 letters.
    EXPECT_EQ(to_html(late).html, std::nullopt);
}

TEST(RtfToHtmlTest, EncapsulationExample) {
    // The shape of the encapsulation example of MS-OXRTFEX, shortened.
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl\r\n"
        "{\\f0\\fswiss Arial;}\r\n{\\f1\\fmodern Courier New;}}\r\n"
        "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "\\uc1\\pard\\plain\\deftab360 \\f0\\fs24 \r\n"
        "{\\*\\htmltag19 <html>}\r\n{\\*\\htmltag34 <head>}\r\n"
        "{\\*\\htmltag161 <title>}\r\n\\htmlrtf {\\htmlrtf0 Test\\htmlrtf }\\htmlrtf0 \r\n"
        "{\\*\\htmltag169 </title>}\r\n{\\*\\htmltag41 </head>}\r\n"
        "{\\*\\htmltag50 <body>}\\htmlrtf \\lang1033 \\htmlrtf0 \r\n"
        "{\\*\\htmltag64 <p>}Hallo {\\*\\htmltag84 &auml;}\\htmlrtf \\'e4\\htmlrtf0 "
        "{\\*\\htmltag72 </p>}\r\n{\\*\\htmltag58 </body>}\r\n{\\*\\htmltag27 </html>}}";
    const RtfBody body = to_html(rtf);
    // Raw line breaks between the groups are not content, so none reach the HTML. "Test" survives
    // because "\htmlrtf0" switches output on again inside the group; the "\'e4" that repeats
    // "&auml;" is suppressed, otherwise the letter would appear twice.
    EXPECT_EQ(body.html,
              "<html><head><title>Test</title></head><body><p>Hallo &auml;</p></body></html>");
    // The text is made from the HTML. The title counts as text, and "&auml;" is not among the
    // entity names that are decoded, so it stays as written.
    EXPECT_EQ(body.text, "Test\nHallo &auml;\n");
}

TEST(RtfToHtmlTest, GroupLimit) {
    // 600 opening braces: beyond 512 entries the top is marked dropped and nothing more is
    // pushed; the closing braces then pop back to visible groups.
    std::string rtf = "{\\rtf1 a";
    rtf += std::string(600, '{') + "hidden" + std::string(100, '}') + "b";
    // After 100 closings at most 512 - 100 = 412 entries remain, fewer than the 500 closings here.
    // The surplus must be ignored without hiding the "c" that follows.
    rtf += std::string(500, '}') + "c}";
    const RtfBody body = to_html(rtf);
    EXPECT_EQ(body.text, "abc\n");
}

} // namespace
} // namespace ostrel_mailfile::rtf
