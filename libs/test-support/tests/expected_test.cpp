// The std::expected matchers: what they accept, and what a failure says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <test_support/expected.hpp>
#include <vector>

namespace sample {
enum class Error { Empty, TooLong };
std::string to_string(Error e) {
    return e == Error::Empty ? "Empty" : "TooLong";
}
} // namespace sample

namespace {

using sample::Error;
using test_support::Fails;
using test_support::FailsWith;
using test_support::HasValue;
using test_support::HoldsValue;
using testing::DescribeMatcher;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

using Words = std::expected<std::vector<std::string>, Error>;
using Done = std::expected<void, Error>;

template <class M, class T> std::string explain(const M& matcher, const T& value) {
    testing::StringMatchResultListener listener;
    testing::Matcher<const T&>(matcher).MatchAndExplain(value, &listener);
    return listener.str();
}

TEST(ExpectedMatchers, HoldsValueComparesOrMatchesTheValue) {
    const Words words = std::vector<std::string>{"a", "b"};
    EXPECT_THAT(words, HasValue());
    EXPECT_THAT(words, HoldsValue(std::vector<std::string>{"a", "b"}));
    EXPECT_THAT(words, HoldsValue(ElementsAre("a", "b")));
    EXPECT_THAT(words, Not(HoldsValue(ElementsAre("a"))));
    EXPECT_THAT(words, Not(Fails()));
    EXPECT_THAT(words, Not(FailsWith(Error::Empty)));
}

TEST(ExpectedMatchers, FailsWithComparesOrMatchesTheError) {
    const Words failed = std::unexpected(Error::TooLong);
    EXPECT_THAT(failed, Fails());
    EXPECT_THAT(failed, FailsWith(Error::TooLong));
    EXPECT_THAT(failed, FailsWith(testing::AnyOf(Error::Empty, Error::TooLong)));
    EXPECT_THAT(failed, Not(FailsWith(Error::Empty)));
    EXPECT_THAT(failed, Not(HasValue()));
    EXPECT_THAT(failed, Not(HoldsValue(testing::_)));
}

TEST(ExpectedMatchers, VoidExpectedHasAValueOrAnError) {
    EXPECT_THAT(Done{}, HasValue());
    EXPECT_THAT(Done(std::unexpected(Error::Empty)), FailsWith(Error::Empty));
    EXPECT_THAT(Done{}, Not(Fails()));
}

TEST(ExpectedMatchers, FailureSaysWhatTheExpectedHolds) {
    const Words failed = std::unexpected(Error::Empty);
    EXPECT_EQ(explain(HasValue(), failed), "which fails with Empty");
    EXPECT_EQ(explain(HoldsValue(ElementsAre("a")), failed), "which fails with Empty");
    const Words words = std::vector<std::string>{"x"};
    EXPECT_THAT(explain(FailsWith(Error::Empty), words), HasSubstr("which holds { \"x\" }"));
    EXPECT_THAT(explain(HoldsValue(ElementsAre("a")), words),
                HasSubstr("which holds { \"x\" }, whose element #0 doesn't match"));
    EXPECT_EQ(explain(FailsWith(Error::Empty), Words(std::unexpected(Error::TooLong))),
              "which fails with TooLong");
    EXPECT_EQ(testing::PrintToString(failed), "(error: Empty)");
    EXPECT_EQ(testing::PrintToString(std::expected<int, Error>(7)), "(value: 7)");
}

TEST(ExpectedMatchers, DescriptionsNameTheSideAndTheInnerMatcher) {
    EXPECT_EQ(DescribeMatcher<const Words&>(HasValue()), "holds a value");
    EXPECT_EQ(DescribeMatcher<const Words&>(HoldsValue(testing::SizeIs(2))),
              "holds a value that size is equal to 2");
    EXPECT_EQ(DescribeMatcher<const Words&>(FailsWith(Error::Empty)),
              "fails with an error that is equal to Empty");
    EXPECT_EQ(DescribeMatcher<const Words&>(FailsWith(Error::Empty), true),
              "holds a value, or fails with an error that isn't equal to Empty");
}

} // namespace
