// Fuzz driver for what a reply takes from the answered message: any subject gets at most one
// prefix, and any body text becomes the quoted paragraphs in linear time, one per line, each at a
// depth from 1 to 255.

#include <algorithm>
#include <compose_fixture.hpp>
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/reply_texts.hpp>
#include <string>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace doc = rte_model::doc;
namespace session = ostrel_mail_ui::session;

namespace {

// Sets no To and no Cc, so the quoted header has its four fixed lines and no Cc line; the block
// positions checked below depend on that.
ostrel_core::store::Message source_with(std::string_view subject) {
    ostrel_core::store::Message m;
    m.from = {"ben@example.org", "Ben"};
    m.subject = std::string(subject);
    return m;
}

// count_if returns a signed number; the cast lets it be compared with block_count() without mixing
// signs.
std::size_t quoted_count(const doc::Document& d) {
    return static_cast<std::size_t>(std::count_if(
        d.blocks().begin(), d.blocks().end(), [](const doc::Block& b) { return b.is_quote(); }));
}

} // namespace

TEST(ReplyTextsFuzz, EveryBodyAndSubjectOfAnAnsweredMessage) {
    // The reply prefix and the header labels depend on the language, so it is fixed before the
    // first input.
    compose_fixture::use_language("en");
    fuzz::Options options;
    // Besides markers and prefixes there are blanks and breaks beyond ASCII, a byte that is
    // invalid in UTF-8 and a lead byte without its continuation.
    options.tokens = {">",   "> ",   ">>",  "\n",       "\r\n",         " ",    "\t",
                      "RE:", "Fwd:", "AW:", "\xC2\xA0", "\xE2\x80\xA8", "\xFF", "\xC3"};
    options.nesting = {{">", "\n"}};
    const std::vector<std::string> corpus = {
        "Hallo Anna,\n\n> Am Montag schrieb Bert:\n>> Geht das?\n> Ja.\n\nGruß \n\n",
        "RE: Meeting",
        " fwd:x",
        "",
        ">>>",
        "\xC2\xA0\n",
    };
    const ostrel_mail_ui::list::DisplaySettings settings;
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        // The same input serves as subject and as body, with an empty signature. The assertion
        // after it leaves the lambda when blocks are missing, before any is read by index.
        const doc::Document body = session::quoted_body({}, source_with(in), in, settings);
        // Room to write, from, sent, to, subject, then the quotes.
        ASSERT_GE(body.block_count(), 7u);
        EXPECT_EQ(body.block(0), doc::Block());
        EXPECT_EQ(body.block(1), doc::Block());
        const std::size_t quotes = quoted_count(body);
        // Six blocks stand before the quotes. Even an empty body has to give one quote, which is
        // why at least seven are required above.
        EXPECT_EQ(quotes, body.block_count() - 6);
        // std::get throws if a block from here on is not a quote, so the loop checks the kind
        // along with the depth. Depth 0 is also what 256 markers would give if the count wrapped
        // at eight bits.
        for (std::size_t i = 6; i < body.block_count(); ++i)
            EXPECT_NE(std::get<doc::Quote>(body.block(i).kind).depth, 0);

        // The second call may still trim: an empty input gives "RE: " first and "RE:" after that,
        // hence the trimmed expectation.
        const std::string subject = session::response_subject(session::ResponseKind::Reply, in);
        // A prefixed subject is not prefixed again.
        EXPECT_EQ(session::response_subject(session::ResponseKind::Reply, subject),
                  ostrel_core::text::trim(subject));
    }));
}

TEST(ReplyTextsFuzz, CostGrowsLinearly) {
    const ostrel_mail_ui::list::DisplaySettings settings;
    // The subject stays at "x", so growth in cost comes from the body alone.
    const auto quote = [&](std::string_view in) {
        (void)session::quoted_body({}, source_with("x"), in, settings);
    };
    // Rescanning the line for each marker would make this case quadratic.
    EXPECT_LT(fuzz::growth([](std::size_t n) { return std::string(n, '>') + " x"; }, quote, 20'000),
              20.0)
        << "one line of many markers";
    EXPECT_LT(fuzz::growth(
                  [](std::size_t n) {
                      // For n = 600 this is 100 repeats of six bytes and then 600 spaces, so
                      // looking for the end of the text again at each blank would show up in the
                      // cost.
                      std::string s;
                      while (s.size() < n)
                          s += ">> a\n\n";
                      return s + std::string(n, ' ');
                  },
                  quote, 20'000),
              20.0)
        << "many short lines and trailing blanks";
}
