/*
 * Checks the contacts state through its reads and its apply calls, then the signal, the handle and
 * the error type around it. Many tests take a fresh sample(), edit its public lists directly and
 * compare whole values or lists of keys, so the order of results is checked too. A key is the
 * account id and the object id joined by a slash. Where a call should mark a change, the test
 * reads it back with changes.take().
 */
#include "state_samples.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/state.hpp>
#include <regex>
#include <thread>

namespace ostrel_jmap_contacts::state {
namespace {

using state_samples::sample;

// Keeps order and duplicates, so a comparison also catches a wrong order or a card listed twice.
std::vector<std::string> keys_of(const std::vector<fields::ContactEntry>& entries) {
    std::vector<std::string> keys;
    for (const auto& e : entries)
        keys.push_back(e.key);
    return keys;
}

// The same for shared entries; none of the pointers may be null.
std::vector<std::string>
keys_of(const std::vector<std::shared_ptr<const fields::ContactEntry>>& entries) {
    std::vector<std::string> keys;
    for (const auto& e : entries)
        keys.push_back(e->key);
    return keys;
}

// The text must be a JSON array; its elements are copied in order.
std::vector<Json> books_json(const char* text) {
    std::vector<Json> list;
    for (const auto& b : Json::parse(text))
        list.push_back(b);
    return list;
}

TEST(Keys, SplitAtTheFirstSlashAndResolveThroughAliases) {
    EXPECT_EQ(object_key("me", "c1"), "me/c1");
    // Only the first slash separates, so an object id may hold slashes itself, while an account id
    // may not.
    EXPECT_EQ(split_key("me/a/b"), std::pair(std::string_view("me"), std::string_view("a/b")));
    EXPECT_EQ(split_key("nokey"), std::nullopt);
    auto s = sample();
    s.cards.push_back({"me", "x/y", state_samples::card("x/y", "u", {"b1"}, "Slash"), nullptr});
    EXPECT_EQ(s.card_index("me/x/y"), s.cards.size() - 1);
    EXPECT_EQ(s.card_index("nokey"), std::nullopt);
    EXPECT_EQ(s.contact("nokey"), std::nullopt);
    EXPECT_TRUE(s.contacts_in_book("nokey").empty());
    // An alias maps a full key to a bare id in the same account. The entry found through it
    // carries the real key, me/c1, not the local one. Books resolve through the same map.
    s.aliases["me/local-7"] = "c1";
    const auto entry = s.contact("me/local-7");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->key, "me/c1");
    s.aliases["me/local-book-8"] = "b2";
    EXPECT_EQ(s.address_book("me/local-book-8")->key, "me/b2");
    EXPECT_EQ(s.card_key_by_uid("me", "urn:c2"), "me/c2");
    // The uid exists, but under "me": the lookup stays inside the given account.
    EXPECT_EQ(s.card_key_by_uid("team", "urn:c2"), std::nullopt);
}

TEST(CardBookKey, TheSmallestIdMappedToTrue) {
    // In the first case b is false and a is the number 1, so only z and m count, and m is smaller.
    // Ids compare as text, which puts b10 before b2. With no book mapped to true, or a value that
    // is not an object, the key ends after the slash.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {R"({"addressBookIds": {"z": true, "b": false, "m": true, "a": 1}})", "me/m"},
        {R"({"addressBookIds": {"b2": true, "b10": true}})", "me/b10"},
        {R"({"addressBookIds": {"a": false}})", "me/"},
        {R"({"addressBookIds": ["a"]})", "me/"},
        {R"({})", "me/"},
    };
    for (const auto& [raw, key] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(card_book_key({"me", "c", Json::parse(raw), nullptr}), key);
    }
}

TEST(CardUid, VersionFourWithTheFixedVariantDigit) {
    // In the first number the 13th hex digit, c, gives way to the version digit 4 and def stays.
    // From the second, the leading fed moves behind the fixed a, its fourth digit c is dropped,
    // and the low twelve digits follow unchanged.
    EXPECT_EQ(card_uid_from(0x0123456789abcdefULL, 0xfedcba9876543210ULL),
              "urn:uuid:01234567-89ab-4def-afed-ba9876543210");
    EXPECT_EQ(card_uid_from(0, 0), "urn:uuid:00000000-0000-4000-a000-000000000000");
    const std::regex form(
        "urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-a[0-9a-f]{3}-[0-9a-f]{12}");
    const auto a = new_card_uid();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, new_card_uid());
}

