/*
 * Checks what contact_from_card and the readers below it make of JSON cards. Whole cards come from
 * card_samples, while edge cases are JSON texts inside the tests. A value of the wrong JSON type
 * counts as unusable and does not make the read fail. Entries are taken by pref and then by key,
 * and that order decides both the order of the rows and which birth entry counts.
 */
#include "card_samples.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <string>
#include <vector>

namespace ostrel_jmap_contacts::mapping {
namespace {

using namespace fields;
using card_samples::card;

Birthday date(int y, unsigned m, unsigned d) {
    return Birthday{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

// Json::parse throws on malformed text, so a mistyped literal stops the test instead of passing as
// an empty card.
Json parse(const char* text) {
    return Json::parse(text);
}

TEST(ContactFromCard, ReadsTheExampleCards) {
    Contact basic;
    basic.given = "John";
    basic.family = "Doe";

    // Whole contacts are compared, so a field not set here is also checked to have been read as
    // empty.
    Contact full;
    full.prefix = "Mr.";
    full.given = "John Quinlan";
    full.family = "Public";
    full.suffix = "Esq.";
    full.company = "ABC, Inc.";
    full.department = "North American Division";
    full.job_title = "Project Leader"; // "k2" before "le9": no prefs, key order
    full.emails = {{"jane_doe@example.com", EmailKind::Other},
                   {"jqpublic@xyz.example.com", EmailKind::Work}};
    // The numbers stay the texts the card holds: neither the "tel:" scheme nor the extension is
    // taken off.
    full.phones = {{"tel:+1-555-555-5555;ext=5555", PhoneKind::Home},
                   {"tel:+1-201-555-0123", PhoneKind::Work}};
    full.addresses = {{"54321 Oak St", "20190", "Reston", "VA", "US", AddressKind::Work}};
    full.birthday = date(1953, 4, 15);
    full.note = "Open office hours are 1600 to 1715 EST, Mon-Fri";
    full.categories = {"IETF", "internet"};

    // Both surnames end up in the one family field, joined by a space.
    Contact surname2;
    surname2.given = "Diego";
    surname2.family = "Rivera Barrientos";

    Contact generation;
    generation.given = "Robert Pau";
    generation.family = "Shou Chang";
    generation.suffix = "Jr.";

    Contact group;
    group.given = "The Doe family";

    // The name stays in one piece in the given field, and the family-given order does not cause it
    // to be split.
    Contact vendors;
    vendors.given = "Anna Berg";
    vendors.favorite = true;
    vendors.name_order = NameOrder::FamilyGiven;
    vendors.emails = {{"anna@berg.example", EmailKind::Work}};
    vendors.phones = {{"+49 30 1234", PhoneKind::Mobile}};

    const std::vector<std::pair<std::string, Contact>> cases = {
        {"basic", basic},           {"full", full},   {"surname2", surname2},
        {"generation", generation}, {"group", group}, {"vendors", vendors},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(contact_from_card(card(name)), want) << name;
    // A card without members, or one that is no object at all, gives an empty contact and no
    // error.
    EXPECT_EQ(contact_from_card(Json::object()), Contact{});
    EXPECT_EQ(contact_from_card(Json::array()), Contact{});
}

TEST(ContactFromCard, NamePartsComeFromUsableComponentsElseFromFull) {
    struct Case {
        const char* name;
        NameText want;
    };
    // A component is usable when its trimmed kind is a known one, compared with case, and its
    // value is not blank. One usable component is enough for "full" to be ignored. Values of the
    // same field are joined by spaces in the order of the card, so surname2 before surname gives
    // "B A", and generation and credential share the suffix.
    const std::vector<Case> cases = {
        {R"({"components":[{"kind":"given","value":"Anna"},{"kind":"given2","value":"Maria"},
             {"kind":"surname","value":"Berg"}],"full":"ignored"})",
         {"", "Anna Maria", "Berg", ""}},
        {R"({"full":" Anna Berg "})", {"", "Anna Berg", "", ""}},
        {R"({"full":"Anna Berg","components":[{"kind":"given","value":"  "},
             {"kind":"separator","value":"x"}]})",
         {"", "Anna Berg", "", ""}},
        {R"({"components":[{"kind":" given ","value":" Anna "},{"kind":"given","value":"B"}]})",
         {"", "Anna B", "", ""}},
        {R"({"components":[{"kind":"Given","value":"Anna"}],"full":"F"})", {"", "F", "", ""}},
        {R"({"components":{"kind":"given","value":"Anna"},"full":"F"})", {"", "F", "", ""}},
        {R"({"components":[{"kind":"title","value":"Dr."},{"kind":"generation","value":"III"},
             {"kind":"credential","value":"PhD"},{"kind":"surname2","value":"B"},
             {"kind":"surname","value":"A"}]})",
         {"Dr.", "", "B A", "III PhD"}},
        {R"("just text")", {}},
    };
    for (const auto& c : cases) {
        Json card = Json::object();
        card["name"] = Json::parse(c.name);
        EXPECT_EQ(read_name_parts(card), c.want) << c.name;
    }
    // The preference is the reverse of read_name_parts: here the trimmed "full" wins over the
    // components.
    EXPECT_EQ(card_name(parse(R"({"name":{"full":" Team ","components":[
                                   {"kind":"given","value":"X"}]}})")),
              "Team");
    // With a blank "full" the given name stands in by itself; the surname is not added, and a card
    // with only a surname has no name here.
    EXPECT_EQ(card_name(parse(R"({"name":{"full":"  ","components":[
                                   {"kind":"given","value":"X"},{"kind":"surname","value":"Y"}]}})")),
              "X");
    EXPECT_EQ(card_name(parse(R"({"name":{"components":[{"kind":"surname","value":"Y"}]}})")), "");
}

