/*
 * Feeds single style values to the HTML import and compares the parsed fields: colours, sizes,
 * marks, alignment, indent, font names and base64 text. Many cases pass through one helper that
 * applies a style attribute to a given start style, so a case can show what a value sets, what it
 * clears and what it leaves alone. The flag handed along picks the reading, false for foreign HTML
 * and true for an own document, and several declarations must give different results in the two.
 */
#include <gtest/gtest.h>
#include <rte_html/import/style.hpp>

namespace doc = rte_model::doc;
namespace im = rte_html::import;

namespace {

// Takes the start style by value and returns the changed copy, so one start style can serve
// several assertions. A filled start is what tells "cleared" from "left as it was"; with the
// default empty style both look the same.
im::ElementStyle styled(std::string_view element, std::string_view value, bool own,
                        im::ElementStyle start = {}) {
    im::apply_style_attribute(start, element, value, own);
    return start;
}

} // namespace

TEST(ImportStyle, ColoursByModeAndElement) {
    // Black in foreign HTML counts as no colour, while an own document keeps it as an explicit
    // 0x000000.
    EXPECT_FALSE(styled("span", "color: #000", false).run.color);
    EXPECT_EQ(styled("span", "color: #000", true).run.color, 0x000000u);
    im::ElementStyle red;
    red.run.color = 0xFF0000;
    EXPECT_FALSE(styled("span", "color:black", false, red).run.color); // black removes
    // An hsl() value is not understood, so the declaration changes nothing and the red stays.
    // Black is understood, and clears it.
    EXPECT_EQ(styled("span", "color:hsl(0,0%,0%)", false, red).run.color, 0xFF0000u);
    EXPECT_EQ(styled("span", "COLOR: RED !important", false).run.color, 0xFF0000u);

    // White is to the highlight what black is to the text colour: dropped in foreign HTML, kept in
    // an own document.
    EXPECT_FALSE(styled("span", "background-color: white", false).run.highlight);
    EXPECT_EQ(styled("span", "background-color: white", true).run.highlight, 0xFFFFFFu);
    EXPECT_EQ(styled("span", "background: #ffee00 url(x)", false).run.highlight, 0xFFEE00u);
    // In foreign HTML a background only becomes a highlight on some elements, and a table cell is
    // not one of them. In an own document the same cell does get it.
    EXPECT_FALSE(styled("td", "background: #ffee00 url(x)", false).run.highlight);
    EXPECT_EQ(styled("td", "background: #ffee00 url(x)", true).run.highlight, 0xFFEE00u);
    // A later declaration overrides an earlier one; a declaration without ":" is skipped.
    EXPECT_EQ(styled("b", "color:red;junk;color:#0000ff", false).run.color, 0x0000FFu);
}

TEST(ImportStyle, FontSizesByMode) {
    // Foreign sizes are converted to points, rounded and held between 6 and 96: 16px * 0.75 = 12,
    // 10.5pt gives 11, 2pt gives 6. Relative units, keywords, zero and negative sizes give none.
    // The own reading wants a whole number and does not convert the unit, so +14px is 14 and
    // 10.5pt is nothing. 65535 is still cut to 96, but 99999, which does not fit sixteen bits,
    // gives no size.
    const struct {
        const char* value;
        bool own;
        std::optional<std::uint16_t> size;
    } cases[] = {
        {"font-size: 16px", false, 12},   {"font-size: 200pt", false, 96},
        {"font-size: 2pt", false, 6},     {"font-size: 1.2em", false, {}},
        {"font-size: large", false, {}},  {"font-size: 10.5pt", false, 11},
        {"font-size: 1e1pt", false, 10},  {"font-size: -3pt", false, {}},
        {"font-size: 0px", false, {}},    {"font-size: 11 pt", false, 11},
        {"font-size: 14pt", true, 14},    {"font-size: +14px", true, 14},
        {"font-size: 10.5pt", true, {}},  {"font-size: 200pt", true, 96},
        {"font-size: 65535pt", true, 96}, {"font-size: 123456pt", true, {}},
        {"font-size: 99999pt", true, {}},
    };
    for (const auto& c : cases) {
        // The flag is printed along with the value because 200pt and 10.5pt occur in both
        // readings.
        EXPECT_EQ(styled("span", c.value, c.own).run.font_size, c.size) << c.value << c.own;
    }
}

