/*
 * Checks how address suggestions are found, ranked and cut, on two stores: CountingStore, which
 * passes its calls to a plain ContactsState, and ContactsHandle, which shares its entries.
 * Contacts found by the text give all their rows, members of groups whose name matches give their
 * first row, and the collected rows are then sorted and cut to the limit. The small book of
 * people() has its expected lists written out; the large one of varied_book() is compared with
 * reference(), which ranks by the plain steps. Where two stores are compared, both must start from
 * equal states and take the same changes, or the lists differ for reasons outside the ranking.
 */
#include "state_samples.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/ranking.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts::fields {

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddressSuggestion and outside the unnamed one below. Without it a failed comparison would not
// print readable names and addresses.
void PrintTo(const AddressSuggestion& s, std::ostream* os) {
    *os << '"' << s.name << "\" <" << s.address << '>';
}

namespace {

using state::ContactsState;
using state::Json;

// The store over a plain state, counting the three reads the suggestions make.
class CountingStore final : public state::ContactStore {
public:
    // Only part of the interface is overridden: search() and shared_contact(), which the tests
    // also call on this store, come from the base class.
    explicit CountingStore(ContactsState s) : s_(std::move(s)) {}
    // Raised by contact() and groups(). It has to stay 0 for a blank text, which must be answered
    // without reading the store.
    int calls = 0;

    std::vector<state::AddressBookInfo> address_books() override { return s_.address_books(); }
    std::vector<ContactEntry> contacts_in_book(std::string_view k) override {
        return s_.contacts_in_book(k);
    }
    std::optional<ContactEntry> contact(std::string_view k) override {
        ++calls;
        return s_.contact(k);
    }
    std::vector<state::GroupInfo> groups() override {
        ++calls;
        return s_.groups();
    }
    state::StoreResult<ContactEntry> create_contact(std::string_view b, Contact c) override {
        return s_.create_contact(b, c);
    }
    state::StoreResult<ContactEntry> update_contact(std::string_view k, Contact c) override {
        return s_.update_contact(k, c);
    }
    state::StoreResult<void> delete_contact(std::string_view k) override {
        return s_.delete_contact(k);
    }
    state::StoreResult<void> set_favorite(std::string_view k, bool f) override {
        return s_.set_favorite(k, f);
    }
    state::StoreResult<state::GroupInfo> create_group(std::string_view n,
                                                      std::vector<std::string> m) override {
        return s_.create_group(n, m);
    }
    state::StoreResult<state::GroupInfo> update_group(std::string_view k, std::string_view n,
                                                      std::vector<std::string> m) override {
        return s_.update_group(k, n, m);
    }
    state::StoreResult<void> delete_group(std::string_view k) override {
        return s_.delete_group(k);
    }
    state::StoreResult<state::AddressBookInfo> create_address_book(std::string_view n) override {
        return s_.create_address_book(n);
    }
    state::StoreResult<void> rename_address_book(std::string_view k, std::string_view n) override {
        return s_.rename_address_book(k, n);
    }
    state::StoreResult<void> delete_address_book(std::string_view k) override {
        return s_.delete_address_book(k);
    }
    std::vector<state::Principal> share_targets() override { return s_.principals; }
    std::vector<state::Share> shares(std::string_view k) override { return s_.shares(k); }
    state::StoreResult<void> set_shares(std::string_view k, std::vector<state::Share> l) override {
        return s_.set_shares(k, l);
    }
    std::optional<state::AddressBookInfo> address_book(std::string_view k) override {
        return s_.address_book(k);
    }
    std::optional<state::GroupInfo> group(std::string_view k) override { return s_.group(k); }

