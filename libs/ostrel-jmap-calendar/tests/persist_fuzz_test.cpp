#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap_calendar/persist.hpp"

#include <gtest/gtest.h>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_jmap_calendar;

TEST(CalendarFileFuzz, RowsOfTheFileReadInLinearTime) {
    cache::CalendarCache c({"", "a@x"},
                           *ostrel_calendar_model::time::TimeZone::named("Europe/Berlin"));
    c.set_identity({"", "a@x"}, {{"me", {"", "a@x"}, "P", true}});
    c.apply_calendars("me", {mapping::Json::parse(R"({"id": "c1"})")});
    test_support::fuzz::Options options;
    options.inputs = 1500;
    options.tokens = {"\"op\"",      "\"create\"", "\"update\"", "\"destroy\"",  "\"calendar\"",
                      "\"undo\"",    "\"base\"",   "\"patch\"",  "\"accounts\"", "\"states\"",
                      "\"aliases\"", "null",       "true",       "\"me/c1\"",    "\"server\"",
                      ",",           ":"};
    const std::vector<std::string> corpus = {
        R"({"user":{"name":"","address":"a@x"},"accounts":[{"id":"me","owner":{"name":"","address":"a@x"},"personal":true,"principal":"P"}],"calendars":{"me":[{"id":"c1"}]},"states":{"me":"s"},"next_local":3,"aliases":{"me/local-1":"me/E"},"directory":[{"person":{"name":"B","address":"b@x"},"principal":"Q"}],"trimmed":false})",
        R"([{"id":"me/e1","server":{"id":"e1","title":"t"}},{"id":"me/e2","server":null}])",
        R"({"op":"update","id":"me/e1","patch":{"title":"x"},"notify":true,"undo":{"id":"e1","calendarIds":{"c1":true},"start":"2025-03-07T09:00:00"},"base":null})",
        R"({"op":"create","local":"me/local-1","account":"me","object":{},"notify":false,"uid":"u","unsure":true})",
        R"({"op":"calendar","id":"me/c1","patch":{"isVisible":false},"visible":true})",
    };
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [&c](std::string_view in) {
        (void)persist::read_small_document(in);
        (void)persist::read_conflicts_document(in);
        if (const auto row = ostrel_jmap::client::json::parse(in)) {
            if (const auto op = persist::operation_from_json(*row, c)) {
                // What was read is written back as a row that reads the same.
                EXPECT_EQ(persist::operation_from_json(persist::operation_to_json(*op), c), op);
            }
        }
    }));
}

} // namespace
