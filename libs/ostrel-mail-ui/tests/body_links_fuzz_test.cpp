// Fuzz driver for the body view's link and picture steps: any mail link target and any picture
// address with any bytes give an answer in linear time, and an address that comes out is one
// address: it holds "@" and no white space.

#include <gtest/gtest.h>
#include <optional>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/body_links.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace ostrel_mail_ui::reading;

TEST(BodyLinksFuzz, EveryLinkAndPictureGivesAnAnswerInLinearTime) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    fuzz::Options options;
    options.tokens = {"@",        "?",        ",",    " ",       "\t",
                      "\n",       "%20",      "/",    ".",       "#",
                      "https://", "\xC2\xA0", "\xFF", "\x89PNG", "BM",
                      "GIF8",     "\xFF\xD8", "RIFF", "WEBP",    std::string("\0", 1)};
    options.nesting = {{"?", "#"}, {"https://", "/"}};
    const std::vector<std::string> corpus = {
        "anna@example.org?subject=Hallo&cc=bert@example.org",
        " anna@example.org , bert@example.org",
        "anna berg@example.org",
        "https://x.example/a/logo.final.png?x\n\x89PNG\r\n\x1A\n",
        "http://x.example/a/b.jpg\n\xFF\xD8\xFF\xE0",
        std::string("https://x.example\nRIFF\x10\0\0\0WEBPVP8 ", 34),
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        if (const std::optional<std::string> address = mail_link_address(in)) {
            EXPECT_NE(address->find('@'), std::string::npos);
            EXPECT_FALSE(ostrel_core::text::contains_white_space(*address));
            EXPECT_NE(in.find(*address), std::string_view::npos);
        }
        // The address up to the first line feed, the picture's bytes after it.
        const std::size_t split = in.find('\n');
        const std::string_view url = in.substr(0, split);
        const std::string_view bytes =
            split == std::string_view::npos ? std::string_view() : in.substr(split + 1);
        const std::string name = image_file_name(url, bytes);
        EXPECT_GE(name.size(), 4u);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name.rfind('.'), std::string::npos);
        (void)find_invitation({ostrel_core::store::Attachment{
            "1", std::string(url), std::string(bytes), {}, 0, false}});
        (void)address_in_list({std::string(bytes)}, url);
    }));
}

// Long runs of the pieces the steps search for must not cost more than linear time.
TEST(BodyLinksFuzz, CostGrowsLinearly) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    const double blanks = fuzz::growth(
        [](std::size_t n) { return "a" + std::string(n, ' ') + "@b" + std::string(n, ' '); },
        [](std::string_view in) { (void)mail_link_address(in); }, 200'000);
    EXPECT_LT(blanks, 20.0) << "blanks around and inside an address";
    const double segments = fuzz::growth(
        [](std::size_t n) {
            std::string url = "https://x.example";
            while (url.size() < n)
                url += "/a.b";
            return url;
        },
        [](std::string_view in) { (void)image_file_name(in, "\x89PNG"); }, 200'000);
    EXPECT_LT(segments, 20.0) << "many path segments and dots";
}