TEST(OrderedEntries, ByValidPrefThenKeyBytes) {
    // Only a positive integer is a valid pref. 1.5, -1 and the text "1" are not, and neither is
    // 1e0, which JSON parsing stores as a floating-point number.
    const Json card = parse(R"({"emails":{
        "e1":{"address":"a","pref":2}, "e2":{"address":"b","pref":1},
        "e10":{"address":"c"}, "e3":{"address":"d","pref":1.5}, "e0":{"address":"e","pref":-1},
        "e4":"not an object", "e5":{"address":"f","pref":"1"}, "e6":{"address":"g","pref":1e0}
    }})");
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered_entries(card, "emails"))
        keys.push_back(key);
    // e2 and e1 come first with prefs 1 and 2, and the rest follow by key bytes, which puts "e10"
    // before "e3". e4 is listed although it is no object, so callers have to check the value
    // themselves.
    EXPECT_EQ(keys, (std::vector<std::string>{"e2", "e1", "e0", "e10", "e3", "e4", "e5", "e6"}));
    EXPECT_TRUE(ordered_entries(parse(R"({"emails":[1,2]})"), "emails").empty());
    EXPECT_TRUE(ordered_entries(parse(R"({})"), "emails").empty());
}

TEST(ReadEmailsAndPhones, KindsAndSkippedRows) {
    // A context or feature counts only when it is exactly true, not "yes" or "true". For e-mails
    // work beats private. For phones fax beats mobile, and both beat the contexts, so p1 is a
    // mobile number despite its work context.
    const Json card = parse(R"({
      "emails": {
        "e1": {"address": " ", "pref": 1},
        "e2": {"address": 7, "pref": 2},
        "e3": {"address": "w@x.y", "contexts": {"work": true, "private": true}, "pref": 3},
        "e4": {"address": "p@x.y", "contexts": {"private": true}, "pref": 4},
        "e5": {"address": "f@x.y", "contexts": {"private": false}, "pref": 5},
        "e6": {"address": "n@x.y", "contexts": {"private": "yes", "work": false}, "pref": 6}
      },
      "phones": {
        "p1": {"number": "1", "features": {"cell": true}, "contexts": {"work": true}},
        "p2": {"number": "2", "features": {"fax": true, "mobile": true}},
        "p3": {"number": "3", "contexts": {"private": false}},
        "p4": {"number": "4", "contexts": {"private": true}},
        "p5": {"number": "5", "contexts": {"work": true}, "features": {"voice": true}},
        "p6": {"number": "6", "features": {"mobile": "true"}},
        "p7": {"number": "  "}
      }})");
    // e1 and e2 are missing because a blank address and a number give no row, even with the best
    // prefs.
    EXPECT_EQ(read_emails(card), (std::vector<ContactEmail>{{"w@x.y", EmailKind::Work},
                                                            {"p@x.y", EmailKind::Private},
                                                            {"f@x.y", EmailKind::Other},
                                                            {"n@x.y", EmailKind::Other}}));
    EXPECT_EQ(read_phones(card), (std::vector<ContactPhone>{{"1", PhoneKind::Mobile},
                                                            {"2", PhoneKind::Fax},
                                                            {"3", PhoneKind::Other},
                                                            {"4", PhoneKind::Home},
                                                            {"5", PhoneKind::Work},
                                                            {"6", PhoneKind::Other}}));
}

