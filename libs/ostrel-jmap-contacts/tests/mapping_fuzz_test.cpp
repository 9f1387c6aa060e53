// Server cards through the card reader and writer: every mutated card reads without failing,
// writing back what was read changes nothing that reads differently, and the cost stays linear
// in the size of the card.

#include "card_samples.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/client/json.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <string>
#include <test_support/fuzz.hpp>
#include <vector>

namespace ostrel_jmap_contacts::mapping {
namespace {

// Runs one text through the reader and the writer. Text that is no JSON is skipped, so any failure
// comes from the card functions and not from the parser.
void read_and_write_back(std::string_view text) {
    auto card = ostrel_jmap::client::json::parse(text);
    if (!card)
        return;
    const auto contact = contact_from_card(*card);
    (void)card_name(*card);
    (void)true_keys(&*card);
    Json out = *card;
    write_contact(out, contact);
    // The contact is normalized before the comparison, so stray blanks or repeated categories from
    // the server count as no difference.
    EXPECT_EQ(contact_from_card(out), fields::normalize_contact(contact)) << text;
    // Stricter than the check above: a second write of the same contact must leave the JSON itself
    // unchanged, not just what is read from it.
    Json again = out;
    write_contact(again, contact);
    EXPECT_EQ(again, out) << text;
    // Nothing is checked here; the call only has to cope with whatever shape the mutated card has.
    write_group(again, card_name(*card), {"urn:a"});
}

TEST(MappingFuzz, MutatedCardsReadAndWriteBackInLinearTime) {
    std::vector<std::string> corpus;
    for (const auto& [name, card] : card_samples::cards().items())
        corpus.push_back(card.dump());
    test_support::fuzz::Options options;
    // Some of these are values the reader has to refuse, such as -1 or 1.5 as a pref.
    options.tokens = {
        "\"kind\"", "\"pref\"", "\"components\"", "\"contexts\"", "\"features\"", "\"birth\"",
        "\"date\"", "\"utc\"",  "true",           "null",         "-1",           "1.5",
        ":",        ","};
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, read_and_write_back));
}

TEST(MappingFuzz, ACardWithManyEntriesCostsLinearTime) {
    const auto make = [](std::size_t n) {
        std::string text = R"({"name":{"full":"A"},"emails":{)";
        // The prefs run from n down to 1, against the order of writing: with n = 3, e0 gets 3 and
        // e2 gets 1. Ordering the entries therefore takes real work.
        for (std::size_t i = 0; i < n; ++i)
            text += (i ? "," : "") + std::string("\"e") + std::to_string(i) + R"(":{"address":"a)" +
                    std::to_string(i) + R"(@x.de","pref":)" + std::to_string(n - i) + "}";
        text += R"(},"addresses":{)";
        for (std::size_t i = 0; i < n; ++i)
            text +=
                (i ? "," : "") + std::string("\"k") + std::to_string(i) +
                R"(":{"components":[{"kind":"name","value":"S"},{"kind":"separator","value":"-"},)"
                R"({"kind":"number","value":"1"}],"countryCode":"de"})";
        return text + "}}";
    };
    const double ratio = test_support::fuzz::growth(make, read_and_write_back, 500);
    EXPECT_LT(ratio, 20.0);
}

} // namespace
} // namespace ostrel_jmap_contacts::mapping
