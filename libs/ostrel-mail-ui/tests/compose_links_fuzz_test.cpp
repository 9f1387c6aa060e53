// Fuzz driver for what a compose body's activated link leads to, and for the path comparison
// that pasted and dropped files go through: any text gives an answer in linear time; a web
// link comes out unchanged, a mail link as one address, and path comparison is symmetric and
// reflexive.

#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/compose_links.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <string>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace se = ostrel_mail_ui::session;

TEST(ComposeLinksFuzz, EveryAddressAndPathGivesAnAnswerInLinearTime) {
    fuzz::Options options;
    // Pieces that links and paths treat specially, in several spellings, with a non-breaking space
    // and a byte that is not valid UTF-8. The NUL is built with an explicit length, since the
    // plain literal would give an empty string.
    options.tokens = {"https://", "http://",
                      "mailto:",  ":",
                      "@",        "?",
                      ",",        " ",
                      "/",        "//",
                      "./",       "..",
                      "%20",      "\xC2\xA0",
                      "#",        "[::1]",
                      "\xFF",     "\n",
                      "HTTPS:",   "\t",
                      "file:/",   std::string("\0", 1)};
    options.nesting = {{"[", "]"}, {"?", "#"}};
    // The last two entries hold two paths split by a newline, for the comparison below: "a//b/./c"
    // against "a/b/c/", and "/tmp/x/" against "/tmp//x".
    const std::vector<std::string> corpus = {
        "https://example.org/a?b=1#c",
        "HTTP://user@[2001:db8::1]:8080/x",
        "mailto:anna@example.org?subject=Hi,bert@example.org",
        "javascript:alert(1)",
        "a//b/./c\na/b/c/",
        "/tmp/x/\n/tmp//x",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        // For a target that is neither web nor mail, such as one may expect for
        // "javascript:alert(1)", returning an answer is enough.
        const se::LinkTarget target = se::classify_link(in);
        if (const auto* web = std::get_if<se::link_target::Web>(&target)) {
            EXPECT_EQ(web->url, in);
            const std::string_view scheme = in.substr(0, in.find(':'));
            EXPECT_TRUE(ostrel_core::text::ascii_iequals(scheme, "http") ||
                        ostrel_core::text::ascii_iequals(scheme, "https"));
        } else if (const auto* mail = std::get_if<se::link_target::Mail>(&target)) {
            // "mailto:" has seven characters. On a shorter input substr gives what there is and
            // does not throw, so the comparison simply fails.
            EXPECT_TRUE(ostrel_core::text::ascii_iequals(in.substr(0, 7), "mailto:"));
            EXPECT_NE(mail->address.find('@'), std::string::npos);
            EXPECT_FALSE(ostrel_core::text::contains_white_space(mail->address));
        }
        // The same input now serves as two paths. Without a newline the first is the whole input
        // and the second is empty.
        const std::size_t split = in.find('\n');
        const std::string a(in.substr(0, split));
        const std::string b(split == std::string_view::npos ? "" : in.substr(split + 1));
        EXPECT_EQ(se::same_path(a, b), se::same_path(b, a));
        EXPECT_TRUE(se::same_path(a, a));
        // A trailing separator makes no difference, except that "/" alone is the root.
        if (!a.empty()) {
            EXPECT_TRUE(se::same_path(a, a + "/"));
        }
    }));
}

TEST(ComposeLinksFuzz, CostGrowsLinearly) {
    const double segments = fuzz::growth(
        [](std::size_t n) {
            std::string path;
            // Whole pieces of five characters are added, so the path ends up at most four
            // characters longer than n.
            while (path.size() < n)
                path += "a//./";
            // Both halves are equal, so the comparison cannot stop early at a difference and has
            // to go through all components.
            return path + "\n" + path;
        },
        [](std::string_view in) {
            const std::size_t split = in.find('\n');
            (void)se::same_path(std::string(in.substr(0, split)),
                                std::string(in.substr(split + 1)));
        },
        200'000);
    EXPECT_LT(segments, 20.0) << "many path components";
    const double query = fuzz::growth(
        [](std::size_t n) {
            // The input grows on both sides of the address, to 2n + 11 characters, so neither the
            // blanks before it nor the commas after it may cost more than linear time.
            return "mailto:" + std::string(n, ' ') + "a@b?" + std::string(n, ',');
        },
        [](std::string_view in) { (void)se::classify_link(in); }, 200'000);
    EXPECT_LT(query, 20.0) << "a long mail link";
    const double web = fuzz::growth(
        [](std::size_t n) {
            std::string url = "https://example.org";
            while (url.size() < n)
                url += "/a%20";
            return url;
        },
        [](std::string_view in) { (void)se::classify_link(in); }, 200'000);
    EXPECT_LT(web, 20.0) << "a long web link";
}