TEST(ReadAddress, FlatMembersComponentsSeparatorsAndCountryCode) {
    struct Case {
        const char* entry;
        ContactAddress want;
    };
    // Street parts are joined by a space unless a separator came before; it is used once, at the
    // next join. The leading "-" therefore waits until "A" meets "5", and "7" follows after a
    // plain space. Components replace the flat member of their kind, the last one winning, so
    // "Later" beats both " Ort " and "Flatcity". Without street components the flat street stays.
    // The country code, upper-cased, goes before the country name unless it is blank.
    const std::vector<Case> cases = {
        {R"({"components":[{"kind":"name","value":"Hauptstr."},{"kind":"separator","value":", "},
             {"kind":"number","value":"5"}]})",
         {"Hauptstr., 5", "", "", "", "", AddressKind::Other}},
        {R"({"components":[{"kind":"name","value":"Hauptstr."},{"kind":"number","value":"5"}]})",
         {"Hauptstr. 5", "", "", "", "", AddressKind::Other}},
        {R"({"components":[{"kind":"separator","value":"-"},{"kind":"name","value":"A"},
             {"kind":"number","value":"5"},{"kind":"apartment","value":"7"}]})",
         {"A-5 7", "", "", "", "", AddressKind::Other}},
        {R"({"street":"Flat 1","locality":"Flatcity","postcode":"111","region":"R","country":"Germany",
             "countryCode":"de","contexts":{"private":true},
             "components":[{"kind":"locality","value":" Ort "},{"kind":"locality","value":"Later"},
                           {"kind":"postcode","value":7}]})",
         {"Flat 1", "", "Later", "R", "DE", AddressKind::Home}},
        {R"({"street":"S","contexts":{"work":true,"private":true},"full":"ignored","components":[]})",
         {"S", "", "", "", "", AddressKind::Work}},
        {R"({"contexts":{"private":false},"country":"Österreich","countryCode":"  "})",
         {"", "", "", "", "Österreich", AddressKind::Other}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_address(Json::parse(c.entry)), c.want) << c.entry;

    // Rows whose five texts are blank are left out of the contact.
    const Json card = parse(R"({"addresses":{"a1":{"street":" ","pref":1},
                                            "a2":{"locality":"Berlin","pref":2}}})");
    // The row with the better pref is the blank one, so dropping it leaves Berlin as the only
    // address.
    EXPECT_EQ(contact_from_card(card).addresses,
              (std::vector<ContactAddress>{{"", "", "Berlin", "", "", AddressKind::Other}}));
}

