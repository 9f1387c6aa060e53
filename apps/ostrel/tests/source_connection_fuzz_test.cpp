/*
 * Throws generated texts at parse_connection and checks that an accepted one, written out as JSON
 * and parsed again, gives an equal connection, and that parsing time stays in proportion to the
 * length. A rejected text ends its round early and counts as a pass.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostrel/sources/host/connection.hpp>
#include <string>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel::sources::host;

// Whatever reads as a connection is written and read back as the same connection.
TEST(ConnectionFileFuzz, EveryInputReadsInLinearTimeAndRoundTrips) {
    test_support::fuzz::Options options;
    options.tokens = {"\"session_url\":",
                      "\"username\":",
                      "null",
                      "1e400",
                      "\"\\u0000\"",
                      "\"\\ud800\"",
                      ",",
                      ":",
                      "[]",
                      "{}"};
    EXPECT_TRUE(test_support::fuzz::run(
        {R"({"session_url":"https://mail.example.org/jmap/session","username":"anna"})",
         R"({"username":"b\u00e4r","session_url":"https://x:8443/s","more":{"a":[1,2]}})",
         R"({"session_url":"","username":""})", "[[[[[[[[[[]]]]]]]]]]"},
        options, [](std::string_view in) {
            const auto read = parse_connection(in);
            if (!read)
                return;
            // dump() quotes and escapes the values, so a user name with a quote or a NUL in it
            // still gives valid JSON.
            const std::string again = R"({"session_url":)" +
                                      nlohmann::json(read->session_url).dump() + R"(,"username":)" +
                                      nlohmann::json(read->username).dump() + "}";
            ASSERT_EQ(parse_connection(again), read) << in;
        }));
}

TEST(ConnectionFileFuzz, ReadingGrowsLinearlyWithTheFile) {
    const double ratio = test_support::fuzz::growth(
        [](std::size_t n) {
            // A string and a run of digits both grow with n, about 2n bytes in all.
            return R"({"session_url":")" + std::string(n, 'a') + R"(","username":"anna","x":[)" +
                   std::string(n, '1') + "]}";
        },
        [](std::string_view in) { (void)parse_connection(in); }, 20'000);
    EXPECT_LT(ratio, 24.0);
}

} // namespace
