#include "card_samples.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace ostrel_jmap_contacts::mapping {
namespace {

using namespace fields;
using state::json_equal;

bool equal(const Json& a, const Json& b) {
    return json_equal(a, b);
}

Json parse(const char* text) {
    return Json::parse(text);
}

Json written(Json card, const Contact& contact) {
    write_contact(card, contact);
    return card;
}

// Reads the card, lets `edit` change the contact and writes it back.
template <class F> Json edited(Json card, F edit) {
    Contact c = contact_from_card(card);
    edit(c);
    write_contact(card, c);
    return card;
}

const std::set<std::string> covered = {"name",     "organizations",     "titles",         "emails",
                                       "phones",   "addresses",         "anniversaries",  "notes",
                                       "keywords", NAME_ORDER_PROPERTY, FAVORITE_PROPERTY};

TEST(WriteContact, AnUnchangedContactLeavesEveryExampleCardEqual) {
    for (const auto& [name, card] : card_samples::cards().items()) {
        const Json out = written(card, contact_from_card(card));
        EXPECT_TRUE(equal(out, card)) << name << "\n" << out.dump(1);
        // Members outside the rebuilt maps keep their place as well.
        for (const auto& member : {"name", "organizations", "titles", "anniversaries", "notes"})
            if (card.contains(member)) {
                EXPECT_EQ(out.at(member), card.at(member)) << name << " " << member;
            }
    }
}

TEST(WriteContact, SkippedEntriesAreDroppedAndKeptOnesComeOutInEntryOrder) {
    const Json card = parse(R"({
      "emails": {"e9": {"address": "z@x.y"}, "e1": {"address": " ", "pref": 1},
                 "e2": {"address": "a@x.y", "pref": 2, "label": "L"}},
      "addresses": {"a1": {"street": " "}, "a2": {"locality": "Berlin", "x": 1}}})");
    const Json out = written(card, contact_from_card(card));
    EXPECT_EQ(out.at("emails").dump(),
              R"({"e2":{"address":"a@x.y","pref":2,"label":"L"},"e9":{"address":"z@x.y"}})");
    EXPECT_EQ(out.at("addresses").dump(), R"({"a2":{"locality":"Berlin","x":1}})");
}

TEST(WriteContact, NameIsRewrittenFromTheFourPartsOnlyWhenTheyChanged) {
    const Json full_only = parse(R"({"name":{"full":"Anna Berg","phonetic":"x"}})");
    const Json renamed = edited(full_only, [](Contact& c) {
        c.given = "Anna";
        c.family = "Berg";
    });
    EXPECT_EQ(renamed.at("name").dump(),
              R"({"phonetic":"x","@type":"Name","components":[)"
              R"({"@type":"NameComponent","kind":"given","value":"Anna"},)"
              R"({"@type":"NameComponent","kind":"surname","value":"Berg"}],"isOrdered":false})");

    // given2, surname2 and generation come back merged once the name is rewritten.
    const Json merged =
        edited(card_samples::card("generation"), [](Contact& c) { c.prefix = "Dr."; });
    EXPECT_EQ(merged.at("name").at("components").dump(),
              R"([{"@type":"NameComponent","kind":"title","value":"Dr."},)"
              R"({"@type":"NameComponent","kind":"given","value":"Robert Pau"},)"
              R"({"@type":"NameComponent","kind":"surname","value":"Shou Chang"},)"
              R"({"@type":"NameComponent","kind":"credential","value":"Jr."}])");
    EXPECT_EQ(merged.at("name").at("defaultSeparator"), " ");

    const Json cleared = edited(card_samples::card("full"),
                                [](Contact& c) { c.prefix = c.given = c.family = c.suffix = ""; });
    EXPECT_FALSE(cleared.contains("name"));
    const Json some =
        edited(card_samples::card("full"), [](Contact& c) { c.prefix = c.suffix = ""; });
    EXPECT_EQ(some.at("name").at("components").size(), 2u);
    EXPECT_EQ(some.at("name").at("sortAs"), card_samples::card("full").at("name").at("sortAs"));
}

