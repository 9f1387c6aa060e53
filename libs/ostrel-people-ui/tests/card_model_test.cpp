/*
 * Checks the card model built from a contact: its name, subtitle, initials, avatar key and
 * sections, and also how notes are split and long texts shortened. Most checks run over tables of
 * inputs and expected texts, with entries built in memory instead of read from a store. The chosen
 * language outlasts a single test, so a test that expects translated labels calls use_language
 * first.
 */
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/card_model.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

namespace card = ostrel_people_ui::card;
namespace fields = ostrel_jmap_contacts::fields;
using Lines = std::vector<std::string>;

// The resources have to be registered before a language is chosen. Repeated calls are fine because
// the registration runs once. A failed ASSERT leaves only this helper, not the calling test.
void use_language(const char* language) {
    ostrel_people_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

// The tag also supplies the home region that decides whether an address shows its country: "de-DE"
// has one, a bare "en" has none.
card::PeopleSettings settings(const char* locale = "de-DE") {
    return card::PeopleSettings::from_format_settings(
        ostrel_i18n::FormatSettings::from_locale_tag(locale));
}

// Each entry gets the same ids, so tests tell their entries apart by content alone.
fields::ContactEntry entry(fields::Contact c) {
    return fields::ContactEntry::build(std::move(c), "me/c1", "me/b1", false);
}

fields::Contact named(std::string given, std::string family) {
    fields::Contact c;
    c.given = std::move(given);
    c.family = std::move(family);
    return c;
}

// The full subtitle reads "title, company · department", and empty parts take their separators
// with them. A company that already serves as the name is left out, so Acme with Sales and CEO
// gives "CEO, Sales".
TEST(CardModel, NameAndSubtitleFollowCompanyDepartmentAndTitle) {
    use_language("de");
    struct Case {
        const char* what;
        fields::Contact contact;
        const char* name;
        const char* subtitle;
    };
    // Passing {} as the contact leaves both personal names empty, which makes the company the
    // card's name.
    const auto with = [](fields::Contact c, std::string company, std::string department,
                         std::string title) {
        c.company = std::move(company);
        c.department = std::move(department);
        c.job_title = std::move(title);
        return c;
    };
    const std::vector<Case> cases = {
        {"company as the name: department alone", with({}, "Acme", "Sales", ""), "Acme", "Sales"},
        {"company as the name, with a title", with({}, "Acme", "Sales", "CEO"), "Acme",
         "CEO, Sales"},
        {"company as the name, nothing else", with({}, "Acme", "", ""), "Acme", ""},
        {"person at a company", with(named("Anna", "Berg"), "Acme", "", ""), "Anna Berg", "Acme"},
        {"person with a title", with(named("Anna", "Berg"), "Acme", "", "Buyer"), "Anna Berg",
         "Buyer, Acme"},
        {"company and department", with(named("Anna", "Berg"), "Acme", "Sales", "Buyer"),
         "Anna Berg", "Buyer, Acme · Sales"},
        {"department only", with(named("Anna", ""), "", "Sales", ""), "Anna", "Sales"},
        {"title only", with(named("", "Berg"), "", "", "CEO"), "Berg", "CEO"},
    };
    for (const Case& c : cases) {
        const auto m = card::card_model(entry(c.contact), settings());
        EXPECT_EQ(m.name, c.name) << c.what;
        EXPECT_EQ(m.subtitle, c.subtitle) << c.what;
    }
    // Only e-mail: the store's display name.
    fields::Contact mail_only;
    mail_only.emails = {{"x@y.de", fields::EmailKind::Work}};
    EXPECT_EQ(card::card_model(entry(mail_only), settings()).name, "x@y.de");
}

// The contact's own name order beats the one in the settings. Initials follow the order shown and
// skip the prefix: "Dr. Berg Anna" gives "BA".
TEST(CardModel, NameOrderAndInitials) {
    use_language("de");
    auto family_first = settings();
    family_first.name_order = fields::NameOrder::FamilyGiven;
    fields::Contact anna = named("Anna", "Berg");
    anna.prefix = "Dr.";
    fields::Contact own_order = anna;
    own_order.name_order = fields::NameOrder::GivenFamily;
    fields::Contact company;
    // Of several words the first and the last count: "Müller" and "GmbH" give "MG".
    company.company = "Müller & Söhne GmbH";
    fields::Contact jane;
    jane.company = "Jane 2";
    // The surrounding spaces go, but the name keeps its lower case; only the initial is raised.
    fields::Contact given_only = named("  anna ", "");
    // The family name starts with a single code point for two letters. It has to become the
    // upper-case Ǆ, not the title-case form.
    fields::Contact accent = named("émile", "ǆuro");
    struct Case {
        const char* what;
        fields::Contact contact;
        card::PeopleSettings settings;
        const char* name;
        const char* initials;
    };
    const std::vector<Case> cases = {
        {"given first", anna, settings(), "Dr. Anna Berg", "AB"},
        {"as set: the settings' order", anna, family_first, "Dr. Berg Anna", "BA"},
        {"the contact's own order wins", own_order, family_first, "Dr. Anna Berg", "AB"},
        {"a company's words", company, settings(), "Müller & Söhne GmbH", "MG"},
        {"a digit last: the first alone", jane, settings(), "Jane 2", "J"},
        {"one name", given_only, settings(), "anna", "A"},
        {"full upper-case mapping", accent, settings(), "émile ǆuro", "ÉǄ"},
    };
    for (const Case& c : cases) {
        const auto m = card::card_model(entry(c.contact), c.settings);
        EXPECT_EQ(m.name, c.name) << c.what;
        EXPECT_EQ(m.initials, c.initials) << c.what;
        // contact_initials can be called without building a card, so it has to agree with the
        // model.
        EXPECT_EQ(card::contact_initials(entry(c.contact), c.settings), c.initials) << c.what;
    }
}

// A combining mark stays with its letter, and one initial may grow when raised: "ß" becomes "SS".
// A first word that starts with an emoji or a digit stands alone, and a last word that starts with
// an emoji adds nothing.
TEST(CardModel, InitialsTakeWholeGraphemeClusters) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, ""},
        {{" ", "\t"}, ""},
        {{"ß"}, "SS"},
        {{"e\u0301va", "o\u0308z"}, "E\u0301O\u0308"},
        {{"\U0001F600", "Berg"}, "\U0001F600"},
        {{"Anna", "\U0001F600"}, "A"},
        {{"1&1", "Team"}, "1"},
        {{"ａnna", "ｂerg"}, "ＡＢ"},
        {{"\u00AAb", "c"}, "\u00AAC"},
        {{"李", "小龙"}, "李小"},
    };
    // The words as given and family name, and as the stored display name alone.
    for (const auto& [words, initials] : cases) {
        // Missing words become empty names, so the empty list tests a contact without any name.
        const std::string first = words.empty() ? "" : words[0];
        const std::string second = words.size() < 2 ? "" : words[1];
        EXPECT_EQ(card::contact_initials(entry(named(first, second)), settings()), initials)
            << first;
        // The contact itself is empty here, so the initials can come only from the words of the
        // display name.
        auto shown = entry(fields::Contact{});
        shown.display_name = first + " " + second;
        EXPECT_EQ(card::contact_initials(shown, settings()), initials) << first;
    }
}

