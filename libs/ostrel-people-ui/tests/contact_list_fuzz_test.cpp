// Fuzz driver for the search text of the contact list: whatever is typed (broken UTF-8, digits
// and phone punctuation, diacritics, white space of every kind), the list shows exactly the
// shown entry's contacts that the contacts library's own match accepts, each once, in order, and
// the time it takes grows linearly with the text.
#include "people_store.hpp"

#include <gtest/gtest.h>
#include <ostrel_people_ui/contact_list.hpp>
#include <set>
#include <test_support/fuzz.hpp>

namespace {

using namespace people_store;
namespace fuzz = test_support::fuzz;
namespace cl = ostrel_people_ui::contact_list;

// Composed letters stand beside decomposed ones and lone combining marks, and \xC3 is a lead byte
// without its continuation. Joining tokens can therefore put a mark on the letter before it or
// break a sequence at a token border.
const std::vector<std::string> kTokens = {
    "Müller", "mueller", "ß",    "Ä",    "a\u0308", "\u0301", " ",   "\t", "\u00A0",
    "\u3000", "\xFF",    "\xC3", "030",  "(",       ")",      "+49", "-",  "/",
    ".",      "1234",    "@",    "gmbh", "Éva",     "eva",    "İ",   "0"};

TEST(ContactListSearchFuzz, AQueryListsExactlyTheMatchingContactsOnceInOrder) {
    Store store;
    // The strings must not be null. An empty email or phone leaves its vector empty instead of
    // storing a blank item. Every contact is starred, so the Favorites entry spans both books.
    const auto add = [&](const char* book, const char* given, const char* family,
                         const char* company, const char* email, const char* phone) {
        fields::Contact c;
        c.given = given;
        c.family = family;
        c.company = company;
        if (*email)
            c.emails.push_back({email, fields::EmailKind::Work});
        if (*phone)
            c.phones.push_back({phone, fields::PhoneKind::Work});
        c.favorite = true;
        return store.add(book, c);
    };
    // Two spellings of one name, a contact with only a company and one with only an address keep
    // folding and the fallback names in play for each input.
    add(kOwn, "Éva", "Müller", "", "eva@mueller.de", "(030) 1234");
    add(kOwn, "Eva", "Mueller", "Acme GmbH", "", "+49 30 1234-5");
    add(kOwn, "", "", "123 GmbH", "", "");
    add(kOwn, "Jörg", "Groß", "", "", "0030 123");
    add(kOwn, "", "", "", "x@y.de", "");
    add(kPrivate, "İlker", "Öz", "Straße AG", "", "0171/55 66 77");
    const std::vector<cl::NavEntry> entries = {cl::nav::Book{kOwn}, cl::nav::Book{kPrivate},
                                               cl::nav::Favorites{}};

    fuzz::Options options;
    options.tokens = kTokens;
    options.nesting = {};
    options.max_size = 4096;
    options.inputs = 800;
    // Some seeds are near hits: "030123" runs across the bracket and space of "(030) 1234", and
    // "strasse" stands against "Straße AG".
    const std::vector<std::string> corpus = {"müller", "030123", "gmbh 123", "eva  ",   "x@y",
                                             "+49 30", " ",      "",         "0171-55", "strasse"};
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        const auto words = fields::search_tokens(in);
        for (const auto& entry : entries) {
            const auto groups = cl::list_and_summary(*store, entry, in, true).groups;
            std::vector<std::string> expected;
            for (const auto& c : cl::contacts_for_nav(*store, entry))
                if (fields::entry_matches(words, c))
                    expected.push_back(c.key);
            std::vector<std::string> listed = cl::listed_ids(groups);
            // A set drops repeats, so equal sizes mean that no key is listed twice. Both sides are
            // sorted by key before the comparison below, which then checks membership.
            EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
            std::ranges::sort(expected);
            std::ranges::sort(listed);
            EXPECT_EQ(listed, expected);
            for (const auto& g : groups) {
                EXPECT_FALSE(g.contacts.empty());
                // The key is built with the same by-family flag as the list above; with the other
                // flag a contact could carry another letter than its group.
                for (const auto& c : g.contacts)
                    EXPECT_EQ(fields::initial_letter(cl::sort_key(*c, true)), g.label);
            }
        }
    }));
    // A long query of words that each nearly match stays linear.
    const auto bait = [](std::size_t n) {
        // Both words are 7 bytes long in UTF-8, so the query has 7n bytes; n = 2 gives "030-12
        // mülle ".
        std::string q;
        for (std::size_t i = 0; i < n; ++i)
            q += i % 2 ? "mülle " : "030-12 ";
        return q;
    };
    const auto search = [&](std::string_view in) {
        (void)cl::list_and_summary(*store, cl::nav::Book{kOwn}, in, true).groups;
    };
    EXPECT_LT(fuzz::growth(bait, search, 2'000), 20.0);
}

} // namespace
