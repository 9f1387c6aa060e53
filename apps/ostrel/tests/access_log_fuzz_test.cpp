/*
 * Feeds mutated log lines to parse_log_line through the fuzz helper, starting from two lines in
 * the accepted format, one with every optional field and one without. Inputs that do not parse
 * just have to return; those that do are checked further.
 */
#include <gtest/gtest.h>
#include <ostrel/shell/options/access_log.hpp>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel::shell::options::mapi;

// Every line reads in linear time, and a line that reads stops reading once a second object follows it.
TEST(AccessLogFuzz, EveryLineReadsInLinearTime) {
    test_support::fuzz::Options options;
    // Pieces near the format's edges: 4294967296 is one more than an unsigned 32-bit count holds,
    // and 1e400 is beyond a double.
    options.tokens = {"\"time\":", "\"count\":", "\"allowed\":", "\"reason\":", "null",
                      "true",      "-1",         "4294967296",  "1e400",       "\"\\u0000\"",
                      ",",         ":",          "{}",          "[]",          "Z\""};
    options.nesting = {{"[", "]"}, {"{\"k\":", "}"}};
    EXPECT_TRUE(test_support::fuzz::run(
        {R"({"time": "2026-03-01T10:00:00.25+02:00", "program": "/usr/bin/a", "publisher": null,)"
         R"( "function": "MAPIReadMail", "count": 3, "allowed": false, "reason": "denied",)"
         R"( "account": "a@b.c"})",
         R"({"time":"2026-03-01T10:00:00Z","program":"C:\\x.exe","function":"f","count":0,)"
         R"("allowed":true}  )"},
        options, [](std::string_view in) {
            if (auto entry = parse_log_line(in)) {
                EXPECT_FALSE(parse_log_line(std::string(in) + " {}")) << "a second object";
                // The fraction is kept apart from the seconds, so it has to stay below one whole
                // second.
                EXPECT_LT(entry->time.nanoseconds, 1'000'000'000U);
            }
        }));
}

} // namespace
