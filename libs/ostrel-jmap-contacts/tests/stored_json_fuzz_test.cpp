// The cache's reader on mutated texts: each reads as the parse it stands in for reads it, or is
// refused by both.

#include "stored_json_samples.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/client/json.hpp>
#include <ostrel_jmap_contacts/stored_json.hpp>
#include <test_support/fuzz.hpp>

namespace ostrel_jmap_contacts::stored_json {
namespace {

TEST(StoredJsonFuzz, MutatedTextsReadAsTheCacheParseReadsThem) {
    std::vector<std::string> corpus;
    for (auto& text : stored_json_samples::texts())
        if (text.size() < 4096)
            corpus.push_back(std::move(text));
    test_support::fuzz::Options options;
    options.tokens = {"\\u",   "\\uD800", "\\uDC00", "\\ud83d\\ude00",
                      "\"",    ":",       ",",       "-0",
                      "1e400", "1e-400",  "\xff",    "\x01",
                      "\xed",  "null",    "true",    "18446744073709551616",
                      "\\\\"};
    Reader reader;
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [&](std::string_view text) {
        const auto want = ostrel_jmap::client::json::parse(text);
        const auto got = reader.parse(text);
        ASSERT_EQ(want.has_value(), got.has_value()) << text;
        if (want) {
            EXPECT_TRUE(stored_json_samples::identical(*want, *got)) << text;
        }
    }));
}

} // namespace
} // namespace ostrel_jmap_contacts::stored_json
