// What a recipient field offers for typed text: the address book first, then the matching
// candidates, without system addresses and without an address twice; and the address a
// recipient is sent to.

#include <gtest/gtest.h>
#include <ostrel_mail_ui/recipient_suggestions.hpp>

namespace {

namespace session = ostrel_mail_ui::session;
using session::Recipient;

// Leaving out the name gives nullopt, which is not equal to an empty name in the comparisons
// below.
Recipient r(std::string address, std::optional<std::string> name = std::nullopt) {
    return Recipient{std::move(address), std::move(name)};
}

} // namespace

TEST(RecipientSuggestions, TheBookFirstThenMatchingCandidatesEachAddressOnce) {
    // Shared by the cases in the table. The names of zentral and NoReply contain "Müller", so only
    // their addresses can keep them out of the result, and the two spellings of anna's address
    // differ in case alone.
    const std::vector<Recipient> candidates = {
        r("juergen.mueller@example.org", "Jürgen Müller"),
        r("anna@example.org", "Anna Berg"),
        r("zentral@example.org", "Müller Zentrale"),
        r("NoReply@example.org", "Müller Newsletter"),
        r("mueller-team@example.org"),
        r("ANNA@example.org", "Anna privat"),
    };
    struct Case {
        const char* what;
        std::vector<Recipient> book;
        const char* typed;
        std::vector<Recipient> expected;
    };
    // "  MÜLLER " finds Jürgen by name but not mueller-team, since ü does not match ue; "MUELLER"
    // finds both by address. In the case typed as "anna", carl is expected although he does not
    // match: the typed text filters the candidates, not the book. The book's Anna then displaces
    // both candidate spellings.
    const Case cases[] = {
        {"Unicode case on both sides of a name",
         {},
         "  MÜLLER ",
         {r("juergen.mueller@example.org", "Jürgen Müller")}},
        {"an address part",
         {},
         "MUELLER",
         {r("juergen.mueller@example.org", "Jürgen Müller"), r("mueller-team@example.org")}},
        {"a blank text: the book alone, without system addresses and twins",
         {r("ben@example.org", "Ben"), r("noreply@example.org"), r("BEN@example.org", "B."),
          r("Zentral@example.org")},
         " \t",
         {r("ben@example.org", "Ben")}},
        {"in both sources: once, where the book has it and as the book has it",
         {r("Anna@Example.org", "Anna (Buch)"), r("carl@example.org")},
         "anna",
         {r("Anna@Example.org", "Anna (Buch)"), r("carl@example.org")}},
        {"twins among the candidates: the first",
         {},
         "anna@",
         {r("anna@example.org", "Anna Berg")}},
        {"nothing matches", {}, "xyz", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(session::merge_recipient_suggestions(c.book, candidates, c.typed), c.expected)
            << c.what;
    // With both sources empty there is nothing to offer, whatever was typed.
    EXPECT_TRUE(session::merge_recipient_suggestions({}, {}, "a").empty());
}

TEST(RecipientSuggestions, ARecipientIsSentWithoutSurroundingSpaces) {
    // Only the address is trimmed; the name keeps its blanks.
    EXPECT_EQ(session::outgoing_address(r("  anna@example.org\t", "  Anna  ")),
              r("anna@example.org", "  Anna  "));
    EXPECT_EQ(session::outgoing_address(r(" ben@example.org ")), r("ben@example.org"));
    // An empty address comes back empty, not as an error.
    EXPECT_EQ(session::outgoing_address(r("")), r(""));
}