TEST(CardModel, SectionsInOrderWithKindLabelsAndOnlyWhenFilled) {
    use_language("de");
    fields::Contact c = named("Anna", "Berg");
    // The stray space is trimmed for display while the capitals stay; the avatar key below is
    // lower-cased as well.
    c.emails = {{"Anna@Berg.DE ", fields::EmailKind::Work},
                {"a@privat.de", fields::EmailKind::Private}};
    // A leading 00 turns into + and each run of white space into one space: "0049  30\t123"
    // becomes "+49 30 123". "0 30 1" has a single leading zero and stays as it is.
    c.phones = {{"0049  30\t123", fields::PhoneKind::Mobile},
                {"0 30 1", fields::PhoneKind::Fax},
                {"089 1", fields::PhoneKind::Home}};
    c.addresses = {{"", "", "", "", "DE", fields::AddressKind::Home},
                   {"Ring 2", "1010", "Wien", "", "AT", fields::AddressKind::Work}};
    c.birthday = std::chrono::year{1980} / 5 / 17;
    // The CRLF counts as one line end and the final newline adds no line, which leaves "Erste", an
    // empty line and "Dritte".
    c.note = "Erste\r\n\nDritte\n";
    c.categories = {"VIP", "Kunde"};
    const auto m = card::card_model(entry(c), settings());
    std::vector<card::CardSectionKind> kinds;
    for (const auto& s : m.sections)
        kinds.push_back(s.kind);
    using K = card::CardSectionKind;
    // An ASSERT, because the checks below index into the sections.
    ASSERT_EQ(kinds,
              (std::vector{K::Email, K::Phone, K::Address, K::Birthday, K::Note, K::Categories}));
    EXPECT_EQ(m.sections[0].title, "E-Mail");
    EXPECT_EQ(m.sections[0].items, (std::vector<card::CardItem>{{"Geschäftlich", {"Anna@Berg.DE"}},
                                                                {"Privat", {"a@privat.de"}}}));
    EXPECT_EQ(m.sections[1].items,
              (std::vector<card::CardItem>{
                  {"Mobil", {"+49 30 123"}}, {"Fax", {"0 30 1"}}, {"Privat", {"089 1"}}}));
    // The address of the home country alone adds nothing.
    EXPECT_EQ(m.sections[2].items, (std::vector<card::CardItem>{
                                       {"Geschäftlich", {"Ring 2", "1010 Wien", "Österreich"}}}));
    EXPECT_EQ(m.sections[3].title, "Geburtstag");
    ASSERT_EQ(m.sections[3].items.size(), 1u);
    EXPECT_EQ(m.sections[3].items[0].label, "");
    // Looks only for the year, so the test does not pin the date format.
    EXPECT_NE(m.sections[3].items[0].lines.at(0).find("1980"), std::string::npos);
    EXPECT_EQ(m.sections[4].items, (std::vector<card::CardItem>{{"", {"Erste", "", "Dritte"}}}));
    EXPECT_EQ(m.sections[5].items, (std::vector<card::CardItem>{{"", {"VIP"}}, {"", {"Kunde"}}}));
    EXPECT_EQ(m.avatar_key, "anna@berg.de");
    EXPECT_TRUE(m.has_email);
    EXPECT_FALSE(m.favorite);

    // Only an e-mail address: one section; nothing at all: none, and the name as avatar key.
    fields::Contact mail = named("Anna", "Berg");
    mail.emails = {{"a@b.de", fields::EmailKind::Other}};
    mail.favorite = true;
    // The country code still counts as the home country despite its spaces and lower case, so no
    // address section appears.
    mail.addresses = {{"", "", "", "", " de ", fields::AddressKind::Home}};
    const auto only_mail = card::card_model(entry(mail), settings());
    ASSERT_EQ(only_mail.sections.size(), 1u);
    EXPECT_EQ(only_mail.sections[0].items[0].label, "Weitere");
    EXPECT_TRUE(only_mail.favorite);
    const auto bare = card::card_model(entry(named("Anna", "Berg")), settings());
    EXPECT_TRUE(bare.sections.empty());
    EXPECT_EQ(bare.avatar_key, "Anna Berg");
    EXPECT_FALSE(bare.has_email);

    use_language("en");
    // The same contact with new settings: the private address is now labelled "Home", and the
    // country-only address, dropped before, shows "Germany".
    const auto english = card::card_model(entry(c), settings("en"));
    EXPECT_EQ(english.sections[0].title, "Email");
    EXPECT_EQ(english.sections[0].items[1].label, "Home");
    // No home region: every address with a country shows it.
    EXPECT_EQ(english.sections[2].items.size(), 2u);
    EXPECT_EQ(english.sections[2].items[0].lines, (Lines{"Germany"}));
}

