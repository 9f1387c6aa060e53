/*
 * Checks how the contact list is made from a store: letter groups, row texts, search, counts per
 * view and mail recipients. Every test starts from a fresh store and with the texts set to German.
 * The earlier tests compare with written-out results. The later ones set two ways of reading
 * against each other: the combined reading against contacts_for_nav plus filter and sort, and a
 * reused ListCache against a reading without one. A ListCache is first passed to list_and_summary,
 * and only then asked for its rows, filtered or queried with listed.
 */
#include "people_store.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/contact_list.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

using namespace people_store;
namespace cl = ostrel_people_ui::contact_list;
using ostrel_people_ui::postal::PeopleSettings;

// Sets just the three name fields. Addresses, phones, the star and the name order keep their
// defaults, so a test adds what it needs to the returned value before storing it.
fields::Contact named(std::string given, std::string family, std::string company = {}) {
    fields::Contact c;
    c.given = std::move(given);
    c.family = std::move(family);
    c.company = std::move(company);
    return c;
}

// Labels and the shown names, group by group.
std::vector<std::pair<std::string, std::vector<std::string>>>
shown(const std::vector<cl::ListGroup>& groups, bool by_family) {
    // by_family has to be the flag the groups were read with, because row_model writes the name to
    // suit the list order: "Berg, Zoe" by family, "Zoe Berg" by given name.
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& g : groups) {
        // The group is opened before its rows, so out.back() below is the one being filled. A
        // group without contacts would stay visible as a label with an empty list and fail the
        // comparison.
        out.emplace_back(cl::group_label_text(g.label), std::vector<std::string>{});
        for (const auto& c : g.contacts)
            out.back().second.push_back(cl::row_model(*c, PeopleSettings{}, by_family).name);
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so ids, counts and groups of one test can't reach
// the next.
struct ContactList : ::testing::Test {
    void SetUp() override {
        ostrel_people_ui::texts::register_resources();
        // A fatal failure in SetUp keeps the test body from running, so label comparisons aren't
        // made in a wrong language.
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    }
    Store store;
};

// Contacts are added out of order, so the expected lists can't come from insertion order alone.
TEST_F(ContactList, LettersGroupFoldedNamesWithEverythingElseUnderHashAtTheEnd) {
    store.add(kOwn, named("", "", "123 GmbH"));
    store.add(kOwn, named("Éva", "Kiss"));
    store.add(kOwn, named("Eva", "Adler"));
    store.add(kOwn, named("Peter", "Bergmann"));
    store.add(kOwn, named("Zoe", "Berg"));
    // With neither name nor company the address takes the name's place, so this contact lands
    // under X in both orders.
    fields::Contact mail_only;
    mail_only.emails.push_back({"xaver@example.org", fields::EmailKind::Work});
    store.add(kOwn, mail_only);
    store.add(kOwn, named("Ärne", ""));

    // Folding puts Ärne under A and both spellings of Eva under E, where the family name decides:
    // Adler before Kiss. The digit of "123 GmbH" would sort ahead of letters as a plain character,
    // yet its group has to come last.
    EXPECT_EQ(shown(cl::list_and_summary(*store, cl::nav::Book{kOwn}, "", false).groups, false),
              (std::vector<std::pair<std::string, std::vector<std::string>>>{
                  {"A", {"Ärne"}},
                  {"E", {"Eva Adler", "Éva Kiss"}},
                  {"P", {"Peter Bergmann"}},
                  {"X", {"xaver@example.org"}},
                  {"Z", {"Zoe Berg"}},
                  {"#", {"123 GmbH"}},
              }));
    // By family name the separator lets Berg come before Bergmann whatever the given names.
    EXPECT_EQ(shown(cl::list_and_summary(*store, cl::nav::Book{kOwn}, "", true).groups, true),
              (std::vector<std::pair<std::string, std::vector<std::string>>>{
                  {"A", {"Adler, Eva", "Ärne"}},
                  {"B", {"Berg, Zoe", "Bergmann, Peter"}},
                  {"K", {"Kiss, Éva"}},
                  {"X", {"xaver@example.org"}},
                  {"#", {"123 GmbH"}},
              }));
}

// The third contact differs only by its company. It has to fall into id order with the others, so
// a company beside a full name must not move a row.
TEST_F(ContactList, EqualKeysKeepAFixedOrderByIdAndDiacriticsShareTheKey) {
    const std::string first = store.add(kOwn, named("Eva", "Berg"));
    const std::string second = store.add(kOwn, named("Éva", "Berg"));
    const std::string third = store.add(kOwn, named("Eva", "Berg", "Acme"));
    EXPECT_EQ(cl::sort_key(*store->contact(first), true),
              cl::sort_key(*store->contact(second), true));
    // The store hands out the ids, so creation order says nothing about their order; the
    // expectation is sorted here.
    std::vector<std::string> ids = {first, second, third};
    std::ranges::sort(ids);
    for (bool by_family : {false, true}) {
        const auto groups = cl::list_and_summary(*store, cl::nav::Book{kOwn}, "", by_family).groups;
        EXPECT_EQ(cl::listed_ids(groups), ids) << by_family;
    }
}

TEST_F(ContactList, RowNamesFollowTheListOrderAndTheContactsOwnOrder) {
    // An empty order means that the contact sets none of its own, and settings_order then decides.
    // When the contact has one, the settings' value must have no effect.
    struct Case {
        bool sort_by_family;
        std::optional<fields::NameOrder> order;
        fields::NameOrder settings_order;
        const char* expected;
    };
    using O = fields::NameOrder;
    // A comma marks a name whose list order turns its own order round. Sorted by family, a
    // given-first contact reads "Berg, Anna", while a family-first one already fits and reads
    // "Berg Anna".
    const std::vector<Case> cases = {
        {true, O::GivenFamily, O::GivenFamily, "Berg, Anna"},
        {true, O::FamilyGiven, O::GivenFamily, "Berg Anna"},
        {false, O::GivenFamily, O::GivenFamily, "Anna Berg"},
        {false, O::FamilyGiven, O::GivenFamily, "Anna, Berg"},
        // "As set" takes the settings' order.
        {true, std::nullopt, O::FamilyGiven, "Berg Anna"},
        {false, std::nullopt, O::GivenFamily, "Anna Berg"},
        {false, std::nullopt, O::FamilyGiven, "Anna, Berg"},
    };
    for (const Case& c : cases) {
        auto contact = named("Anna", "Berg");
        contact.name_order = c.order;
        const auto entry = *store->contact(store.add(kOwn, contact));
        PeopleSettings settings;
        settings.name_order = c.settings_order;
        // In the failure message 2 stands for an unset order.
        EXPECT_EQ(cl::row_model(entry, settings, c.sort_by_family).name, c.expected)
            << c.sort_by_family << " " << (c.order ? int(*c.order) : 2);
    }
}

TEST_F(ContactList, TheDetailLineTakesCompanyElseAddressElseTheNumberAsShown) {
    struct Case {
        std::string given;
        std::string company;
        std::string email;
        std::string phone;
        const char* detail;
    };
    // A leading 00 becomes + only when a non-zero digit follows: "0030 123" gives "+30 123", but
    // "0 123", "00" and "000 1" stay as they are. Runs of white space shrink to one blank, so
    // "0049  30\t1234" gives "+49 30 1234".
    const std::vector<Case> cases = {
        {"Anna", "Acme", "a@acme.de", "0030 123", "Acme"},
        {"Anna", "", "a@acme.de", "0030 123", "a@acme.de"},
        {"Anna", "", "", "0030 123", "+30 123"},
        {"Anna", "", "", "0049  30\t1234", "+49 30 1234"},
        {"Anna", "", "", "0 123", "0 123"},
        {"Anna", "", "", "00", "00"},
        {"Anna", "", "", "000 1", "000 1"},
        {"Anna", "", "", "", ""},
        // The company is the name already; so is the address.
        {"", "Acme", "", "0301", "0301"},
        {"", "", "a@acme.de", "", ""},
    };
    // Contacts of earlier cases stay in the store. That does no harm, because each case reads its
    // own contact back by the id that add returned.
    for (const Case& c : cases) {
        auto contact = named(c.given, "", c.company);
        if (!c.email.empty())
            contact.emails.push_back({c.email, fields::EmailKind::Work});
        if (!c.phone.empty())
            contact.phones.push_back({c.phone, fields::PhoneKind::Work});
        const auto entry = *store->contact(store.add(kOwn, contact));
        const auto row = cl::row_model(entry, PeopleSettings{}, false);
        EXPECT_EQ(row.detail, c.detail) << c.given << "|" << c.company << "|" << c.phone;
        EXPECT_EQ(row.id, entry.key);
    }
}

TEST_F(ContactList, RowsCarryInitialsAvatarKeyAndStar) {
    auto c = named("Anna", "Berg");
    c.emails.push_back({"  Anna@Berg.DE ", fields::EmailKind::Work});
    c.favorite = true;
    const auto with_mail = cl::row_model(*store->contact(store.add(kOwn, c)), {}, false);
    EXPECT_EQ(with_mail.initials, "AB");
    EXPECT_EQ(with_mail.avatar_key, "anna@berg.de");
    EXPECT_TRUE(with_mail.favorite);
    const auto company =
        cl::row_model(*store->contact(store.add(kOwn, named("", "", "Acme"))), {}, false);
    EXPECT_EQ(company.avatar_key, "Acme");
    EXPECT_FALSE(company.favorite);
}

TEST_F(ContactList, SearchMatchesEveryWordFoldedAndPhoneDigits) {
    auto c = named("Éva", "Kiss", "Acme");
    c.phones.push_back({"(030) 1234", fields::PhoneKind::Work});
    const std::string eva = store.add(kOwn, c);
    const std::string bernd = store.person(kOwn, "Bernd", "Both", "bernd@x.de");
    struct Case {
        const char* query;
        std::vector<std::string> found;
    };
    // All words must hit the same contact: "eva both" finds nothing, since each word fits a
    // different person. Phone punctuation doesn't count on either side, so "030123" and "030-12"
    // both find "(030) 1234". A query of blanks filters nothing, like the empty one.
    const std::vector<Case> cases = {
        {"", {bernd, eva}}, {"   ", {bernd, eva}}, {"eva", {eva}},    {"EVA kiss", {eva}},
        {"eva both", {}},   {"030123", {eva}},     {"030-12", {eva}}, {"x.de", {bernd}},
        {"acme", {eva}},    {"zzz", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cl::listed_ids(
                      cl::list_and_summary(*store, cl::nav::Book{kOwn}, c.query, false).groups),
                  c.found)
            << c.query;
    // No selected entry and a book the store doesn't know both give an empty list, not an error.
    EXPECT_TRUE(cl::list_and_summary(*store, std::nullopt, "", false).groups.empty());
    EXPECT_TRUE(cl::list_and_summary(*store, cl::nav::Book{"me/none"}, "", false).groups.empty());
}

TEST_F(ContactList, EachViewListsItsContactsAndTheFavouritesTakeEachCardOnce) {
    auto fav = named("Anna", "Berg");
    fav.favorite = true;
    fav.emails.push_back({"anna@berg.de", fields::EmailKind::Work});
    const std::string anna = store.add(kOwn, fav);
    const std::string bernd = store.person(kOwn, "Bernd", "Both");
    // The same value is reused for Clara, who keeps the star and the family name but loses the
    // address. The recipient checks further down rely on her having none.
    fav.given = "Clara";
    fav.emails.clear();
    const std::string clara = store.add(kPrivate, fav);
    // Anna is filed in both own books.
    store.handle->shared()->with_state([&](ContactsState& s) {
        // The reference matters, as edits to a copy would be lost. One card now sits in two books,
        // so the private book holds Anna and Clara, while the favourites must still name Anna
        // once.
        auto& card = s.cards[*s.card_index(anna)];
        card.raw["addressBookIds"]["b2"] = true;
        card.changed();
    });
    const std::string group = store.group("Team", {clara, bernd, anna});
    // Deleted only after the group was made with three members, so the group has to shrink to two
    // and the own book to Anna alone.
    store.handle->delete_contact(bernd);

    const auto ids = [&](const cl::NavEntry& e) {
        std::vector<std::string> out;
        for (const auto& c : cl::contacts_for_nav(*store, e))
            out.push_back(c.key);
        return out;
    };
    EXPECT_EQ(ids(cl::nav::Book{kOwn}), (std::vector<std::string>{anna}));
    EXPECT_EQ(ids(cl::nav::Book{kPrivate}).size(), 2u);
    EXPECT_EQ(ids(cl::nav::Favorites{}), (std::vector<std::string>{anna, clara}));
    // The deleted member is gone from the group; the others come in the store's member order.
    EXPECT_EQ(ids(cl::nav::Group{group}), store->group(group)->members);
    EXPECT_EQ(ids(cl::nav::Group{group}).size(), 2u);
    EXPECT_TRUE(ids(cl::nav::Group{"me/none"}).empty());

    // Read without an entry, because the counts don't depend on a selection. The books add up to 1
    // + 2 = 3 for two contacts, as Anna counts in each of her books.
    const auto summary = cl::list_and_summary(*store, std::nullopt, "", false).summary;
    EXPECT_EQ(summary.favorites, 2u);
    // Fatal, like the size checks below, because the lines after it index into the vector.
    ASSERT_EQ(summary.own_books.size(), 2u);
    EXPECT_EQ(summary.own_books[0].first.key, kOwn);
    EXPECT_EQ(summary.own_books[0].second, 1u);
    EXPECT_EQ(summary.own_books[1].second, 2u);
    ASSERT_EQ(summary.shared_books.size(), 2u);
    EXPECT_EQ(summary.shared_books[0].first.key, kCentral);
    ASSERT_EQ(summary.groups.size(), 1u);
    // The store took the deleted member out of the group.
    EXPECT_EQ(summary.groups[0].second, 2u);

    // Mail goes to the selected contact with an address, or to the group's members that have
    // one, in member order.
    EXPECT_EQ(cl::recipients(*store, anna, cl::nav::Book{kOwn}),
              (std::vector<cl::Recipient>{{"Anna Berg", "anna@berg.de"}}));
    // A selected contact takes precedence over the entry: Clara has no address, and the group's
    // other member Anna doesn't step in for her. A book with nothing selected gives no recipients
    // either.
    EXPECT_TRUE(cl::recipients(*store, clara, cl::nav::Group{group}).empty());
    EXPECT_TRUE(cl::recipients(*store, std::nullopt, cl::nav::Book{kOwn}).empty());
    const std::string dora = store.person(kOwn, "Dora", "Dorn", "dora@d.de");
    ASSERT_TRUE(store.handle->update_group(group, "Team", {dora, clara, anna}));
    // Members come in the store's order (a card's member set, kept sorted).
    std::vector<cl::Recipient> expected;
    // Held in a local so that the members stay alive for the whole loop. Clara matches neither
    // branch, having no address, so three members give two recipients.
    const auto stored = store->group(group);
    for (const std::string& member : stored->members)
        if (member == dora)
            expected.push_back({"Dora Dorn", "dora@d.de"});
        else if (member == anna)
            expected.push_back({"Anna Berg", "anna@berg.de"});
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(cl::recipients(*store, std::nullopt, cl::nav::Group{group}), expected);
}

// The rebuild reads every book once; what it lists is what the entry's own reading gives, and
// its counts are the same whatever is shown.
TEST_F(ContactList, OneReadingGivesTheSameListAndCountsAsTheSeparateReads) {
    auto fav = named("Anna", "Berg");
    fav.favorite = true;
    const std::string anna = store.add(kOwn, fav);
    store.handle->shared()->with_state([&](ContactsState& s) {
        auto& card = s.cards[*s.card_index(anna)];
        card.raw["addressBookIds"]["b2"] = true;
        card.changed();
    });
    // A second card with the same name and star, so equal names must not be taken for one contact.
    store.add(kPrivate, fav);
    store.person(kOwn, "Bernd", "Both");
    store.person(kTeam, "Tina", "Team");
    const std::string group = store.group("Team", {anna});
    // Covers no entry at all and ids that the store doesn't know, next to each kind of entry with
    // contacts.
    const std::vector<std::optional<cl::NavEntry>> entries = {
        std::nullopt,          cl::nav::Book{kOwn},      cl::nav::Book{kPrivate},
        cl::nav::Book{kTeam},  cl::nav::Book{"me/none"}, cl::nav::Favorites{},
        cl::nav::Group{group}, cl::nav::Group{"me/none"}};
    // The entry's contacts read on their own, filtered by the query and sorted.
    const auto separately = [&](const std::optional<cl::NavEntry>& entry, std::string_view query) {
        // The match runs before the move, since a moved-from contact has no dependable fields
        // left. Without an entry the result is empty, as in the combined reading.
        std::vector<cl::SharedContact> found;
        if (!entry)
            return std::vector<cl::ListGroup>{};
        const auto words = fields::search_tokens(query);
        for (auto& c : cl::contacts_for_nav(*store, *entry))
            if (fields::entry_matches(words, c))
                found.push_back(std::make_shared<const fields::ContactEntry>(std::move(c)));
        return cl::group_and_sort(std::move(found), true);
    };
    const auto summary = cl::list_and_summary(*store, std::nullopt, "", true).summary;
    // Makes sure that the summary used as reference has content; otherwise the comparisons below
    // could pass on empty counts.
    EXPECT_EQ(summary.groups.size(), 1u);
    EXPECT_FALSE(summary.own_books.empty());
    for (const auto& entry : entries)
        for (const char* query : {"", "berg", "zz"}) {
            const auto both = cl::list_and_summary(*store, entry, query, true);
            EXPECT_EQ(both.summary, summary);
            EXPECT_EQ(both.groups, separately(entry, query))
                << (entry ? entry->index() : 9) << " " << query;
        }
    // Anna's card in two books counts once and the separate private card once, which makes 2.
    // Taking favourites book by book without dropping repeats would give 3.
    EXPECT_EQ(
        cl::list_and_summary(*store, cl::nav::Favorites{}, "", true).groups.front().contacts.size(),
        2u);
}

// The kept places and rows against a fresh reading, as the list is searched, sorted the other
// way and its contacts change: renamed, starred, removed, added, one listed twice in a group.
// The last list is held meanwhile, as the module holds it, so that earlier entries stay alive.
TEST_F(ContactList, KeptPlacesAndRowsGiveWhatAFreshReadingGives) {
    const std::string anna = store.person(kOwn, "Anna", "Berg", "anna@example.org");
    const std::string bernd = store.person(kOwn, "Bernd", "Adler");
    const std::string zoe = store.person(kOwn, "Zoe", "Bergmann");
    store.add(kOwn, named("", "", "123 GmbH"));
    const std::string group = store.group("Team", {zoe, anna, zoe});
    const std::vector<cl::NavEntry> entries = {cl::nav::Book{kOwn}, cl::nav::Favorites{},
                                               cl::nav::Group{group}};
    // The changes build on each other and run once each, as a second delete of the same contact
    // couldn't succeed. The empty first step checks the caches on the untouched store. A failed
    // ASSERT leaves only its lambda, and the loop goes on.
    const std::vector<std::function<void()>> changes = {
        [] {},
        [&] { ASSERT_TRUE(store->update_contact(anna, named("Anna", "Aal")).has_value()); },
        [&] { ASSERT_TRUE(store->set_favorite(zoe, true).has_value()); },
        [&] { ASSERT_TRUE(store->delete_contact(bernd).has_value()); },
        [&] { store.person(kOwn, "Bea", "Adler"); },
    };
    // One cache per sort order, both living through all changes, so anything stale kept from an
    // earlier step would show up against the fresh reading.
    std::vector<cl::ListCache> caches = {{PeopleSettings{}, true}, {PeopleSettings{}, false}};
    cl::ListAndSummary held;
    for (const auto& change : changes) {
        change();
        for (auto& cache : caches) {
            const bool by_family = cache.sort_by_family();
            // The empty query comes back after "an", so the list has to widen again after being
            // narrowed, and "zz" ends each round with no hits.
            for (const auto& entry : entries)
                for (const char* query : {"", "berg", "an", "", "zz"}) {
                    auto kept = cl::list_and_summary(*store, entry, query, cache);
                    const auto fresh = cl::list_and_summary(*store, entry, query, by_family);
                    EXPECT_EQ(kept.summary, fresh.summary);
                    // Fatal, because the row checks below go through the kept groups and would
                    // only repeat the same failure.
                    ASSERT_EQ(kept.groups, fresh.groups) << entry.index() << " " << query;
                    // at() throws for a missing key, so every listed contact needs a row, and that
                    // row must equal one computed afresh.
                    for (const auto& g : kept.groups)
                        for (const auto& c : g.contacts)
                            EXPECT_EQ(cache.rows()->at(c->key),
                                      cl::row_model(*c, PeopleSettings{}, by_family))
                                << c->key;
                    // Moving replaces the previous list only now, after the new one was read, so
                    // the old contacts were still alive during that reading.
                    held = std::move(kept);
                }
        }
    }
}

// A keystroke filters what the last reading took, without reading the store: it lists what a
// fresh reading with that query lists, and `listed` names exactly those contacts. The group
// names a member twice, which takes the long way.
TEST_F(ContactList, AKeystrokeFiltersWhatTheLastReadingTook) {
    auto eva = named("Éva", "Kiss", "Acme");
    eva.phones.push_back({"(030) 1234", fields::PhoneKind::Work});
    eva.favorite = true;
    const std::string kiss = store.add(kOwn, eva);
    const std::string bernd = store.person(kOwn, "Bernd", "Both", "bernd@x.de");
    const std::string arne = store.person(kOwn, "Ärne", "Åberg");
    const std::string firm = store.add(kOwn, named("", "", "123 GmbH"));
    const std::string twice = store.group("Team", {arne, kiss, arne});
    const std::string once = store.group("Zwei", {bernd, kiss});
    const std::vector<cl::NavEntry> entries = {cl::nav::Book{kOwn}, cl::nav::Favorites{},
                                               cl::nav::Group{twice}, cl::nav::Group{once}};
    const std::vector<std::string> everyone = {kiss, bernd, arne, firm};
    for (const bool by_family : {false, true})
        for (const auto& entry : entries) {
            // A new cache for each entry and order, first read with an empty query so that filter
            // has the entry's whole list to work on.
            cl::ListCache cache(PeopleSettings{}, by_family);
            (void)cl::list_and_summary(*store, entry, "", cache);
            // The queries follow each other on one reading. After "zz" has emptied the list, ""
            // must bring everything back, so a filter can't start from the previous result. "ABERG
            // ar" tests word order and folding, "0301 kiss" a number together with a name.
            for (const char* query : {"a", "arne", "ABERG ar", "030-12", "0301 kiss", "eva both",
                                      "   ", "gmbh", "x.de", "zz", "", "e"}) {
                const auto fresh = cl::list_and_summary(*store, entry, query, by_family).groups;
                // Has to come before the listed checks, which answer for the latest filter.
                const auto kept = cache.filter(query);
                EXPECT_EQ(kept, fresh) << entry.index() << " " << query;
                const auto ids = cl::listed_ids(fresh);
                // Asks about all four contacts, not just the hits, so one outside the entry must
                // be denied too; the company, for example, isn't a favourite.
                for (const auto& id : everyone)
                    EXPECT_EQ(cache.listed(id), std::ranges::find(ids, id) != ids.end())
                        << entry.index() << " " << query << " " << id;
            }
        }
    // A reading without an entry leaves the cache with nothing to filter, so even the empty query
    // lists nobody and a stored contact counts as not listed.
    cl::ListCache none(PeopleSettings{}, true);
    (void)cl::list_and_summary(*store, std::nullopt, "", none);
    EXPECT_TRUE(none.filter("").empty());
    EXPECT_FALSE(none.listed(kiss));
}

} // namespace
