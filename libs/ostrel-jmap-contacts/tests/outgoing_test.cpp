#include "state_samples.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts::state {
namespace {

using state_samples::sample;

PendingOp update(std::string id) {
    return {PendingOp::Update{"me", std::move(id), Json::object(), std::nullopt}};
}

std::optional<std::string> next_id(const ContactsState& s) {
    const auto next = s.next_outgoing();
    if (!next)
        return std::nullopt;
    return next->op.object_id();
}

TEST(NextOutgoing, AConflictHoldsBackOnlyItsOwnCardsOperations) {
    struct Case {
        std::vector<PendingOp> queue;
        std::optional<std::string> want;
    };
    const PendingOp book_update{PendingOp::BookUpdate{"me", "X", {}}};
    const PendingOp book_create{PendingOp::BookCreate{"me", "local-book-9"}};
    const std::vector<Case> cases = {
        {{update("A"), update("B"), book_update}, "B"},
        {{update("A"), book_create}, "local-book-9"},
        {{update("A")}, std::nullopt},
        {{book_update, update("A")}, "X"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto s = sample();
        s.conflicts["me/A"] = std::nullopt;
        s.queue.assign(c.queue.begin(), c.queue.end());
        EXPECT_EQ(next_id(s), c.want);
    }
    // Without conflicts the front goes first, even for a card that no longer exists.
    auto s = sample();
    s.queue = {update("gone"), book_update};
    const auto next = s.next_outgoing();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->op.object_id(), "gone");
    EXPECT_TRUE(next->payload.is_null());
}

// After a refusal the pass holds back what may depend on the refused operation, and only that.
TEST(NextOutgoing, WhatAPassHoldsBack) {
    struct Case {
        const char* name;
        HeldBack held;
        std::optional<std::string> want;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, "A"},
        {"a card", {{"me/A"}, {}, {}}, "X"},
        {"a card and a book", {{"me/A"}, {"me/X"}, {}}, "B"},
        {"an account", {{}, {}, {"me"}}, "Z"},
        {"a card of another account", {{"other/A"}, {}, {}}, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sample();
        s.queue = {update("A"),
                   {PendingOp::BookUpdate{"me", "X", {}}},
                   update("A"),
                   update("B"),
                   {PendingOp::Update{"team", "Z", Json::object(), std::nullopt}}};
        const auto next = s.next_outgoing(c.held);
        ASSERT_EQ(next.has_value(), c.want.has_value());
        if (next) {
            EXPECT_EQ(next->op.object_id(), c.want);
        }
    }
}

TEST(NextOutgoing, Payloads) {
    auto s = sample();
    ASSERT_TRUE(s.update_contact("me/c1", state_samples::person("Anna Neu")));
    auto patch = s.next_outgoing()->payload;
    EXPECT_EQ(patch.dump(),
              R"({"name":{"@type":"Name","components":[{"@type":"NameComponent","kind":"given",)"
              R"("value":"Anna Neu"}],"isOrdered":false},"emails":null})");
    (void)s.take_next_outgoing();

    const auto created = s.create_contact("me/b1", state_samples::person("Neu"));
    const auto next = s.next_outgoing();
    EXPECT_EQ(next->payload, s.cards.back().raw);
    (void)s.take_next_outgoing(next->op.seq);

    ASSERT_TRUE(s.create_address_book("Buch"));
    EXPECT_EQ(s.next_outgoing()->payload.dump(), R"({"name":"Buch"})");
    (void)s.take_next_outgoing();
    ASSERT_TRUE(s.set_shares("me/b2", {{"p1", true}}));
    EXPECT_EQ(s.next_outgoing()->payload.dump(),
              R"({"shareWith":{"p1":{"mayRead":true,"mayWrite":true}}})");
    (void)s.take_next_outgoing();
    ASSERT_TRUE(s.delete_contact("me/c3"));
    EXPECT_TRUE(s.next_outgoing()->payload.is_null());
}

TEST(CardPatch, ChangedMembersNullForRemovedNeverTheId) {
    const auto j = [](const char* t) { return Json::parse(t); };
    EXPECT_EQ(mapping::card_patch(j(R"({"id":"1","a":1})"), j(R"({"id":"2","a":1})")).dump(), "{}");
    EXPECT_EQ(mapping::card_patch(j(R"({"a":{"x":1,"y":2},"b":1,"c":3})"),
                                  j(R"({"d":4,"a":{"y":2,"x":1},"b":1.0})"))
                  .dump(),
              R"({"d":4,"b":1.0,"c":null})");
    EXPECT_EQ(mapping::card_patch(j("[]"), j(R"({"a":1})")).dump(), R"({"a":1})");
    AddressBook a{"me", "b", "N", true, false, Json()};
    AddressBook b = a;
    EXPECT_EQ(book_patch(a, b).dump(), "{}");
    b.share_with = Json::object({{"p", Json::object({{"mayRead", true}})}});
    EXPECT_EQ(book_patch(a, b).dump(), R"({"shareWith":{"p":{"mayRead":true}}})");
    EXPECT_EQ(book_patch(b, a).dump(), R"({"shareWith":null})");
}

TEST(TakeNextOutgoing, TakesTheOperationThatWasSent) {
    auto s = sample();
    s.queue = {update("c1"), update("c2"), update("c3")};
    const auto sent = s.next_outgoing();
    ASSERT_TRUE(sent && sent->op.seq != 0);
    // The user deletes c1 meanwhile: the outcome of its update finds nothing to take.
    s.queue.pop_front();
    EXPECT_EQ(s.take_next_outgoing(sent->op.seq), std::nullopt);
    EXPECT_EQ(s.queue.size(), 2u);
    // A conflict recorded meanwhile does not misroute the outcome either.
    const auto second = s.next_outgoing();
    s.conflicts["me/c2"] = std::nullopt;
    const auto taken = s.take_next_outgoing(second->op.seq);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->object_id(), "c2");

    // An empty queue still clears a lost answer and saves it.
    ContactsState empty;
    empty.changes.set_tracking(true);
    empty.unanswered = true;
    EXPECT_EQ(empty.take_next_outgoing(), std::nullopt);
    EXPECT_FALSE(empty.unanswered);
    EXPECT_EQ(empty.changes.take().meta, std::vector<std::string>{"small"});
}

} // namespace
} // namespace ostrel_jmap_contacts::state
