// Fuzz driver for mailto links and the compose hand-off text: every input parses in linear time,
// what comes out keeps the caps, and a request read back from its own text is read the same way
// again (the first reading may still clean: a subject cut at 998 characters can end in spaces
// that the next reading trims).
#include <gtest/gtest.h>
#include <ostrel_core/mailto.hpp>
#include <ostrel_core/text.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace ostrel_core::mailto;

namespace {

void expect_within_caps(const ComposeRequest& r) {
    EXPECT_LE(r.to.size() + r.cc.size() + r.bcc.size(), 3 * max_recipients);
    EXPECT_LE(ostrel_core::text::decode_utf8_lossy(r.subject).size(), max_subject_chars);
    EXPECT_LE(ostrel_core::text::decode_utf8_lossy(r.body).size(), max_body_chars);
    EXPECT_TRUE(ostrel_core::text::is_valid_utf8(r.subject));
    EXPECT_TRUE(ostrel_core::text::is_valid_utf8(r.body));
}

TEST(MailtoFuzz, LinksParseInLinearTimeWithinTheCaps) {
    fuzz::Options options;
    options.tokens = {"mailto:", "?",   "&",    "=",        "%",     "%0D%0A",       "%E2%80%AE",
                      "to=",     "cc=", "bcc=", "subject=", "body=", "in-reply-to=", "attach=",
                      ",",       ";",   "\"",   "<",        ">"};
    options.nesting = {{"<", ">"}, {"\"", "\""}, {"%25", ""}};
    const std::vector<std::string> corpus = {
        "mailto:anna@example.com",
        "mailto:a@x,b@y?cc=c@z&subject=Hallo%20Welt&body=Zeile%0D%0AZeile",
        "MAILTO:%22Anna%20B%22%20%3Canna@example.com%3E?in-reply-to=%3Cid@x%3E",
        "mailto:?to=a@x&to=b@x&attach=/etc/passwd&subject=%E2%80%AEevil",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        if (const auto r = parse_mailto(in))
            expect_within_caps(*r);
    }));
}

TEST(MailtoFuzz, ComposeTextsParseInLinearTimeAndSurviveTheirOwnText) {
    fuzz::Options options;
    options.tokens = {"\n",
                      "\t",
                      "\\",
                      "\\n",
                      "\\t",
                      "to\t",
                      "cc\t",
                      "subject\t",
                      "body\t",
                      "attach\t",
                      "offer\t",
                      "in-reply-to\t",
                      "ostrel-compose 1\n"};
    const std::vector<std::string> corpus = {
        "ostrel-compose 1\nto\tanna@example.com\nsubject\tHallo\nbody\tZeile\\nZeile",
        "ostrel-compose 1\ncc\tb@x\nattach\t/tmp/a b.pdf\noffer\t/tmp/c\nin-reply-to\t<id@x>",
        "ostrel-compose 1",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const auto r = parse_compose_request(in);
        if (!r)
            return;
        expect_within_caps(*r);
        const auto again = parse_compose_request(r->to_text());
        ASSERT_TRUE(again);
        EXPECT_EQ(parse_compose_request(again->to_text()), again);
    }));
}

} // namespace