TEST(AddressBooks, InfoKindsAndWritability) {
    auto s = sample();
    const auto books = s.address_books();
    ASSERT_EQ(books.size(), 4u);
    EXPECT_EQ(books[0], (AddressBookInfo{"me/b1", "Stalwart Address Book (anna)", "anna@firma.de",
                                         false, true, BookKind::Default}));
    EXPECT_EQ(books[1].kind, BookKind::Ordinary);
    EXPECT_EQ(books[2], (AddressBookInfo{"zentral/z1", "Firma", "zentral@firma.de", true, false,
                                         BookKind::Central}));
    // The book itself is editable; it is the flag on its account that makes it not writable.
    EXPECT_EQ(books[3], (AddressBookInfo{"team/t1", "Team", "team@firma.de", true, false,
                                         BookKind::Ordinary}));

    struct Case {
        ContactsAccount account;
        std::vector<AddressBook> books;
        std::vector<BookKind> want;
    };
    const ContactsAccount own{"a", "a", true, false, false};
    const ContactsAccount other{"a", "a", false, false, false};
    const ContactsAccount central{"a", "zentral", false, false, true};
    // The name serves as the id too, so names within one case must differ.
    const auto book = [](std::string name, bool is_default) {
        return AddressBook{"a", name, name, true, is_default, Json()};
    };
    const std::string server_default = "Stalwart Address Book (x)";
    // In an own account the server's default name wins over the default flag, so "Privat" stays
    // Ordinary. The same name in a foreign account means nothing. A central account's sole book is
    // Central without flag or name; among several, the flagged one and the server-named one are. A
    // name without the closing parenthesis is no server default.
    const std::vector<Case> cases = {
        {own,
         {book(server_default, false), book("Privat", true)},
         {BookKind::Default, BookKind::Ordinary}},
        {other, {book(server_default, false)}, {BookKind::Ordinary}},
        {central, {book("Irgendwas", false)}, {BookKind::Central}},
        {central,
         {book("A", false), book("B", true), book(server_default, false)},
         {BookKind::Ordinary, BookKind::Central, BookKind::Central}},
        {own, {book("Stalwart Address Book (", false)}, {BookKind::Ordinary}},
    };
    for (const auto& c : cases) {
        ContactsState st({c.account}, false);
        // All books of the case go in before the first question, as the kind of one may depend on
        // the others.
        st.books = c.books;
        for (std::size_t i = 0; i < c.books.size(); ++i)
            EXPECT_EQ(st.book_kind(c.books[i], c.account), c.want[i])
                << c.account.name << " " << c.books[i].name;
    }

    // A book of an account that is no longer listed is not handed out.
    s.accounts.pop_back();
    EXPECT_EQ(s.address_books().size(), 3u);
    EXPECT_EQ(s.address_book("team/t1"), std::nullopt);
}

TEST(Reads, ContactsGroupsAndShares) {
    auto s = sample();
    EXPECT_EQ(keys_of(s.contacts_in_book("me/b1")), (std::vector<std::string>{"me/c1", "me/c2"}));
    EXPECT_EQ(keys_of(s.contacts_in_book("me/b2")), (std::vector<std::string>{"me/c2", "me/c3"}));
    // Index 2 is c3. The text "true" is not the boolean true, so c3 must stay out of b1.
    s.cards[2].raw["addressBookIds"]["b1"] = "true";
    s.cards[2].changed();
    EXPECT_EQ(keys_of(s.contacts_in_book("me/b1")), (std::vector<std::string>{"me/c1", "me/c2"}));

    // Group cards and contact cards share one list, but each read refuses the other kind.
    EXPECT_EQ(s.contact("me/g1"), std::nullopt);
    EXPECT_EQ(s.group("me/c1"), std::nullopt);
    EXPECT_EQ(s.group("me/g1"),
              (GroupInfo{"me/g1", "Team Süd", {"me/c1", "me/c2"}})); // unknown uid left out
    EXPECT_EQ(s.groups().size(), 2u);

    // The flag tells whether the principal may write: p1 may, p2 may only read. p3 holds neither
    // right and is left out. A book without shares and an unknown book both give an empty list.
    EXPECT_EQ(s.shares("me/b2"), (std::vector<Share>{{"p1", true}, {"p2", false}}));
    EXPECT_TRUE(s.shares("me/b1").empty());
    EXPECT_TRUE(s.shares("me/none").empty());

    const auto entry = s.contact("me/c2");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->display_name, "Bernd Both");
    // c2 is in b1 and b2; the entry names the smaller id.
    EXPECT_EQ(entry->book, "me/b1");
    EXPECT_EQ(entry->emails.front().address, "bernd@x.de");
    // Favorites are kept by key beside the cards. The entry was already read above, so this also
    // shows that a later insert still takes effect.
    s.local_favorites.insert("me/c2");
    EXPECT_TRUE(s.contact("me/c2")->favorite);
}