    // Lets a test look at state the store interface does not return, such as local_favorites after
    // set_favorite.
    ContactsState& state() { return s_; }

private:
    ContactsState s_;
};

// A contact card in book "b" whose rows become "e1", "e2" and so on, with "pref" counting up from
// 1. Blank addresses are kept as rows, since the tests depend on them taking up an index.
Json card(std::string id, std::string given, std::vector<std::string> emails,
          bool favorite = false) {
    Json c = state_samples::card(id, "urn:" + id, {"b"}, given);
    Json map = Json::object();
    for (std::size_t i = 0; i < emails.size(); ++i)
        map["e" + std::to_string(i + 1)] = Json::object({{"address", emails[i]}, {"pref", i + 1}});
    c["emails"] = map;
    if (favorite)
        c["velkmail.example:favorite"] = true;
    return c;
}

// Seven contacts and two groups in one book. The expected lists rely on these exact names, rows
// and the order of adding, so a new card can change the results of several tests.
ContactsState people() {
    ContactsState s({{"a", "a", true, false, false}}, false);
    s.books = {{"a", "b", "Book", true, true, Json()}};
    const auto add = [&](Json raw) {
        // The id is copied out first, because raw is moved into the entry on the next line.
        std::string id = raw["id"];
        s.cards.push_back({"a", id, std::move(raw), nullptr});
    };
    // The blank second row gives no suggestion, yet zora2 and zora3 keep the indexes 2 and 3.
    add(card("1", "Zora Team", {"zora@x.de", " ", "zora2@x.de", "zora3@x.de"}));
    add(card("2", "Anna Team", {"anna@x.de"}));
    add(card("3", "Fritz Team", {"fritz@x.de"}, true));
    add(card("4", "1&1 Team", {"info@eins.de"}));
    // The first row equals Zora's first address once case and the trailing space are ignored, so
    // it is dropped whenever Zora's was added before it.
    add(card("5", "Bert Anders", {"ZORA@X.DE ", "bert@x.de"}));
    add(card("6", "Carl Sud", {"carl@x.de", "carl2@x.de"}));
    add(card("7", "Dora Extra", {"d1@x.de", "d2@x.de"}));
    // Of the three members only urn:6 gives an address: urn:g2 is a group, which is not opened for
    // its own members, and urn:none has no card.
    add(state_samples::group("g1", "urn:g1", "b", "Team Süd", {"urn:6", "urn:g2", "urn:none"}));
    add(state_samples::group("g2", "urn:g2", "b", "Team Nord", {"urn:2"}));
    return s;
}

std::vector<std::string> addresses(const std::vector<AddressSuggestion>& list) {
    std::vector<std::string> out;
    for (const auto& s : list)
        out.push_back(s.address);
    return out;
}

TEST(AddressSuggestions, RankedByPreferredFavouriteSortNameAndRow) {
    CountingStore store(people());
    SuggestionOptions options;
    options.preferred = {"nobody@x.de", "zora3@x.de", "x@y.z", "ANNA@x.de"};
    const auto got = rank_address_suggestions(store, "team", options);
    // Carl's second address is absent because he is reached only through his group. Dora is absent
    // because neither her card nor a group holding her matches "team".
    EXPECT_EQ(addresses(got),
              (std::vector<std::string>{
                  "zora3@x.de",   // preferred, position 1
                  "anna@x.de",    // preferred, position 3 (also a member of "Team Nord")
                  "fritz@x.de",   // a favourite
                  "carl@x.de",    // only a member of "Team Süd": its first row only
                  "zora@x.de",    // "Zora Team" after "Carl Sud", rows in order
                  "zora2@x.de",   //
                  "info@eins.de", // "1&1 Team" begins with no letter
              }));
}

TEST(AddressSuggestions, OneSuggestionPerAddressAndGroupMembersGiveTheirFirstRow) {
    CountingStore store(people());
    const auto got = rank_address_suggestions(store, "zora", {});
    // Bert's first address is Zora's in other letter case: it was added first through Zora.
    EXPECT_EQ(addresses(got),
              (std::vector<std::string>{"bert@x.de", "zora@x.de", "zora2@x.de", "zora3@x.de"}));
    // Bert sorts before Zora although his first address was dropped in favour of hers: the order
    // of adding settles duplicates, the sort settles places.
    EXPECT_EQ(got.front().name, "Bert Anders");
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i].name, "Zora Team"); // every row of one contact carries its name

    EXPECT_EQ(addresses(rank_address_suggestions(store, "team s", {})),
              (std::vector<std::string>{"carl@x.de", "info@eins.de"}));
    // Carl is found by his own name here, so both rows come. The group "Team Süd" also matches, as
    // ü folds to u, and offers his first row again, which is skipped.
    EXPECT_EQ(addresses(rank_address_suggestions(store, "sud", {})),
              (std::vector<std::string>{"carl@x.de", "carl2@x.de"}));
    EXPECT_EQ(addresses(rank_address_suggestions(store, "team nord", {})),
              (std::vector<std::string>{"anna@x.de"}));
}

TEST(AddressSuggestions, LimitsAndTheEmptyText) {
    CountingStore store(people());
    EXPECT_TRUE(rank_address_suggestions(store, " \t ", {}).empty());
    EXPECT_EQ(store.calls, 0);
    SuggestionOptions eight;
    eight.limit = 8;
    EXPECT_EQ(rank_address_suggestions(store, "x.de", eight).size(), 8u);
    EXPECT_EQ(rank_address_suggestions(store, "x.de", {}).size(), 10u);
    SuggestionOptions two;
    two.limit = 2;
    EXPECT_EQ(rank_address_suggestions(store, "x.de", two).size(), 2u);
}

