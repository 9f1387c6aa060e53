// gmock matchers for std::expected, so a test says what it checks:
//
//   EXPECT_THAT(parse("a:b"), HasValue());                 // any value (also std::expected<void,
//   E>) EXPECT_THAT(parse("a:b"), HoldsValue(Query{...}));     // a value equal to this one
//   EXPECT_THAT(parse("a:b"), HoldsValue(SizeIs(2)));      // a value matching a matcher
//   EXPECT_THAT(parse(""), FailsWith(ParseError::Empty));  // an error equal to this one
//   EXPECT_THAT(call(), FailsWith(Truly(is_auth)));        // an error matching a matcher
//   EXPECT_THAT(call(), Fails());                          // any error
//   ASSERT_THAT(r, HasValue()); then use *r                // stop before dereferencing
//
// A failure prints what the expected holds: the value or the error through gtest's printers, or
// through a `to_string(const E&)` found next to the type, which most of our error types have.
#pragma once

#include <concepts>
#include <expected>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

namespace test_support {

namespace detail {

template <class T>
concept HasToString = requires(const T& t) {
    { to_string(t) } -> std::convertible_to<std::string>;
};

// A value or an error in words: our own `to_string` where the type has one, gtest's otherwise.
template <class T> std::string describe(const T& value) {
    if constexpr (HasToString<T>)
        return to_string(value);
    else
        return testing::PrintToString(value);
}

template <class T> struct IsExpected : std::false_type {};
template <class T, class E> struct IsExpected<std::expected<T, E>> : std::true_type {};

// Equality that describes the expected value in our words (an error enum as its name).
template <class T> class EqualsMatcher {
public:
    using is_gtest_matcher = void;

    explicit EqualsMatcher(T expected) : expected_(std::move(expected)) {}

    bool MatchAndExplain(const T& actual, testing::MatchResultListener*) const {
        return actual == expected_;
    }
    void DescribeTo(std::ostream* os) const { *os << "is equal to " << describe(expected_); }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "isn't equal to " << describe(expected_);
    }

private:
    T expected_;
};

// A plain value is compared for equality; anything else is taken as a matcher.
template <class Looked, class Inner>
testing::Matcher<const Looked&> matcher_for(const Inner& inner) {
    if constexpr (std::is_convertible_v<const Inner&, const Looked&> &&
                  std::equality_comparable<Looked>)
        return EqualsMatcher<Looked>(static_cast<const Looked&>(inner));
    else
        return testing::SafeMatcherCast<const Looked&>(inner);
}

// Which side of the expected a matcher looks at.
enum class Side { Value, Error };

template <Side side, class Inner> class SideMatcher {
public:
    explicit SideMatcher(Inner inner) : inner_(std::move(inner)) {}

    template <class Arg> operator testing::Matcher<Arg>() const {
        using Expected = std::remove_cvref_t<Arg>;
        static_assert(IsExpected<Expected>::value,
                      "this matcher takes a std::expected<T, E> as its argument");
        return testing::Matcher<Arg>(new Impl<Arg, Expected>(inner_));
    }

private:
    template <class Arg, class Expected> class Impl : public testing::MatcherInterface<Arg> {
        using T = typename Expected::value_type;
        using E = typename Expected::error_type;
        using Looked = std::conditional_t<side == Side::Value, T, E>;

    public:
        explicit Impl(const Inner& inner) : inner_(matcher_for<Looked>(inner)) {
            static_assert(side == Side::Error || !std::is_void_v<T>,
                          "std::expected<void, E> holds no value: use HasValue()");
        }

        bool MatchAndExplain(Arg actual, testing::MatchResultListener* listener) const override {
            const bool on_side = side == Side::Value ? actual.has_value() : !actual.has_value();
            if (!on_side) {
                explain_other_side(actual, listener);
                return false;
            }
            testing::StringMatchResultListener inner_listener;
            bool matched = false;
            if constexpr (side == Side::Value) {
                matched = inner_.MatchAndExplain(*actual, &inner_listener);
                *listener << "which holds " << describe(*actual);
            } else {
                matched = inner_.MatchAndExplain(actual.error(), &inner_listener);
                *listener << "which fails with " << describe(actual.error());
            }
            if (!inner_listener.str().empty())
                *listener << ", " << inner_listener.str();
            return matched;
        }

        void DescribeTo(std::ostream* os) const override {
            *os << (side == Side::Value ? "holds a value that " : "fails with an error that ");
            inner_.DescribeTo(os);
        }

        void DescribeNegationTo(std::ostream* os) const override {
            *os << (side == Side::Value ? "fails, or holds a value that "
                                        : "holds a value, or fails with an error that ");
            inner_.DescribeNegationTo(os);
        }

    private:
        static void explain_other_side(const Expected& actual,
                                       testing::MatchResultListener* listener) {
            if (!actual.has_value())
                *listener << "which fails with " << describe(actual.error());
            else if constexpr (std::is_void_v<T>)
                *listener << "which holds a value";
            else
                *listener << "which holds " << describe(*actual);
        }

        testing::Matcher<const Looked&> inner_;
    };

    Inner inner_;
};

class HasValueMatcher {
public:
    using is_gtest_matcher = void;

    template <class Expected>
    bool MatchAndExplain(const Expected& actual, testing::MatchResultListener* listener) const {
        static_assert(IsExpected<std::remove_cvref_t<Expected>>::value,
                      "HasValue() takes a std::expected<T, E> as its argument");
        if (actual.has_value())
            return true;
        *listener << "which fails with " << describe(actual.error());
        return false;
    }
    void DescribeTo(std::ostream* os) const { *os << "holds a value"; }
    void DescribeNegationTo(std::ostream* os) const { *os << "fails with an error"; }
};

} // namespace detail

// Holds any value; the failure message shows the error.
inline detail::HasValueMatcher HasValue() {
    return {};
}

// Holds a value equal to `expected`, or matching it when it is a matcher.
template <class ValueOrMatcher> auto HoldsValue(ValueOrMatcher expected) {
    return detail::SideMatcher<detail::Side::Value, ValueOrMatcher>(std::move(expected));
}

// Fails with an error equal to `expected`, or matching it when it is a matcher.
template <class ErrorOrMatcher> auto FailsWith(ErrorOrMatcher expected) {
    return detail::SideMatcher<detail::Side::Error, ErrorOrMatcher>(std::move(expected));
}

// Fails with any error.
inline auto Fails() {
    return FailsWith(testing::_);
}

} // namespace test_support

// gtest prints a std::expected as its bytes; print what it holds instead. gtest offers this
// customisation point for types it does not know (it does the same for its own optional).
namespace testing::internal {
template <class T, class E> class UniversalPrinter<std::expected<T, E>> {
public:
    static void Print(const std::expected<T, E>& value, std::ostream* os) {
        if (!value.has_value())
            *os << "(error: " << test_support::detail::describe(value.error()) << ")";
        else if constexpr (std::is_void_v<T>)
            *os << "(value)";
        else
            *os << "(value: " << test_support::detail::describe(*value) << ")";
    }
};
} // namespace testing::internal