TEST(WriteContact, EmailRowsReuseTheirEntries) {
    const Json card = parse(R"({"emails":{
        "e1":{"@type":"EmailAddress","address":"Anna@X.de","label":"b","pref":1,
              "contexts":{"work":true,"billing":true}},
        "e2":{"address":"b@x.de","pref":2}}})");
    // Letter case only: same entry, new text.
    const Json cased = edited(card, [](Contact& c) { c.emails[0].address = "anna@x.de"; });
    EXPECT_EQ(cased.at("emails").at("e1").dump(),
              R"({"@type":"EmailAddress","address":"anna@x.de","label":"b","pref":1,)"
              R"("contexts":{"work":true,"billing":true}})");
    // Swapped rows keep both entries and take prefs in the new order.
    const Json swapped = edited(card, [](Contact& c) { std::swap(c.emails[0], c.emails[1]); });
    EXPECT_EQ(swapped.at("emails").at("e2").at("pref"), 1);
    EXPECT_EQ(swapped.at("emails").at("e1").at("pref"), 2);
    EXPECT_EQ(contact_from_card(swapped).emails.front().address, "b@x.de");
    // Deleting the first and adding one gives the new entry "e3".
    const Json replaced = edited(card, [](Contact& c) {
        c.emails.erase(c.emails.begin());
        c.emails.push_back({"c@x.de", EmailKind::Private});
    });
    EXPECT_EQ(replaced.at("emails").dump(),
              R"({"e2":{"address":"b@x.de","pref":2},)"
              R"("e3":{"@type":"EmailAddress","address":"c@x.de","contexts":{"private":true}}})");
    // A kind change touches only the two contexts.
    const Json rekind = edited(card, [](Contact& c) { c.emails[0].kind = EmailKind::Other; });
    EXPECT_EQ(rekind.at("emails").at("e1").at("contexts").dump(), R"({"billing":true})");
    const Json none = edited(card, [](Contact& c) { c.emails.clear(); });
    EXPECT_FALSE(none.contains("emails"));
}

TEST(WriteContact, PhoneKindsWriteContextsAndFeatures) {
    const Json card = parse(R"({"phones":{
        "p1":{"number":"1","contexts":{"work":true},"features":{"voice":true}},
        "p2":{"number":"2","features":{"cell":true}}}})");
    const Json mobile = edited(card, [](Contact& c) { c.phones[0].kind = PhoneKind::Mobile; });
    EXPECT_EQ(mobile.at("phones").at("p1").dump(),
              R"({"number":"1","features":{"voice":true,"mobile":true}})");
    EXPECT_EQ(mobile.at("phones").at("p2").dump(), R"({"number":"2","features":{"cell":true}})");
    const Json fax = edited(card, [](Contact& c) { c.phones[1].kind = PhoneKind::Fax; });
    EXPECT_EQ(fax.at("phones").at("p2").dump(), R"({"number":"2","features":{"fax":true}})");
    const Json added = edited(card, [](Contact& c) {
        c.phones.push_back({"3", PhoneKind::Other});
        c.phones.push_back({"4", PhoneKind::Home});
    });
    EXPECT_EQ(added.at("phones").at("p3").dump(), R"({"@type":"Phone","number":"3"})");
    EXPECT_EQ(added.at("phones").at("p4").dump(),
              R"({"@type":"Phone","number":"4","contexts":{"private":true}})");
}

TEST(WriteContact, AddressesPairByPositionAndWriteOneStreetComponent) {
    const Json card = card_samples::card("full");
    const Json moved = edited(card, [](Contact& c) {
        c.addresses[0].locality = "Berlin";
        c.addresses.push_back({"Weg 1", "", "", "", "de", AddressKind::Home});
        c.addresses.push_back({"", "", "Wien", "", "Österreich", AddressKind::Other});
        c.addresses.push_back({"", "", "", "", "D1", AddressKind::Other});
    });
    const auto& a = moved.at("addresses");
    EXPECT_EQ(a.at("k23").dump(),
              R"({"contexts":{"work":true},"components":[)"
              R"({"@type":"AddressComponent","kind":"name","value":"54321 Oak St"},)"
              R"({"@type":"AddressComponent","kind":"postcode","value":"20190"},)"
              R"({"@type":"AddressComponent","kind":"locality","value":"Berlin"},)"
              R"({"@type":"AddressComponent","kind":"region","value":"VA"}],)"
              R"("defaultSeparator":", ","isOrdered":false,"countryCode":"US","pref":1})");
    // "a1" sorts before "k23", so the rows are numbered to keep the user's order.
    EXPECT_EQ(a.at("a1").dump(),
              R"({"@type":"Address","components":[)"
              R"({"@type":"AddressComponent","kind":"name","value":"Weg 1"}],)"
              R"("isOrdered":false,"countryCode":"DE","contexts":{"private":true},"pref":2})");
    EXPECT_EQ(a.at("a2").at("components").back().at("value"), "Österreich");
    EXPECT_FALSE(a.at("a2").contains("countryCode"));
    EXPECT_EQ(a.at("a3").at("components").back().dump(),
              R"({"@type":"AddressComponent","kind":"country","value":"D1"})");
    const auto back = contact_from_card(moved).addresses;
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[1], (ContactAddress{"Weg 1", "", "", "", "DE", AddressKind::Home}));
}

