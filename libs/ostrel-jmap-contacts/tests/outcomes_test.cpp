#include "state_samples.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts::state {
namespace {

using state_samples::person;
using state_samples::sample;

// What the send pass would send next.
Outgoing pick(const ContactsState& s) {
    auto next = s.next_outgoing();
    EXPECT_TRUE(next.has_value());
    return next ? *next : Outgoing{{PendingOp::Create{}}, Json()};
}

std::vector<std::string> member_names(const Json& object) {
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names.push_back(it.key());
    return names;
}

TEST(Accepted, ACreateTakesTheServerIdAndFollowsUpOnlyTheEditsMadeDuringTheSend) {
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        auto s = sample();
        const auto old_key = s.create_contact("me/b1", person("Dora"))->key;
        const auto sent = pick(s);
        if (edited) {
            ASSERT_TRUE(s.update_contact(old_key, person("Dora Neu")));
        }
        s.apply_op_accepted("srv9", sent.payload, &sent.op);

        const auto index = s.card_index("me/srv9");
        ASSERT_TRUE(index);
        EXPECT_EQ(s.cards[*index].id, "srv9");
        EXPECT_EQ(s.cards[*index].raw["id"], "srv9");
        EXPECT_EQ(s.contact(old_key)->key, "me/srv9");
        EXPECT_EQ(s.aliases.at(old_key), "srv9");
        EXPECT_TRUE(s.unconfirmed.contains("me/srv9"));
        if (!edited) {
            EXPECT_TRUE(s.queue.empty());
            continue;
        }
        ASSERT_EQ(s.queue.size(), 1u);
        const auto follow = pick(s);
        const auto* update = std::get_if<PendingOp::Update>(&follow.op.op);
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->id, "srv9");
        EXPECT_EQ(update->base, std::nullopt);
        EXPECT_EQ(member_names(follow.payload), std::vector<std::string>{"name"});
    }
}

TEST(Accepted, AnUpdateFollowedByMoreEditsSendsOnlyTheNewerOnes) {
    auto s = sample();
    ASSERT_TRUE(s.update_contact("me/c1", person("Anna Eins"))); // also drops the e-mail
    const auto sent = pick(s);
    EXPECT_EQ(member_names(sent.payload), (std::vector<std::string>{"name", "emails"}));
    ASSERT_TRUE(s.update_contact("me/c1", person("Anna Zwei")));
    s.apply_op_accepted(std::nullopt, sent.payload, &sent.op);

    EXPECT_TRUE(s.unconfirmed.contains("me/c1"));
    ASSERT_EQ(s.queue.size(), 1u);
    const auto follow = pick(s);
    EXPECT_EQ(std::get<PendingOp::Update>(follow.op.op).base, std::nullopt);
    EXPECT_EQ(member_names(follow.payload), std::vector<std::string>{"name"});

    // Without further edits nothing follows.
    s.apply_op_accepted(std::nullopt, follow.payload, &follow.op);
    EXPECT_TRUE(s.queue.empty());
}

TEST(Accepted, ABookCreateRenamesTheBookOnItsCardsAndFollowsUpARename) {
    auto s = sample();
    const auto book = s.create_address_book("Neu");
    ASSERT_TRUE(book);
    const auto card = s.create_contact(book->key, person("Eva"));
    ASSERT_TRUE(card);
    const auto sent = pick(s);
    ASSERT_TRUE(s.rename_address_book(book->key, "Neuer"));
    s.apply_op_accepted("B7", sent.payload, &sent.op);

    EXPECT_EQ(s.address_book(book->key)->key, "me/B7");
    EXPECT_EQ(s.cards[*s.card_index(card->key)].raw["addressBookIds"],
              Json::object({{"B7", true}}));
    ASSERT_EQ(s.queue.size(), 2u);
    const auto create = pick(s);
    EXPECT_EQ(create.payload["addressBookIds"], Json::object({{"B7", true}}));
    s.apply_op_accepted("C70", create.payload, &create.op);
    const auto rename = pick(s);
    const auto& update = std::get<PendingOp::BookUpdate>(rename.op.op);
    EXPECT_EQ(update.id, "B7");
    EXPECT_EQ(update.before.name, "Neu");
    EXPECT_EQ(rename.payload.dump(), R"({"name":"Neuer"})");
}

