// Rows of the contacts cache: every mutated row reads or is left out, and what reads writes back
// to a row that reads the same.

#include <gtest/gtest.h>
#include <ostrel_jmap/client/json.hpp>
#include <ostrel_jmap_contacts/persist.hpp>
#include <test_support/fuzz.hpp>

namespace ostrel_jmap_contacts::persist {
namespace {

void read_row(std::string_view text) {
    auto value = ostrel_jmap::client::json::parse(text);
    if (!value)
        return;
    if (auto op = op_from_json(*value)) {
        const auto again = op_from_json(op_to_json(*op));
        ASSERT_TRUE(again) << text;
        EXPECT_EQ(*again, *op) << text;
        EXPECT_EQ(again->refusals, op->refusals) << text;
    }
    if (auto book = book_from_json(*value)) {
        EXPECT_EQ(book_from_json(book_to_json(*book)), book);
    }
    (void)conflicts_from_json(*value);
    (void)string_map_from_json(*value);
    (void)card_from_document("a/b", text);
}

TEST(PersistFuzz, MutatedRowsReadOrAreLeftOut) {
    const std::vector<std::string> corpus = {
        R"({"op":"create","account":"me","local_id":"local-1"})",
        R"({"op":"create","account":"me","local_id":"local-1","refusals":2})",
        R"({"op":"update","account":"me","id":"c1","before":{"a":1},"base":null})",
        R"({"op":"destroy","account":"me","id":"c1","removed":{"a":[1,2]},"base":{"x":"y"}})",
        R"({"op":"book_update","account":"me","id":"b","before":{"account":"me","id":"b",)"
        R"("name":"N","editable":true,"default":false,"share_with":null}})",
        R"({"op":"book_destroy","account":"me","id":"b","removed":{"account":"me","id":"b"},)"
        R"("cards":[{"account":"me","id":"c","raw":{"kind":"group"}}]})",
        R"([{"id":"me/a","server":{"v":1}},{"id":"me/b","server":null}])"};
    test_support::fuzz::Options options;
    options.tokens = {"\"op\"",  "\"account\"",  "\"id\"", "\"before\"", "\"base\"", "\"cards\"",
                      "\"raw\"", "\"refusals\"", "null",   "true",       ":",        ","};
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, read_row));
}

} // namespace
} // namespace ostrel_jmap_contacts::persist
