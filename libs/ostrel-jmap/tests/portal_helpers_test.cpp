// Text normalisation helpers (clean_lines).

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/lines.hpp>

namespace mail = ostrel_jmap::mail;
using Lines = std::vector<std::string>;

TEST(CleanLines, WindowsLineEndsAndIndentationDisappear) {
    EXPECT_EQ(mail::clean_lines("  Hallo\r\n\tWelt  \r\n\r\n   \r\nEnde"),
              (Lines{"Hallo", "Welt", "Ende"}));
    EXPECT_EQ(mail::clean_lines("  Hallo\r\n\tWelt  \r\n\r\n   \r\nEnde"),
              mail::clean_lines("Hallo\nWelt\nEnde"));
}

TEST(CleanLines, BlankLinesOnlyGiveNoLines) {
    EXPECT_EQ(mail::clean_lines("\n \n\r\n\t\n"), Lines{});
    EXPECT_EQ(mail::clean_lines(""), Lines{});
}

TEST(CleanLines, TrimsUnicodeWhiteSpace) {
    // NO-BREAK SPACE and IDEOGRAPHIC SPACE are White_Space.
    EXPECT_EQ(mail::clean_lines("\xC2\xA0"
                                "a b\xE3\x80\x80\nc"),
              (Lines{"a b", "c"}));
    EXPECT_EQ(mail::clean_lines("x\ry\n"), (Lines{"x\ry"}));
}
