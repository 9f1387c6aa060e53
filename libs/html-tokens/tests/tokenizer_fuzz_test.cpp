// Fuzz driver for the tokenizer: every input is tokenized in linear time into well-formed
// tokens (UTF-8 text, lower-case names, no empty text), whatever state switches the sink asks for.
#include <gtest/gtest.h>
#include <html_tokens/tokenizer.hpp>
#include <ostrel_core/text.hpp>
#include <test_support/fuzz.hpp>

namespace {

// Keeps no tokens: each one is checked as it arrives. Text is therefore judged call by call, and a
// multi-byte character split between two characters() calls fails even if the joined run would be
// valid.
class CheckingSink : public html_tokens::Sink {
public:
    html_tokens::TextState start_tag(const html_tokens::StartTag& tag) override {
        check_name(tag.name);
        for (const auto& a : tag.attributes) {
            check_name(a.name);
            EXPECT_TRUE(ostrel_core::text::is_valid_utf8(a.value));
        }
        using html_tokens::TextState;
        if (tag.name == "script") {
            return TextState::ScriptData;
        }
        if (tag.name == "title" || tag.name == "textarea") {
            return TextState::Rcdata;
        }
        if (tag.name == "style" || tag.name == "xmp") {
            return TextState::Rawtext;
        }
        return tag.name == "plaintext" ? TextState::Plaintext : TextState::Data;
    }
    void end_tag(std::string_view name) override { check_name(name); }
    void characters(std::string_view text) override {
        // Text must not be empty, whereas comment() accepts an empty string, since `<!---->` is a
        // legal empty comment.
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(text));
    }
    void comment(std::string_view text) override {
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(text));
    }
    void doctype(const html_tokens::Doctype& d) override {
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(d.name));
    }

private:
    static void check_name(std::string_view name) {
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(name));
        for (char c : name) {
            // Only ASCII capitals are refused; a name holding a capital such as É passes, because
            // HTML lower-cases ASCII letters alone.
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
        }
    }
};

TEST(TokenizerFuzz, EveryInputTokenizesInLinearTime) {
    test_support::fuzz::Options options;
    options.inputs = 5000;
    // Several fragments are cut short so that whatever lands after them completes or breaks them:
    // `&CounterClockwiseContourIntegra` lacks its last letter, and `\xe2\x82` the third byte of a
    // character. The NUL is built with std::string(1, '\0') because the literal "\0" would convert
    // to an empty string.
    options.tokens = {"<",
                      ">",
                      "&",
                      ";",
                      "/",
                      "-",
                      "!",
                      "\"",
                      "'",
                      "=",
                      " ",
                      "\r",
                      std::string(1, '\0'),
                      "<!--",
                      "-->",
                      "</script",
                      "<script>",
                      "&amp",
                      "&#x",
                      "&#",
                      "<!DOCTYPE",
                      "<title>",
                      "<style>",
                      "--!>",
                      "&notin",
                      "PUBLIC",
                      "\xff",
                      "\xe2\x82",
                      "<a x=1 ",
                      "&CounterClockwiseContourIntegra"};
    // In the third pair the inner `<script>` sits inside `<!--`, so `</script>` only undoes that
    // one, and the outer element is still open after `-->`.
    options.nesting = {
        {"<b>", "</b>"}, {"<!--", "-->"}, {"<script><!--<script>", "</script>-->"}, {"<a ", ">"}};
    // The last entry has 18 distinct attribute names and then repeats a1 and a2, so duplicates
    // have to be found in a long list.
    const std::vector<std::string> corpus = {
        "<p a=1 A=2 b>x&amp;y&notit;</p><!-- c --><!DOCTYPE html PUBLIC \"x\" 'y'>",
        "<script><!--<script></script>--></script><title>&lt;</title>",
        "<a href='?a=1&copy=2'>&#x110000;&#0;</a><br/><![CDATA[x]]>",
        "<style>p{}</style><textarea>&amp;</textarea><plaintext><b>",
        "<a a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 a14 a15 a16 a17 a18 a1 a2>",
    };
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [](std::string_view in) {
        CheckingSink sink;
        html_tokens::tokenize(in, sink);
    }));
}

} // namespace
