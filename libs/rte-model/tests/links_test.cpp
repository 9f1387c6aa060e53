#include <gtest/gtest.h>
#include <rte_model/links.hpp>
#include <test_support/fuzz.hpp>

namespace links = rte_model::links;
using links::DetectedLink;

// Punctuation around a token is cut off before the range is taken, and the range shows how much. A
// guillemet is two bytes, so the 12-byte address behind it runs from 2 to 14; a low quotation mark
// is three bytes, so that address starts at 3. A closing bracket at the end goes even if it has a
// partner inside the address, which is why the 35-byte Wikipedia address ends at 34, but a bracket
// followed by more text stays.
TEST(DetectLink, TokensGiveTheirRangesAndAddresses) {
    const std::optional<DetectedLink> none;
    struct Case {
        const char* token;
        std::optional<DetectedLink> link;
    } cases[] = {
        {"www.example.com", DetectedLink{0, 15, "https://www.example.com"}},
        {"www.example.com.", DetectedLink{0, 15, "https://www.example.com"}},
        {"(www.example.com)", DetectedLink{1, 16, "https://www.example.com"}},
        {"<https://a.de/x>", DetectedLink{1, 15, "https://a.de/x"}},
        {"\xC2\xABhttps://a.de\xC2\xBB", DetectedLink{2, 14, "https://a.de"}},
        {"\xE2\x80\x9Ewww.a.de\xE2\x80\x9C", DetectedLink{3, 11, "https://www.a.de"}},
        {"https://en.wikipedia.org/wiki/A_(b)",
         DetectedLink{0, 34, "https://en.wikipedia.org/wiki/A_(b"}},
        {"https://a.de/(x)y", DetectedLink{0, 17, "https://a.de/(x)y"}},
        {"HTTPS://A.DE/Pfad", DetectedLink{0, 17, "HTTPS://A.DE/Pfad"}},
        {"Http://a.de", DetectedLink{0, 11, "Http://a.de"}},
        {"https://-a.de", none},
        {"https:///a.de", none},
        {"http://", none},
        {"https://", none},
        {"www.made.up", DetectedLink{0, 11, "https://www.made.up"}},
        {"www.example.42", none},
        {"www.", none},
        {"www..de", none},
        {"example.com", none},
        {"first.last+tag_x@mail.example.org",
         DetectedLink{0, 33, "mailto:first.last+tag_x@mail.example.org"}},
        {"mailto:a@b.de", DetectedLink{0, 13, "mailto:a@b.de"}},
        {"MAILTO:A@B.DE", DetectedLink{0, 13, "MAILTO:A@B.DE"}},
        {"mailto:", none},
        {".a@b.de", none},
        {"a.@b.de", none},
        {"@b.de", none},
        {"a@localhost", none},
        {"a@b@c.de", none},
        {"j\xC3\xBCrgen@m\xC3\xBCller.de",
         DetectedLink{0, 18, "mailto:j\xC3\xBCrgen@m\xC3\xBCller.de"}},
        {"\"'...", none},
        {"", none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(links::detect_link(c.token), c.link) << c.token;
    }
}

TEST(FindLinks, SeparatorsSplitTokensIncludingImagesAndLineBreaks) {
    // Offsets refer to the whole text, not to the token: the first line with its break takes 9
    // bytes and "mail " another 5, so the mail address starts at 14. The final full stop isn't
    // part of it.
    EXPECT_EQ(links::find_links("www.a.de\nmail me@x.org."),
              (std::vector<DetectedLink>{{0, 8, "https://www.a.de"}, {14, 22, "mailto:me@x.org"}}));
    // U+FFFC (an image) right after an address ends it.
    EXPECT_EQ(links::find_links("a@b.de\xEF\xBF\xBCx"),
              (std::vector<DetectedLink>{{0, 6, "mailto:a@b.de"}}));
    // The line separator U+2028 takes three bytes after the "x", so the address starts at 4. The
    // no-break space behind it ends the token just as a blank does.
    EXPECT_EQ(links::find_links("x\xE2\x80\xA8www.a.de\xC2\xA0y"),
              (std::vector<DetectedLink>{{4, 12, "https://www.a.de"}}));
    EXPECT_TRUE(links::find_links("nothing here").empty());
}

TEST(LinkBefore, LooksOnlyAtTheLastToken) {
    EXPECT_EQ(links::link_before("see www.a.de"), (DetectedLink{4, 12, "https://www.a.de"}));
    // After a blank the last token is empty, and the scan doesn't reach back to the word before
    // it.
    EXPECT_FALSE(links::link_before("see www.a.de "));
    EXPECT_FALSE(links::link_before("www.a.de and"));
    EXPECT_EQ(links::link_before("a@b.de"), (DetectedLink{0, 6, "mailto:a@b.de"}));
    EXPECT_FALSE(links::link_before(""));
}

TEST(NormalizeLinkAddress, TheLinkDialogAcceptsWebHostsAndMailAddressesOnly) {
    const std::optional<std::string> refused;
    struct Case {
        const char* typed;
        std::optional<std::string> address;
    } cases[] = {
        {"example.com/path?q=1", "https://example.com/path?q=1"},
        {"  a@b.de ", "mailto:a@b.de"},
        {"https://a.de", "https://a.de"},
        {"HTTP://a.de", "HTTP://a.de"},
        {"mailto:a@b.de", "mailto:a@b.de"},
        {"example.com:8080/x", "https://example.com:8080/x"},
        {"mailto:", refused},
        {"http://", refused},
        {"https:///", refused},
        {"ftp://files.example.com", refused},
        {"file:///etc/passwd", refused},
        {"javascript:alert(1)", refused},
        {"two words", refused},
        {"", refused},
        {"   ", refused},
        {"localhost:8080", refused},
        {"nodomain", refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(links::normalize_link_address(c.typed), c.address) << c.typed;
    }
}

TEST(LinkTests, SchemeDomainAndHostChecks) {
    // This looks at the start of the text alone, ignoring leading blanks and case. What follows
    // the scheme isn't checked, so "x" passes here although it is no domain.
    EXPECT_TRUE(links::has_link_scheme("  https://x"));
    EXPECT_TRUE(links::has_link_scheme("MailTo:x"));
    EXPECT_FALSE(links::has_link_scheme("ftp://x"));
    EXPECT_TRUE(links::is_domain("a-b.example.de"));
    EXPECT_FALSE(links::is_domain("-a.de"));
    // The last part needs at least two characters and may not be a number, which also rules out
    // numeric IP addresses.
    EXPECT_FALSE(links::is_domain("a.d"));
    EXPECT_FALSE(links::is_domain("192.168.0.1"));
    EXPECT_FALSE(links::is_domain("a..de"));
    // Port, path and fragment are set aside before the host is tested as a domain; "a" alone fails
    // for want of a dot.
    EXPECT_TRUE(links::is_web_host("a.de:443/x#y"));
    EXPECT_FALSE(links::is_web_host("a:443"));
}

// Pasted text is outside input: long tokens of punctuation, dots and "@" must cost linear time.
TEST(LinkCost, HostileTextIsLinearInItsSize) {
    // None of these pieces contains a blank or line break, so the repeated text forms one huge
    // token. Trimming or searching that starts over at each character would show up as quadratic
    // cost.
    const std::string pieces[] = {"(", ".", "@", "www.", "a.", "\xC2\xAB", "-"};
    for (const std::string& piece : pieces) {
        const auto make = [&](std::size_t size) {
            std::string text;
            // Whole pieces are appended, so a multi-byte character is never split and the text may
            // end slightly above the requested size. The loop ends because no piece is empty.
            while (text.size() < size) {
                text += piece;
            }
            return text;
        };
        const auto scan = [](std::string_view text) {
            (void)links::find_links(text);
            (void)links::link_before(text);
        };
        EXPECT_LT(test_support::fuzz::growth(make, scan, 20'000), 30.0) << "piece " << piece;
    }
}
