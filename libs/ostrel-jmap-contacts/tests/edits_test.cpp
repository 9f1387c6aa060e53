/*
 * Checks the edits a user makes locally: they test their input, change the state at once, queue an
 * operation for the sync and mark what has to be saved. Later edits fold into operations that are
 * already queued, so the queue describes the net change and not the history. The tests call
 * ContactsState directly and read its queue, cards, books and marks; the last one goes through
 * ContactsHandle, which also wakes the sync thread.
 */
#include "state_samples.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <test_support/expected.hpp>

namespace ostrel_jmap_contacts::state {
namespace {

using fields::Contact;
using state_samples::sample;
using test_support::FailsWith;
using E = ContactStoreError;

// Sets the given name and, if one is passed, a single work address. Everything else stays at its
// default, so updating a sample contact with it also clears members that the sample had filled.
Contact person(std::string given, std::string email = {}) {
    Contact c;
    c.given = std::move(given);
    if (!email.empty())
        c.emails = {{std::move(email), fields::EmailKind::Work}};
    return c;
}

// Gives the position of each queued operation's type in the variant, in queue order. The tests
// rely on 0 for Create, 1 for Update, 2 for Destroy and 5 for BookDestroy, so a new order of the
// alternatives would change their expected numbers.
std::vector<std::size_t> kinds(const ContactsState& s) {
    std::vector<std::size_t> k;
    for (const auto& op : s.queue)
        k.push_back(op.op.index());
    return k;
}

// Reading the marks takes them out of the state, so a second call in a row returns nothing new. An
// entry looks like card:me/local-1.
std::vector<std::string> doc_marks(ContactsState& s) {
    std::vector<std::string> ids;
    for (const auto& [kind, id] : s.changes.take().docs)
        ids.push_back(kind + ":" + id);
    return ids;
}

// Every failing edit leaves state, queue and save marks exactly as they were, and the first
// failing check in the order of the steps decides the error.
TEST(Edits, AFailedEditChangesNothingAndReportsTheFirstFailingCheck) {
    // There is nothing after the @, which is enough for the address at index 0 to be reported.
    Contact bad_email = person("Anna", "anna@");
    struct Case {
        const char* what;
        std::function<StoreResult<void>(ContactsState&)> edit;
        E want;
    };
    // The edits return different value types. This drops the value and keeps the error, so they
    // fit the one signature in Case.
    const auto as_void = [](auto result) -> StoreResult<void> {
        if (!result)
            return std::unexpected(result.error());
        return {};
    };
    // Several cases break two rules at once to pin down the order of the checks. The first one has
    // both an empty contact and an unknown book, and the contact is what gets reported.
    const std::vector<Case> cases = {
        {"create: invalid before unknown book",
         [&](ContactsState& s) { return as_void(s.create_contact("nobook", Contact{})); },
         E{E::Invalid{{fields::IdentityProblem{}}}}},
        {"create: bad address",
         [&](ContactsState& s) { return as_void(s.create_contact("me/b1", bad_email)); },
         E{E::Invalid{{fields::EmailProblem{0}}}}},
        {"create: unknown book",
         [&](ContactsState& s) { return as_void(s.create_contact("me/b9", person("A"))); },
         E{E::UnknownAddressBook{"me/b9"}}},
        {"create: read-only account",
         [&](ContactsState& s) { return as_void(s.create_contact("team/t1", person("A"))); },
         E{E::ReadOnly{"team/t1"}}},
        {"create: book not editable",
         [&](ContactsState& s) { return as_void(s.create_contact("zentral/z1", person("A"))); },
         E{E::ReadOnly{"zentral/z1"}}},
        {"update: invalid before unknown contact",
         [&](ContactsState& s) { return as_void(s.update_contact("nokey", Contact{})); },
         E{E::Invalid{{fields::IdentityProblem{}}}}},
        {"update: unknown contact",
         [&](ContactsState& s) { return as_void(s.update_contact("nokey", person("A"))); },
         E{E::UnknownContact{"nokey"}}},
        {"update: read-only book names the card's book",
         [&](ContactsState& s) { return as_void(s.update_contact("team/t9", person("A"))); },
         E{E::ReadOnly{"team/t1"}}},
        {"delete contact: unknown", [&](ContactsState& s) { return s.delete_contact("me/c9"); },
         E{E::UnknownContact{"me/c9"}}},
        {"delete contact: central",
         [&](ContactsState& s) { return s.delete_contact("zentral/z9"); },
         E{E::ReadOnly{"zentral/z1"}}},
        {"favourite: unknown", [&](ContactsState& s) { return s.set_favorite("me/x", true); },
         E{E::UnknownContact{"me/x"}}},
        {"create group: blank name",
         [&](ContactsState& s) { return as_void(s.create_group(" \t", {})); },
         E{E::GroupNameMissing{}}},
        {"create group: member of another account",
         [&](ContactsState& s) {
             // c1 is a valid member. t9 exists but belongs to another account, and g1 is a group
             // and would be refused too; the error names t9 because it comes first.
             return as_void(s.create_group("G", {"me/c1", "team/t9", "me/g1"}));
         },
         E{E::UnknownContact{"team/t9"}}},
        {"create group: a group as member",
         [&](ContactsState& s) { return as_void(s.create_group("G", {"me/g2"})); },
         E{E::UnknownContact{"me/g2"}}},
        {"update group: a contact is no group",
         [&](ContactsState& s) { return as_void(s.update_group("me/c1", "G", {})); },
         E{E::UnknownGroup{"me/c1"}}},
        {"update group: blank name",
         [&](ContactsState& s) { return as_void(s.update_group("me/g1", " ", {})); },
         E{E::GroupNameMissing{}}},
        {"update group: unknown member",
         [&](ContactsState& s) { return as_void(s.update_group("me/g1", "G", {"me/zz"})); },
         E{E::UnknownContact{"me/zz"}}},
        {"delete group: unknown", [&](ContactsState& s) { return s.delete_group("me/g9"); },
         E{E::UnknownGroup{"me/g9"}}},
        {"create book: blank name",
         [&](ContactsState& s) { return as_void(s.create_address_book("  ")); },
         E{E::AddressBookName{}}},
        {"rename: blank name before unknown key",
         [&](ContactsState& s) { return s.rename_address_book("nokey", " "); },
         E{E::AddressBookName{}}},
        {"rename: unknown", [&](ContactsState& s) { return s.rename_address_book("me/b9", "N"); },
         E{E::UnknownAddressBook{"me/b9"}}},
        {"rename: not the own account",
         [&](ContactsState& s) { return s.rename_address_book("zentral/z1", "N"); },
         E{E::NotOwner{"zentral/z1"}}},
        {"delete book: the default one",
         [&](ContactsState& s) { return s.delete_address_book("me/b1"); },
         E{E::LastAddressBook{"me/b1"}}},
        {"delete book: not own", [&](ContactsState& s) { return s.delete_address_book("team/t1"); },
         E{E::NotOwner{"team/t1"}}},
        {"shares: not own", [&](ContactsState& s) { return s.set_shares("team/t1", {}); },
         E{E::NotOwner{"team/t1"}}},
        {"shares: unknown", [&](ContactsState& s) { return s.set_shares("x/y", {}); },
         E{E::UnknownAddressBook{"x/y"}}},
    };
    for (const auto& c : cases) {
        auto s = sample();
        // An operation and a mark are planted before the copy is made, so the comparison would
        // also notice a failed edit that emptied the queue or the marks, and not just one that
        // added to them.
        s.queue.push_back({PendingOp::Update{"me", "c1", Json::object(), std::nullopt}});
        s.changes.mark_doc("card", "me/c1");
        const auto before = s;
        EXPECT_THAT(c.edit(s), FailsWith(c.want)) << c.what;
        EXPECT_EQ(s, before) << c.what;
        EXPECT_EQ(s.changes, before.changes) << c.what;
    }

    // Without an own writable account the creations have no target.
    auto s = sample();
    // Account 0 is the user's own. Once it is read-only there is no target to name, so the
    // creations report an empty key, and the same account no longer counts as an owner that may
    // delete its books.
    s.accounts[0].read_only = true;
    const auto before = s;
    EXPECT_THAT(s.create_group("G", {}), FailsWith(E{E::UnknownAddressBook{""}}));
    EXPECT_THAT(s.create_address_book("B"), FailsWith(E{E::UnknownAddressBook{""}}));
    EXPECT_THAT(s.delete_address_book("me/b2"), FailsWith(E{E::NotOwner{"me/b2"}}));
    EXPECT_EQ(s, before);
    auto one = sample();
    // Elsewhere b2 can be deleted because b1 is the default book. With b1 gone, b2 is refused for
    // being the last one, although it is not marked as default.
    one.books.erase(one.books.begin()); // b2 is then the account's only book
    EXPECT_THAT(one.delete_address_book("me/b2"), FailsWith(E{E::LastAddressBook{"me/b2"}}));
}

TEST(Edits, LocalIdsComeFromOneCounter) {
    auto s = sample();
    const auto first = s.create_contact("me/b2", person("Eins"));
    // The blanks around the name are cut off, and the new book takes number 2 from the counter
    // that the contacts use. The contact made after it therefore gets number 3.
    const auto book = s.create_address_book(" Neu ");
    const auto second = s.create_contact("me/b2", person("Drei"));
    ASSERT_TRUE(first && book && second);
    EXPECT_EQ(first->key, "me/local-1");
    EXPECT_EQ(*book, (AddressBookInfo{"me/local-book-2", "Neu", "anna@firma.de", false, true,
                                      BookKind::Ordinary}));
    EXPECT_EQ(second->key, "me/local-3");
    EXPECT_EQ(s.next_local, 3u);
    EXPECT_EQ(s.queue, (std::deque<PendingOp>{{PendingOp::Create{"me", "local-1"}},
                                              {PendingOp::BookCreate{"me", "local-book-2"}},
                                              {PendingOp::Create{"me", "local-3"}}}));
    EXPECT_EQ(s.books.back(), (AddressBook{"me", "local-book-2", "Neu", true, false, Json()}));
    // New cards go to the end, so the last but one is the first contact created here.
    const auto& card = s.cards[s.cards.size() - 2].raw;
    EXPECT_EQ(card.at("addressBookIds"), Json::parse(R"({"b2":true})"));
    EXPECT_TRUE(card.at("uid").get<std::string>().starts_with("urn:uuid:"));
    const auto marks = s.changes.take();
    EXPECT_EQ(marks.meta, std::vector<std::string>{"small"});
    EXPECT_TRUE(marks.queue_changed);
    // One document for each new contact; the book adds none of its own.
    EXPECT_EQ(marks.docs.size(), 2u);
}

// The Create never went out, so there is nothing to destroy on the server and both operations
// vanish. A copy of the card may have been saved already, though, and its mark is what gets that
// copy removed. The marks are emptied before the delete, so the one found at the end comes from
// the delete.
TEST(Edits, CreateThenDeleteQueuesNothingButRemovesTheSavedCopy) {
    auto s = sample();
    const auto created = s.create_contact("me/b1", person("Kurz"));
    ASSERT_TRUE(created);
    (void)s.changes.take();
    ASSERT_TRUE(s.delete_contact(created->key));
    EXPECT_TRUE(s.queue.empty());
    EXPECT_EQ(doc_marks(s), std::vector<std::string>{"card:me/local-1"});
    EXPECT_EQ(s.contact(created->key), std::nullopt);
}

TEST(Edits, TwoUpdatesGiveOneUpdateWithTheFirstBefore) {
    auto s = sample();
    // The copy has to be made before the first update, as the raw card is changed in place.
    const Json original = s.cards[0].raw;
    ASSERT_TRUE(s.update_contact("me/c1", person("Anna Erste", "anna@berg.de")));
    ASSERT_TRUE(s.update_contact("me/c1", person("Anna Zweite", "anna@berg.de")));
    ASSERT_EQ(s.queue.size(), 1u);
    const auto& update = std::get<PendingOp::Update>(s.queue.front().op);
    // The second update is merged into the first. before and base must still be the card as it was
    // ahead of both edits; taking the state between them would lose the first edit from the
    // difference.
    EXPECT_EQ(update.before, original);
    EXPECT_EQ(update.base, original);
    EXPECT_EQ(s.contact("me/c1")->given, "Anna Zweite");

    // The same contact written again changes no JSON and queues nothing.
    auto t = sample();
    // Turns the stored contact into an input contact and writes it back. The JSON comes out the
    // same, so no operation is queued.
    ASSERT_TRUE(t.update_contact("me/c1", fields::ContactEntry(*t.contact("me/c1")).to_contact()));
    EXPECT_TRUE(t.queue.empty());

    // No base for a card that is unconfirmed or in conflict.
    auto u = sample();
    // The server's version of c1 is in doubt and that of c2 is known to differ, so neither local
    // card can serve as a base. c3 is the counterpart without such a doubt and keeps one.
    u.unconfirmed.insert("me/c1");
    u.conflicts["me/c2"] = std::nullopt;
    ASSERT_TRUE(u.update_contact("me/c1", person("X")));
    ASSERT_TRUE(u.update_contact("me/c2", person("Y")));
    ASSERT_TRUE(u.update_contact("me/c3", person("Z")));
    EXPECT_EQ(std::get<PendingOp::Update>(u.queue[0].op).base, std::nullopt);
    EXPECT_EQ(std::get<PendingOp::Update>(u.queue[1].op).base, std::nullopt);
    EXPECT_TRUE(std::get<PendingOp::Update>(u.queue[2].op).base.has_value());

    // A card whose create is still queued gets no update of its own.
    auto v = sample();
    // A queued Create holds just the account and the local id and no card data, so it needs no
    // change when the card is edited, and the queue still has the one entry.
    const auto created = v.create_contact("me/b1", person("Neu"));
    ASSERT_TRUE(v.update_contact(created->key, person("Neuer")));
    EXPECT_EQ(kinds(v), std::vector<std::size_t>{0});
}

// The groups have to be rewritten before the card goes, otherwise the server would for a time have
// groups that list a destroyed member.
TEST(Edits, DeletingAMemberRewritesItsGroupsBeforeTheDestroy) {
    auto s = sample();
    // c2 is in g1 and g2; g2 has an update queued already.
    ASSERT_TRUE(s.update_group("me/g2", "Familie Both", {"me/c2"}));
    ASSERT_TRUE(s.update_contact("me/c2", person("Bernd B", "bernd@x.de")));
    // Kept for the comparison below: the destroy replaces the update of c2 and must take over its
    // base, the last version known from the server, and not the card as edited here.
    const auto queued_base = std::get<PendingOp::Update>(s.queue.back().op).base;
    ASSERT_TRUE(s.delete_contact("me/c2"));
    // g2's update, then g1's new update, then the destroy (which replaced c2's update).
    ASSERT_EQ(kinds(s), (std::vector<std::size_t>{1, 1, 2}));
    // The update of g2 was queued first and keeps its place while the removal of the member is
    // folded into it. g1 had nothing queued and gets a new update behind it.
    EXPECT_EQ(s.queue[0].object_id(), "g2");
    EXPECT_EQ(s.queue[1].object_id(), "g1");
    const auto& destroy = std::get<PendingOp::Destroy>(s.queue[2].op);
    EXPECT_EQ(destroy.id, "c2");
    EXPECT_EQ(destroy.base, queued_base);
    EXPECT_EQ(s.group("me/g1")->members, std::vector<std::string>{"me/c1"});
    EXPECT_TRUE(s.group("me/g2")->members.empty());
    EXPECT_EQ(s.group("me/g1")->name, "Team Süd");
}

TEST(Edits, FavouritesOfReadOnlyBooksStayInMemory) {
    auto s = sample();
    // A normal update of this card would fail with ReadOnly. The favourite is accepted, but it is
    // neither sent nor saved, so it lasts no longer than this state.
    ASSERT_TRUE(s.set_favorite("zentral/z9", true));
    EXPECT_TRUE(s.queue.empty());
    EXPECT_FALSE(s.changes.pending());
    EXPECT_TRUE(s.contact("zentral/z9")->favorite);
    ASSERT_TRUE(s.set_favorite("zentral/z9", false));
    EXPECT_FALSE(s.contact("zentral/z9")->favorite);

    ASSERT_TRUE(s.set_favorite("me/c1", true));
    // In a writable book the mark is written into the raw card and sent like other edits. Setting
    // the same value again leaves the queue with its single update.
    EXPECT_EQ(s.cards[0].raw.at(mapping::FAVORITE_PROPERTY), true);
    ASSERT_TRUE(s.set_favorite("me/c1", true));
    EXPECT_EQ(kinds(s), std::vector<std::size_t>{1});
}

// A group goes only into a book that can be written.
TEST(Edits, CreateGroupTakesAWritableBookOfTheFirstOwnAccount) {
    auto s = sample();
    s.books[0].editable = false; // the default book of "me" cannot be written
    // c1 is named twice. The returned group repeats the list as given, while the card stores
    // members as an object keyed by uid, in which urn:c1 can occur just once.
    const auto created = s.create_group(" Neu ", {"me/c1", "me/c1", "me/c3"});
    ASSERT_TRUE(created);
    EXPECT_EQ(*created, (GroupInfo{"me/local-1", "Neu", {"me/c1", "me/c1", "me/c3"}}));
    const auto& card = s.cards.back().raw;
    EXPECT_EQ(card.at("addressBookIds"), Json::parse(R"({"b2":true})"));
    EXPECT_EQ(card.at("members"), Json::parse(R"({"urn:c1":true,"urn:c3":true})"));

    // An own account without a writable book is passed over.
    ContactsState t({{"ro", "ro", true, false, false}, {"me", "me", true, false, false}}, false);
    // Account ro is first but its one book cannot be written, so the search moves on to me. There
    // the default book m2 is chosen although m1 comes before it and is writable too.
    t.books = {{"ro", "r1", "R", false, true, Json()},
               {"me", "m1", "M", true, false, Json()},
               {"me", "m2", "D", true, true, Json()}};
    const auto g = t.create_group("G", {});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->key, "me/local-1");
    EXPECT_EQ(t.cards.back().raw.at("addressBookIds"), Json::parse(R"({"m2":true})"));

