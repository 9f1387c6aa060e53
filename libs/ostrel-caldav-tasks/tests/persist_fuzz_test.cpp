// The task cache's documents as a damaged or foreign file may hold them: every reader copes
// with any text in linear time, and what it reads writes back to the same document.

#include "ostrel_caldav_tasks/persist.hpp"

#include <gtest/gtest.h>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_caldav_tasks;
using namespace ostrel_caldav_tasks::persist;

TEST(TaskCacheFuzz, EveryDocumentReadsInLinearTime) {
    test_support::fuzz::Options options;
    options.tokens = {
        "{",         "}",         "[",           "]",          "\"",      ",",
        ":",         "null",      "true",        "\"op\":",    "\"put\"", "\"delete_list\"",
        "\"href\":", "\"ical\":", "\"before\":", "\"items\":", "\\u0000", "\\r\\n"};
    // In these raw strings \r\n stays an escape for the JSON reader to resolve, and the etag
    // contains quotes of its own.
    const std::string task = R"({"href":"/l/x.ics","list":"/l/","etag":"\"e\"","ical":)"
                             R"("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:x\r\nEND:VTODO\r\n)"
                             R"(END:VCALENDAR\r\n"})";
    // Valid examples of the different documents, with the task both alone and nested inside
    // operations.
    const std::vector<std::string> corpus = {
        R"({"op":"put","href":"/l/x.ics","before":)" + task + "}",
        R"({"op":"delete_list","list":{"href":"/l/","name":"L","writable":true,"ctag":null},)"
        R"("items":[)" +
            task + "]}",
        R"({"op":"rename_list","href":"/l/","before":"Alt"})",
        R"([{"href":"/l/x.ics","server":{"href":"/l/x.ics","etag":null,"ical":"T"}}])",
        task,
    };
    // Each input goes to all three readers, whichever document it resembles. Values are compared
    // after writing and reading again, not texts, since a foreign document may use other spacing
    // or key order. The conflicts reader only has to return.
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [](std::string_view in) {
        if (const auto op = parse_op(in)) {
            EXPECT_EQ(parse_op(op_json(*op)), op);
        }
        if (const auto t = parse_task_row(in)) {
            EXPECT_EQ(parse_task_row(dump(task_doc(*t))), t);
        }
        (void)parse_conflicts(in);
    }));
}

TEST(TaskCacheFuzz, DeepNestingIsRefusedInLinearTime) {
    // The brackets balance, as in [[]] for 2, so the text is well-formed JSON and is not refused
    // for a missing end.
    const auto deep = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    const auto read = [](std::string_view in) { EXPECT_FALSE(parse_op(in).has_value()); };
    EXPECT_LT(test_support::fuzz::growth(deep, read, 200'000), 20.0);
}

} // namespace
