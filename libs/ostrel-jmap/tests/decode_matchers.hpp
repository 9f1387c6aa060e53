// Matchers for what a decoder returns: a value, or a DecodeError with an exact message.
//
//   EXPECT_THAT(decode<Email>(text), FailsWithMessage("missing field `id`"));
//   EXPECT_THAT(decode<Email>(text), HasValue());
#pragma once

#include <ostream>
#include <ostrel_jmap/client/json.hpp>
#include <string>
#include <test_support/expected.hpp>
#include <utility>

namespace ostrel_jmap::client::json {

// A failing test shows the decode error as its message, not as bytes.
inline void PrintTo(const DecodeError& error, std::ostream* os) {
    *os << "DecodeError \"" << error.message << '"';
}

} // namespace ostrel_jmap::client::json

namespace ostrel_jmap::test {

using test_support::HasValue;

// Fails with a decode error whose message is exactly `message`.
inline auto FailsWithMessage(std::string message) {
    return test_support::FailsWith(
        ::testing::Field("message", &client::json::DecodeError::message, std::move(message)));
}

} // namespace ostrel_jmap::test
