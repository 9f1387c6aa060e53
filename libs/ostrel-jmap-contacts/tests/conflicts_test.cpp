/*
 * Follows a conflict from its start to its end: a local edit is queued, the server's version is
 * stored beside it, and the user's choice either drops the edit or sends it over the server's
 * copy. Conflicts enter through record_conflict or give_up_op, are shown by conflict_list and
 * leave through resolve_conflict. They are stored under account/id, and an empty value means that
 * the server deleted the card. While a conflict is open, next_outgoing passes over the card's
 * queued operation.
 */
#include "state_samples.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/state.hpp>
#include <variant>

namespace ostrel_jmap_contacts::state {
namespace {

using state_samples::person;
using state_samples::sample;

// Copies the card as it is now and replaces the name, so the result differs from the local card in
// the name alone. Called after an edit, it contains the other edited members too.
Json server_version(const ContactsState& s, std::size_t index, std::string full) {
    Json card = s.cards[index].raw;
    card["name"] = Json::object({{"full", std::move(full)}});
    return card;
}

TEST(RecordConflict, HoldsBackTheSentCardOperationAndClearsALostAnswer) {
    auto s = sample();
    ASSERT_TRUE(s.update_contact("me/c1", person("Anna Neu")));
    ASSERT_TRUE(s.rename_address_book("me/b2", "Daheim"));
    // The contact update was queued first, so it is the one taken here, ahead of the rename.
    const auto sent = s.next_outgoing();
    s.unanswered = true;
    s.record_conflict(server_version(s, 0, "Anna Server"), &sent->op);
    EXPECT_FALSE(s.unanswered);
    ASSERT_TRUE(s.conflicts.contains("me/c1"));
    // The update is held back and not removed: both operations are still queued, but the next one
    // to go out is the rename.
    EXPECT_EQ(s.queue.size(), 2u);
    const auto next = s.next_outgoing();
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->op.is_book_op());
    // A book operation records nothing.
    s.record_conflict(std::nullopt, &next->op);
    EXPECT_EQ(s.conflicts.size(), 1u);
}

TEST(RecordConflict, KeepsALostAnswerWhileACreateWaitsSoTheCreateIsLookedUpAndNotMadeTwice) {
    auto s = sample();
    ASSERT_TRUE(s.update_contact("me/c1", person("Anna Neu")));
    ASSERT_TRUE(s.create_contact("me/b1", person("Neu Angelegt")));
    const auto sent = s.next_outgoing();
    ASSERT_TRUE(sent && !sent->op.is_book_op());
    s.unanswered = true;
    s.record_conflict(server_version(s, 0, "Anna Server"), &sent->op);
    // In the test above the flag was cleared, with just a book rename left to send. Here a Create
    // waits, and if the lost answer were forgotten, a create that had already reached the server
    // could be sent a second time.
    EXPECT_TRUE(s.unanswered);
    const auto next = s.next_outgoing();
    ASSERT_TRUE(next);
    EXPECT_TRUE(std::holds_alternative<PendingOp::Create>(next->op.op));
}

TEST(ConflictList, NamesEachConflictFromTheLocalCardElseTheServersVersion) {
    auto s = sample();
    s.conflicts["me/c1"] = server_version(s, 0, "Anna Server");
    s.conflicts["me/g1"] = std::nullopt;
    s.conflicts["me/gone"] = Json::object({{"name", Json::object({{"full", "Nur Server"}})}});
    s.conflicts["me/lost"] = std::nullopt;
    s.conflicts["nokey"] = std::nullopt;
    // The result is in key order. c1 shows the local name although the server's version has
    // another, g1 is named from its local card although the server deleted it, and gone has no
    // local card, so the server's name is used. With neither source the name is empty. The last
    // member is true where no server version is stored.
    EXPECT_EQ(s.conflict_list(), (std::vector<ConflictInfo>{{"me/c1", "Anna Berg", false},
                                                            {"me/g1", "Team Süd", true},
                                                            {"me/gone", "Nur Server", false},
                                                            {"me/lost", "", true},
                                                            {"nokey", "", true}}));
}

TEST(ResolveConflict, EitherWay) {
    // The two flags span four combinations, one per entry below, and check looks at the state
    // after the conflict is resolved.
    struct Case {
        const char* name;
        bool deleted_on_server;
        bool keep_local;
        std::function<void(const ContactsState&)> check;
    };
    const std::vector<Case> cases = {
        {"the server deleted it, its deletion wins", true, false,
         [](const ContactsState& s) {
             // The edit made before the conflict had queued an update; it has to go together with
             // the card, or it would be sent for a card that no longer exists.
             EXPECT_FALSE(s.contact("me/c1"));
             EXPECT_TRUE(s.queue.empty());
         }},
        {"the server changed it, its version wins", false, false,
         [](const ContactsState& s) {
             EXPECT_EQ(s.contact("me/c1")->display_name, "Anna Server");
             EXPECT_TRUE(s.queue.empty());
         }},
        {"the server deleted it, the local card is made again", true, true,
         [](const ContactsState& s) {
             // The card is looked up by its old key and found under a new local one, so keys held
             // from before the conflict keep working.
             const auto again = s.contact("me/c1");
             ASSERT_TRUE(again);
             EXPECT_TRUE(again->key.starts_with("me/local-"));
             EXPECT_EQ(again->given, "Anna Neu");
             ASSERT_EQ(s.queue.size(), 1u);
             EXPECT_EQ(object_key("me", std::get<PendingOp::Create>(s.queue[0].op).local_id),
                       again->key);
             // In JMAP the server assigns the id when an object is created, so the old one must
             // not stay in the raw card.
             EXPECT_FALSE(s.cards[*s.card_index(again->key)].raw.contains("id"));
         }},
        {"the server changed it, the local change overwrites it", false, true,
         [](const ContactsState& s) {
             EXPECT_EQ(s.contact("me/c1")->given, "Anna Neu");
             ASSERT_EQ(s.queue.size(), 1u);
             const auto& update = std::get<PendingOp::Update>(s.queue[0].op);
             // The update no longer carries an earlier server version as its base, and it is
             // offered for sending again, since the conflict that held it back is gone.
             EXPECT_EQ(update.base, std::nullopt);
             EXPECT_EQ(s.next_outgoing()->op.object_id(), "c1");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sample();
        // Sets up the same start for the four cases: a queued update, an unconfirmed card and a
        // conflict. next_outgoing must return nothing here, because the one queued operation is
        // blocked.
        ASSERT_TRUE(s.update_contact("me/c1", person("Anna Neu")));
        s.unconfirmed.insert("me/c1");
        s.conflicts["me/c1"] =
            c.deleted_on_server ? std::nullopt : std::optional(server_version(s, 0, "Anna Server"));
        ASSERT_FALSE(s.next_outgoing());

        const auto untouched = s;
        // A key without a conflict returns false and must leave the state as it was, whichever way
        // was chosen.
        EXPECT_FALSE(s.resolve_conflict("me/c2", c.keep_local));
        EXPECT_EQ(s, untouched);

        EXPECT_TRUE(s.resolve_conflict("me/c1", c.keep_local));
        EXPECT_TRUE(s.conflicts.empty());
        // In three of the four cases the entry must be gone. The fourth, overwriting the server's
        // changed card, makes no statement about it.
        if (!c.keep_local || c.deleted_on_server) {
            EXPECT_FALSE(s.unconfirmed.contains("me/c1"));
        }
        c.check(s);
    }
}

TEST(ResolveConflict, TheServersVersionBringsBackACardDeletedHere) {
    auto s = sample();
    // Deleting removes the card and queues a Destroy. Taking the server's version has to undo
    // both: the card is rebuilt from the conflict, and the Destroy leaves the queue.
    ASSERT_TRUE(s.delete_contact("me/c3"));
    s.conflicts["me/c3"] = state_samples::card("c3", "urn:c3", {"b2"}, "Clara Server");
    EXPECT_TRUE(s.resolve_conflict("me/c3", false));
    EXPECT_EQ(s.contact("me/c3")->display_name, "Clara Server");
    EXPECT_TRUE(s.queue.empty());
}

// A change given up after refusals is no longer queued: keeping it queues it again, over the
// server's copy, and taking the server's copy queues nothing.
TEST(ResolveConflict, AGivenUpChangeGoesOutAgainWhenKept) {
    struct Case {
        const char* name;
        std::function<void(ContactsState&)> edit;
        bool keep_local;
        std::function<void(const ContactsState&)> check;
    };
    // The edits and checks return nothing because the ASSERT macros of GoogleTest can be used only
    // in functions that return void.
    const auto update = [](ContactsState& s) {
        ASSERT_TRUE(s.update_contact("me/c3", person("Clara Neu")));
    };
    const auto destroy = [](ContactsState& s) { ASSERT_TRUE(s.delete_contact("me/c3")); };
    const std::vector<Case> cases = {
        {"update kept", update, true,
         [](const ContactsState& s) {
             ASSERT_EQ(s.queue.size(), 1u);
             const auto& op = std::get<PendingOp::Update>(s.queue[0].op);
             EXPECT_EQ(op.base, std::nullopt);
             // The operation is queued afresh, so its count of refusals starts again at zero.
             EXPECT_EQ(s.queue[0].refusals, 0u);
             // The difference from the server's copy, which differs in the name.
             EXPECT_TRUE(s.next_outgoing()->payload.contains("name"));
         }},
        {"update dropped", update, false,
         [](const ContactsState& s) {
             EXPECT_TRUE(s.queue.empty());
             EXPECT_EQ(s.contact("me/c3")->display_name, "Clara Server");
         }},
        {"destroy kept", destroy, true,
         [](const ContactsState& s) {
             ASSERT_EQ(s.queue.size(), 1u);
             EXPECT_EQ(std::get<PendingOp::Destroy>(s.queue[0].op).base, std::nullopt);
             EXPECT_FALSE(s.contact("me/c3"));
         }},
        {"destroy dropped", destroy, false,
         [](const ContactsState& s) {
             EXPECT_TRUE(s.queue.empty());
             EXPECT_EQ(s.contact("me/c3")->display_name, "Clara Server");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sample();
        // The server's copy must be made before the edit: the destroy cases take c3 out of the
        // cards, and index 2 would then no longer be that card.
        const Json server = server_version(s, 2, "Clara Server");
        c.edit(s);
        const auto sent = s.next_outgoing();
        ASSERT_TRUE(sent);
        // count_refusal returns the running total, so the loop expects 1, 2 and so on up to
        // REFUSALS_TO_GIVE_UP.
        for (std::uint32_t i = 1; i <= REFUSALS_TO_GIVE_UP; ++i)
            EXPECT_EQ(s.count_refusal(sent->op), i);
        // Giving up moves the change from the queue into a conflict with the server's copy. The
        // second call finds no such operation in the queue and returns false.
        EXPECT_TRUE(s.give_up_op(sent->op, server));
        EXPECT_TRUE(s.queue.empty());
        EXPECT_FALSE(s.give_up_op(sent->op, server)); // once only
        EXPECT_EQ(s.conflicts.at("me/c3"), server);
        EXPECT_TRUE(s.resolve_conflict("me/c3", c.keep_local));
        c.check(s);
    }
}

TEST(ResolveConflict, AnOldLocalKeyFindsTheConflictUnderTheServerKey) {
    auto s = sample();
    // The alias maps the full local key to the bare server id, so me/local-4 leads to me/c1. The
    // conflict there is a deletion, and with keep_local false the card goes as well.
    s.aliases["me/local-4"] = "c1";
    s.conflicts["me/c1"] = std::nullopt;
    EXPECT_TRUE(s.resolve_conflict("me/local-4", false));
    EXPECT_TRUE(s.conflicts.empty());
    EXPECT_FALSE(s.contact("me/c1"));
}

} // namespace
} // namespace ostrel_jmap_contacts::state
