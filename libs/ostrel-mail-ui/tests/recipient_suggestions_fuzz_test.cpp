// Fuzz driver for the recipient suggestions: any typed text and any addresses merge in linear
// time into a list without system addresses, each address once, every entry from one of the two
// sources.

#include <algorithm>
#include <gtest/gtest.h>
#include <ostrel_core/collections.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/recipient_suggestions.hpp>
#include <set>
#include <string>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace session = ostrel_mail_ui::session;
using session::Recipient;

namespace {

// Cuts the input into typed text, book entries and candidates at "|".
struct Input {
    // The piece before the first bar, blanks included; empty when the input is empty or starts
    // with a bar.
    std::string typed;
    std::vector<Recipient> book;
    std::vector<Recipient> candidates;
};

Input split(std::string_view in) {
    Input out;
    std::size_t part = 0;
    for (std::size_t start = 0;;) {
        const std::size_t bar = in.find('|', start);
        // Without a further bar the piece runs to the end of the input, and the loop returns after
        // storing it.
        const std::string_view piece = in.substr(start, bar == in.npos ? in.npos : bar - start);
        if (part == 0)
            out.typed = std::string(piece);
        else {
            const std::size_t space = piece.find(' ');
            Recipient r{std::string(piece.substr(0, space)), std::nullopt};
            if (space != piece.npos)
                r.name = std::string(piece.substr(space + 1));
            (part % 2 ? out.book : out.candidates).push_back(std::move(r));
        }
        ++part;
        if (bar == in.npos)
            return out;
        // After a trailing bar, start equals in.size(), which substr still accepts, so the last
        // piece is an entry with an empty address.
        start = bar + 1;
    }
}

} // namespace

TEST(RecipientSuggestionsFuzz, EveryTypedTextAndAddressList) {
    fuzz::Options options;
    // The byte 0xFF occurs in no valid UTF-8 text. The small and the capital sharp s take two and
    // three bytes, so a change of case can change a text's length.
    options.tokens = {"|",      " ",        "@", "noreply@", "ZENTRAL@", "Müller",
                      "MÜLLER", "\xC3\x9F", "ẞ", "\xFF",     "\t",       "a"};
    const std::vector<std::string> corpus = {
        "müll|juergen@x.org Jürgen Müller|anna@x.org Anna|noreply@x.org Müller",
        " A |ANNA@x.org|anna@x.org|zentral@x.org|b@x.org",
        "",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const Input input = split(in);
        const auto out =
            session::merge_recipient_suggestions(input.book, input.candidates, input.typed);
        std::set<std::string> seen;
        for (const Recipient& r : out) {
            EXPECT_TRUE(ostrel_core::collections::is_personal_address(r.address)) << r.address;
            // insert reports false for a key already in the set, so two spellings that differ only
            // in case fail here.
            EXPECT_TRUE(seen.insert(ostrel_core::text::to_lower(r.address)).second) << r.address;
            const auto from = [&](const std::vector<Recipient>& list) {
                return std::find(list.begin(), list.end(), r) != list.end();
            };
            // Whole entries are compared, so an address from one entry joined with the name of
            // another fails.
            EXPECT_TRUE(from(input.book) || from(input.candidates)) << r.address;
        }
        EXPECT_LE(out.size(), input.book.size() + input.candidates.size());
    }));
}

TEST(RecipientSuggestionsFuzz, CostGrowsLinearlyWithTheCandidates) {
    EXPECT_LT(fuzz::growth(
                  [](std::size_t n) {
                      std::string s = "mü";
                      // The current length goes into the address and grows with each round, so the
                      // addresses differ and the merge cannot get cheaper by dropping twins. The
                      // first one is müller3, as "mü" has three bytes.
                      while (s.size() < n)
                          s += "|müller" + std::to_string(s.size()) + "@x.org Jürgen Müller";
                      return s;
                  },
                  [](std::string_view in) {
                      // Cutting the input is part of the measured work, so split has to stay
                      // linear too.
                      const Input input = split(in);
                      (void)session::merge_recipient_suggestions(input.book, input.candidates,
                                                                 input.typed);
                  },
                  20'000),
              20.0);
}
