// Fuzz driver for the link and image rules: every input is judged in linear time, and what
// passes is only ever an http(s) link, a mailto address, an https image, a cid: or a data: image.
#include <gtest/gtest.h>
#include <html_view/links.hpp>
#include <html_view/sanitize.hpp>
#include <ostrel_core/text.hpp>
#include <test_support/fuzz.hpp>

namespace {

using html_view::links::LinkTarget;
using html_view::sanitize::ImageSource;

TEST(LinksFuzz, EveryTargetIsJudgedInLinearTime) {
    test_support::fuzz::Options options;
    options.inputs = 5000;
    // Each input is read as a URL five times over (three classifications and two warnings, each
    // with IDNA through ICU): linear, but dearer per byte than one parse.
    options.limit_per_kib = std::chrono::milliseconds(12);
    options.tokens = {
        " ",      "\t",     "\n",          ":",       "/",       "@",    "?",
        ".",      "%",      "javascript:", "mailto:", "http://", "cid:", "data:image/png;base64,",
        "xn--",   "ü",      "0x",          "[",       "]",       "\x01", ";base64,",
        "\u00ad", "\u200b", "\u202e",      "\u2066",  "\xe2\x80"};
    const std::vector<std::string> corpus = {
        "http://user:pw@www.bank.com:80/login",
        " java\tscript:alert(1)",
        "mailto:a@b?subject=x",
        "cid:part1.ABC@example.com",
        "data:image/png;base64,iVBORw0KGgo=",
        "https://shop.example.co.uk/",
        "http://[::1]/",
        "www.bank.com/path",
        "https://bank.example@evil.example/",
        "bank\u200b.ex\u00adample\u202e",
        "https://%62ank.example:@evil.example",
    };
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [](std::string_view in) {
        const auto link = html_view::links::classify_link(in);
        if (link.kind == LinkTarget::Kind::Web) {
            EXPECT_TRUE(link.text.starts_with("http://") || link.text.starts_with("https://"));
        } else if (link.kind == LinkTarget::Kind::Mailto) {
            EXPECT_NE(link.text.substr(0, link.text.find('?')).find('@'), std::string::npos);
        }
        const auto image = html_view::sanitize::classify_image_source(in);
        if (image.kind == ImageSource::Kind::Remote) {
            EXPECT_TRUE(image.text.starts_with("https://")) << image.text;
        } else if (image.kind == ImageSource::Kind::Inline) {
            EXPECT_TRUE(image.text.starts_with("cid:")) << image.text;
        }
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(html_view::links::link_target_text(in)));
        (void)html_view::links::link_warning(in, in);
        (void)html_view::links::link_warning(in, "https://example.com/");
    }));
}

} // namespace