TEST(Reads, ProvidedOperationsListBooksInOrderAndSearchNeedsWords) {
    ContactsHandle handle({}, false);
    handle.shared()->with_state([](ContactsState& s) { s = sample(); });
    // The card in two books comes once per book.
    EXPECT_EQ(
        keys_of(handle.all_contacts()),
        (std::vector<std::string>{"me/c1", "me/c2", "me/c2", "me/c3", "zentral/z9", "team/t9"}));
    // A query of blanks finds nothing rather than everything.
    EXPECT_TRUE(handle.search(" \t ").empty());
    EXPECT_EQ(keys_of(handle.search("berg")), (std::vector<std::string>{"me/c1"}));
    // Parts of words match. c2 appears twice again, once for each of its books.
    EXPECT_EQ(keys_of(handle.search("b")), (std::vector<std::string>{"me/c1", "me/c2", "me/c2"}));
}

TEST(TrustedBooks, CardsOnlyInTrustedBooksAreLeftOut) {
    auto s = sample();
    s.trusted_books = {{"me", "trusted"}, {"me", "ts2"}};
    struct Case {
        const char* card;
        bool only_trusted;
    };
    // An id mapped to false does not count, so card 2 is only in ts2. One ordinary book is enough
    // to keep card 3. Cards with no books, or with a list in place of the object, are not treated
    // as trusted.
    const std::vector<Case> cases = {
        {R"({"id":"1","addressBookIds":{"trusted":true}})", true},
        {R"({"id":"2","addressBookIds":{"trusted":false,"ts2":true}})", true},
        {R"({"id":"3","addressBookIds":{"trusted":true,"b1":true}})", false},
        {R"({"id":"4","addressBookIds":{}})", false},
        {R"({"id":"5"})", false},
        {R"({"id":"6","addressBookIds":["trusted"]})", false},
    };
    std::vector<Json> list;
    for (const auto& c : cases) {
        const auto card = Json::parse(c.card);
        EXPECT_EQ(s.only_in_trusted_books("me", card), c.only_trusted) << c.card;
        // Trust belongs to the pair of account and book, so the same book id under another account
        // has no effect.
        EXPECT_FALSE(s.only_in_trusted_books("other", card)) << c.card;
        list.push_back(card);
    }
    // An id that is not text: the filter drops this card, as the expected list shows.
    list.push_back(Json::parse(R"({"id":7})"));
    std::vector<std::string> kept;
    for (const auto& [id, card] : trusted_card_filter(s, "me", list))
        kept.push_back(id);
    EXPECT_EQ(kept, (std::vector<std::string>{"3", "4", "5", "6"}));
}

TEST(ApplyAddressBooks, ServerListsWithLocalBookOperationsAndTrustedBooks) {
    auto s = sample();
    const auto before = s;
    // The share entries and their rights come in another order than in sample(), which must not
    // count as a change.
    const auto same = books_json(R"J([
        {"id":"b1","name":"Stalwart Address Book (anna)","isDefault":true
},
        {"id":"b2","name":"Privat","shareWith":{"p3":{"mayShare":true},"p2":{"mayRead":true},
                                                "p1":{"mayWrite":true,"mayRead":true}}}])J");
    EXPECT_FALSE(s.apply_address_books("me", same));
    EXPECT_EQ(s, before); // nothing marked either

    // b1 gets a new name and loses its write right. ts is recognised as trusted by its role, b3 by
    // its name alone. The entry without an id is skipped.
    const auto list = books_json(R"([
        {"id":"b1","name":"Neu","isDefault":true,"myRights":{"mayWrite":false}},
        {"id":"ts","name":"Vertrauenswürdig","role":"trusted-senders"},
        {"id":"b3","name":"Trusted Senders"},
        {"name":"no id"},
        {"id":"b2","name":"Privat","shareWith":{}},
        {"id":"b4","name":"Gelöscht"}])");
    // The server does not know this book yet; the queued creation keeps it from being removed by
    // the list.
    s.queue.push_back({PendingOp::BookCreate{"me", "local-book-1"}});
    s.books.push_back({"me", "local-book-1", "Lokal", true, false, Json()});
    // The server still lists b4, but the queued deletion keeps it from coming back.
    s.queue.push_back({PendingOp::BookDestroy{"me", "b4", {}, {}}});
    EXPECT_TRUE(s.apply_address_books("me", list));
    std::vector<std::string> ids;
    for (const auto& b : s.books)
        ids.push_back(b.account + "/" + b.id);
    // The account's books are rebuilt behind those of the other accounts: first in server order,
    // then the local one. So b1 moves from index 0 to 2.
    EXPECT_EQ(ids, (std::vector<std::string>{"zentral/z1", "team/t1", "me/b1", "me/b2",
                                             "me/local-book-1"}));
    EXPECT_EQ(s.books[2], (AddressBook{"me", "b1", "Neu", false, true, Json()}));
    // An empty shareWith is stored as null, the same as none.
    EXPECT_TRUE(s.books[3].share_with.is_null());
    EXPECT_EQ(s.trusted_books, (decltype(s.trusted_books){{"me", "ts"}, {"me", "b3"}}));
    EXPECT_EQ(s.changes.take().meta, std::vector<std::string>{"small"});

    // Books of the central account are read-only unless the server says otherwise.
    EXPECT_TRUE(s.apply_address_books("zentral", books_json(R"([{"id":"z1","name":"Firma"},
                                  {"id":"z2","name":"Frei","myRights":{"mayWrite":true}}])")));
    // The books of "zentral" were rebuilt last, so z1 and z2 are now the final two.
    EXPECT_FALSE(s.books[s.books.size() - 2].editable);
    EXPECT_TRUE(s.books.back().editable);
    EXPECT_FALSE(s.address_book("zentral/z1")->writable);
}