TEST(Refused, ABookCreateTakesItsCardsAndTheirOperationsAlong) {
    auto s = sample();
    const auto book = s.create_address_book("Neu");
    const auto eva = s.create_contact(book->key, person("Eva"));
    const auto fritz = s.create_contact("me/b1", person("Fritz"));
    const auto cards_before = s.cards.size();
    const auto sent = pick(s);
    s.roll_back_op(&sent.op);
    EXPECT_FALSE(s.address_book(book->key));
    EXPECT_FALSE(s.contact(eva->key));
    EXPECT_EQ(s.cards.size(), cards_before - 1);
    ASSERT_EQ(s.queue.size(), 1u);
    EXPECT_EQ(object_key("me", s.queue[0].object_id()), fritz->key);

    // An outcome on an empty queue only clears a lost answer.
    auto empty = sample();
    const auto expected = empty;
    empty.unanswered = true;
    empty.roll_back_op();
    EXPECT_EQ(empty.unanswered, false);
    empty.unanswered = true;
    empty.apply_op_accepted("x", Json());
    EXPECT_EQ(empty.unanswered, false);
    EXPECT_EQ(empty.cards, expected.cards);
    EXPECT_EQ(empty.books, expected.books);
    EXPECT_TRUE(empty.queue.empty());
}

// The user changes the queue while the operation is under way; its outcome still lands on it.
TEST(Accepted, AnOutcomeGoesToTheOperationThatWasSent) {
    {
        SCOPED_TRACE("the created card was deleted meanwhile");
        auto s = sample();
        const auto key = s.create_contact("me/b1", person("Dora"))->key;
        ASSERT_TRUE(s.update_contact("me/c1", person("Anna Neu")));
        const auto sent = pick(s);
        ASSERT_TRUE(s.delete_contact(key));
        s.apply_op_accepted("srv9", sent.payload, &sent.op);
        ASSERT_EQ(s.queue.size(), 2u);
        EXPECT_EQ(std::get<PendingOp::Update>(s.queue[0].op).id, "c1");
        const auto& destroy = std::get<PendingOp::Destroy>(s.queue[1].op);
        EXPECT_EQ(destroy.id, "srv9");
        EXPECT_EQ(destroy.base, std::nullopt);
        EXPECT_FALSE(s.card_index("me/srv9"));
    }
    {
        SCOPED_TRACE("the created book was deleted meanwhile");
        auto s = sample();
        const auto book = s.create_address_book("Neu");
        const auto sent = pick(s);
        ASSERT_TRUE(s.delete_address_book(book->key));
        EXPECT_TRUE(s.queue.empty());
        s.apply_op_accepted("B7", sent.payload, &sent.op);
        ASSERT_EQ(s.queue.size(), 1u);
        const auto& destroy = std::get<PendingOp::BookDestroy>(s.queue[0].op);
        EXPECT_EQ(destroy.id, "B7");
        EXPECT_EQ(destroy.removed.name, "Neu");
    }
    {
        SCOPED_TRACE("the updated card was deleted meanwhile");
        auto s = sample();
        ASSERT_TRUE(s.update_contact("me/c3", person("Clara Neu")));
        const auto sent = pick(s);
        ASSERT_TRUE(s.delete_contact("me/c3"));
        ASSERT_TRUE(std::get<PendingOp::Destroy>(s.queue[0].op).base);
        s.apply_op_accepted(std::nullopt, sent.payload, &sent.op);
        ASSERT_EQ(s.queue.size(), 1u);
        // The server's card now holds this update, so the old base would be a false conflict.
        EXPECT_EQ(std::get<PendingOp::Destroy>(s.queue[0].op).base, std::nullopt);
    }
    {
        SCOPED_TRACE("a resolved conflict unblocked an earlier entry");
        auto s = sample();
        const Json c2 = s.cards[1].raw;
        ASSERT_TRUE(s.update_contact("me/c1", person("Anna Neu")));
        ASSERT_TRUE(s.update_contact("me/c2", person("Bernd Neu")));
        s.conflicts["me/c1"] = s.cards[0].raw;
        const auto sent = pick(s);
        ASSERT_EQ(sent.op.object_id(), "c2");
        ASSERT_TRUE(s.resolve_conflict("me/c1", true));
        s.roll_back_op(&sent.op);
        ASSERT_EQ(s.queue.size(), 1u);
        EXPECT_EQ(s.queue[0].object_id(), "c1");
        EXPECT_EQ(s.cards[1].raw, c2);
        EXPECT_EQ(s.contact("me/c1")->given, "Anna Neu");
    }
}

} // namespace
} // namespace ostrel_jmap_contacts::state
