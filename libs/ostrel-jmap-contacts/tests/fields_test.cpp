/*
 * Checks how contact texts are cleaned, validated, named, folded, sorted, searched and compared
 * for duplicates. Most tests are tables of an input and its wanted result, run in a loop that
 * prints the input on failure. The functions build on one another: ContactEntry::build normalizes
 * a Contact and derives its names, and the search and duplicate tests pass entries built that way
 * to entry_matches and find_duplicates. The tests share no state, so they can run in any order or
 * alone.
 */
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/ranking.hpp>
#include <string>
#include <vector>

namespace ostrel_jmap_contacts::fields {
namespace {

// Sets only the two name texts, so that a test adds just the fields it is about and everything
// else keeps its default.
Contact named(std::string given, std::string family) {
    Contact c;
    c.given = std::move(given);
    c.family = std::move(family);
    return c;
}

TEST(NormalizeContact, TrimsTextsAndDropsBlankRowsButKeepsRepeatedOnes) {
    Contact c;
    c.prefix = " Dr. ";
    // Trimming has to know Unicode white space: the no-break space here and the ideographic space
    // in the note go away just like the ASCII tab.
    c.given = "\u00a0Anna\t";
    c.family = "  Musterfrau-L\u00fcdenscheid\t"; // longer than a string holds in place
    c.note = "\n Notiz \u3000";
    c.emails = {
        {"  ", EmailKind::Work}, {" a@b.c ", EmailKind::Private}, {"a@b.c", EmailKind::Private}};
    c.phones = {{"\t", PhoneKind::Home}, {" 030 ", PhoneKind::Fax}};
    // An address row is dropped only when all five of its texts are blank. The second row survives
    // on its country alone.
    c.addresses = {{" ", " ", "", "\t", " ", AddressKind::Home},
                   {"", "", "", "", " DE ", AddressKind::Work}};
    // Categories are compared after trimming and with case: the third entry repeats the first and
    // goes, while "work" stays beside "Work". E-mail rows are treated differently, as equal ones
    // are kept.
    c.categories = {" Work ", "work", "Work", "", "  "};
    c.birthday = Birthday{std::chrono::year(1990), std::chrono::May, std::chrono::day(17)};
    c.favorite = true;
    c.name_order = NameOrder::FamilyGiven;

    const Contact n = normalize_contact(c);
    EXPECT_EQ(n.prefix, "Dr.");
    EXPECT_EQ(n.given, "Anna");
    EXPECT_EQ(n.family, "Musterfrau-L\u00fcdenscheid");
    EXPECT_EQ(n.note, "Notiz");
    EXPECT_EQ(n.emails, (std::vector<ContactEmail>{{"a@b.c", EmailKind::Private},
                                                   {"a@b.c", EmailKind::Private}}));
    EXPECT_EQ(n.phones, (std::vector<ContactPhone>{{"030", PhoneKind::Fax}}));
    EXPECT_EQ(n.addresses,
              (std::vector<ContactAddress>{{"", "", "", "", "DE", AddressKind::Work}}));
    EXPECT_EQ(n.categories, (std::vector<std::string>{"Work", "work"}));
    EXPECT_EQ(n.birthday, c.birthday);
    EXPECT_TRUE(n.favorite);
    EXPECT_EQ(n.name_order, NameOrder::FamilyGiven);
    // Normalizing has to be idempotent, so that a contact which is already clean compares equal
    // after another pass.
    EXPECT_EQ(normalize_contact(n), n);
    // An entry normalizes the contact it is given up, to the same fields.
    EXPECT_EQ(ContactEntry::build(c, "a/1", "a/b", false).to_contact(), n);
}

TEST(ValidateContact, ReportsIdentityFirstThenBadAddressesByRowIndex) {
    struct Case {
        const char* what;
        Contact contact;
        std::vector<ContactProblem> want;
    };
    Contact only_phone;
    only_phone.phones = {{"030 1234", PhoneKind::Work}};
    // Prefix, suffix and department do not identify anybody, even when all three are set.
    Contact only_prefix;
    only_prefix.prefix = "Dr.";
    only_prefix.suffix = "MdB";
    only_prefix.department = "IT";
    Contact blank_email;
    blank_email.emails = {{"   ", EmailKind::Work}};
    // The index counts the rows as they were given, blank ones included. The blank row 0 is no
    // problem in itself, and the bad row is reported as 1, not as 0.
    Contact bad_second = named("Anna", "");
    bad_second.emails = {{" ", EmailKind::Work}, {"anna@", EmailKind::Work}};
    // A malformed address still satisfies the identity rule, so the one problem reported is the
    // address and not a missing identity as well.
    Contact only_bad;
    only_bad.emails = {{"anna@", EmailKind::Work}};
    Contact company;
    company.company = "Firma";
    const std::vector<Case> cases = {
        {"only a phone", only_phone, {IdentityProblem{}}},
        {"only prefix, suffix, department", only_prefix, {IdentityProblem{}}},
        {"only a blank e-mail row", blank_email, {IdentityProblem{}}},
        {"a blank and a bad row", bad_second, {EmailProblem{1}}},
        {"only a bad address counts as an address", only_bad, {EmailProblem{0}}},
        {"a family name", named("", "Berg"), {}},
        {"a company", company, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate_contact(c.contact), c.want) << c.what;
}

TEST(IsValidEmail, FollowsTheSyntaxRules) {
    // The part before the @ takes dots only between other characters. The domain needs at least
    // two labels, and a hyphen may stand inside a label but not at its edge. Letters beyond ASCII
    // pass on both sides, while control characters and inner white space fail, including U+0085
    // and U+00A0.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a@b.c", true},
        {"ä@ö.ü", true},
        {"a+b@1.2", true},
        {"  a@b.c\t", true},
        {"!#$%&'*+-/=?^_`{|}~.x@b.c", true},
        {"a@b", false},
        {"a.@b.c", false},
        {".a@b.c", false},
        {"a..b@c.d", false},
        {"a@b..c", false},
        {"a@b.c.", false},
        {"a@.b.c", false},
        {"a@-b.c", false},
        {"a@b-.c", false},
        {"a@b-x.c", true},
        {"a@b_c.d", false},
        {"a b@c.d", false},
        {"a@b@c.d", false},
        {"@b.c", false},
        {"a@", false},
        {"\"a\"@b.c", false},
        {"a(b)@c.d", false},
        {"a\x01@b.c", false},
        {"a\u0085b@c.d", false},
        {"a@b\u00a0.c", false},
        {"", false},
        {"ab.c", false},
    };
    for (const auto& [address, valid] : cases)
        EXPECT_EQ(is_valid_email(address), valid) << address;

    // 254 bytes pass, 255 fail, whatever the form; the limit applies after trimming.
    const std::string domain = "@example.de"; // 11 bytes
    // 243 letters and the 11 bytes of the domain make exactly 254.
    const std::string at_limit = std::string(243, 'a') + domain;
    ASSERT_EQ(at_limit.size(), 254u);
    EXPECT_TRUE(is_valid_email(at_limit));
    EXPECT_TRUE(is_valid_email("  " + at_limit + "  "));
    EXPECT_FALSE(is_valid_email("a" + at_limit));
    // Counted in bytes, not characters: 121 two-byte letters and 12 bytes more make 254.
    std::string wide;
    for (int i = 0; i < 121; ++i)
        wide += "ä";
    EXPECT_TRUE(is_valid_email(wide + "x@example.de"));
    // 242 + 13 = 255 bytes but only 134 characters, so a limit counted in characters would wrongly
    // accept this one.
    EXPECT_FALSE(is_valid_email(wide + "xy@example.de"));
}

TEST(Names, DisplayOrderedFallbackAndSortKey) {
    Contact c = named(" Anna ", "Berg");
    c.prefix = "Dr.";
    c.suffix = "MdB";
    // The flag swaps given and family name only; prefix and suffix keep their outer places. The
    // blanks around " Anna " are gone because the name parts are trimmed.
    EXPECT_EQ(display_name(name_parts(c), false), "Dr. Anna Berg MdB");
    EXPECT_EQ(display_name(name_parts(c), true), "Dr. Berg Anna MdB");

    struct Order {
        bool contact_family_first;
        bool want_family_first;
        const char* want;
    };
    // A comma marks a name shown against the contact's own order. A given-first contact listed
    // family first reads "Berg, Anna", while a family-first contact needs no comma and reads "Berg
    // Anna".
    for (const auto& o : std::vector<Order>{{false, true, "Berg, Anna"},
                                            {true, true, "Berg Anna"},
                                            {false, false, "Anna Berg"},
                                            {true, false, "Anna, Berg"}})
        EXPECT_EQ(ordered_name(name_parts(c), o.contact_family_first, o.want_family_first), o.want);
    // With a single part there is nothing to separate, so no combination of the flags may leave a
    // stray comma or space.
    const Contact berg = named("", "Berg");
    for (const bool a : {false, true})
        for (const bool b : {false, true})
            EXPECT_EQ(ordered_name(name_parts(berg), a, b), "Berg");
    EXPECT_EQ(ordered_name(name_parts(Contact{}), false, true), "");

    // The key joins the lower-cased parts with the byte 1, which is below every printable
    // character, so "berg" with any given name sorts before "berger". The literal is split because
    // a hex escape takes all hex digits that follow: "\x01a" would be the single byte 0x1A.
    EXPECT_EQ(name_sort_key(name_parts(c), true), "berg\x01"
                                                  "anna");
    EXPECT_EQ(name_sort_key(name_parts(c), false), "anna\x01"
                                                   "berg");
    EXPECT_EQ(name_sort_key(name_parts(berg), true), "berg");
    EXPECT_EQ(name_sort_key(name_parts(berg), false), "berg");

    // A prefix alone counts as a blank name, and display_name then returns nothing rather than a
    // lone "Dr.". The fallback is the first e-mail that is not blank, trimmed, until a company is
    // set, which goes before it.
    Contact dr;
    dr.prefix = "Dr.";
    dr.emails = {{" ", EmailKind::Work}, {" x@y.z ", EmailKind::Work}};
    EXPECT_TRUE(name_is_blank(name_parts(dr)));
    EXPECT_EQ(display_name(name_parts(dr), false), "");
    EXPECT_EQ(fallback_name(dr), "x@y.z");
    dr.company = " Firma ";
    EXPECT_EQ(fallback_name(dr), "Firma");
}

TEST(ContactEntry, BuildsNamesFromTheResolvedOrderAndKeepsTheUnresolvedOne) {
    Contact c = named("Anna", "Berg");
    // The last argument is the default for family-first display. It applies only while the contact
    // has no name order of its own.
    const auto plain = ContactEntry::build(c, "a/1", "a/b", false);
    EXPECT_EQ(plain.display_name, "Anna Berg");
    EXPECT_EQ(plain.sort_name, "Berg, Anna");
    // The entry keeps the missing order as missing, not the default it was built with; otherwise
    // to_contact would hand back an order the contact never had.
    EXPECT_EQ(plain.name_order, std::nullopt);

    const auto family_default = ContactEntry::build(c, "a/1", "a/b", true);
    EXPECT_EQ(family_default.display_name, "Berg Anna");
    EXPECT_EQ(family_default.sort_name, "Berg Anna");

    c.name_order = NameOrder::GivenFamily;
    // The contact's own order wins over the family-first default, so the name is given first
    // again.
    const auto own_order = ContactEntry::build(c, "a/1", "a/b", true);
    EXPECT_EQ(own_order.display_name, "Anna Berg");
    EXPECT_EQ(own_order.name_order, NameOrder::GivenFamily);

    // Neither name nor e-mail is usable here, so the company stands in for both the display name
    // and the sort name.
    Contact company;
    company.prefix = "Dr.";
    company.company = "Firma GmbH";
    company.emails = {{" ", EmailKind::Other}};
    const auto entry = ContactEntry::build(company, "a/2", "a/b", false);
    EXPECT_EQ(entry.display_name, "Firma GmbH");
    EXPECT_EQ(entry.sort_name, "Firma GmbH");
    EXPECT_EQ(entry.key, "a/2");
    EXPECT_EQ(entry.book, "a/b");
    EXPECT_TRUE(entry.emails.empty()); // normalized
    EXPECT_EQ(entry.to_contact(), normalize_contact(company));
}

TEST(Fold, EachCharacterOnItsOwn) {
    // Folding drops the umlaut's dots and does not spell them out, so "Müller" and "Mueller" stay
    // different. As each character is folded without its neighbours, a sigma at the end of a word
    // gets the same form as one in the middle.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Ærøskøbing", "aeroskobing"},
        {"Straße", "strasse"},
        {"STRASSE", "strasse"},
        {"\u1E9E", "ss"},
        {"\u0130stanbul", "istanbul"}, // İ lower-cases to i and U+0307, which is dropped
        {"\u039F\u0394\u039F\u03A3", "\u03bf\u03b4\u03bf\u03c3"}, // no final sigma
        {"Müller", "muller"},
        {"Mueller", "mueller"},
        {"\u01CD", "\u01CE"}, // Ǎ outside the table: only lowered
        {"Þóra Œ", "thora oe"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(fold(in), want) << in;
}

TEST(SortOrderKey, LettersFirstThenInitialThenBytes) {
    using std::strong_ordering;
    struct Case {
        std::string a;
        std::string b;
        strong_ordering want;
    };
    // Texts that start with a letter come first, then the upper-cased initials are compared, then
    // the bytes. "anna" precedes "Bernd" because A is before B, although the byte "a" is above
    // "B". "Anna" and "anna" share the initial A, and the bytes then put the capital first.
    const std::vector<Case> cases = {
        {"anna", "Bernd", strong_ordering::less},
        {"Zoe", "1&1", strong_ordering::less},
        {"Anna", "anna", strong_ordering::less},
        {"Berg", "berg", strong_ordering::less},
        {"", "Zoe", strong_ordering::greater},
        {"1&1", "", strong_ordering::greater},      // neither has an initial: bytes
        {"Ärger", "Zoe", strong_ordering::greater}, // initials by bytes: "Ä" after "Z"
        {"ärger", "Ärger", strong_ordering::greater},
        {"Ann", "Anna", strong_ordering::less},
        {"ßig", "Sz", strong_ordering::greater}, // initial "SS" after "S"
        {"anna", "anna", strong_ordering::equal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ranking::order_key(c.a) <=> ranking::order_key(c.b), c.want)
            << c.a << " / " << c.b;
        // Each pair is compared the other way round too, since sorting needs an order whose two
        // directions agree.
        const auto reverse = c.want == strong_ordering::less      ? strong_ordering::greater
                             : c.want == strong_ordering::greater ? strong_ordering::less
                                                                  : strong_ordering::equal;
        EXPECT_EQ(ranking::order_key(c.b) <=> ranking::order_key(c.a), reverse)
            << c.b << " / " << c.a;
    }
    // Upper-casing can turn one letter into two, so an initial is a text and not a single
    // character.
    EXPECT_EQ(initial_letter("ßig"), "SS");
    EXPECT_EQ(initial_letter("\u00aa"), "\u00aa"); // ª is alphabetic and has no upper case
    EXPECT_EQ(initial_letter("1a"), std::nullopt);
    EXPECT_EQ(initial_letter(""), std::nullopt);
}

TEST(SearchTokens, SplitAtWhiteSpaceWithPhoneDigits) {
    EXPECT_TRUE(search_tokens(" \t\u3000 ").empty());
    // Tokens are folded like the searched texts. One also carries digits when it consists of
    // digits and phone punctuation only and has enough digits: the three of "(030)" suffice, the
    // two of "+49" do not, and the letter in "12a" rules it out.
    EXPECT_EQ(search_tokens("  Müller\u00a0(030)  +49 030-1234 12a "),
              (std::vector<SearchToken>{{"muller", std::nullopt},
                                        {"(030)", "030"},
                                        {"+49", std::nullopt},
                                        {"030-1234", "0301234"},
                                        {"12a", std::nullopt}}));
    EXPECT_EQ(phone_token("+-/()."), std::nullopt);
    EXPECT_EQ(phone_token("1.2.3"), "123");
    // Only ASCII digits are kept; the Arabic-Indic three at the end is dropped.
    EXPECT_EQ(digits_only("(030) 12-34 ٣"), "0301234");
}

TEST(EntryMatches, EveryTokenInTheSearchedTextsOrInThePhoneDigits) {
    Contact c = named("Anna", "Müller");
    c.company = "Straße AG";
    c.job_title = "Leitung";
    c.emails = {{"anna@example.de", EmailKind::Work}};
    c.phones = {{"(030) 1234", PhoneKind::Work}};
    // Note, categories and addresses are filled in to prove that the search does not look at them:
    // queries for their words have to fail.
    c.note = "notiztext";
    c.categories = {"kategorie"};
    c.prefix = "Prof.";
    c.addresses = {{"Hauptweg 1", "10115", "Berlin", "", "DE", AddressKind::Work}};
    const auto entry = ContactEntry::build(c, "a/1", "a/b", false);

    // Each token must be found somewhere, in any order. "annamüller" fails because given and
    // family name are not run together. "030123" is not in the text "(030) 1234", where a bracket
    // and a space intervene, but it is in the digits "0301234". A query without tokens matches
    // everything.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {" \t ", true},
        {"anna müller", true},
        {"müller anna", true},
        {"annamüller", false},
        {"mull", true},
        {"muel", false},
        {"strasse", true},
        {"leitung", true},
        {"example.de", true},
        {"030123", true}, // through the digits only
        {"030", true},
        {"12", true}, // no phone token, but "1234" holds it as text
        {"13", false},
        {"0301", true},
        {"0301235", false},
        {"notiztext", false},
        {"kategorie", false},
        {"prof", true}, // the prefix is part of the display name
        {"hauptweg", false},
        {"müller\n", true}, // white space splits
        {"anna nobody", false},
    };
    for (const auto& [query, want] : cases)
        EXPECT_EQ(entry_matches(search_tokens(query), entry), want) << query;

    // An entry without a phone does not match a phone token through digits.
    const auto no_phone = ContactEntry::build(named("Bernd", ""), "a/2", "a/b", false);
    EXPECT_FALSE(entry_matches(search_tokens("1234"), no_phone));
}

TEST(FindDuplicates, SameAddressKeyInListOrderEachKeyOnceExceptTheSkippedEntry) {
    Contact me = named("Anna", "");
    // The blank row must not become an empty key that matches other blank rows.
    me.emails = {{"A@B.C ", EmailKind::Work}, {" ", EmailKind::Other}};
    Contact other = named("Bernd", "");
    other.emails = {{"x@y.z", EmailKind::Work}, {"a@b.c", EmailKind::Work}};
    Contact third = named("Clara", "");
    third.emails = {{"\u00c4@b.c", EmailKind::Work}};
    // Two entries have the key a/2, as the same card lies in two books, and must count as one
    // duplicate.
    const std::vector<ContactEntry> entries = {
        ContactEntry::build(other, "a/2", "a/b", false),
        ContactEntry::build(me, "a/1", "a/b", false),
        ContactEntry::build(third, "a/3", "a/b", false),
        ContactEntry::build(other, "a/4", "a/b", false),
        ContactEntry::build(other, "a/2", "a/shared", false), // the same card in a second book
    };
    const auto found = find_duplicates(me, entries, std::string_view("a/1"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->key, "a/2");
    EXPECT_EQ(found[1]->key, "a/4");
    // Without a key to skip, the contact's own entry a/1 is found as well, which makes three.
    EXPECT_EQ(find_duplicates(me, entries, std::nullopt).size(), 3u);
    Contact nothing = named("X", "");
    nothing.emails = {{"  ", EmailKind::Work}};
    EXPECT_TRUE(find_duplicates(nothing, entries, std::nullopt).empty());
    Contact umlaut = named("X", "");
    umlaut.emails = {{"ä@B.C", EmailKind::Work}};
    ASSERT_EQ(find_duplicates(umlaut, entries, std::nullopt).size(), 1u); // full lower-casing
}

TEST(AddressKey, TrimmedAndFullyLowerCasedWhetherAsciiOrNot) {
    // Unlike fold, the key keeps accents, so that different mailboxes stay apart. The brackets and
    // braces guard against lowering by setting a bit, which would turn "[" into "{".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" Anna.Berg+Post@Beispiel.DE\t", "anna.berg+post@beispiel.de"},
        {"anna@x.de", "anna@x.de"},
        {"[]^_`{|}~@X.Y", "[]^_`{|}~@x.y"}, // ASCII that is no letter stays
        {" \u00c4@B.C ", "\u00e4@b.c"},
        {"\u0130stanbul@X.TR", "i\u0307stanbul@x.tr"}, // one letter lower-cases to two
        {"\u00a0\u3000", ""},
        {"", ""},
    };
    for (const auto& [address, key] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(address_key(address), key);
    }
}

} // namespace
} // namespace ostrel_jmap_contacts::fields