// A newline ends a line instead of starting another, so "eins\n" is one line and "eins\n\n" is
// two. A carriage return without a newline stays in the text.
TEST(CardModel, NoteLinesAndShortening) {
    const std::vector<std::pair<std::string, Lines>> notes = {
        {"eins", {"eins"}},
        {"eins\n", {"eins"}},
        {"eins\n\nzwei", {"eins", "", "zwei"}},
        {"eins\r\nzwei\r\n", {"eins", "zwei"}},
        {"a\rb", {"a\rb"}},
        {"\n", {""}},
        {"eins\n\n", {"eins", ""}},
    };
    for (const auto& [note, lines] : notes)
        EXPECT_EQ(card::note_lines(note), lines) << note;
    // Each é is an e plus a two-byte combining mark, three bytes in all. The limit counts visible
    // characters: 81 of them shrink to 79 and an ellipsis, 80 in total.
    std::string e81;
    for (int i = 0; i < 81; ++i)
        e81 += "e\u0301";
    std::string e79;
    for (int i = 0; i < 79; ++i)
        e79 += "e\u0301";
    EXPECT_EQ(card::shorten(e81, 80), e79 + "\u2026");
    // Cutting three bytes removes exactly one é. The remaining 80 just meet the limit and come
    // back unchanged.
    EXPECT_EQ(card::shorten(e81.substr(0, e81.size() - 3), 80), e81.substr(0, e81.size() - 3));
    // With a limit of 61, 60 characters could stay before the ellipsis: 59 letters and one space.
    // The space is trimmed, so the ellipsis follows the last letter directly.
    EXPECT_EQ(card::shorten(std::string(59, 'a') + "   " + std::string(10, 'b'), 61),
              std::string(59, 'a') + "\u2026");
}

} // namespace
