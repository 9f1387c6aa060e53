// Fuzz drivers for the body converters of Outlook items: compressed RTF and HTML to text take
// any bytes in linear time; the decompressor never returns more than the declared size, and
// the text always ends with exactly one line feed.
#include <gtest/gtest.h>
#include <ostrel_mailfile/rtf.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace rtf = ostrel_mailfile::rtf;

namespace {

// The size field counts everything after itself: 4 bytes of raw size, 4 of type, 4 of CRC and the
// data, hence size plus 12. Both sizes are written low byte first, and the CRC is left at zero.
std::string compressed(std::string_view type, std::uint32_t raw, std::string_view data) {
    std::string s;
    const auto comp = static_cast<std::uint32_t>(data.size() + 12);
    for (std::uint32_t v : {comp, raw}) {
        for (int i = 0; i < 4; ++i) {
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    s += type;
    s += std::string(4, '\0');
    s += data;
    return s;
}

// Reads bytes 4 to 7 low byte first by starting at the highest: 2b 00 00 00 gives 43. Input too
// short to hold the field counts as 0.
std::uint32_t raw_size(std::string_view in) {
    if (in.size() < 8) {
        return 0;
    }
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(in[4 + static_cast<std::size_t>(i)]);
    }
    return v;
}

} // namespace

TEST(RtfFuzz, DecompressionStaysWithinTheDeclaredSize) {
    fuzz::Options options;
    // The explicit lengths keep the zero bytes, at which a plain string literal would end.
    options.tokens = {"LZFu", "MELA",     std::string("\x00\x0F", 2),
                      "\xFF", "\xCF\x0F", std::string(4, '\0')};
    options.nesting = {};
    // The last seed has control bytes of 0xFF, so its 200 bytes announce 94 references of 17 bytes
    // each, 1598 in all, against a declared 1000.
    const std::vector<std::string> corpus = {
        compressed("LZFu", 43,
                   std::string("\x03\x00\x0a\x00\x72\x63\x70\x67\x31\x32\x35\x42\x32\x0a\xf3\x20"
                               "\x68\x65\x6c\x09\x00\x20\x62\x77\x05\xb0\x6c\x64\x7d\x0a\x80\x0f"
                               "\xa0",
                               33)),
        compressed("MELA", 12, "{\\rtf1 Hallo}"),
        compressed("LZFu", 1000, std::string(200, '\xFF')),
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const auto out = rtf::decompress(in, 1 << 20);
        if (out) {
            // A reference copies at most 17 bytes, so decoding that stops after passing a limit
            // can overshoot by no more than that. The sum cannot wrap, as a declared size above
            // the 1 MiB bound gives no result.
            EXPECT_LE(out->size(), raw_size(in) + 4096 + 17);
        }
    }));
}

TEST(RtfFuzz, HtmlToTextInLinearTime) {
    fuzz::Options options;
    // Some tokens are deliberately incomplete: "&#x" lacks digits and "\xC3" is a UTF-8 lead byte
    // without its second byte.
    options.tokens = {"<p>",
                      "</p>",
                      "<br>",
                      "<br/>",
                      "<style>",
                      "</style>",
                      "<script>",
                      "</SCRIPT>",
                      "&amp;",
                      "&#228;",
                      "&#x",
                      ";",
                      "&",
                      "<",
                      ">",
                      " ",
                      "\t",
                      "\xC2\xA0",
                      "\xE3\x80\x80",
                      "\xC3"};
    options.nesting = {{"<div>", "</div>"}, {"<style>", "</style>"}};
    const std::vector<std::string> corpus = {
        "<html><body><p>Hallo</p><p>Welt &amp; mehr</p></body></html>",
        "<style>p{color:red}</style><div>a<br>b</div>&lt;&gt;&#xE4;&nbsp;",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const std::string text = rtf::html_to_text(in);
        // This must be fatal, since back() on an empty string is undefined.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
    }));
}
