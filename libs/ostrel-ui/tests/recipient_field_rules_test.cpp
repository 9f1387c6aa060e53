#include <gtest/gtest.h>
#include <optional>
#include <ostrel_ui/recipient_field/text_rules.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ostrel_ui::recipient_field;

Recipient named(std::string address, std::string name) {
    return {std::move(address), std::move(name)};
}
Recipient bare(std::string address) {
    return {std::move(address), std::nullopt};
}

// The split tokens parsed, blank ones dropped; then the rest as it stands.
std::vector<Recipient> parsed_tokens(const Split& split) {
    std::vector<Recipient> out;
    for (auto token : split.tokens)
        if (auto r = parse_recipient(token))
            out.push_back(*r);
    return out;
}

struct SplitCase {
    const char* what;
    std::string_view text;
    std::vector<Recipient> entries;
    std::string_view rest;
};

TEST(RecipientFieldRules, SplitAndParse) {
    const std::vector<SplitCase> cases = {
        {"paste of name, quoted name with a comma, line feed and a bare address",
         "Anna Berg <anna@example.org>; \"Berg, Carl\" <carl@example.org>\ndora@example.org",
         {named("anna@example.org", "Anna Berg"), named("carl@example.org", "Berg, Carl")},
         "dora@example.org"},
        {"a comma ends the address", "anna@example.org,", {bare("anna@example.org")}, ""},
        {"two semicolons give one entry", "anna@example.org;;", {bare("anna@example.org")}, ""},
        {"a comma inside quotes does not split",
         "\"a, b\" <ab@example.org>,",
         {named("ab@example.org", "a, b")},
         ""},
        {"a comma inside angles does not split",
         "x <a,b@example.org>;",
         {named("a,b@example.org", "x")},
         ""},
        {"carriage return splits",
         "a@example.org\r\nb@example.org",
         {bare("a@example.org")},
         "b@example.org"},
        {"an unclosed quote keeps the rest",
         "\"open, a@example.org; b",
         {},
         "\"open, a@example.org; b"},
        {"an unclosed angle keeps the rest", "x <a@example.org, b", {}, "x <a@example.org, b"},
        {"the text after the last separator is the rest",
         "a@example.org, c",
         {bare("a@example.org")},
         " c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Split split = split_recipients(c.text);
        EXPECT_EQ(parsed_tokens(split), c.entries);
        EXPECT_EQ(split.rest, c.rest);
    }
}

TEST(RecipientFieldRules, EmptyTokensAreKeptBySplitting) {
    Split split = split_recipients("a;;b");
    ASSERT_EQ(split.tokens.size(), 2u);
    EXPECT_EQ(split.tokens[0], "a");
    EXPECT_EQ(split.tokens[1], "");
    EXPECT_EQ(split.rest, "b");
}

struct ParseCase {
    std::string_view token;
    std::optional<Recipient> result;
};

TEST(RecipientFieldRules, ParseOneToken) {
    const std::vector<ParseCase> cases = {
        {"", std::nullopt},
        {" \t\u00a0", std::nullopt},
        {"  anna@example.org ", bare("anna@example.org")},
        {"Anna <anna@example.org>", named("anna@example.org", "Anna")},
        {"\"\"Anna\"\" < anna@example.org >", named("anna@example.org", "Anna")},
        {"Anna <>", named("", "Anna")},
        {"\" \" <a@example.org>", bare("a@example.org")},
        {"<a@example.org>", bare("a@example.org")},
        {"Anna <anna@example.org", bare("Anna <anna@example.org")},
        {"a <b> <c@example.org>", named("c@example.org", "a <b>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.token));
        EXPECT_EQ(parse_recipient(c.token), c.result);
    }
}

struct ValidCase {
    std::string_view address;
    bool valid;
};

TEST(RecipientFieldRules, Validation) {
    const std::vector<ValidCase> cases = {
        {"anna@example.org", true},
        {"anna@localhost", true},
        {"j\xc3\xbcrgen.m\xc3\xbc\xc3\x9f"
         "ig@stra\xc3\x9f"
         "e.de",
         true},
        {"a+tag_x@mail-1.example.org", true},
        {".anna@example.org", false},
        {"anna.@example.org", false},
        {"an..na@example.org", false},
        {"anna@-example.org", false},
        {"anna@example.org-", false},
        {"anna@.example.org", false},
        {"anna@example.org.", false},
        {"anna@example..org", false},
        {"an na@example.org", false},
        {"an\xc2\xa0na@example.org", false},
        {"an(na@example.org", false},
        {"an\x7fna@example.org", false},
        {"@example.org", false},
        {"anna@", false},
        {"anna", false},
        {"", false},
        {"anna@exa_mple.org", false},
        {"anna@example@org", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address));
        EXPECT_EQ(is_valid_address(c.address), c.valid);
    }
}

struct DisplayCase {
    Recipient recipient;
    std::string_view shown;
};

TEST(RecipientFieldRules, DisplayForm) {
    const std::vector<DisplayCase> cases = {
        {bare("anna@example.org"), "anna@example.org"},
        {named("anna@example.org", "Anna Berg"), "Anna Berg <anna@example.org>"},
        {named("carl@example.org", "Berg, Carl"), "\"Berg, Carl\" <carl@example.org>"},
        {named("x@example.org", "a;b"), "\"a;b\" <x@example.org>"},
        {named("x@example.org", "a<b"), "\"a<b\" <x@example.org>"},
        {named("x@example.org", "say \"hi\""), "say \"hi\" <x@example.org>"},
        {named("", "Anna"), "Anna <>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_form(c.recipient), c.shown);
}

TEST(RecipientFieldRules, AddressesCompareWithFullLowerCasing) {
    EXPECT_TRUE(same_address("Anna@Example.ORG", "anna@example.org"));
    EXPECT_TRUE(same_address("\xc3\x9c"
                             "ber@example.org",
                             "\xc3\xbc"
                             "ber@example.org"));
    EXPECT_FALSE(same_address("anna@example.org", "anne@example.org"));
}

} // namespace
