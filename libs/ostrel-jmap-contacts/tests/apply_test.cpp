/*
 * Applies what a server can report (an account list, changed cards, a full card list) to a state
 * built from sample() and checks what is kept, what is dropped and what is marked for saving.
 * Queued operations and open conflicts protect local cards, so most tests plant those first and
 * then apply the answer. The steps within a test build on each other, and changes.take() empties
 * the marks between them, so a later check sees just the marks set since.
 */
#include "state_samples.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts::state {
namespace {

using state_samples::sample;

// The uid is the same for the cards made here, so nothing in these tests may depend on it; cards
// are told apart by account and id. Passing {"ts"} as books puts a card in that book alone.
Json server_card(std::string id, std::string given, std::vector<std::string> books = {"b1"}) {
    return state_samples::card(std::move(id), "urn:x", std::move(books), std::move(given));
}

TEST(ApplyAccounts, MergeKeepsTheRemainingAccountsAndResetSwitchesUsers) {
    auto s = sample();
    const auto before = s;
    // The same list: nothing marked, but the list is known now.
    EXPECT_FALSE(s.apply_accounts(before.accounts));
    // Learning that the list is known sets a flag but is no reason to save, so pending() stays
    // false.
    EXPECT_TRUE(s.accounts_known);
    EXPECT_FALSE(s.changes.pending());

    // The same accounts in another order: stored and marked, nothing dropped.
    auto reordered = before.accounts;
    // Swapping entries 1 and 2 leaves the first account in place, so this counts as a reorder and
    // not as another user.
    std::swap(reordered[1], reordered[2]);
    EXPECT_FALSE(s.apply_accounts(reordered));
    EXPECT_EQ(s.accounts, reordered);
    auto marks = s.changes.take();
    EXPECT_EQ(marks.meta, (std::vector<std::string>{"conflicts", "small"}));
    EXPECT_TRUE(marks.queue_changed);

    // An account that went takes its books, cards, states, operations and conflicts along.
    s.states["team"] = "s1";
    // The queued operation and the conflict both belong to team, the account about to go. Of the
    // three conflict keys, team/t9 goes with its account, noslash has no account part that could
    // match, and me/c1 is the one left.
    s.queue.push_back({PendingOp::Update{"team", "t9", Json::object(), std::nullopt}});
    s.conflicts["team/t9"] = std::nullopt;
    s.conflicts["noslash"] = std::nullopt;
    s.conflicts["me/c1"] = std::nullopt;
    // before.accounts still has the original order, in which team is the third entry, so passing
    // the first two removes it.
    EXPECT_TRUE(s.apply_accounts({before.accounts[0], before.accounts[1]}));
    EXPECT_EQ(s.book_index("team/t1"), std::nullopt);
    EXPECT_EQ(s.card_index("team/t9"), std::nullopt);
    EXPECT_FALSE(s.states.contains("team"));
    EXPECT_TRUE(s.queue.empty());
    EXPECT_EQ(s.conflicts.size(), 1u);

    // Another main account: everything goes, the counter stays, the file is rewritten.
    s.next_local = 9;
    s.unanswered = true;
    EXPECT_TRUE(s.apply_accounts({{"other", "x@y", true, false, false}}));
    EXPECT_TRUE(s.cards.empty() && s.books.empty() && s.conflicts.empty() && s.principals.empty());
    // Keeping the counter at 9 means that local ids handed out later do not repeat earlier ones.
    EXPECT_EQ(s.next_local, 9u);
    EXPECT_FALSE(s.unanswered);
    EXPECT_TRUE(s.changes.full_rewrite());
}

TEST(ApplyAccounts, AnEmptyListKeepsEverything) {
    auto s = sample();
    s.queue.push_back({PendingOp::Create{"me", "local-1"}});
    s.conflicts["me/c1"] = std::nullopt;
    const auto before = s;
    // An empty list is not taken as the loss of all accounts: nothing is dropped, and unlike the
    // unchanged list in the test above it does not count as known.
    EXPECT_FALSE(s.apply_accounts({}));
    EXPECT_EQ(s, before);
    EXPECT_FALSE(s.accounts_known); // asked for again next round

    ContactsState fresh;
    // A state without accounts has nothing to drop, so the first list is stored and the call still
    // returns false.
    EXPECT_FALSE(fresh.apply_accounts({{"me", "x", true, false, false}}));
    EXPECT_EQ(fresh.accounts.size(), 1u);
}

TEST(ApplyCardChanges, LocalChangesAndConflictsWin) {
    auto s = sample();
    s.queue.push_back({PendingOp::Update{"me", "c1", Json::object(), std::nullopt}});
    s.conflicts["me/c2"] = std::nullopt;
    // c3 is among the changed cards below and c9 among the destroyed ones. Either way the server
    // has spoken about the card, so both entries must be gone afterwards, even though the sample
    // has no card c9.
    s.unconfirmed = {"me/c3", "me/c9"};
    const Json c1_before = s.cards[0].raw;
    remote::CardChanges changes{"s2",
                                {server_card("c1", "Neu 1"), server_card("c2", "Neu 2"),
                                 server_card("c3", "Neu 3"), server_card("n1", "Neue")},
                                {"c9", "zz"}};
    EXPECT_TRUE(s.apply_card_changes("me", changes));
    EXPECT_EQ(s.cards[0].raw, c1_before);               // pending: left alone
    EXPECT_EQ(s.contact("me/c2")->given, "Bernd Both"); // conflict: local version kept
    EXPECT_EQ(s.conflicts.at("me/c2")->at("name").at("full"), "Neu 2");
    EXPECT_EQ(s.contact("me/c3")->given, "Neu 3");
    EXPECT_EQ(s.contact("me/n1")->given, "Neue");
    EXPECT_TRUE(s.unconfirmed.empty());
    EXPECT_EQ(s.states.at("me"), "s2");
    (void)s.changes.take();

    // The same version again marks nothing for the conflict.
    EXPECT_FALSE(s.apply_card_changes("me", {"s3", {server_card("c2", "Neu 2")}, {}}));
    EXPECT_EQ(s.changes.take().meta, std::vector<std::string>{"small"});

    // Destroyed: a conflict keeps its card and records the deletion once; a pending card stays.
    EXPECT_TRUE(s.apply_card_changes("me", {"s4", {}, {"c2", "c1", "c3"}}));
    EXPECT_TRUE(s.card_index("me/c2").has_value());
    EXPECT_EQ(s.conflicts.at("me/c2"), std::nullopt);
    EXPECT_TRUE(s.card_index("me/c1").has_value());
    EXPECT_FALSE(s.card_index("me/c3").has_value());
    auto marks = s.changes.take();
    EXPECT_EQ(marks.meta, (std::vector<std::string>{"conflicts", "small"}));
    EXPECT_FALSE(s.apply_card_changes("me", {"s5", {}, {"c2"}}));
    EXPECT_EQ(s.changes.take().meta, std::vector<std::string>{"small"});
}

TEST(ApplyCardChanges, CardsOnlyInTrustedBooksAreNeverKept) {
    auto s = sample();
    s.trusted_books = {{"me", "ts"}};
    EXPECT_FALSE(s.apply_card_changes("me", {"s1", {server_card("new", "X", {"ts"})}, {}}));
    EXPECT_FALSE(s.card_index("me/new").has_value());
    // c1 was an ordinary card until now. Once the server lists it in the trusted book alone, the
    // update works as a removal.
    EXPECT_TRUE(s.apply_card_changes("me", {"s2", {server_card("c1", "X", {"ts"})}, {}}));
    EXPECT_FALSE(s.card_index("me/c1").has_value());
}

TEST(ApplyAllCards, TheListReplacesTheAccountsCardsExceptPendingOnes) {
    auto s = sample();
    s.queue.push_back({PendingOp::Update{"me", "c3", Json::object(), std::nullopt}});
    s.queue.push_back({PendingOp::Create{"me", "local-5"}});
    s.cards.push_back({"me", "local-5", server_card("local-5", "Lokal"), nullptr});
    s.conflicts["me/c2"] = server_card("c2", "alt");
    s.trusted_books = {{"me", "ts"}};
    // The list mixes a known card, a new one, one that is only in the trusted book and one whose
    // id is a number. The last two must leave no card behind.
    std::vector<Json> list = {server_card("c1", "Anna Berg"), server_card("n1", "Neu"),
                              server_card("t", "Vertraut", {"ts"}), Json::object({{"id", 5}})};
    EXPECT_TRUE(s.apply_all_cards("me", "s9", list));
    std::vector<std::string> keys;
    for (const auto& c : s.cards)
        if (c.account == "me")
            keys.push_back(c.id);
    // c2 is gone (its conflict records the deletion), c3 and local-5 are pending, g1 and g2
    // were not listed.
    EXPECT_EQ(keys, (std::vector<std::string>{"c1", "c3", "local-5", "n1"}));
    EXPECT_EQ(s.conflicts.at("me/c2"), std::nullopt);
    EXPECT_EQ(s.states.at("me"), "s9");
    EXPECT_TRUE(s.card_index("team/t9").has_value()); // other accounts untouched
}

} // namespace
} // namespace ostrel_jmap_contacts::state