    // With no writable book left in either account the creation fails, and the key in the error is
    // empty because there is no book to name.
    t.books[1].editable = t.books[2].editable = false;
    EXPECT_THAT(t.create_group("H", {}), FailsWith(E{E::UnknownAddressBook{""}}));
}

TEST(Edits, AddressBooksRenameShareAndDelete) {
    auto s = sample();
    // b2 is already called Privat, so this succeeds without an operation or a mark.
    ASSERT_TRUE(s.rename_address_book("me/b2", "Privat"));
    EXPECT_TRUE(s.queue.empty());
    EXPECT_FALSE(s.changes.pending());
    ASSERT_TRUE(s.rename_address_book("me/b2", " Zuhause "));
    ASSERT_TRUE(s.rename_address_book("me/b2", "Daheim"));
    ASSERT_EQ(s.queue.size(), 1u);
    // Two renames give one operation, and its before still has the name from ahead of the first.
    EXPECT_EQ(std::get<PendingOp::BookUpdate>(s.queue[0].op).before.name, "Privat");
    EXPECT_EQ(s.books[1].name, "Daheim");

    // Rights that already match stay as they were; others are written anew.
    auto t = sample();
    // p2 is listed twice and the last entry decides, so it ends up with reading only. That agrees
    // with the rights it has, as true does for p1, and both keep their shorter form. p9 is new and
    // gets the four rights spelled out.
    ASSERT_TRUE(t.set_shares("me/b2", {{"p2", true}, {"p1", true}, {"p9", false}, {"p2", false}}));
    EXPECT_EQ(t.books[1].share_with.dump(),
              R"({"p2":{"mayRead":true},"p1":{"mayRead":true,"mayWrite":true},)"
              R"("p9":{"mayRead":true,"mayWrite":false,"mayShare":false,"mayDelete":false}})");
    ASSERT_TRUE(t.set_shares("me/b2", {}));
    // Without shares the member becomes null and not an empty object. Both calls end in one queued
    // operation.
    EXPECT_TRUE(t.books[1].share_with.is_null());
    EXPECT_EQ(kinds(t), std::vector<std::size_t>{4});

    // Deleting a book removes the cards only in it and keeps the others without it.
    auto u = sample();
    // This queues an update for c3, a card that is only in the book about to be deleted. Neither
    // the update nor the conflict planted next may outlive the card.
    ASSERT_TRUE(u.update_contact("me/c3", person("Clara Neu")));
    u.conflicts["me/c3"] = Json::object();
    (void)u.changes.take();
    ASSERT_TRUE(u.delete_address_book("me/b2"));
    EXPECT_EQ(u.card_index("me/c3"), std::nullopt);
    // c2 was in both books and stays in b1. No update is queued for it, since the book's own
    // operation is the single entry left.
    EXPECT_EQ(u.cards[1].raw.at("addressBookIds"), Json::parse(R"({"b1":true})"));
    EXPECT_TRUE(u.conflicts.empty());
    ASSERT_EQ(kinds(u), std::vector<std::size_t>{5});
    const auto& destroy = std::get<PendingOp::BookDestroy>(u.queue[0].op);
    EXPECT_EQ(destroy.removed.name, "Privat");
    // The operation holds the removed book and the cards that went with it. c2 is not among them,
    // because it was kept.
    ASSERT_EQ(destroy.cards.size(), 2u); // c3 and g2
    EXPECT_EQ(destroy.cards[0].id, "c3");
    const auto marks = u.changes.take();
    EXPECT_EQ(marks.meta, (std::vector<std::string>{"conflicts", "small"}));

    // A book created here and deleted before the sync ran leaves no operation behind.
    auto v = sample();
    const auto book = v.create_address_book("Kurz");
    const auto card = v.create_contact(book->key, person("Nur hier"));
    // The book and the contact in it are both unsent creations, so deleting the book takes the two
    // operations out of the queue together.
    ASSERT_TRUE(v.delete_address_book(book->key));
    EXPECT_TRUE(v.queue.empty());
    EXPECT_EQ(v.card_index(card->key), std::nullopt);
}

TEST(ContactsHandle, OnlySuccessfulEditsWakeTheSyncThread) {
    ContactsHandle handle({}, false);
    // Replacing the state through with_state bypasses the edit methods and so raises no signal,
    // which the check after the failed edits depends on.
    handle.shared()->with_state([](ContactsState& s) { s = sample(); });
    auto& signal = handle.shared()->signal;
    EXPECT_FALSE(handle.toggle_favorite("me/none"));
    EXPECT_FALSE(handle.update_contact("me/c1", Contact{}));
    EXPECT_FALSE(handle.create_address_book(" "));
    EXPECT_FALSE(signal.pending());
    const auto toggled = handle.toggle_favorite("me/c1");
    ASSERT_TRUE(toggled);
    EXPECT_TRUE(*toggled);
    EXPECT_TRUE(signal.pending());
    // Waiting with a timeout of zero uses up the pending signal. Without this the next check would
    // pass on the signal left by the toggle.
    signal.wait(std::chrono::seconds(0));
    // An update that changes nothing still wakes it.
    ASSERT_TRUE(handle.update_contact("me/c1", handle.contact("me/c1")->to_contact()));
    EXPECT_TRUE(signal.pending());
    // toggle_favorite returns the new value, true the first time and false now. The comparison is
    // with the value inside the result, so an error would not count as false.
    EXPECT_EQ(handle.toggle_favorite("me/c1"), false);
}

} // namespace
} // namespace ostrel_jmap_contacts::state