TEST(AddressSuggestions, ACardInTwoBooksGivesEachAddressOnce) {
    auto s = people();
    s.books.push_back({"a", "b2", "Zwei", true, false, Json()});
    // Card 0 is Zora, the first one people() adds. Being in both books makes search() return her
    // twice, and the ranking has to fold that back into one set of rows.
    s.cards[0].raw["addressBookIds"]["b2"] = true;
    CountingStore store(std::move(s));
    EXPECT_EQ(store.search("zora").size(), 3u); // twice through the two books, once Bert
    EXPECT_EQ(rank_address_suggestions(store, "zora", {}).size(), 4u);
}

TEST(AddressSuggestions, TheHandleSharingItsEntriesAnswersAsAStoreOfCopies) {
    CountingStore copies(people());
    state::ContactsHandle handle({}, false);
    handle.shared()->with_state([](ContactsState& s) { s = people(); });
    ASSERT_TRUE(handle.set_favorite("a/2", true));
    ASSERT_TRUE(copies.set_favorite("a/2", true));
    SuggestionOptions options;
    options.preferred = {"carl2@x.de", "ZORA3@x.de"};
    for (const std::string_view text : {"team", "zora", "team s", "sud", "x.de", "nord"}) {
        SCOPED_TRACE(text);
        const auto got = rank_address_suggestions(handle, text, options);
        // Two empty lists would also compare equal, so each text has to find something.
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, rank_address_suggestions(copies, text, options));
    }
}

TEST(AddressSuggestions, TheHandleFollowsEditsDeletionsAndGroupChanges) {
    struct Case {
        const char* name;
        std::function<void(state::ContactStore&)> change;
        std::string text;
        std::vector<std::string> expected;
    };
    fields::Contact carl;
    carl.given = "Carl";
    carl.family = "Nord";
    carl.emails = {{"carl-neu@x.de", EmailKind::Work}};
    const std::vector<Case> cases = {
        {"a member is renamed and given a new address",
         [&](state::ContactStore& s) { ASSERT_TRUE(s.update_contact("a/6", carl)); },
         "sud",
         {"carl-neu@x.de"}},
        {"a found contact is renamed",
         [&](state::ContactStore& s) { ASSERT_TRUE(s.update_contact("a/6", carl)); },
         "carl nord",
         {"carl-neu@x.de"}},
        {"a member is deleted",
         [](state::ContactStore& s) { ASSERT_TRUE(s.delete_contact("a/2")); },
         "team nord",
         {}},
        {"a group's members change",
         [](state::ContactStore& s) {
             // Bert is named second but sorts before Dora. His first row survives here, trimmed
             // but in its own letter case, because Zora, who holds the same address, is not found
             // by this text.
             ASSERT_TRUE(s.update_group("a/g2", "Team Nord", {"a/7", "a/5"}));
         },
         "team nord",
         {"ZORA@X.DE", "d1@x.de"}}, // Bert's first row
        {"a group is renamed",
         [](state::ContactStore& s) { ASSERT_TRUE(s.update_group("a/g2", "Team West", {"a/2"})); },
         "west",
         {"anna@x.de"}},
    };
    // Each case starts from fresh stores, so no change reaches the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingStore copies(people());
        state::ContactsHandle handle({}, false);
        handle.shared()->with_state([](ContactsState& s) { s = people(); });
        // Read once before the change, so that what the handle keeps is what must follow it.
        for (const std::string_view text : {"sud", "nord", "team", "x.de"})
            ASSERT_EQ(rank_address_suggestions(handle, text, {}),
                      rank_address_suggestions(copies, text, {}));
        c.change(handle);
        c.change(copies);
        EXPECT_EQ(addresses(rank_address_suggestions(handle, c.text, {})), c.expected);
        // Also asks for texts the change should not affect, and for "carl" and "west", which were
        // not read before it.
        for (const std::string_view text : {"sud", "nord", "team", "x.de", "carl", "west"}) {
            SCOPED_TRACE(text);
            EXPECT_EQ(rank_address_suggestions(handle, text, {}),
                      rank_address_suggestions(copies, text, {}));
        }
    }
}

