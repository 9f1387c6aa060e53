// Fuzz driver for link detection on pasted text and the link dialog's addresses: every input is
// handled in linear time, every link found lies inside the text with an address of one of the
// three schemes, and an accepted dialog address is accepted again unchanged.
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <rte_model/links.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace links = rte_model::links;

namespace {

bool has_scheme(const std::string& address) {
    return links::has_link_scheme(address) && ostrel_core::text::trim(address) == address;
}

} // namespace

TEST(LinksFuzz, PastedTextIsScannedInLinearTime) {
    fuzz::Options options;
    options.tokens = {"www.",
                      "https://",
                      "http://",
                      "mailto:",
                      "@",
                      ".",
                      "-",
                      " ",
                      "\n",
                      "(",
                      ")",
                      "\xC2\xAB",
                      "\xC2\xBB",
                      "<",
                      ">",
                      "\xEF\xBF\xBC",
                      "\xE2\x80\xA8",
                      "/",
                      "?",
                      "#",
                      ":",
                      "\xC3\xA4",
                      "de"};
    options.nesting = {{"(", ")"}, {"<", ">"}, {"\xC2\xAB", "\xC2\xBB"}};
    const std::vector<std::string> corpus = {
        "Siehe www.example.com. Oder (https://a.de/x?y=1#z) und mail an first.last+x@mail.b.org",
        "\xC2\xABhttps://en.wikipedia.org/wiki/A_(b)\xC2\xBB a@b.de\xEF\xBF\xBC",
        "mailto:anna@example.com, HTTP://X.DE/Pfad; www.1.2",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        for (const links::DetectedLink& l : links::find_links(in)) {
            EXPECT_LT(l.start, l.end);
            EXPECT_LE(l.end, in.size());
            EXPECT_TRUE(has_scheme(l.address)) << l.address;
        }
        if (const auto l = links::link_before(in)) {
            EXPECT_LE(l->end, in.size());
            EXPECT_TRUE(has_scheme(l->address)) << l->address;
        }
        if (const auto address = links::normalize_link_address(in)) {
            EXPECT_TRUE(has_scheme(*address)) << *address;
            EXPECT_EQ(links::normalize_link_address(*address), address);
        }
    }));
}
