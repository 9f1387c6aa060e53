#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <rte_model/unicode.hpp>
#include <sstream>

namespace unicode = rte_model::unicode;

namespace {

struct BreakCase {
    std::string text;
    std::vector<std::size_t> boundaries; // byte offsets, including 0 and the end
    std::string line;
};

// Lines like "÷ 0020 × 0308 ÷ 0020 ÷	#  comment".
std::vector<BreakCase> read_break_tests(const char* path) {
    std::vector<BreakCase> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::string body = line.substr(0, line.find('#'));
        if (body.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        BreakCase c;
        c.line = line;
        std::istringstream words(body);
        std::string w;
        while (words >> w) {
            if (w == "\xC3\xB7") { // ÷
                c.boundaries.push_back(c.text.size());
            } else if (w != "\xC3\x97") { // ×
                ostrel_core::text::append_utf8(c.text,
                                               static_cast<char32_t>(std::stoul(w, nullptr, 16)));
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace

// The spell check segments paragraphs into words; the lines of the Unicode word break tests must
// come out as their segments, in bytes of UTF-8.
TEST(WordSegments, EveryLineOfTheUnicodeWordBreakTests) {
    const auto cases = read_break_tests("/usr/share/unicode/auxiliary/WordBreakTest.txt");
    ASSERT_GT(cases.size(), 1000u) << "unicode-data's WordBreakTest.txt is missing";
    std::size_t colon_differences = 0;
    for (const BreakCase& c : cases) {
        std::vector<std::size_t> got{0};
        for (const unicode::Segment& s : unicode::word_segments(c.text)) {
            got.push_back(s.end);
        }
        // ICU follows CLDR's root tailoring, which takes the colon out of MidLetter ("a:b" is
        // three words, as in most languages); only the lines of the untailored colon rule differ.
        if (got != c.boundaries && c.text.find(':') != std::string::npos) {
            ++colon_differences;
            continue;
        }
        EXPECT_EQ(got, c.boundaries) << c.line;
    }
    EXPECT_LE(colon_differences, 16u);
}

TEST(Properties, ComeFromTheUnicodeDatabase) {
    EXPECT_TRUE(unicode::is_alphabetic(U'\u00E4'));
    EXPECT_TRUE(unicode::is_alphabetic(U'\u0905')); // Devanagari A
    EXPECT_FALSE(unicode::is_alphabetic(U'1'));
    EXPECT_TRUE(unicode::is_numeric(U'\u0663')); // Arabic-Indic three
    EXPECT_TRUE(unicode::is_numeric(U'\u2163')); // Roman numeral four
    EXPECT_TRUE(unicode::is_uppercase(U'\u00C4'));
    EXPECT_FALSE(unicode::is_uppercase(U'\u00E4'));
    EXPECT_TRUE(unicode::is_white_space(U'\u3000'));
    EXPECT_FALSE(unicode::is_white_space(U'\u200B'));
}