// The ranking as the header states it, row by row from the store's own reads.
std::vector<AddressSuggestion> reference(state::ContactStore& store, std::string_view text,
                                         const SuggestionOptions& options) {
    // Kept plain on purpose of comparison: every row is collected and sorted before the cut, so it
    // can serve as the measure for both stores.
    const auto tokens = search_tokens(text);
    // With no tokens, all_of below would be true for every group name, and a blank text would
    // return the members of all groups.
    if (tokens.empty())
        return {};
    std::vector<RankedAddress> list;
    // Found contacts go in before group members. An address shared by two contacts belongs to the
    // one added first, so swapping the loops could change the name shown with it.
    for (const auto& e : store.search(text))
        add_entry_addresses(list, options.preferred, *e, e->emails.size());
    for (const auto& g : store.groups()) {
        const auto name = fold(g.name);
        if (std::all_of(tokens.begin(), tokens.end(),
                        [&](const SearchToken& t) { return name.find(t.folded) != name.npos; }))
            for (const auto& key : g.members)
                if (const auto m = store.shared_contact(key))
                    add_entry_addresses(list, options.preferred, *m, 1);
    }
    // Has to be stable: rows equal in everything compared here keep the order in which they were
    // added.
    std::stable_sort(list.begin(), list.end(), [](const RankedAddress& a, const RankedAddress& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        // The position counts only at rank 0, the preferred addresses; the other ranks go straight
        // on to the name.
        if (a.rank == 0 && a.position != b.position)
            return a.position < b.position;
        if (const auto c = ranking::order_key(a.sort_name) <=> ranking::order_key(b.sort_name);
            c != 0)
            return c < 0;
        // Also decides between contacts with equal sort keys: two of them with two rows each come
        // out as rows 0, 0, 1, 1, not contact by contact.
        return a.email_index < b.email_index;
    });
    // Cuts only after sorting, so the best rows stay. A limit of 0 means no limit, and the size
    // check keeps resize from filling the list up with empty rows.
    if (options.limit != 0 && list.size() > options.limit)
        list.resize(options.limit);
    std::vector<AddressSuggestion> out;
    for (auto& r : list)
        out.push_back({std::move(r.name), std::move(r.address)});
    return out;
}

// Names with and without a letter first, initials of two letters, long shared beginnings,
// addresses in several rows, blank, repeated in other letter case and shared between contacts,
// favourites of the card and local ones, cards in two books, groups with missing and group
// members, and a key that leads elsewhere through an alias.
ContactsState varied_book() {
    ContactsState s({{"a", "a", true, false, false}}, false);
    s.books = {{"a", "b", "Book", true, true, Json()}, {"a", "b2", "Zwei", false, false, Json()}};
    const std::vector<std::string> names = {
        "Zora",     "anna",         "Änne",         "ßtraße Otto", "1&1",
        "@home",    "Müllermann A", "Müllermann B", "Müllermann",  "Øystein",
        "",         "Bert Anders",  "bert anders",  "Émile",       "Ölfirma Süd",
        "Carl Sud", "Dora Extra",   "Fritz",        "fritz",       "Ærø Team"};
    const std::vector<std::string> addresses = {
        "zora@x.de", "ZORA@X.DE ", " ",           "anna@x.de", "info@eins.de", "m@y.de",
        "M@Y.DE",    "otto@x.de",  "shared@x.de", "",          "Émile@x.fr",   "émile@x.fr",
        "team@x.de", "süd@x.de",   "carl@x.de",   "d1@x.de",   "dora@x.de",    "fritz@x.de"};
    // A fixed seed, because the test builds this book twice and both stores must hold the same
    // cards.
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after few steps, so they are shifted out before
        // the remainder is taken.
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 160; ++i) {
        const auto id = "c" + std::to_string(i);
        const auto& name = names[next(static_cast<std::uint32_t>(names.size()))];
        std::vector<std::string> rows;
        const auto count = next(4);
        for (std::uint32_t r = 0; r < count; ++r)
            rows.push_back(next(3) == 0
                               ? addresses[next(static_cast<std::uint32_t>(addresses.size()))]
                               : "p" + std::to_string(i) + "." + std::to_string(r) + "@x.de");
        Json raw =
            card(id, name + (next(2) == 0 ? "" : " " + std::to_string(i)), rows, next(5) == 0);
        // Some contacts only in the read-only book, whose favourites stay local.
        if (i % 37 == 4 || next(4) == 0)
            raw["addressBookIds"] = Json::object({{"b2", true}});
        else if (next(6) == 0)
            raw["addressBookIds"]["b2"] = true;
        s.cards.push_back({"a", id, std::move(raw), nullptr});
    }
    // Each group draws twelve members, so a contact can be in several groups or twice in one.
    // About a tenth of the draws lead to no card and nearly as many to a group.
    for (int g = 0; g < 12; ++g) {
        std::vector<std::string> members;
        for (int m = 0; m < 12; ++m)
            members.push_back("urn:" + (next(10) == 0   ? std::string("missing")
                                        : next(10) == 0 ? "g" + std::to_string(next(12))
                                                        : "c" + std::to_string(next(160))));
        const std::string name = (g % 3 == 0   ? "Team "
                                  : g % 3 == 1 ? "Vertrieb Süd "
                                               : "Ärzte ") +
                                 std::to_string(g);
        s.cards.push_back({"a", "g" + std::to_string(g),
                           state_samples::group("g" + std::to_string(g),
                                                "urn:g" + std::to_string(g), "b", name, members),
                           nullptr});
    }
    // A card c3 exists as well, so the key "a/c3" could lead to two different cards, and both
    // stores have to settle on the same one.
    s.aliases["a/c3"] = "c7";
    return s;
}

