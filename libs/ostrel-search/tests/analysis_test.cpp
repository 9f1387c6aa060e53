#include <gtest/gtest.h>
#include <ostrel_search/analysis.hpp>
#include <string>
#include <vector>

namespace {

using namespace ostrel_search::analysis;

std::vector<std::pair<std::string, std::uint32_t>> terms(Analyzer a, std::string_view text) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const Token& t : a.tokens(text)) {
        out.emplace_back(t.text, t.position);
    }
    return out;
}

using Terms = std::vector<std::pair<std::string, std::uint32_t>>;

TEST(FoldAnalyzer, SplitsAtEveryNonAlphanumericAndKeepsPositions) {
    EXPECT_EQ(terms(fold_analyzer(), "E-Mail-Adresse"),
              (Terms{{"e", 0}, {"mail", 1}, {"adresse", 2}}));
    EXPECT_EQ(terms(fold_analyzer(), "foo_bar 2024"), (Terms{{"foo", 0}, {"bar", 1}, {"2024", 2}}));
    EXPECT_TRUE(terms(fold_analyzer(), " ,.;-_!? \n\t").empty());
    EXPECT_TRUE(terms(fold_analyzer(), "").empty());
}

TEST(FoldAnalyzer, OffsetsPointIntoTheInput) {
    Analyzer a = fold_analyzer();
    const std::string input = "Grüße, MÜLLER";
    const auto& tokens = a.tokens(input);
    ASSERT_EQ(tokens.size(), 2U);
    EXPECT_EQ(input.substr(tokens[0].start, tokens[0].end - tokens[0].start), "Grüße");
    EXPECT_EQ(tokens[0].text, "grusse");
    EXPECT_EQ(input.substr(tokens[1].start, tokens[1].end - tokens[1].start), "MÜLLER");
}

TEST(FoldAnalyzer, DropsWordsOfFortyBytesButCountsTheirPosition) {
    const std::string kept(39, 'a');
    const std::string dropped(40, 'a');
    std::string umlauts;
    for (int k = 0; k < 20; ++k) {
        umlauts += "ä";
    }
    EXPECT_EQ(terms(fold_analyzer(), kept), (Terms{{kept, 0}}));
    EXPECT_TRUE(terms(fold_analyzer(), dropped).empty());
    EXPECT_TRUE(terms(fold_analyzer(), umlauts).empty());
    EXPECT_EQ(terms(fold_analyzer(), "eins " + dropped + " drei"),
              (Terms{{"eins", 0}, {"drei", 2}}));
}

TEST(FoldAnalyzer, UsesTheCoreFold) {
    for (const char* spelling : {"Müller", "MUELLER", "muller", "MÜLLER"}) {
        EXPECT_EQ(terms(fold_analyzer(), spelling), (Terms{{"muller", 0}})) << spelling;
    }
}

TEST(StemAnalyzer, StemsLowerCaseWithUmlautsThenFolds) {
    // The German stemmer needs the umlaut to reduce "Häuser" to "haus".
    EXPECT_EQ(terms(stem_analyzer(Language::German), "Häuser HÄUSER"),
              (Terms{{"haus", 0}, {"haus", 1}}));
    EXPECT_EQ(terms(stem_analyzer(Language::German), "Rechnungen"), (Terms{{"rechnung", 0}}));
    EXPECT_EQ(terms(stem_analyzer(Language::English), "Invoices running"),
              (Terms{{"invoic", 0}, {"run", 1}}));
    EXPECT_EQ(terms(stem_analyzer(Language::German), "Müller"),
              terms(stem_analyzer(Language::German), "MÜLLER"));
    EXPECT_EQ(stem_analyzer(Language::English).name(), "ostrel_stem_en");
    EXPECT_TRUE(analyzer_by_name("ostrel_stem_de").has_value());
    EXPECT_FALSE(analyzer_by_name("standard").has_value());
}

TEST(HtmlToText, EveryTagAndBlockBecomesOneSpace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<p>a</p><p>b</p>", " a  b "},
        {"a<script>x</script>b", "a b"},
        {"<SCRIPT>x</Script >y", " y"},
        {"<style>p{}</STYLE>z", " z"},
        {"a<!-- x -->b", "a b"},
        {"a<!-- x", "a"},
        {"a<script>x", "a"},
        {"a<script>x</script", "a"},
        {"a<script>x</scriptrest", "arest"},
        {"a<b", "a"},
        {"x > y", "x > y"},
        {"&amp;lt;", "&lt;"},
        {"&Auml;rger", "Ärger"},
        {"&AUML;", "&AUML;"},
        {"&#228;&#xE4;&#XE4;&#+228;", "ääää"},
        {"&#-228;", "&#-228;"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#99999999999;", "&#99999999999;"},
        {"&verylongname;", "&verylongname;"},
        {"AT&T", "AT&T"},
        {"&;&#;&#x;", "&;&#;&#x;"},
        {"a&nbsp;b &euro; &szlig; &quot;&apos;", "a b € ß \"'"},
        {"<b>&lt;b&gt;</b>", " <b> "},
    };
    for (const auto& [html, text] : cases) {
        EXPECT_EQ(html_to_text(html), text) << html;
    }
}

} // namespace
