#include "sync_fixture.hpp"

#include <ostrel_jmap_contacts/persist.hpp>

namespace ostrel_jmap_contacts::state {
namespace {

using Sync = SyncFixture;

TEST_F(Sync, AFirstStartMirrorsTheServerAndLaterChangesComeIncrementally) {
    {
        auto l = server.lock();
        server.books["A"].push_back(Json::object({{"id", "B2"}, {"name", "Privat"}}));
        for (const auto* n : {"Anna", "Bernd", "Clara"})
            server.put_card("A", server_card(n));
    }
    start();
    ASSERT_TRUE(eventually([&] { return card_count() == 3; }));
    ASSERT_TRUE(eventually([&] { return heard_count<ContactsEvent::Changed>() >= 1; }));
    EXPECT_EQ(handle->address_books().size(), 2u);
    EXPECT_EQ(handle->search("bernd").size(), 1u);
    EXPECT_EQ(server.count("ContactCard/get"), 1u);

    std::string added;
    {
        auto l = server.lock();
        added = server.put_card("A", server_card("Dora", "B2"));
    }
    next_round();
    ASSERT_TRUE(eventually([&] { return card_count() == 4; }));
    EXPECT_EQ(server.count("ContactCard/changes"), 1u);
    EXPECT_EQ(server.count("ContactCard/get"), 2u); // the changed card only
    EXPECT_EQ(server.calls().back()[1]["ids"], Json::array({added}));
    EXPECT_TRUE(handle->contact("A/" + added).has_value());

    // The state survives a restart and goes on from its stored card state.
    stop();
    server.forget_calls();
    start();
    ASSERT_TRUE(eventually([&] { return server.count("AddressBook/get") >= 1; }));
    EXPECT_EQ(card_count(), 4u);
    ASSERT_TRUE(eventually([&] { return server.count("ContactCard/changes") == 1; }));
    EXPECT_EQ(server.count("ContactCard/get"), 0u);
}

TEST_F(Sync, ChangesThatCannotBeCalculatedGiveAFullFetchInTheSameRound) {
    {
        auto l = server.lock();
        server.put_card("A", server_card("Anna"));
    }
    start(false);
    ASSERT_TRUE(eventually([&] { return card_count() == 1; }));
    {
        auto l = server.lock();
        server.put_card("A", server_card("Bernd"));
        server.forget_changes("A");
    }
    server.forget_calls();
    next_round();
    ASSERT_TRUE(eventually([&] { return card_count() == 2; }));
    EXPECT_EQ(server.methods(), (std::vector<std::string>{"AddressBook/get", "ContactCard/changes",
                                                          "ContactCard/get"}));
    auto l = server.lock();
    const auto state = server.card_state("A");
    l.unlock();
    EXPECT_EQ(handle->shared()->with_state([](ContactsState& s) { return s.states.at("A"); }),
              state);
}

TEST_F(Sync, ALargeAccountSyncsInGetsTheServerAllows) {
    {
        auto l = server.lock();
        server.max_objects_in_get = 500;
        for (int i = 0; i < 2500; ++i)
            server.put_card("A", server_card("N" + std::to_string(i)));
    }
    start(false);
    ASSERT_TRUE(eventually([&] { return card_count() == 2500; }, 60s));
    for (const auto& c : server.calls())
        if (c[0] == "ContactCard/get") {
            ASSERT_TRUE(c[1]["ids"].is_array() && c[1]["ids"].size() <= 500);
        }
}

TEST_F(Sync, AServerChangeToALocallyEditedCardIsLeftAlone) {
    std::string id;
    {
        auto l = server.lock();
        id = server.put_card("A", server_card("Anna"));
    }
    start(false);
    ASSERT_TRUE(eventually([&] { return card_count() == 1; }));
    // The first round is over, so that the round below is the one that pulls the server's change.
    ASSERT_TRUE(eventually([&] { return rounds() == 1; }));
    fields::Contact mine;
    mine.given = "Anna Lokal";
    // Edited without waking the sync, so that the server's change comes first.
    handle->shared()->with_state(
        [&](ContactsState& s) { ASSERT_TRUE(s.update_contact("A/" + id, mine)); });
    rename_on_server(id, "Anna Server");
    next_round();
    ASSERT_TRUE(eventually([&] { return server.count("ContactCard/changes") >= 1; }));
    EXPECT_EQ(handle->contact("A/" + id)->given, "Anna Lokal");
}

TEST_F(Sync, UnreachableRoundsSayConnectionFalseOnceAndPrincipalsComeEveryTwentiethRound) {
    {
        auto l = server.lock();
        server.refuse = true;
        server.accounts["A"].principals = true;
    }
    start(false);
    ASSERT_TRUE(eventually([&] { return heard_count<ContactsEvent::Connection>() == 1; }));
    for (int i = 0; i < 3; ++i) {
        const auto before = server.request_count();
        handle->request_sync();
        ASSERT_TRUE(eventually([&] { return server.request_count() > before; }));
    }
    EXPECT_EQ(heard_count<ContactsEvent::Connection>(), 1u);
    EXPECT_EQ(std::get<ContactsEvent::Connection>(heard().front().value).reachable, false);
    {
        auto l = server.lock();
        server.refuse = false;
    }
    next_round();
    ASSERT_TRUE(eventually([&] { return heard_count<ContactsEvent::Connection>() == 2; }));
    EXPECT_EQ(std::get<ContactsEvent::Connection>(heard().back().value).reachable, true);
    EXPECT_EQ(server.count("Principal/get"), 1u);
    for (int i = 0; i < 19; ++i)
        next_round();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.count("Principal/get"), 1u);
    next_round(); // the 21st online round
    ASSERT_TRUE(eventually([&] { return server.count("Principal/get") == 2; }));
}

TEST_F(Sync, ARequestDuringARoundStartsTheNextAtOnceAndShutdownEndsAWait) {
    server.hold("AddressBook/get"); // takes the server's lock itself
    start(false);
    server.wait_held();
    handle->request_sync();
    server.release();
    ASSERT_TRUE(eventually([&] { return server.count("AddressBook/get") == 2; }, 10s));
    const auto begin = std::chrono::steady_clock::now();
    stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}

TEST_F(Sync, ACacheWithConflictsGivesChangedThenConflicts) {
    {
        auto shared = std::make_shared<Shared>(std::vector<ContactsAccount>{}, false);
        ASSERT_EQ(persist::start(shared, dir / "kontakte.sqlite"), persist::CacheStart::NotApplied);
        shared->with_state([&](ContactsState& s) {
            s.accounts = {{"A", "ich@firma.de", true, false, false}};
            s.conflicts["A/x"] = std::nullopt;
            s.changes.mark_full_rewrite();
            save_if_dirty(s, *shared);
        });
        shared->writer()->shutdown();
    }
    {
        auto l = server.lock();
        server.refuse = true;
    }
    start();
    ASSERT_TRUE(eventually([&] { return heard().size() >= 3; }));
    const auto got = heard();
    EXPECT_EQ(got[0], ContactsEvent{ContactsEvent::Changed{}});
    EXPECT_EQ(got[1], ContactsEvent{ContactsEvent::Conflicts{}});
    EXPECT_EQ(got[2], (ContactsEvent{ContactsEvent::Connection{false}}));
}

} // namespace
} // namespace ostrel_jmap_contacts::state
