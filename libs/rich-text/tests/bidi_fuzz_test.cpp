// Fuzz driver for the levels of pasted and received text: every input is resolved in linear time
// to one level per byte, every level within UAX #9's bound, and text without right-to-left
// characters and Arabic digits (between which neutrals turn right to left) never reaches an odd
// level.
#include <gtest/gtest.h>
#include <rich_text/bidi.hpp>
#include <string>
#include <test_support/fuzz.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace bidi = rich_text::bidi;
namespace fuzz = test_support::fuzz;

namespace {

bool has_arabic_digits(std::string_view in) {
    auto length = std::int32_t(in.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(in.data(), i, length, c);
        if (c >= 0 && u_charDirection(c) == U_ARABIC_NUMBER)
            return true;
    }
    return false;
}

void check_levels(std::string_view in) {
    std::vector<std::uint8_t> levels = bidi::paragraph_levels(in);
    ASSERT_EQ(levels.size(), in.size());
    bool rtl = bidi::has_rtl(in) || has_arabic_digits(in);
    for (std::uint8_t level : levels) {
        ASSERT_LE(level, 126);
        if (!rtl) {
            ASSERT_EQ(level % 2, 0) << "odd level without right-to-left characters";
        }
    }
}

} // namespace

TEST(BidiFuzz, EveryTextIsResolvedInLinearTime) {
    fuzz::Options options;
    options.tokens = {
        "\xD7\x90",
        "\xD9\x85",
        "\xD9\xA1",
        "1",
        "-",
        "+",
        ",",
        "$",
        " ",
        "\t",
        "\xE2\x80\xAA",
        "\xE2\x80\xAB",
        "\xE2\x80\xAC",
        "\xE2\x80\xAD",
        "\xE2\x80\xAE",
        "\xE2\x81\xA6",
        "\xE2\x81\xA7",
        "\xE2\x81\xA8",
        "\xE2\x81\xA9",
        "\xE2\x80\x8E",
        "\xE2\x80\x8F",
        "\xE2\x80\xA9",
        "\xE2\x80\xA8",
        "\n",
        "\xCC\x81",
        "\xE2\x80\x8D",
        "\xF0\x9E\xA4\x80",
        "\xE2\x8C\xA9",
        "\xE3\x80\x89",
    };
    options.nesting = {{"(", ")"},
                       {"[", "]"},
                       {"\xE2\x80\xAB", "\xE2\x80\xAC"},
                       {"\xE2\x81\xA7", "\xE2\x81\xA9"},
                       {"\xE2\x81\xA8", "\xE2\x81\xA9"},
                       {"(\xD7\x90", ")"}};
    const std::vector<std::string> corpus = {
        "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D xyz",
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 (123) [\xD7\x90 b] \xD9\xA1\xD9\xA2",
        "a\xE2\x81\xA7\xD7\x90\xE2\x80\xAE"
        "b\xE2\x80\xAC\xE2\x81\xA9 c\xE2\x80\xA9\xD7\x91 1.5%",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, check_levels));
}

TEST(BidiFuzz, UnclosedBracketsBeforeLettersStayLinear) {
    // Every open bracket waits for a partner while letters and closed pairs follow.
    const std::pair<const char*, const char*> shapes[] = {
        {"(", "a"}, {"[", "(\xD7\x90)"}, {"\xE2\x81\xA7(", "\xD7\x90"}};
    for (const auto& [open, body] : shapes) {
        double ratio = fuzz::growth(
            [&](std::size_t n) {
                std::string text;
                for (std::size_t i = 0; i < n; ++i)
                    text += std::string(open) + body;
                return text;
            },
            [](std::string_view in) { (void)bidi::paragraph_levels(in); }, 4000);
        EXPECT_LT(ratio, 20) << open << body;
    }
}
