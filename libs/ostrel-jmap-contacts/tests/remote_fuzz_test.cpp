// Method answers of the contacts calls: every mutated answer decodes or fails with a message, in
// time linear in its size.

#include <gtest/gtest.h>
#include <ostrel_jmap/client/json.hpp>
#include <ostrel_jmap_contacts/remote.hpp>
#include <test_support/fuzz.hpp>

namespace ostrel_jmap_contacts::remote {
namespace {

void decode_all(std::string_view text) {
    auto value = ostrel_jmap::client::json::parse(text);
    if (!value)
        return;
    const auto get = GetResponse::from_json(*value);
    const auto set = SetResponse::from_json(*value);
    const auto changes = ChangesResponse::from_json(*value);
    if (!get) {
        EXPECT_FALSE(get.error().message.empty());
    }
    if (set)
        for (const auto* map : {&set->not_created, &set->not_updated, &set->not_destroyed})
            (void)first_set_error(*map);
    if (!changes) {
        EXPECT_FALSE(changes.error().message.empty());
    }
}

TEST(RemoteFuzz, MutatedAnswersDecodeOrFailInLinearTime) {
    const std::vector<std::string> corpus = {
        R"({"accountId":"A","state":"s1","list":[{"id":"c1","name":{"full":"A"}}],"notFound":[]})",
        R"({"created":{"neu":{"id":"x"}},"notCreated":{"n":{"type":"forbidden","description":"d"}},)"
        R"("notUpdated":null,"notDestroyed":{}})",
        R"({"oldState":"1","newState":"2","hasMoreChanges":true,"created":["a"],"updated":["b"],)"
        R"("destroyed":["c"]})",
        R"(["s1",[1,2,3]])"};
    test_support::fuzz::Options options;
    options.tokens = {"\"list\"", "\"state\"", "\"newState\"", "\"created\"", "\"notCreated\"",
                      "null",     "[]",        "{}",           "true",        ":",
                      ","};
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, decode_all));
}

TEST(RemoteFuzz, LongAnswersCostLinearTime) {
    const auto make = [](std::size_t n) {
        std::string text = R"({"newState":"s","created":[)";
        for (std::size_t i = 0; i < n; ++i)
            text += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
        text += R"(],"notCreated":{)";
        for (std::size_t i = 0; i < n; ++i)
            text += (i ? ",\"k" : "\"k") + std::to_string(i) + R"(":{"type":"t"})";
        return text + "}}";
    };
    EXPECT_LT(test_support::fuzz::growth(make, decode_all, 2000), 20.0);
}

} // namespace
} // namespace ostrel_jmap_contacts::remote