TEST(ImportStyle, MarksInForeignHtmlOnly) {
    EXPECT_TRUE(styled("span", "font-weight: 700", false).run.bold);
    EXPECT_TRUE(styled("span", "font-weight: bolder", false).run.bold);
    im::ElementStyle bold;
    bold.run.bold = true;
    EXPECT_FALSE(styled("span", "font-weight: 400", false, bold).run.bold);
    EXPECT_FALSE(styled("span", "font-weight: lighter", false, bold).run.bold);
    // A value that is no usable weight must not clear the mark. Starting from bold is essential
    // here, since an empty start could not show that.
    EXPECT_TRUE(styled("span", "font-weight: inherit", false, bold).run.bold);
    EXPECT_TRUE(styled("span", "font-weight: 70000", false, bold).run.bold);
    // Marks in an own document do not come from CSS, so the weight is ignored there.
    EXPECT_FALSE(styled("span", "font-weight: 700", true).run.bold);

    const im::ElementStyle both = styled("span", "text-decoration: underline line-through", false);
    EXPECT_TRUE(both.run.underline && both.run.strike);
    // A "none" on an inner element does not take away the underline that came from outside.
    EXPECT_TRUE(styled("span", "text-decoration-line:none", false, both).run.underline);
    EXPECT_TRUE(styled("span", "font-style: oblique", false).run.italic);
    EXPECT_FALSE(styled("span", "font-style: italic", true).run.italic);
}

TEST(ImportStyle, AlignmentHidingAndIndent) {
    // Justified text has no counterpart here and falls back to Start; "middle" is taken as another
    // word for Center.
    EXPECT_EQ(styled("p", "text-align: Justify", false).alignment, doc::Alignment::Start);
    EXPECT_EQ(styled("p", "text-align: middle", true).alignment, doc::Alignment::Center);
    EXPECT_TRUE(styled("div", "display: none !important", false).hidden);
    EXPECT_TRUE(styled("div", "visibility:hidden", true).hidden);
    EXPECT_FALSE(styled("div", "display:block", false).hidden);

    // The indent is read from the left margin, the fourth value of the shorthand, at 40px a level:
    // 120px gives 3, and 999px is held at 8. Foreign margins give no indent.
    EXPECT_EQ(styled("p", "margin:0 0 0 120px", true).indent, 3);
    EXPECT_EQ(styled("p", "margin:0 0 0 999px", true).indent, 8);
    EXPECT_EQ(styled("p", "margin:0 0 0 px", true).indent, 0);
    EXPECT_EQ(styled("p", "margin:0 0 0 120px", false).indent, 0);
    im::ElementStyle indented;
    indented.indent = 2;
    // Without a fourth value, or with a unit other than px, the indent that was there before
    // stays.
    EXPECT_EQ(styled("p", "margin:0", true, indented).indent, 2);
    EXPECT_EQ(styled("p", "margin:0 0 0 120em", true, indented).indent, 2);
}

TEST(ImportStyle, FontFamilies) {
    EXPECT_EQ(styled("span", "font-family: 'Times New Roman', serif", false).run.font_family,
              "Times New Roman");
    EXPECT_EQ(im::parse_font_family("\"Segoe UI\" !important"), "Segoe UI");
    EXPECT_EQ(im::parse_font_family("'Comic, Sans', x"), "Comic"); // cut at the comma
    // A semicolon makes the name unusable even inside quotes, and generic families or CSS keywords
    // name no font, whatever their case.
    EXPECT_EQ(im::parse_font_family("'a;b'"), std::nullopt);
    EXPECT_EQ(im::parse_font_family("sans-serif"), std::nullopt);
    EXPECT_EQ(im::parse_font_family("INHERIT"), std::nullopt);
    EXPECT_EQ(im::parse_font_family("Calibri"), "Calibri");
    EXPECT_EQ(styled("span", "font-family: sans-serif", false).run.font_family, std::nullopt);
}