TEST(ApplyPrincipals, OrderCounts) {
    auto s = sample();
    EXPECT_FALSE(s.apply_principals({{"p1", "Paul", "paul@firma.de"}}));
    EXPECT_FALSE(s.changes.pending());
    const std::vector<Principal> two = {{"p1", "Paul", "paul@firma.de"}, {"p2", "Pia", "pia@x"}};
    EXPECT_TRUE(s.apply_principals(two));
    // The same two principals in reverse order count as a change.
    EXPECT_TRUE(s.apply_principals({two[1], two[0]}));
    EXPECT_EQ(s.principals.front().id, "p2");
    // Two changes were applied, yet "small" is listed once.
    EXPECT_EQ(s.changes.take().meta, std::vector<std::string>{"small"});
}

TEST(SyncSignal, ARequestBeforeTheWaitEndsItAtOnce) {
    SyncSignal signal;
    signal.request();
    const auto start = std::chrono::steady_clock::now();
    // A forgotten request would cost the full 30 seconds; the limit of 10 leaves room for a slow
    // machine.
    signal.wait(std::chrono::seconds(30));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The wait used up the request, so the next one really has to block.
    EXPECT_FALSE(signal.pending());

    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        signal.request();
    });
    signal.wait(std::chrono::seconds(30));
    waker.join();
    // Measured from the first start, so both waits together must stay under the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    const auto timed = std::chrono::steady_clock::now();
    // With no request left, the wait must last its full time and not return early.
    signal.wait(std::chrono::milliseconds(30));
    EXPECT_GE(std::chrono::steady_clock::now() - timed, std::chrono::milliseconds(30));
}

TEST(ContactsHandle, ShutdownStopsForGoodAndListenersHearInOrder) {
    // Held outside the block so that the shared part can still be examined after the handle is
    // gone.
    std::shared_ptr<Shared> shared;
    std::vector<std::string> heard;
    {
        ContactsHandle handle({}, false);
        shared = handle.shared();
        handle.shared()->listeners.add([&](const ContactsEvent& e) {
            // The index is the position of the event's alternative in the variant; Connection is
            // 1.
            heard.push_back("first " + std::to_string(e.value.index()));
        });
        handle.shared()->listeners.add([&](const ContactsEvent&) { heard.push_back("second"); });
        shared->listeners.notify({ContactsEvent::Connection{true}});
        EXPECT_FALSE(shared->stop);
        handle.request_sync();
        EXPECT_TRUE(shared->signal.pending());
        // A wait of zero length clears the request, so the one pending after the block can only
        // come from the shutdown.
        shared->signal.wait(std::chrono::seconds(0));
    }
    EXPECT_TRUE(shared->stop); // dropping the handle shut it down
    // Shutdown also signals, so that a thread in wait() wakes and can see the stop flag.
    EXPECT_TRUE(shared->signal.pending());
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "second"}));
}

TEST(ContactStoreError, NumbersAndTextKeys) {
    // The numbers start at 0, here for UnknownContact.
    EXPECT_EQ(ContactStoreError{ContactStoreError::UnknownContact{"k"}}.number(), 0u);
    EXPECT_EQ(ContactStoreError{ContactStoreError::UnknownShareTarget{}}.number(), 9u);
    EXPECT_EQ(ContactStoreError{ContactStoreError::Invalid{}}.text_key(), "people-error-invalid");
    // Text keys do not all begin with "people-error-", so a key can't be built from a common
    // prefix.
    EXPECT_EQ(ContactStoreError{ContactStoreError::GroupNameMissing{}}.text_key(),
              "people-group-name-missing");
}

} // namespace
} // namespace ostrel_jmap_contacts::state