TEST(WriteContact, BirthdayNoteCategoriesFavouriteAndNameOrder) {
    const Json card = parse(R"({
      "anniversaries":{"w":{"kind":"wedding","date":"2000-01-01"},
                       "b":{"kind":"birth","date":{"month":5,"day":17},"place":{"full":"Ort"}}},
      "notes":{"n7":{"note":"eins","author":{"name":"A"}},"n8":{"note":"zwei"}},
      "keywords":{"b":true,"a":true,"x":false},
      "velkmail.example:favorite":false,
      "velkmail.example:nameOrder":"other"})");
    // A birthday the reader cannot use stays while the contact has none.
    EXPECT_TRUE(equal(written(card, contact_from_card(card)), card));

    const Json born = edited(card, [](Contact& c) {
        c.birthday = Birthday{std::chrono::year(1990), std::chrono::May, std::chrono::day(17)};
    });
    EXPECT_EQ(born.at("anniversaries").at("b").dump(),
              R"({"kind":"birth","date":{"@type":"PartialDate","year":1990,"month":5,"day":17},)"
              R"("place":{"full":"Ort"}})");
    const Json unborn = edited(born, [](Contact& c) { c.birthday.reset(); });
    EXPECT_EQ(unborn.at("anniversaries").dump(), R"({"w":{"kind":"wedding","date":"2000-01-01"}})");

    const Json noted = edited(card, [](Contact& c) { c.note = "neu"; });
    EXPECT_EQ(noted.at("notes").dump(), R"({"n7":{"@type":"Note","note":"neu"}})");
    const Json unnoted = edited(card, [](Contact& c) { c.note = ""; });
    EXPECT_FALSE(unnoted.contains("notes"));

    const Json reordered = edited(card, [](Contact& c) { c.categories = {"b", "a"}; });
    EXPECT_EQ(reordered.at("keywords"), card.at("keywords"));
    const Json recategorized = edited(card, [](Contact& c) { c.categories = {"z", "a"}; });
    EXPECT_EQ(recategorized.at("keywords").dump(), R"({"z":true,"a":true})");

    EXPECT_EQ(written(card, contact_from_card(card)).at(FAVORITE_PROPERTY), false);
    EXPECT_EQ(edited(card, [](Contact& c) { c.favorite = true; }).at(FAVORITE_PROPERTY), true);
    EXPECT_FALSE(edited(parse(R"({"velkmail.example:favorite":true})"), [](Contact& c) {
                     c.favorite = false;
                 }).contains(FAVORITE_PROPERTY));

    EXPECT_EQ(written(card, contact_from_card(card)).at(NAME_ORDER_PROPERTY), "other");
    const Json family = parse(R"({"velkmail.example:nameOrder":"family-given"})");
    EXPECT_FALSE(
        edited(family, [](Contact& c) { c.name_order.reset(); }).contains(NAME_ORDER_PROPERTY));
    EXPECT_EQ(edited(family, [](Contact& c) { c.name_order = NameOrder::GivenFamily; })
                  .at(NAME_ORDER_PROPERTY),
              "given-family");
    EXPECT_EQ(edited(card, [](Contact& c) { c.name_order = NameOrder::FamilyGiven; })
                  .at(NAME_ORDER_PROPERTY),
              "family-given");
}

