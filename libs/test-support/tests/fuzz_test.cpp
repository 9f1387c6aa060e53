// The fuzzer: its inputs follow from the seed, reach the sizes and depths that find faults, and a
// parser whose cost grows faster than its input fails its run.
#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;

namespace {

const std::vector<std::string> kCorpus = {R"({"a":[1,2,{"b":"c"}]})", "[true,null]", ""};

fuzz::Options small(std::size_t inputs) {
    fuzz::Options options;
    options.inputs = inputs;
    options.max_size = 4096;
    return options;
}

std::size_t deepest(std::string_view s, char open) {
    std::size_t depth = 0, best = 0;
    for (const char c : s) {
        if (c == open)
            best = std::max(best, ++depth);
        else
            depth = 0;
    }
    return best;
}

TEST(Fuzz, InputsStartWithTheCorpusAndFollowFromTheSeed) {
    const auto a = fuzz::inputs(kCorpus, small(500));
    const auto b = fuzz::inputs(kCorpus, small(500));
    ASSERT_EQ(a.size(), 500u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::vector(a.begin(), a.begin() + 3), kCorpus);
    auto other = small(500);
    other.seed = 2;
    EXPECT_NE(fuzz::inputs(kCorpus, other), a);
    EXPECT_GT(std::set(a.begin(), a.end()).size(), 400u) << "mutations are mostly distinct";
}

TEST(Fuzz, InputsReachTheSizeCapAndDeepNestingButNoFurther) {
    const auto options = small(2000);
    const auto all = fuzz::inputs(kCorpus, options);
    std::size_t largest = 0, deepest_bracket = 0;
    for (const auto& input : all) {
        largest = std::max(largest, input.size());
        deepest_bracket = std::max({deepest_bracket, deepest(input, '['), deepest(input, '{')});
    }
    EXPECT_GT(largest, options.max_size / 2);
    EXPECT_LE(largest, options.max_size);
    EXPECT_GT(deepest_bracket, 1000u);
}

TEST(Fuzz, TokensAreInserted) {
    auto options = small(300);
    options.tokens = {"%%TOKEN%%"};
    const auto all = fuzz::inputs({"abc"}, options);
    EXPECT_TRUE(std::ranges::any_of(
        all, [](const std::string& s) { return s.find("%%TOKEN%%") != std::string::npos; }));
}

TEST(Fuzz, ALinearParserPasses) {
    std::size_t seen = 0;
    EXPECT_TRUE(fuzz::run(kCorpus, small(300), [&](std::string_view in) {
        seen += static_cast<std::size_t>(std::count(in.begin(), in.end(), '['));
    }));
}

TEST(Fuzz, AQuadraticParserFailsNamingItsInput) {
    auto options = small(300);
    options.max_size = 64 * 1024;
    options.base_limit = std::chrono::milliseconds(20);
    options.limit_per_kib = std::chrono::microseconds(200);
    volatile std::size_t sink = 0;
    const auto result = fuzz::run(kCorpus, options, [&](std::string_view in) {
        // Rescans the rest at every byte: quadratic in the size.
        for (std::size_t i = 0; i < in.size(); ++i)
            sink = sink + static_cast<std::size_t>(std::count(in.begin() + i, in.end(), '['));
    });
    ASSERT_FALSE(result);
    EXPECT_THAT(result.message(), testing::HasSubstr("over its limit"));
    EXPECT_THAT(result.message(), testing::HasSubstr("OSTREL_FUZZ_ONLY="));
}

} // namespace

namespace {

TEST(Fuzz, GrowthTellsLinearFromQuadraticCost) {
    auto make = [](std::size_t n) { return std::string(n, '['); };
    volatile std::size_t sink = 0;
    const double linear = fuzz::growth(
        make, [&](std::string_view in) { sink = sink + std::count(in.begin(), in.end(), '['); },
        200'000);
    const double quadratic = fuzz::growth(
        make,
        [&](std::string_view in) {
            for (std::size_t i = 0; i < in.size(); i += 4)
                sink = sink + static_cast<std::size_t>(std::count(in.begin() + i, in.end(), '['));
        },
        2'000);
    EXPECT_LT(linear, 24.0);
    EXPECT_GT(quadratic, 32.0);
}

} // namespace
