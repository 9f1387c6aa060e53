// Fuzz driver for the plain-text conversion of message bodies: any text converts in linear time,
// and the result is one framed document whose quote levels are balanced.

#include <gtest/gtest.h>
#include <ostrel_mail_ui/plain_text.hpp>
#include <string>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;

namespace {

std::size_t count(std::string_view s, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = s.find(piece); at != std::string_view::npos;
         at = s.find(piece, at + piece.size()))
        ++n;
    return n;
}

} // namespace

TEST(PlainTextFuzz, EveryTextConvertsInLinearTime) {
    fuzz::Options options;
    options.tokens = {">",  " >", "> ", ">>", "\n", "\r\n",     "\r",           " ",
                      "\t", "\"", "&",  "'",  "<",  "\xC2\xA0", "\xE2\x80\x83", "\xFF"};
    options.nesting = {{">", "\n"}, {"> ", "\n\n"}};
    const std::vector<std::string> corpus = {
        "Hallo Anna,\n\ndanke!\n\n> Am Montag schrieb Bert:\n>> Geht das?\n> Ja.\n\nGruß",
        " > kein Zitat\r\nzweite Zeile\r\n",
        "a \"b\" & 'c' <d>",
        "> > tief\n>\n> weiter",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const std::string html = ostrel_mail_ui::reading::plain_text_to_html(in);
        ASSERT_TRUE(html.starts_with("<html><body style=\""));
        ASSERT_TRUE(html.ends_with("</body></html>"));
        EXPECT_EQ(count(html, "<blockquote "), count(html, "</blockquote>"));
        EXPECT_EQ(count(html, "<p "), count(html, "</p>"));
        // Nothing of the text can open a tag of its own.
        EXPECT_EQ(count(html, "<"), 2 * count(html, "<blockquote ") + 2 * count(html, "<p ") +
                                        count(html, "<br>") + 4);
    }));
}

// Outside text must not cost more than linear time, however its quotes nest.
TEST(PlainTextFuzz, CostGrowsLinearlyWithNesting) {
    const auto parse = [](std::string_view in) {
        (void)ostrel_mail_ui::reading::plain_text_to_html(in);
    };
    const double deep = fuzz::growth(
        [](std::size_t n) { return std::string(n, '>') + " x\n" + std::string(n, '>'); }, parse,
        20'000);
    EXPECT_LT(deep, 20.0) << "one line of many markers";
    const double alternating = fuzz::growth(
        [](std::size_t n) {
            std::string s;
            while (s.size() < n)
                s += ">>>>>>>> a\nb\n";
            return s;
        },
        parse, 20'000);
    EXPECT_LT(alternating, 20.0) << "levels opened and closed on every line";
}