TEST(WriteContact, OrganizationAndTitleEditTheFirstEntry) {
    const Json card = card_samples::card("full");
    const Json moved = edited(card, [](Contact& c) {
        c.company = "XYZ";
        c.department = "";
        c.job_title = "Chefin";
    });
    EXPECT_EQ(moved.at("organizations").dump(), R"({"o1":{"name":"XYZ","sortAs":"ABC"}})");
    EXPECT_EQ(moved.at("titles").at("k2").dump(),
              R"({"kind":"role","name":"Chefin","organizationId":"o1"})");
    EXPECT_EQ(moved.at("titles").at("le9"), card.at("titles").at("le9"));
    const Json gone = edited(card, [](Contact& c) { c.company = c.department = ""; });
    EXPECT_FALSE(gone.contains("organizations"));
    const Json fresh = edited(parse("{}"), [](Contact& c) {
        c.department = "IT";
        c.job_title = "Admin";
    });
    EXPECT_EQ(fresh.dump(), R"({"organizations":{"o1":{"@type":"Organization","units":[)"
                            R"({"@type":"OrgUnit","name":"IT"}]}},)"
                            R"("titles":{"t1":{"@type":"Title","name":"Admin"}}})");
}

TEST(NewCards, SkeletonsInOrder) {
    Contact c;
    c.given = "Anna";
    c.emails = {{"anna@x.de", EmailKind::Work}};
    const Json card = new_contact_card(c, "b1", "urn:uuid:1");
    EXPECT_EQ(card.dump(),
              R"({"@type":"Card","version":"1.0","kind":"individual","uid":"urn:uuid:1",)"
              R"("addressBookIds":{"b1":true},"name":{"@type":"Name","components":[)"
              R"({"@type":"NameComponent","kind":"given","value":"Anna"}],"isOrdered":false},)"
              R"("emails":{"e1":{"@type":"EmailAddress","address":"anna@x.de",)"
              R"("contexts":{"work":true}}}})");
    EXPECT_EQ(contact_from_card(card), normalize_contact(c));

    const Json group = new_group_card(" Team ", {"urn:b", "urn:a"}, "b1", "urn:uuid:2");
    EXPECT_EQ(group.dump(), R"({"@type":"Card","version":"1.0","kind":"group","uid":"urn:uuid:2",)"
                            R"("addressBookIds":{"b1":true},"name":{"@type":"Name","full":"Team"},)"
                            R"("members":{"urn:b":true,"urn:a":true}})");
    EXPECT_FALSE(new_group_card("", {}, "b1", "u").contains("members"));
    EXPECT_EQ(new_group_card("", {}, "b1", "u").at("name").at("full"), "");
}

TEST(WriteGroup, NameAndMembers) {
    Json group = card_samples::card("group");
    const Json before = group;
    write_group(group, "  The Doe family ", true_keys(&group.at("members")));
    EXPECT_EQ(group, before);
    write_group(group, "", {"urn:x"});
    EXPECT_EQ(group.at("name").dump(), R"({"full":"","@type":"Name"})");
    EXPECT_EQ(group.at("members").dump(), R"({"urn:x":true})");
    Json components = parse(R"({"name":{"components":[{"kind":"given","value":"A"}],"x":1}})");
    write_group(components, "B", {});
    EXPECT_EQ(components.dump(), R"({"name":{"x":1,"@type":"Name","full":"B"}})");
}

TEST(FreshKey, SmallestNumberFreeOfTheMapAndTheKeysGivenOut) {
    const Json map = parse(R"({"e1":1,"e2":1,"e4":1})");
    EXPECT_EQ(fresh_key("e", map, {}), "e3");
    EXPECT_EQ(fresh_key("e", map, {"e3"}), "e5");
    EXPECT_EQ(fresh_key("p", map, {}), "p1");
}