TEST(AddressSuggestions, RankAsTheStatedOrderOverAVariedBook) {
    CountingStore copies(varied_book());
    state::ContactsHandle handle({}, false);
    handle.shared()->with_state([](ContactsState& s) { s = varied_book(); });
    // Local favourites of the read-only book, and favourites written to cards.
    for (const auto* key : {"a/c4", "a/c11", "a/c41", "a/c78", "a/c115", "a/c150"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(handle.set_favorite(key, true));
        ASSERT_TRUE(copies.set_favorite(key, true));
    }
    // varied_book() puts the cards with i % 37 == 4 into the read-only book alone, whatever the
    // generator draws; for c11 and c150 it depends on the draw.
    EXPECT_GE(copies.state().local_favorites.size(), 4u); // c4, c41, c78, c115 at least

    std::vector<SuggestionOptions> choices(5);
    choices[1].limit = 1;
    choices[2].limit = 8;
    choices[2].preferred = {"nobody@x.de", "SHARED@x.de", "m@y.de", " ", "zora@x.de", "m@y.de"};
    choices[3].limit = 3;
    choices[3].preferred = {"p5.0@x.de", "team@x.de"};
    // Far more than the book can give, so the result must be the full list and not be padded.
    choices[4].limit = 100000;
    for (const std::string_view text :
         {"a", "e", "x.de", "team", "vertrieb süd", "arzte", "mul", "mullermann", "1", "otto", "p1",
          "zz", "s", "fritz", "@", "ae"}) {
        for (std::size_t o = 0; o < choices.size(); ++o) {
            SCOPED_TRACE(std::string(text) + " / choice " + std::to_string(o));
            const auto expected = reference(copies, text, choices[o]);
            EXPECT_EQ(rank_address_suggestions(copies, text, choices[o]), expected);
            EXPECT_EQ(rank_address_suggestions(handle, text, choices[o]), expected);
        }
    }
    EXPECT_GT(reference(copies, "x.de", {}).size(), 150u); // the book is not mostly empty
    EXPECT_GT(reference(copies, "team", {}).size(), 10u);
}

// Calls the collecting step alone, with an entry whose fields are set by hand.
TEST(AddEntryAddresses, SkipsBlankAndKnownAddressesAndCountsBlankRows) {
    auto entry = ContactEntry::build(Contact{}, "a/1", "a/b", false);
    entry.emails = {
        {" ", EmailKind::Work}, {" X@y.z ", EmailKind::Work}, {"q@y.z", EmailKind::Work}};
    entry.sort_name = "S";
    entry.display_name = "D";
    std::vector<RankedAddress> list;
    const std::vector<std::string> preferred;
    add_entry_addresses(list, preferred, entry, 1);
    EXPECT_TRUE(list.empty()); // the blank first row counts towards the limit
    add_entry_addresses(list, preferred, entry, 10);
    ASSERT_EQ(list.size(), 2u);
    // Rank 2 is a row neither preferred nor of a favourite. The index is 1, not 0, since the blank
    // row before it is counted, and the address comes out trimmed.
    EXPECT_EQ(list[0], (RankedAddress{2, 0, "S", 1, "D", "X@y.z"}));
    // A second pass over the same list adds nothing, which is what lets a contact be met through
    // search and groups alike.
    add_entry_addresses(list, preferred, entry, 10);
    EXPECT_EQ(list.size(), 2u);
}

} // namespace
} // namespace ostrel_jmap_contacts::fields
