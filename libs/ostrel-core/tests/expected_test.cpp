// Passing failures on: the error reaches the caller converted to its error type, an optional
// caller gets nothing, and a success goes on with the value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_core/expected.hpp>
#include <string>
#include <test_support/expected.hpp>

namespace {

using test_support::FailsWith;
using test_support::HasValue;
using test_support::HoldsValue;

struct LowError {
    int code;
    bool operator==(const LowError&) const = default;
};
// A higher layer's error that a lower one converts into.
struct HighError {
    HighError(LowError low) : code(low.code + 100) {}
    int code;
    bool operator==(const HighError&) const = default;
};

int steps = 0;

std::expected<int, LowError> number(int n) {
    ++steps;
    if (n < 0)
        return std::unexpected(LowError{n});
    return n;
}
std::expected<void, LowError> check(int n) {
    ++steps;
    if (n < 0)
        return std::unexpected(LowError{n});
    return {};
}

std::expected<int, LowError> sum(int a, int b) {
    OSTREL_TRY(x, number(a));
    OSTREL_TRY(y, number(b));
    return *x + *y;
}
std::expected<std::string, HighError> described(int a) {
    OSTREL_TRY(x, number(a));
    return std::to_string(*x);
}
std::expected<void, HighError> checked_twice(int a, int b) {
    OSTREL_TRY_VOID(check(a));
    OSTREL_TRY_VOID(check(b));
    return {};
}
std::optional<int> as_optional(int a) {
    OSTREL_TRY(x, number(a));
    OSTREL_TRY(again, std::optional<int>(*x == 7 ? std::nullopt : std::optional<int>(*x)));
    return *again;
}

TEST(PassOn, TheFirstFailureEndsTheFunctionWithItsError) {
    steps = 0;
    EXPECT_THAT(sum(-1, 2), FailsWith(LowError{-1}));
    EXPECT_EQ(steps, 1) << "the second step does not run";
    EXPECT_THAT(sum(1, -2), FailsWith(LowError{-2}));
    EXPECT_THAT(sum(1, 2), HoldsValue(3));
}

TEST(PassOn, TheErrorConvertsToTheCallersErrorType) {
    EXPECT_THAT(described(-5), FailsWith(HighError(LowError{-5})));
    EXPECT_EQ(described(-5).error().code, 95);
    EXPECT_THAT(described(5), HoldsValue("5"));
    EXPECT_THAT(checked_twice(1, -3), FailsWith(HighError(LowError{-3})));
    EXPECT_THAT(checked_twice(1, 3), HasValue());
}

TEST(PassOn, AnOptionalCallerGetsNothing) {
    EXPECT_EQ(as_optional(-1), std::nullopt);
    EXPECT_EQ(as_optional(7), std::nullopt);
    EXPECT_EQ(as_optional(4), 4);
}

} // namespace
