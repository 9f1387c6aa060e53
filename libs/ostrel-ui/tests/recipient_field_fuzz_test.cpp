// Fuzz driver of the recipient text rules: pasted text split, each token parsed and validated.
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_ui/recipient_field/text_rules.hpp>
#include <string>
#include <test_support/fuzz.hpp>
#include <vector>

namespace {

using namespace ostrel_ui::recipient_field;

TEST(RecipientFieldFuzz, PastedTextIsSplitAndParsedInLinearTime) {
    test_support::fuzz::Options options;
    options.tokens = {",", ";",  "\n", "\r", "\"",       "<",        ">",    "@",
                      ".", "..", "-",  " ",  "\xc3\x9f", "\xc2\xa0", "\xc3", "\xff"};
    options.nesting = {{"\"", "\""}, {"<", ">"}};
    options.inputs = 1500;
    const std::vector<std::string> seeds = {
        "Anna Berg <anna@example.org>; \"Berg, Carl\" <carl@example.org>\ndora@example.org",
        "anna@example.org;;",
        "Anna <>",
        "Anna <anna@example.org",
        "j\xc3\xbcrgen@stra\xc3\x9f"
        "e.de, x..y@-a.",
        "",
    };
    EXPECT_TRUE(test_support::fuzz::run(seeds, options, [](std::string_view input) {
        Split split = split_recipients(input);
        std::size_t covered = split.rest.size() + split.tokens.size();
        for (auto token : split.tokens) {
            covered += token.size();
            if (auto r = parse_recipient(token)) {
                (void)is_valid_address(r->address);
                (void)display_form(*r);
            }
        }
        // Tokens, their separators and the rest are the whole text.
        EXPECT_EQ(covered, input.size());
        bool blank = ostrel_core::text::trim(split.rest).empty();
        EXPECT_EQ(parse_recipient(split.rest).has_value(), !blank);
    }));
}

TEST(RecipientFieldFuzz, SplittingGrowsLinearly) {
    auto make = [](std::size_t n) {
        std::string s;
        while (s.size() < n)
            s += "\"a, <b; c@d.e\n";
        return s;
    };
    double ratio = test_support::fuzz::growth(
        make,
        [](std::string_view in) {
            auto split = split_recipients(in);
            (void)parse_recipient(split.rest);
        },
        1 << 16);
    EXPECT_LT(ratio, 24.0);
}

} // namespace
