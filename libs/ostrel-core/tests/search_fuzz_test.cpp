// Fuzz driver for the search language: every box text parses in linear time, and a parsed query
// narrows and matches without failing.
#include <gtest/gtest.h>
#include <ostrel_core/search.hpp>
#include <ostrel_core/search/matching.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace ostrel_core::search;

TEST(SearchFuzz, BoxTextsParseInLinearTime) {
    fuzz::Options options;
    options.tokens = {":",     " ",      "\"",         "\xE2\x80\x9E", "\xE2\x80\x9C",
                      "von:",  "from:",  "an:",        "betreff:",     "hat:",
                      "ist:",  "datum:", "in:",        "kategorie:",   "letzte",
                      "woche", "heute",  "2026-12-19", "19.12.2026",   "seit:",
                      "vor:",  "anhang", "ungelesen",  "M\xC3\xA4rz"};
    options.nesting = {{"\"", "\""}, {"\xE2\x80\x9E", "\xE2\x80\x9C"}, {"a:", ""}};
    const std::vector<std::string> corpus = {
        "Rechnung M\xC3\xA4rz",
        "\xE2\x80\x9EMax Muster\xE2\x80\x9C von:anna betreff:\"Angebot 2026\"",
        "datum:letzte woche hat:anhang ist:ungelesen",
        "in:Posteingang kategorie:Rot seit:01.12.2026 vor:2026-12-19",
        "from:a@b.example to:c cc:d subject:x attachment:y.pdf received:heute",
    };
    SearchContext context;
    context.today = CivilDate{date::year(2026), date::month(12), date::day(19)};
    ostrel_core::store::Message message;
    message.subject = "Angebot 2026";
    message.from.email = "anna@example.com";
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        const SearchQuery q = parse_query(in).narrow(context);
        (void)q.matches(MatchTarget{message, "Guten Tag", {}});
        (void)q.matches_filters(message);
    }));
}