// Random edits of random fields of every example: members outside the record never change,
// and the card reads back as the edited contact.
TEST(WriteContact, RandomEditsTouchOnlyCoveredMembersAndReadBackAsEdited) {
    std::mt19937_64 random(20240501);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<std::string> words = {"Anna",       "Berg", "Dr.",      "Müller",
                                            "Ärzte GmbH", "x y",  "Straße 5", "Köln"};
    const std::vector<std::string> countries = {"DE", "AT", "Deutschland", "Schweiz", ""};
    const std::vector<std::string> addresses = {"a@x.de", "B@x.de", "c@y.org", "d@z.com"};
    for (const auto& [name, card] : card_samples::cards().items()) {
        for (int round = 0; round < 150; ++round) {
            Contact c = contact_from_card(card);
            const std::size_t edits = 1 + pick(4);
            for (std::size_t e = 0; e < edits; ++e) {
                switch (pick(13)) {
                case 0:
                    c.given = pick(3) == 0 ? "" : words[pick(words.size())];
                    break;
                case 1:
                    c.family = pick(3) == 0 ? "" : words[pick(words.size())];
                    break;
                case 2:
                    c.prefix = pick(2) == 0 ? "" : "Prof.";
                    c.suffix = pick(2) == 0 ? "" : "MdB";
                    break;
                case 3:
                    c.company = words[pick(words.size())];
                    c.department = pick(2) == 0 ? "" : words[pick(words.size())];
                    break;
                case 4:
                    c.job_title = words[pick(words.size())];
                    break;
                case 5:
                    if (!c.emails.empty() && pick(2) == 0)
                        c.emails.erase(c.emails.begin() + static_cast<long>(pick(c.emails.size())));
                    else
                        c.emails.insert(
                            c.emails.begin() + static_cast<long>(pick(c.emails.size() + 1)),
                            {addresses[pick(addresses.size())], static_cast<EmailKind>(pick(3))});
                    break;
                case 6:
                    if (!c.emails.empty())
                        std::shuffle(c.emails.begin(), c.emails.end(), random);
                    break;
                case 7:
                    if (!c.phones.empty() && pick(2) == 0)
                        c.phones[pick(c.phones.size())].kind = static_cast<PhoneKind>(pick(5));
                    else
                        c.phones.push_back(
                            {"+49 " + std::to_string(pick(1000)), static_cast<PhoneKind>(pick(5))});
                    break;
                case 8:
                    if (!c.addresses.empty() && pick(2) == 0)
                        c.addresses.pop_back();
                    else
                        c.addresses.push_back(
                            {words[pick(words.size())], "10115", words[pick(words.size())], "",
                             countries[pick(countries.size())], static_cast<AddressKind>(pick(3))});
                    break;
                case 9:
                    if (pick(3) == 0)
                        c.birthday.reset();
                    else
                        c.birthday =
                            Birthday{std::chrono::year(static_cast<int>(pick(19999)) - 9999),
                                     std::chrono::month(1 + static_cast<unsigned>(pick(12))),
                                     std::chrono::day(1 + static_cast<unsigned>(pick(28)))};
                    break;
                case 10:
                    c.note = pick(3) == 0 ? "" : words[pick(words.size())] + "\n\nmehr";
                    break;
                case 11:
                    c.categories = {words[pick(words.size())], words[pick(words.size())]};
                    break;
                case 12:
                    c.favorite = pick(2) == 0;
                    if (pick(2) == 0)
                        c.name_order = static_cast<NameOrder>(pick(2));
                    else
                        c.name_order.reset();
                    break;
                }
            }
            const Json out = written(card, c);
            for (auto it = card.begin(); it != card.end(); ++it)
                if (!covered.contains(it.key())) {
                    ASSERT_TRUE(out.contains(it.key()) && equal(out.at(it.key()), it.value()))
                        << name << " lost or changed " << it.key();
                }
            for (auto it = out.begin(); it != out.end(); ++it)
                ASSERT_TRUE(covered.contains(it.key()) || card.contains(it.key()))
                    << name << " gained " << it.key();
            // Other anniversaries survive every birthday edit.
            if (card.contains("anniversaries"))
                for (const auto& [key, value] : card.at("anniversaries").items())
                    if (value.value("kind", "") != "birth") {
                        ASSERT_TRUE(equal(out.at("anniversaries").at(key), value)) << name;
                    }

            Contact want = normalize_contact(c);
            std::sort(want.categories.begin(), want.categories.end());
            want.categories.erase(std::unique(want.categories.begin(), want.categories.end()),
                                  want.categories.end());
            const Contact back = contact_from_card(out);
            ASSERT_EQ(back, want) << name << " round " << round << "\n" << out.dump(1);
            // Writing the same contact again changes nothing.
            ASSERT_EQ(written(out, c), out) << name;
        }
    }
}

} // namespace
} // namespace ostrel_jmap_contacts::mapping
