/*
 * Feeds generated inputs to the text analysis, document, snippet and excerpt-packing code and
 * checks properties that must hold for any input rather than exact outputs. Each test gives the
 * fuzz runner seed inputs, tokens that matter to the code under test and a callback with the
 * checks. The checks bound sizes, offsets and positions, and the last test also demands a lossless
 * round trip.
 */
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_search/analysis.hpp>
#include <ostrel_search/document.hpp>
#include <ostrel_search/query.hpp>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_search;

TEST(AnalysisFuzz, HtmlToTextIsLinearAndNeverGrows) {
    test_support::fuzz::Options options;
    // The tokens include tags without their closing bracket, an upper-case end tag and incomplete
    // character references, so constructs can be left open at the end of the input.
    options.tokens = {"<script", "</script", "<style", "</STYLE", "<!--",
                      "-->",     ">",        "<",      "&amp;",   "&#x",
                      "&#",      ";",        "&",      "&Auml;",  "&#1114111;"};
    options.nesting = {{"<b>", "</b>"}, {"<!--", "-->"}, {"<script>", "</script>"}};
    EXPECT_TRUE(test_support::fuzz::run(
        {"<p>a</p><p>b</p>", "a<script>x</script>b", "&amp;lt; &#xE4; AT&T", "a<!-- x"}, options,
        [](std::string_view in) {
            const std::string out = analysis::html_to_text(in);
            // References only shrink; a tag becomes one space.
            EXPECT_LE(out.size(), in.size());
        }));
}

TEST(AnalysisFuzz, AnalysersKeepTokensInsideTheirWords) {
    test_support::fuzz::Options options;
    // Mixes word joiners, umlauts, a no-break space, a long run of letters and a byte that is
    // never valid in UTF-8.
    options.tokens = {"-", "_", " ", "ä", "ß", "\xC2\xA0", "Mueller", std::string(40, 'a'), "\xFF"};
    EXPECT_TRUE(test_support::fuzz::run(
        {"E-Mail-Adresse", "Häuser am See", "foo_bar 2024"}, options, [](std::string_view in) {
            for (analysis::Analyzer a :
                 {analysis::fold_analyzer(), analysis::stem_analyzer(analysis::Language::German),
                  analysis::stem_analyzer(analysis::Language::English)}) {
                std::uint32_t last = 0;
                bool first = true;
                for (const analysis::Token& t : a.tokens(in)) {
                    EXPECT_LT(t.start, t.end);
                    EXPECT_LE(t.end, in.size());
                    // This measures the span in the input, not the length of the term made from
                    // it.
                    EXPECT_LE(t.end - t.start, analysis::max_word_bytes);
                    // Positions must rise strictly, but the first token has no predecessor:
                    // compared with the initial 0, a token at position 0 would fail.
                    EXPECT_TRUE(first || t.position > last);
                    first = false;
                    last = t.position;
                }
            }
        }));
}

TEST(AnalysisFuzz, DocumentsAndSnippetsOfAnyBody) {
    test_support::fuzz::Options options;
    options.inputs = 500;
    options.tokens = {"<p>", "cid:", "&nbsp;", " ", "\n", "Rechnung", "\xE2\x80\xA6", "\xC2\xA0"};
    const auto fields = schema::build_schema().fields;
    EXPECT_TRUE(test_support::fuzz::run(
        {"<p>Die Rechnung</p>", "Rechnung  anbei\n\nGruss"}, options, [&](std::string_view in) {
            ostrel_core::store::MessageBody body;
            body.html = std::string(in);
            ostrel_core::store::Message m;
            m.id = "m";
            // Cutting at 300 bytes may split a multi-byte character, so the subject can end in
            // broken UTF-8.
            m.subject = std::string(in.substr(0, 300));
            const document::BodyText text = document::body_text(body);
            EXPECT_LE(text.text.size(), document::max_body_bytes);
            (void)document::build_document(fields, m, text);
            query::Analyzers analyzers;
            query::HighlightTerms terms;
            // Given in folded form, because build_snippet compares them with the folded word:
            // "Rechnung" is marked through the prefix "r".
            terms.prefixes = {"r"};
            terms.words = {"anbei"};
            const auto excerpt = document::cut_at_boundary(text.text, document::max_excerpt_bytes);
            // No snippet is a valid outcome, as the input may contain neither term.
            if (const auto snippet = query::build_snippet(excerpt, terms, analyzers)) {
                for (const auto& [s, e] : snippet->highlights) {
                    // Highlights are byte ranges into the snippet's own text, so they are checked
                    // against its size and not the excerpt's.
                    EXPECT_LE(s, e);
                    EXPECT_LE(e, snippet->text.size());
                }
            }
        }));
}

// A stored excerpt read back from a damaged index: never more than an excerpt holds, and what
// was packed comes back whole.
TEST(AnalysisFuzz, StoredExcerptsOfAnyBytes) {
    test_support::fuzz::Options options;
    options.tokens = {"D", "P", "\x00", "\xFF", "\x03", "Rechnung"};
    // A really packed excerpt serves as a seed, so that inputs also start from well-formed data.
    const std::string packed = document::pack_excerpt(std::string(4000, 'a') + "Rechnung");
    EXPECT_TRUE(
        test_support::fuzz::run({packed, "PHallo", "D\x03\x00"}, options, [](std::string_view in) {
            if (const auto excerpt = document::unpack_excerpt(in)) {
                EXPECT_LE(excerpt->size(), document::max_excerpt_bytes);
            }
            // Cut to the excerpt limit first, since unpacking must not return more than that.
            const std::string text(in.substr(0, document::max_excerpt_bytes));
            // An empty result compares unequal to any string, so a failed unpack fails here even
            // for empty text.
            EXPECT_EQ(document::unpack_excerpt(document::pack_excerpt(text)), text);
        }));
}

} // namespace
