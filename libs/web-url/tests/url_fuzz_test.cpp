// Fuzz driver for the URL parser: every input parses in linear time, and a parsed URL serialises
// to UTF-8 text that parses back to the same URL.
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <test_support/fuzz.hpp>
#include <web_url/url.hpp>

namespace {

TEST(UrlFuzz, EveryInputParsesInLinearTimeAndRoundTrips) {
    test_support::fuzz::Options options;
    options.inputs = 5000;
    options.tokens = {"/",
                      "\\",
                      ":",
                      "@",
                      "[",
                      "]",
                      ".",
                      "%",
                      "%2e",
                      "?",
                      "#",
                      " ",
                      "\t",
                      "0x",
                      "0",
                      "ü",
                      "xn--",
                      "..",
                      "::",
                      "%41",
                      "%00",
                      "|",
                      "a@",
                      "1.",
                      "file:",
                      "http://",
                      "mailto:",
                      "\xe2\x80\x8d",
                      "\xef\xbc\x8e",
                      "\xff"};
    options.nesting = {{"[", "]"}, {"http://", "/"}, {"../", ""}};
    const std::vector<std::string> corpus = {
        "http://user:pw@[::ffff:1.2.3.4]:8080/a/../b?q#f",
        "https://bücher.de/%2e%2E/x",
        "http://0x7f.1/",
        "http:\\\\evil.com\\@good.com/",
        "mailto:a@b?subject=x",
        "javascript:alert(1)",
        "cid:part1@example",
        "data:image/png;base64,iVBORw0KGgo=",
        "file:///C|/x",
        "foo://host:99/p?q#f",
    };
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [](std::string_view in) {
        const auto url = web_url::parse(in);
        if (!url) {
            return;
        }
        const std::string href = url->href();
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(href));
        const auto again = web_url::parse(href);
        ASSERT_TRUE(again) << href;
        EXPECT_EQ(again->href(), href);
    }));
}

} // namespace
