// Text normalisation helpers (clean_lines, clean_categories), the application directory's
// address and the member names of an application entry.

#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/lines.hpp>
#include <ostrel_jmap/services.hpp>
#include <ostrel_jmap/services/apps_client.hpp>
#include <ostrel_jmap/services/categories.hpp>

namespace mail = ostrel_jmap::mail;
using Lines = std::vector<std::string>;

TEST(CleanLines, WindowsLineEndsAndIndentationDisappear) {
    // Split at LF, the input gives "  Hallo\r", "\tWelt  \r", "\r", "   \r" and "Ende". Trimming
    // takes the CR with the blanks, and the two lines left empty are dropped.
    EXPECT_EQ(mail::clean_lines("  Hallo\r\n\tWelt  \r\n\r\n   \r\nEnde"),
              (Lines{"Hallo", "Welt", "Ende"}));
    EXPECT_EQ(mail::clean_lines("  Hallo\r\n\tWelt  \r\n\r\n   \r\nEnde"),
              mail::clean_lines("Hallo\nWelt\nEnde"));
}

TEST(CleanLines, BlankLinesOnlyGiveNoLines) {
    EXPECT_EQ(mail::clean_lines("\n \n\r\n\t\n"), Lines{});
    EXPECT_EQ(mail::clean_lines(""), Lines{});
}

// The literal is broken off after \xA0 because a hex escape takes every hex digit that follows and
// would swallow the "a" of the text. The space inside "a b" stays, as only the ends are trimmed.
TEST(CleanLines, TrimsUnicodeWhiteSpace) {
    // NO-BREAK SPACE and IDEOGRAPHIC SPACE are White_Space.
    EXPECT_EQ(mail::clean_lines("\xC2\xA0"
                                "a b\xE3\x80\x80\nc"),
              (Lines{"a b", "c"}));
    // A CR alone does not end a line: between x and y it is kept as part of the text.
    EXPECT_EQ(mail::clean_lines("x\ry\n"), (Lines{"x\ry"}));
}

// The application entry's members are matched exactly; others are ignored.
TEST(AppEntry, UnlistedAndCapitalisedMembersAreIgnored) {
    using ostrel_jmap::client::json::from_text;
    using ostrel_jmap::services::apps::Entry;
    const auto plain = from_text<Entry>(R"({"kennung":"mail","name":"Mail","kind":"tool"})");
    // "Name" stands beside "name" without counting as a duplicate, and its value does not replace
    // "Mail".
    const auto extra = from_text<Entry>(
        R"({"kennung":"mail","Name":"Andere","name":"Mail","URL":"https://x","farbe":1,"kind":"tool"})");
    ASSERT_TRUE(plain);
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, *plain);
    // "URL" was given, yet url stays unset, since only the lower-case spelling is the member.
    EXPECT_FALSE(extra->url);
}

TEST(AppsClient, TrailingSlashesOfTheBaseAreDropped) {
    auto transport = std::make_shared<ostrel_test::ScriptedTransport>();
    auto tokens = std::make_shared<ostrel_test::CountingTokens>();
    // None, one, two and three trailing slashes must lead to the same address, with a single slash
    // before v1.
    for (const char* base : {"https://portal.example/api", "https://portal.example/api/",
                             "https://portal.example/api//", "https://portal.example/api///"}) {
        const ostrel_jmap::services::AppsClient apps(base, transport, tokens);
        EXPECT_EQ(apps.url(), "https://portal.example/api/v1/apps") << base;
        // Compares pointers: the client hands back the very objects it was given.
        EXPECT_EQ(apps.transport(), transport);
        EXPECT_EQ(apps.tokens(), tokens);
    }
    // Slashes inside the path stay; only those at its end go.
    EXPECT_EQ(
        ostrel_jmap::services::AppsClient("https://portal.example/a/b", transport, tokens).url(),
        "https://portal.example/a/b/v1/apps");
}

TEST(CleanCategories, BlankNamesAreDroppedOthersTrimmedInOrder) {
    using ostrel_jmap::services::clean_categories;
    using Entry = ostrel_jmap::services::categories::Entry;
    // "leer" has one name that trims to nothing and "ohne" has no name at all, so both entries go.
    // "gruen" loses its blank English name but keeps the German one and stays.
    const std::vector<Entry> in = {
        {"rot", {{"de", "  Rot \t"}, {"en", "\xC2\xA0Red"}}, "red"},
        {"leer", {{"de", "   "}}, "blue"},
        {"ohne", {}, "grey"},
        {"gruen", {{"de", "Gr\xC3\xBCn"}, {"en", " "}}, " green "},
    };
    // The colour is not trimmed: " green " keeps its blanks.
    const std::vector<Entry> out = {
        {"rot", {{"de", "Rot"}, {"en", "Red"}}, "red"},
        {"gruen", {{"de", "Gr\xC3\xBCn"}}, " green "},
    };
    EXPECT_EQ(clean_categories(in), out);
    EXPECT_EQ(clean_categories({}), std::vector<Entry>{});
}

TEST(CleanCategories, EntriesWithOneNameAreTrimmedOrDropped) {
    using ostrel_jmap::services::clean_categories;
    // The same function also takes an entry type whose name is a single string instead of a map by
    // language. The comparison operator is there for the vector comparison below.
    struct Named {
        std::string name;
        std::string farbe;
        bool operator==(const Named&) const = default;
    };
    // The second and third names are empty after trimming, so their entries vanish; the
    // ideographic space before the fourth is cut off.
    const std::vector<Named> in = {
        {"  Rot \t", " red "}, {"   ", "blue"}, {"", "grey"}, {"\xE3\x80\x80Gr\xC3\xBCn", "green"}};
    const std::vector<Named> out = {{"Rot", " red "}, {"Gr\xC3\xBCn", "green"}};
    EXPECT_EQ(clean_categories(in), out);
}
