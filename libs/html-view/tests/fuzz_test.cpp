// Seeded mutation fuzzing of everything in the mail view that reads outside text: the HTML
// tokenizer, the URL parser and the link and image rules. Run it under the asan preset to catch
// memory faults; every run checks the same fixed inputs.

#include <gtest/gtest.h>
#include <html_tokens/tokenizer.hpp>
#include <html_view/links.hpp>
#include <html_view/sanitize.hpp>
#include <ostrel_core/text.hpp>
#include <random>
#include <string>
#include <vector>
#include <web_url/url.hpp>

namespace {

// These are the starting texts that mutation damages, each already near an edge: attributes
// repeated in another case, unfinished references, script inside a comment, a hexadecimal host,
// encoded dot segments. Every consumer gets every seed, so the URL rules also see HTML and the
// tokenizer also sees URLs.
const std::vector<std::string> seeds = {
    "<p a=1 A=2 b>x&amp;y&notit;</p><!-- c --><!DOCTYPE html>",
    "<script><!--<script></script>--></script><title>&lt;</title><plaintext>",
    "<a href=\"http://0x7f.1/\">bank.com</a><img src='cid:a@b' width=1>",
    "<style>p{background:url(http://x/y)}</style><svg/><textarea>&#x110000;</textarea>",
    "http://user:pw@[::ffff:1.2.3.4]:8080/a/../b?q#f",
    "https://bücher.de/%2e%2E/x",
    "mailto:a@b?subject=x",
    "javascript:alert(1)",
    "data:image/png;base64,iVBORw0KGgo=",
    "file:///C|/x",
};

class Mutator {
public:
    // The seed alone decides the sequence of inputs, so a failing index leads back to the same
    // text in the next run.
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    std::string next() {
        // One input in eight owes nothing to the seeds: 0 to 63 random bytes, so the empty input
        // turns up here too.
        if (pick(8) == 0) {
            std::string s(pick(64), '\0');
            for (auto& c : s) {
                // The cast keeps the low eight bits of the draw, so NUL and bytes that break UTF-8
                // are as likely as letters.
                c = static_cast<char>(rng_());
            }
            return s;
        }
        // Apart from single delimiters these hold broken and whole UTF-8: 0xff is never valid, e2
        // 82 lacks its third byte, and the four-byte piece is complete.
        static constexpr std::string_view pieces[] = {
            "<",    ">",        "&",   "#",    ";",  "/",    "\\",       ":",
            "@",    "[",        "]",   "%",    "-",  "!",    "\"",       "'",
            "=",    " ",        "\t",  "\n",   "\r", "\xff", "\xe2\x82", "\xf0\x9f\x98\x80",
            "<!--", "</script", "&#x", "xn--", "0x"};
        std::string s = seeds[pick(seeds.size())];
        // One to six changes pile up on the same copy, so a later one can cut into what an earlier
        // one inserted.
        for (int r = 0, rounds = 1 + static_cast<int>(pick(6)); r < rounds; ++r) {
            // The position may equal the size, which appends; anything beyond it would make insert
            // and erase throw.
            const std::size_t at = pick(s.size() + 1);
            switch (pick(4)) {
            case 0:
                // Earlier erasures can leave nothing, and then there is no byte to overwrite.
                if (!s.empty()) {
                    s[pick(s.size())] = static_cast<char>(rng_());
                }
                break;
            case 1:
                s.insert(at, pieces[pick(std::size(pieces))]);
                break;
            case 2:
                s.erase(at, pick(8));
                break;
            default:
                // substr returns a separate string, so the text can be inserted into itself; up to
                // 23 bytes are repeated.
                s.insert(at, s.substr(pick(s.size() + 1), pick(24)));
                break;
            }
        }
        return s;
    }

private:
    // Zero is answered without a draw, since a remainder by zero is undefined.
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }
    std::mt19937_64 rng_;
};

// Checks what every token stream must hold, whatever the input.
class CheckingSink : public html_tokens::Sink {
public:
    // The returned state tells the tokenizer how to read the text after the tag, so the script,
    // title and style seeds reach their own branches.
    html_tokens::TextState start_tag(const html_tokens::StartTag& tag) override {
        check_name(tag.name);
        for (const auto& a : tag.attributes) {
            check_name(a.name);
            EXPECT_TRUE(ostrel_core::text::is_valid_utf8(a.value));
        }
        return tag.name == "script"  ? html_tokens::TextState::ScriptData
               : tag.name == "title" ? html_tokens::TextState::Rcdata
               : tag.name == "style" ? html_tokens::TextState::Rawtext
                                     : html_tokens::TextState::Data;
    }
    void end_tag(std::string_view name) override { check_name(name); }
    void characters(std::string_view text) override {
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(text));
    }
    void comment(std::string_view text) override {
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(text));
    }

private:
    // Only ASCII capitals count as failures; bytes outside ASCII are checked for valid UTF-8 and
    // nothing more.
    static void check_name(std::string_view name) {
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(name));
        for (char c : name) {
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
        }
    }
};

TEST(Fuzz, TokenizerAndUrlRules) {
    Mutator mutator(20261219);
    for (int i = 0; i < 20000; ++i) {
        const std::string input = mutator.next();
        CheckingSink sink;
        html_tokens::tokenize(input, sink);

        // A parsed URL serialises to a text that parses back to itself.
        if (auto url = web_url::parse(input)) {
            // The first serialisation may differ from the input, but parsing and serialising it
            // again must change nothing.
            const std::string href = url->href();
            EXPECT_TRUE(ostrel_core::text::is_valid_utf8(href));
            auto again = web_url::parse(href);
            // ASSERT leaves the test here, before the next line would dereference an empty result.
            ASSERT_TRUE(again) << href;
            EXPECT_EQ(again->href(), href);
        }
        const auto link = html_view::links::classify_link(input);
        if (link.kind == html_view::links::LinkTarget::Kind::Web) {
            EXPECT_TRUE(link.text.starts_with("http://") || link.text.starts_with("https://"))
                << link.text;
        }
        const auto image = html_view::sanitize::classify_image_source(input);
        if (image.kind == html_view::sanitize::ImageSource::Kind::Remote) {
            // Images are held to a stricter rule than links: plain http passes above but not here.
            EXPECT_TRUE(image.text.starts_with("https://")) << image.text;
        }
        (void)html_view::links::link_warning(input, input);
        (void)html_view::links::link_target_text(input);
        // Stopping at the first bad input keeps the log short, and its index is enough to generate
        // it again.
        if (HasFailure()) {
            ADD_FAILURE() << "input " << i;
            return;
        }
    }
}

} // namespace
