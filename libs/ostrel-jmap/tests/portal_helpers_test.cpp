// Text normalisation helpers (clean_lines) and the member names of an application entry.

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/lines.hpp>
#include <ostrel_jmap/services.hpp>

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

// The application entry's members are matched exactly; others are ignored.
TEST(AppEntry, UnlistedAndCapitalisedMembersAreIgnored) {
    using ostrel_jmap::client::json::from_text;
    using ostrel_jmap::services::apps::Entry;
    const auto plain = from_text<Entry>(R"({"kennung":"mail","name":"Mail","kind":"tool"})");
    const auto extra = from_text<Entry>(
        R"({"kennung":"mail","Name":"Andere","name":"Mail","URL":"https://x","farbe":1,"kind":"tool"})");
    ASSERT_TRUE(plain);
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, *plain);
    EXPECT_FALSE(extra->url);
}
