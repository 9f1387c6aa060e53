#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <unicode/uchar.h>

namespace t = ostrel_core::text;

TEST(Utf8, RejectsMalformedSequences) {
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"}) {
        EXPECT_FALSE(t::is_valid_utf8(bad)) << bad;
        EXPECT_FALSE(t::decode_utf8(bad).has_value());
    }
    EXPECT_EQ(t::decode_utf8("a\xC3\xA4\xF0\x9F\x98\x80"), std::u32string(U"a\u00E4\U0001F600"));
    EXPECT_EQ(t::encode_utf8(U"a\u00E4\U0001F600"), "a\xC3\xA4\xF0\x9F\x98\x80");
}

// ASCII runs are skipped eight bytes at a time: a malformed sequence is found at any offset
// inside, right after or at the end of such a run.
TEST(Utf8, MalformedSequenceAfterAnyRunOfAscii) {
    for (const std::string bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\x80", "\xFF"}) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after : {0u, 1u, 9u}) {
                const std::string text = std::string(before, 'a') + bad + std::string(after, 'b');
                EXPECT_FALSE(t::is_valid_utf8(text)) << before << " " << after;
            }
        }
    }
    for (std::size_t before = 0; before <= 17; ++before)
        EXPECT_TRUE(t::is_valid_utf8(std::string(before, 'a') + "\xC3\xA4" + std::string(9, 'b')));
}

TEST(Utf8, CountsAndCutsByScalarValue) {
    const std::string s = "\xC3\xA4\xF0\x9F\x98\x80x"; // ä 😀 x
    EXPECT_EQ(t::char_count(s), 3u);
    EXPECT_EQ(t::truncate_chars(s, 1), "\xC3\xA4");
    EXPECT_EQ(t::truncate_chars(s, 2), "\xC3\xA4\xF0\x9F\x98\x80");
    EXPECT_EQ(t::truncate_chars(s, 9), s);
}

TEST(Unicode, TrimUsesWhiteSpaceProperty) {
    // NO-BREAK SPACE and IDEOGRAPHIC SPACE are White_Space; ZERO WIDTH SPACE is not.
    EXPECT_EQ(t::trim("\xC2\xA0 a b\t\xE3\x80\x80"), "a b");
    EXPECT_EQ(t::trim("\xE2\x80\x8B"
                      "a"),
              "\xE2\x80\x8B"
              "a");
    EXPECT_EQ(t::trim(" \n "), "");
}

// ASCII is answered without ICU; the answer is ICU's White_Space all the same.
TEST(Unicode, WhiteSpaceOfEveryAsciiCharacterIsTheProperty) {
    for (char32_t c = 0; c < 0x80; ++c)
        EXPECT_EQ(t::is_white_space(c),
                  u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0)
            << int(c);
    EXPECT_TRUE(t::is_white_space(U'\u0085'));
    EXPECT_TRUE(t::is_white_space(U'\u3000'));
    EXPECT_FALSE(t::is_white_space(U'\u200B'));
}

TEST(Unicode, LowerCaseIsFullMapping) {
    EXPECT_EQ(t::to_lower("\xC3\x84RGER \xC4\xB0"), "\xC3\xA4rger i\xCC\x87"); // Ä, İ
    EXPECT_EQ(t::ascii_lower("\xC3\x84Z"), "\xC3\x84z");
    EXPECT_TRUE(t::ascii_iequals("MailTo", "mailto"));
    EXPECT_FALSE(t::ascii_iequals("\xC3\x84", "\xC3\xA4"));
}

TEST(Unicode, ControlAndBidiClasses) {
    EXPECT_TRUE(t::is_control(U'\n'));
    EXPECT_TRUE(t::is_control(U'\u0085'));
    EXPECT_FALSE(t::is_control(U'\u200E'));
    EXPECT_TRUE(t::is_bidi_control(U'\u202E'));
    EXPECT_TRUE(t::is_bidi_control(U'\u2066'));
    EXPECT_FALSE(t::is_bidi_control(U'a'));
}

TEST(Utf8, NextCharStepsOverMalformedBytesOneAtATime) {
    const std::string s = "a\xE2\x82\xC3\xA4";
    std::size_t i = 0;
    std::u32string got;
    while (i < s.size()) {
        got.push_back(t::next_char(s, i));
    }
    EXPECT_EQ(got, std::u32string(U"a\uFFFD\uFFFD\u00E4"));
}