TEST(ImportStyle, ParseColor) {
    // Three hex digits are doubled one by one, so #abc is AA BB CC. The rgb() form needs exactly
    // three whole numbers from 0 to 255; spaces and a plus sign are fine, while a fraction, a
    // percentage, a gap or a fourth value fails the whole colour.
    const struct {
        const char* text;
        std::optional<std::uint32_t> color;
    } cases[] = {
        {"#abc", 0xAABBCC},
        {" #A0b1C2 ", 0xA0B1C2},
        {"#12345", {}},
        {"#abcg", {}},
        {"#", {}},
        {"rgb(1,2)", {}},
        {"rgb( 255 , 0 , +0 )", 0xFF0000},
        {"rgb(1,2,3,4)", {}},
        {"rgb(256,0,0)", {}},
        {"rgb(1.5,0,0)", {}},
        {"rgb(10%,0,0)", {}},
        {"rgb(1,,3)", {}},
        {"rgba(1,2,3,1)", {}},
        {"Grey", 0x808080},
        {"teal", 0x008080},
        {"transparent", {}},
        {"hsl(0, 0%, 0%)", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(im::parse_color(c.text), c.color) << c.text;
    }
}

TEST(ImportStyle, ParseAlignmentAndBackgroundElements) {
    EXPECT_EQ(im::parse_alignment(" END "), doc::Alignment::End);
    EXPECT_EQ(im::parse_alignment("right"), doc::Alignment::End);
    EXPECT_EQ(im::parse_alignment("start"), doc::Alignment::Start);
    EXPECT_EQ(im::parse_alignment("centre"), std::nullopt);
    EXPECT_TRUE(im::takes_background("strong"));
    EXPECT_TRUE(im::takes_background("mark"));
    EXPECT_FALSE(im::takes_background("td"));
    EXPECT_FALSE(im::takes_background("div"));
}

TEST(ImportStyle, FontElementAttributes) {
    const auto font = [](std::vector<html_tokens::Attribute> attrs) {
        im::ElementStyle s;
        // The preset colour lets the assertions below tell a cleared colour from an untouched one.
        s.run.color = 0x123456;
        im::apply_font_attributes(s, attrs);
        return s;
    };
    // The attribute is held to the steps 1 to 7, so 0 gives the 8 points of step 1 and 12 the 36
    // points of step 7. "+1" is read as plain 1, not as one step larger, and a number too long for
    // an integer still ends at 36.
    const struct {
        const char* size;
        std::optional<std::uint16_t> points;
    } sizes[] = {{"7", 36},  {"0", 8},  {"1", 8},
                 {"12", 36}, {"+1", 8}, {" 3 ", 12},
                 {"-1", {}}, {"x", {}}, {"99999999999999999999999", 36}};
    for (const auto& c : sizes) {
        EXPECT_EQ(font({{"size", c.size}}).run.font_size, c.points) << c.size;
    }
    EXPECT_FALSE(font({{"color", "#000000"}}).run.color);
    EXPECT_EQ(font({{"color", "navy"}}).run.color, 0x000080u);
    EXPECT_EQ(font({{"color", "nonsense"}}).run.color, 0x123456u);
    EXPECT_EQ(font({{"face", "Verdana, sans-serif"}}).run.font_family, "Verdana");
}

TEST(ImportStyle, DecodeBase64) {
    using Bytes = std::vector<std::uint8_t>;
    // Padding may be missing, but a single left-over character carries only six bits and fails.
    // Nothing except padding and white space may follow a "=". Empty text is a success with no
    // bytes, which differs from a failure.
    const struct {
        const char* text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"YWJj", Bytes{'a', 'b', 'c'}},
        {"YWI=", Bytes{'a', 'b'}},
        {"YWI", Bytes{'a', 'b'}},
        {"YQ==", Bytes{'a'}},
        {"YQ", Bytes{'a'}},
        {"Y", {}},
        {"YWJjZ", {}},
        {"+/8=", Bytes{0xFB, 0xFF}},
        {"-_8", Bytes{0xFB, 0xFF}},
        {"YW\r\nJj\t Y Q = =\n", Bytes{'a', 'b', 'c', 'a'}},
        {"YQ==x", {}},
        {"YQ=Y", {}},
        {"Y*Jj", {}},
        {"", Bytes{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(im::decode_base64(c.text), c.bytes) << c.text;
    }
    // Lines of 76 characters, as mail programs write them, with URL-safe characters.
    std::string lines;
    Bytes expected;
    // 57 bytes encode to 76 characters, so these 171 bytes fill three lines exactly and need no
    // padding. Values from 0xF8 up have their high bits set, which brings in the last two letters
    // of the alphabet: F8 F9 FA becomes "-Pn6".
    for (int i = 0; i < 57 * 3; ++i) {
        expected.push_back(static_cast<std::uint8_t>(0xF8 + i % 8));
    }
    const std::string encoded = [&] {
        static constexpr char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string s;
        for (std::size_t i = 0; i < expected.size(); i += 3) {
            const std::uint32_t v = expected[i] << 16 | expected[i + 1] << 8 | expected[i + 2];
            for (int shift = 18; shift >= 0; shift -= 6) {
                s += alphabet[v >> shift & 63];
            }
        }
        return s;
    }();
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        lines += encoded.substr(i, 76) + "\r\n";
    }
    // Makes sure that the generated text really holds URL-safe characters; without them the
    // comparison below would prove less than it seems to.
    EXPECT_NE(lines.find_first_of("-_"), std::string::npos);
    EXPECT_EQ(im::decode_base64(lines), expected);
}
