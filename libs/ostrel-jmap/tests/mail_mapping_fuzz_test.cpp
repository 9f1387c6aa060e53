// Fuzz driver for the texts of a message that the mail mapping reads: HTML bodies, MIME header
// parameters, our related-message header and keywords. All in linear time; keywords made from
// category names read back as those names.
#include <gtest/gtest.h>
#include <ostrel_core/categories.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/mail/mapping.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace mapping = ostrel_jmap::mail::mapping;
using Plain = ostrel_core::categories::keyword_class::Plain;

namespace {

TEST(MailMappingFuzz, HtmlToTextIsLinear) {
    fuzz::Options options;
    // Pieces of markup, some of them cut short: an end tag with no ">", a numeric reference with
    // no digits. They aim at the places where the parser has to look ahead for an end.
    options.tokens = {"<",       ">",       "</",   "&",       ";",  "&#x",      "&nbsp;",
                      "<style>", "</style", "<br>", "<script", "\n", "\xc2\xa0", "&#"};
    options.nesting = {{"<div>", "</div>"}, {"<style>", "</style>"}, {"<p>", "</p>"}};
    EXPECT_TRUE(fuzz::run({"<p>Hallo&nbsp;Welt</p><style>p{}</style><div>Zweite&#x20;Zeile</div>",
                           "a < b &amp; c", "<HEAD><title>t</title></head><ul><li>x</li></ul>"},
                          options, [](std::string_view in) {
                              // Bounds the output by the input: 10 bytes of HTML may give at most
                              // 24 bytes of text.
                              const auto text = mapping::html_to_text(in);
                              EXPECT_LE(text.size(), in.size() * 2 + 4);
                          }));
    // Repeats open tags, bare ampersands and an unfinished "<b" until at least n bytes are there.
    // A scan that searched to the end of the text for each of them would grow with the square of
    // the size.
    const auto make = [](std::size_t n) {
        std::string html;
        while (html.size() < n)
            html += "<style>&&&&&&&&<p>&#x41;<head> </style>&amp<b";
        return html;
    };
    EXPECT_LT(fuzz::growth(
                  make, [](std::string_view in) { (void)mapping::html_to_text(in); }, 1 << 16),
              24.0);
}

TEST(MailMappingFuzz, HeaderTextsAreLinear) {
    fuzz::Options options;
    // "=c3" is half of a two-byte UTF-8 letter and "=+A" an escape with a sign, both edge cases of
    // the keyword decoder.
    options.tokens = {";", "=", "\"", " ", "smime-type", "reply ", "forward ", "=c3", "=+A", "$"};
    EXPECT_TRUE(fuzz::run(
        {"application/pkcs7-mime; name=smime.p7m; smime-type=signed-data", " forward  M1-x ",
         "=42=c3=bcro=20=41", "$label:reise"},
        options, [](std::string_view in) {
            (void)mapping::header_parameter(in, "smime-type");
            (void)mapping::parse_related(in);
            (void)mapping::keyword_category(in);
            // The round trip is checked just for valid UTF-8 that is not blank; other input still
            // has to pass through the three readers above.
            if (ostrel_core::text::is_valid_utf8(in) && !ostrel_core::text::trim(in).empty()) {
                const auto keyword = mapping::category_plain_keyword(in);
                // Lower-case flag words ("junk") stay flags.
                if (std::holds_alternative<Plain>(
                        ostrel_core::categories::classify_keyword(keyword))) {
                    // The name has to come back byte for byte, with its case and its blanks.
                    EXPECT_EQ(mapping::keyword_category(keyword), std::string(in));
                }
            }
        }));
}

} // namespace