TEST(ReadBirthday, OnlyFullDatesOfTheFirstBirthAnniversary) {
    struct Case {
        const char* anniversaries;
        std::optional<Birthday> want;
    };
    // Year, month and day all have to be there as integers, so 1990.0 is refused, and they must
    // form a real date: 1900 was no leap year, 2000 was. A timestamp gives its UTC day, so 23:30
    // stays on the 17th. A date text has to follow the pattern digit by digit: "1990-5-17x" has
    // the right length but its second dash is in the wrong place.
    const std::vector<Case> cases = {
        {R"({"b":{"kind":"birth","date":{"year":1990,"month":5,"day":17}}})", date(1990, 5, 17)},
        {R"({"b":{"kind":"birth","date":{"month":5,"day":17}}})", std::nullopt},
        {R"({"b":{"kind":"birth","date":{"@type":"Timestamp","utc":"1990-05-17T23:30:00Z"}}})",
         date(1990, 5, 17)},
        {R"({"b":{"kind":"birth","date":"1990-05-17"}})", date(1990, 5, 17)},
        {R"({"b":{"kind":"birth","date":"1990-05-1"}})", std::nullopt},
        {R"({"b":{"kind":"birth","date":"1990-5-17x"}})", std::nullopt},
        {R"({"b":{"kind":"birth","date":"199\u00e4-05-17"}})", std::nullopt},
        {R"({"b":{"kind":"birth","date":{"year":1900,"month":2,"day":29}}})", std::nullopt},
        {R"({"b":{"kind":"birth","date":{"year":2000,"month":2,"day":29}}})", date(2000, 2, 29)},
        {R"({"b":{"kind":"birth","date":{"year":2024,"month":4,"day":31}}})", std::nullopt},
        {R"({"b":{"kind":"birth","date":{"year":1990.0,"month":5,"day":17}}})", std::nullopt},
        {R"({"b":{"kind":"birth","date":{"year":-44,"month":3,"day":15}}})", date(-44, 3, 15)},
        {R"({"b":{"kind":"birth","date":{"year":10000,"month":1,"day":1}}})", std::nullopt},
        {R"({"b":{"kind":"birth","date":{"year":1990,"month":13,"day":1}}})", std::nullopt},
        {R"({"b":{"kind":"birth"}})", std::nullopt},
        {R"({"b":{"kind":"death","date":{"year":1990,"month":5,"day":17}}})", std::nullopt},
        // Only the first birth entry counts, even when its date is unusable.
        {R"({"b1":{"kind":"birth","date":{"month":1,"day":2},"pref":1},
             "b2":{"kind":"birth","date":{"year":1990,"month":5,"day":17}}})",
         std::nullopt},
        {R"({"x":{"kind":"wedding","date":"2000-01-01"},
             "y":{"kind":" birth ","date":"1980-02-03"}})",
         date(1980, 2, 3)},
    };
    for (const auto& c : cases) {
        Json card = Json::object();
        card["anniversaries"] = Json::parse(c.anniversaries);
        EXPECT_EQ(read_birthday(card), c.want) << c.anniversaries;
    }
}

TEST(ContactFromCard, NotesKeywordsAndVendorProperties) {
    Json card = parse(R"({"notes":{"n1":{"note":"x"},"n2":{"note":"   "},"n3":{"note":"y"}},
                          "keywords":{"b":true,"a":true,"c":false,"d":1}})");
    auto c = contact_from_card(card);
    // Notes are joined with an empty line between them, and the blank n2 leaves no gap of its own.
    EXPECT_EQ(c.note, "x\n\ny");
    // Only keywords set to true count, so c and d are left out, and the result is sorted by key.
    EXPECT_EQ(c.categories, (std::vector<std::string>{"a", "b"}));

    // The value has to match exactly. Unlike the kinds of name components and anniversaries it is
    // not trimmed, so a leading space makes it unknown, and an unknown value reads as no order.
    const std::vector<std::pair<Json, std::optional<NameOrder>>> orders = {
        {"given-family", NameOrder::GivenFamily},
        {"family-given", NameOrder::FamilyGiven},
        {"Family-Given", std::nullopt},
        {" given-family", std::nullopt},
        {true, std::nullopt},
    };
    for (const auto& [value, want] : orders) {
        card[NAME_ORDER_PROPERTY] = value;
        EXPECT_EQ(contact_from_card(card).name_order, want) << value.dump();
    }
    // The text "true" does not mark a favorite; only the JSON value true does.
    card[FAVORITE_PROPERTY] = "true";
    EXPECT_FALSE(contact_from_card(card).favorite);
    card[FAVORITE_PROPERTY] = true;
    EXPECT_TRUE(contact_from_card(card).favorite);
    // A property that differs only in its vendor prefix is another property and must not override
    // this one.
    card["other.example:favorite"] = false;
    EXPECT_TRUE(contact_from_card(card).favorite);
}

TEST(TrueKeys, SortedKeysMappedToTrue) {
    const Json v = parse(R"({"urn:b":true,"urn:a":true,"urn:c":false,"urn:d":"true"})");
    // Keys set to false or to the text "true" are left out, and the rest come back sorted.
    EXPECT_EQ(true_keys(&v), (std::vector<std::string>{"urn:a", "urn:b"}));
    const Json array = parse(R"(["urn:a"])");
    EXPECT_TRUE(true_keys(&array).empty());
    // A null pointer stands for an absent member and gives an empty list, so callers need no check
    // of their own.
    EXPECT_TRUE(true_keys(nullptr).empty());
    EXPECT_EQ(true_keys(&card_samples::card("group").at("members")).size(), 2u);
}

} // namespace
} // namespace ostrel_jmap_contacts::mapping
