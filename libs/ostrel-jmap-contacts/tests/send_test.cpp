// The send step of the sync rounds against the in-process JMAP contacts server.

#include "state_samples.hpp"
#include "sync_fixture.hpp"

#include <csignal>
#include <fstream>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

extern char** environ;

namespace ostrel_jmap_contacts::state {
namespace {

using state_samples::person;

constexpr const char* CHILD_DIR = "OSTREL_CONTACTS_SEND_CHILD_DIR";

std::string given_of(const Json& card) {
    return mapping::contact_from_card(card).given;
}

// Each object that a /set call was asked to change, in order: "create Dora", "update C1",
// "destroy C3", and the same with "book " in front for address books.
std::vector<std::string> set_log(const FakeContactsServer& server) {
    std::vector<std::string> log;
    for (const auto& call : server.calls()) {
        const std::string method = call[0];
        if (!method.ends_with("/set"))
            continue;
        const bool book = method.starts_with("AddressBook");
        const std::string prefix = book ? "book " : "";
        const Json& args = call[1];
        if (args.contains("create"))
            for (const auto& object : args["create"])
                log.push_back(prefix + "create " +
                              (book ? object["name"].get<std::string>() : given_of(object)));
        if (args.contains("update"))
            for (auto it = args["update"].begin(); it != args["update"].end(); ++it)
                log.push_back(prefix + "update " + it.key());
        if (args.contains("destroy"))
            for (const auto& id : args["destroy"])
                log.push_back(prefix + "destroy " + id.get<std::string>());
    }
    return log;
}

class Send : public SyncFixture {
protected:
    // Books B1 (default) and B2; Anna in B1, Bernd in both, Clara in B2. Starts the sync and
    // waits for the three cards.
    void seed_and_start(bool with_cache = false) {
        {
            auto l = server.lock();
            server.books["A"].push_back(Json::object({{"id", "B2"}, {"name", "Privat"}}));
            anna = server.put_card("A", server_card("Anna"));
            auto both = server_card("Bernd");
            both["addressBookIds"]["B2"] = true;
            bernd = server.put_card("A", both);
            clara = server.put_card("A", server_card("Clara", "B2"));
        }
        start_logged(with_cache);
        ASSERT_TRUE(eventually([&] { return card_count() == 3; }));
    }

    // Starts the sync with its log lines kept in `lines`.
    void start_logged(bool with_cache) {
        start(with_cache);
        handle->shared()->set_log([this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
    }

    std::vector<std::string> logged() {
        std::lock_guard lock(mutex);
        return lines;
    }
    // A log line that holds every one of `parts`.
    bool logged_with(std::initializer_list<std::string> parts) {
        const auto all = logged();
        return std::any_of(all.begin(), all.end(), [&](const std::string& line) {
            return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                return line.find(part) != std::string::npos;
            });
        });
    }

    // The objects each API request's /set calls asked to change, one list per request.
    std::vector<std::vector<std::string>> set_requests() {
        std::vector<std::vector<std::string>> out;
        for (const auto& request : server.requests()) {
            std::vector<std::string> objects;
            for (const auto& call : request["methodCalls"]) {
                if (!call[0].get<std::string>().ends_with("/set"))
                    continue;
                const Json& args = call[1];
                if (args.contains("create"))
                    for (const auto& object : args["create"])
                        objects.push_back(
                            "create " +
                            object[object.contains("uid") ? "uid" : "name"].get<std::string>());
                if (args.contains("update"))
                    for (auto it = args["update"].begin(); it != args["update"].end(); ++it)
                        objects.push_back("update " + it.key());
                if (args.contains("destroy"))
                    for (const auto& id : args["destroy"])
                        objects.push_back("destroy " + id.get<std::string>());
            }
            if (!objects.empty())
                out.push_back(std::move(objects));
        }
        return out;
    }

    std::optional<Json> stored_conflict(const std::string& key) {
        return quietly([&](ContactsState& s) -> std::optional<Json> {
            const auto it = s.conflicts.find(key);
            return it == s.conflicts.end() ? std::nullopt : it->second;
        });
    }

    std::optional<Json> on_server(const std::string& id) {
        auto l = server.lock();
        return server.card("A", id);
    }
    std::string server_given(const std::string& id) {
        const auto card = on_server(id);
        return card ? given_of(*card) : std::string("(none)");
    }

    // How many of the server's `cards` have the given name `given`.
    static std::ptrdiff_t cards_named(const std::vector<Json>& cards, std::string_view given) {
        return std::count_if(cards.begin(), cards.end(),
                             [&](const Json& card) { return given_of(card) == given; });
    }
    // How many of the server's `books` have the name `name`.
    static std::ptrdiff_t books_named(const std::vector<Json>& books, std::string_view name) {
        return std::count_if(books.begin(), books.end(),
                             [&](const Json& book) { return book["name"] == name; });
    }

    std::size_t offline_count() {
        std::size_t n = 0;
        for (const auto& e : heard())
            n += e == ContactsEvent{ContactsEvent::Connection{false}};
        return n;
    }

    std::optional<bool> last_connection() {
        std::optional<bool> last;
        for (const auto& e : heard())
            if (const auto* c = std::get_if<ContactsEvent::Connection>(&e.value))
                last = c->reachable;
        return last;
    }

    std::string anna, bernd, clara;
    std::vector<std::string> lines;
};

// ---- refusals --------------------------------------------------------------------------------

TEST_F(Send, ARefusalTakesTheLocalEditBackAndSaysWhy) {
    seed_and_start();
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<bool()> restored;
    };
    std::string new_key;
    const std::vector<Case> cases = {
        {"create", [&] { new_key = handle->create_contact("A/B1", person("Dora"))->key; },
         [&] { return !handle->contact(new_key) && card_count() == 3; }},
        {"update", [&] { ASSERT_TRUE(handle->update_contact("A/" + anna, person("Anna Neu"))); },
         [&] { return handle->contact("A/" + anna)->display_name == "Anna"; }},
        {"destroy", [&] { ASSERT_TRUE(handle->delete_contact("A/" + clara)); },
         [&] { return handle->contact("A/" + clara).has_value(); }},
        {"book create", [&] { new_key = handle->create_address_book("Neu")->key; },
         [&] { return !handle->address_book(new_key); }},
        {"book update", [&] { ASSERT_TRUE(handle->rename_address_book("A/B2", "Daheim")); },
         [&] { return handle->address_book("A/B2")->name == "Privat"; }},
        {"book destroy", [&] { ASSERT_TRUE(handle->delete_address_book("A/B2")); },
         [&] {
             // Clara comes back with the book, and Bernd, who stayed in B1, gets it back from
             // the full fetch that follows.
             const auto in_b2 = handle->contacts_in_book("A/B2");
             return handle->address_book("A/B2") && in_b2.size() == 2;
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        {
            auto l = server.lock();
            server.refuse_next_set = Json::object(
                {{"type", "forbidden"}, {"description", std::string("Nein ") + cases[i].name}});
        }
        cases[i].edit();
        ASSERT_TRUE(eventually([&] { return problems().size() == i + 1; }));
        EXPECT_EQ(problems().back(), std::string("forbidden: Nein ") + cases[i].name);
        EXPECT_TRUE(eventually(cases[i].restored));
        // The people module hears that it must read the restored state.
        EXPECT_TRUE(eventually([&] {
            const auto got = heard();
            return !got.empty() && got.back() == ContactsEvent{ContactsEvent::Changed{}};
        }));
        EXPECT_EQ(queue_size(), 0u);
    }
    auto l = server.lock();
    EXPECT_EQ(server.cards("A").size(), 3u);
    EXPECT_EQ(server.books["A"].size(), 2u);
}

// A whole request refused for the one object it would change, on every try.
struct WholeRefusal {
    const char* name;
    int status;
    const char* problem; // JMAP request error type; empty: a plain answer
    const char* reason;  // what the log says of it
    bool keep_local;     // how the user settles the conflict afterwards
};

class SendRefusedWhole : public Send, public ::testing::WithParamInterface<WholeRefusal> {};

TEST_P(SendRefusedWhole, OthersGoOnAndTheRefusedChangeBecomesAConflict) {
    const auto& c = GetParam();
    seed_and_start();
    ASSERT_TRUE(eventually([&] { return rounds() >= 1; }));
    const auto key = "A/" + anna;
    // The change the server will not take is first in the queue; ten that it takes follow.
    quietly([&](ContactsState& s) {
        ASSERT_TRUE(s.update_contact(key, person("Anna Lokal")));
        ASSERT_TRUE(s.update_contact("A/" + bernd, person("Bernd Neu")));
        ASSERT_TRUE(s.delete_contact("A/" + clara));
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(s.create_contact("A/B1", person("Neu" + std::to_string(i))));
    });
    std::string erik;
    {
        auto l = server.lock();
        server.refuse_requests_for[anna] = {c.status, c.problem};
        erik = server.put_card("A", server_card("Erik")); // another client's change
    }
    server.forget_calls();

    for (std::uint32_t pass = 1; pass <= REFUSALS_TO_GIVE_UP; ++pass) {
        SCOPED_TRACE(pass);
        next_round();
        // The ten reached the server and its own change came back, from the first pass on.
        EXPECT_EQ(server_given(bernd), "Bernd Neu");
        EXPECT_FALSE(on_server(clara));
        {
            auto l = server.lock();
            EXPECT_EQ(server.cards("A").size(), 11u);
        }
        EXPECT_TRUE(handle->contact("A/" + erik));
        EXPECT_EQ(server_given(anna), "Anna");
        EXPECT_EQ(handle->contact(key)->given, "Anna Lokal");
        EXPECT_EQ(queue_size(), pass < REFUSALS_TO_GIVE_UP ? 1u : 0u);
        EXPECT_EQ(handle->conflicts().empty(), pass < REFUSALS_TO_GIVE_UP);
        EXPECT_TRUE(logged_with({key, c.reason, std::to_string(pass)}));
    }
    EXPECT_EQ(heard_count<ContactsEvent::Connection>(), 0u); // never offline
    // One object per request, so that the refusals name the one at fault.
    const auto requests = set_requests();
    EXPECT_TRUE(std::all_of(requests.begin(), requests.end(),
                            [](const auto& objects) { return objects.size() == 1; }));
    EXPECT_EQ(
        std::count(requests.begin(), requests.end(), std::vector<std::string>{"update " + anna}),
        REFUSALS_TO_GIVE_UP);
    EXPECT_EQ(requests.size(), 10u + REFUSALS_TO_GIVE_UP);

    // Both copies are kept and shown as a conflict, and the log says why.
    EXPECT_EQ(handle->conflicts(), (std::vector<ConflictInfo>{{key, "Anna Lokal", false}}));
    EXPECT_EQ(heard_count<ContactsEvent::Conflicts>(), 1u);
    const auto server_copy = stored_conflict(key);
    ASSERT_TRUE(server_copy);
    EXPECT_EQ(given_of(*server_copy), "Anna");
    EXPECT_TRUE(logged_with({key, c.reason, "Konflikt"}));

    {
        auto l = server.lock();
        server.refuse_requests_for.clear();
    }
    handle->resolve_conflict(key, c.keep_local);
    next_round();
    EXPECT_EQ(queue_size(), 0u);
    const auto expected = c.keep_local ? "Anna Lokal" : "Anna";
    EXPECT_EQ(server_given(anna), expected);
    EXPECT_EQ(handle->contact(key)->given, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SendRefusedWhole,
    ::testing::Values(WholeRefusal{"Forbidden", 403, "", "Http { status: 403 }", true},
                      WholeRefusal{"NotRequest", 400, "notRequest", "notRequest", false},
                      WholeRefusal{"Unreadable", 200, "", "Malformed", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that fails every request the same way, as a maintenance page, a proxy's refusal or a
// stale API address does, says nothing about the changes: the queue waits whole, however many
// rounds it lasts, and goes out once the server answers again.
struct ServerDown {
    const char* name;
    int status;
};

class SendServerDown : public Send, public ::testing::WithParamInterface<ServerDown> {};

TEST_P(SendServerDown, TheQueueWaitsWholeAndGoesOutAfterwards) {
    seed_and_start();
    ASSERT_TRUE(eventually([&] { return rounds() >= 1; }));
    quietly([&](ContactsState& s) {
        ASSERT_TRUE(s.update_contact("A/" + anna, person("Anna Neu")));
        ASSERT_TRUE(s.rename_address_book("A/B2", "Daheim"));
        ASSERT_TRUE(s.delete_contact("A/" + clara));
        ASSERT_TRUE(s.create_contact("A/B1", person("Dora")));
    });
    const auto queued = quietly([](ContactsState& s) { return s.queue; });
    {
        auto l = server.lock();
        server.refuse_every_request = {GetParam().status, ""};
    }
    server.forget_calls();
    handle->request_sync();
    ASSERT_TRUE(eventually([&] { return offline_count() == 1; }));
    // Each round asks the same while the queue stays; a round is over once its requests are in.
    const auto per_round = server.requests().size();
    ASSERT_GT(per_round, 0u);
    for (int round = 2; round <= 10; ++round) {
        SCOPED_TRACE(round);
        const auto before = server.requests().size();
        handle->request_sync();
        ASSERT_TRUE(eventually([&] {
            return server.requests().size() >= before + per_round || queue_size() != queued.size();
        }));
    }
    EXPECT_EQ(quietly([](ContactsState& s) { return s.queue; }), queued);
    EXPECT_TRUE(quietly([](ContactsState& s) {
        return std::all_of(s.queue.begin(), s.queue.end(),
                           [](const PendingOp& op) { return op.refusals == 0; });
    }));
    EXPECT_TRUE(handle->conflicts().empty());
    EXPECT_TRUE(problems().empty());
    EXPECT_EQ(handle->contact("A/" + anna)->given, "Anna Neu");
    EXPECT_EQ(handle->address_book("A/B2")->name, "Daheim");
    EXPECT_EQ(last_connection(), false);

    {
        auto l = server.lock();
        server.refuse_every_request.reset();
    }
    next_round();
    EXPECT_EQ(queue_size(), 0u);
    EXPECT_EQ(server_given(anna), "Anna Neu");
    EXPECT_FALSE(on_server(clara));
    EXPECT_EQ(last_connection(), true);
    auto l = server.lock();
    EXPECT_EQ(cards_named(server.cards("A"), "Dora"), 1);
    EXPECT_EQ(books_named(server.books["A"], "Daheim"), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, SendServerDown,
                         ::testing::Values(ServerDown{"MaintenancePage", 200},
                                           ServerDown{"ProxyForbidden", 403},
                                           ServerDown{"StaleApiAddress", 404}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a round does to the refusals counted for a change: a refusal adds one, a busy or
// unreachable server neither adds nor resets, and another answer to the change starts over.
enum class RoundKind : std::uint8_t { Refused, Busy, Unreachable, Conflict };

struct RefusalRow {
    const char* name;
    // Each round and the refusals counted after it; none: the change left the queue.
    std::vector<std::pair<RoundKind, std::optional<std::uint32_t>>> rounds;
};

class SendRefusalCount : public Send, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(SendRefusalCount, OnlyRefusalsWithoutAnotherAnswerBetweenThemAddUp) {
    seed_and_start();
    ASSERT_TRUE(eventually([&] { return rounds() >= 1; }));
    const auto key = "A/" + anna;
    quietly([&](ContactsState& s) { ASSERT_TRUE(s.update_contact(key, person("Anna Lokal"))); });
    {
        auto l = server.lock();
        server.refuse_requests_for[anna] = {403, ""};
    }
    const auto refusals = [&] {
        return quietly([](ContactsState& s) -> std::optional<std::uint32_t> {
            if (s.queue.empty())
                return std::nullopt;
            return s.queue.front().refusals;
        });
    };
    int step = 0;
    for (const auto& [kind, expected] : GetParam().rounds) {
        SCOPED_TRACE(++step);
        switch (kind) {
        case RoundKind::Refused:
            next_round();
            break;
        case RoundKind::Busy: {
            {
                auto l = server.lock();
                server.http_errors = 1; // the base check of Anna's update
            }
            next_round();
            break;
        }
        case RoundKind::Unreachable: {
            const auto before = offline_count();
            {
                auto l = server.lock();
                server.refuse = true;
            }
            handle->request_sync();
            ASSERT_TRUE(eventually([&] { return offline_count() > before; }));
            auto l = server.lock();
            server.refuse = false;
            break;
        }
        case RoundKind::Conflict: {
            rename_on_server(anna, "Anna Fremd");
            next_round();
            ASSERT_EQ(handle->conflicts().size(), 1u);
            EXPECT_EQ(refusals(), 0u);
            // Kept, the change goes out again over the server's copy in the round this wakes,
            // and is refused again.
            const auto before = rounds();
            handle->resolve_conflict(key, true);
            ASSERT_TRUE(eventually([&] { return rounds() > before; }));
            break;
        }
        }
        EXPECT_EQ(refusals(), expected);
    }
    EXPECT_EQ(handle->conflicts(), (std::vector<ConflictInfo>{{key, "Anna Lokal", false}}));
    EXPECT_EQ(handle->contact(key)->given, "Anna Lokal");
}

using enum RoundKind;
INSTANTIATE_TEST_SUITE_P(
    Rows, SendRefusalCount,
    ::testing::Values(
        RefusalRow{
            "BusyAndUnreachableRoundsNeitherAddNorReset",
            {{Refused, 1}, {Busy, 1}, {Refused, 2}, {Unreachable, 2}, {Refused, std::nullopt}}},
        RefusalRow{
            "AConflictStartsTheCountOver",
            {{Refused, 1}, {Refused, 2}, {Conflict, 1}, {Refused, 2}, {Refused, std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Send, RefusedCreatesAndBookChangesLeaveTheQueueToo) {
    seed_and_start();
    ASSERT_TRUE(eventually([&] { return rounds() >= 1; }));
    std::string dora;
    quietly([&](ContactsState& s) {
        dora = s.create_contact("A/B1", person("Dora"))->key;
        ASSERT_TRUE(s.rename_address_book("A/B2", "Daheim"));
        ASSERT_TRUE(s.update_contact("A/" + bernd, person("Bernd Neu")));
    });
    const auto dora_uid =
        quietly([&](ContactsState& s) { return s.cards[*s.card_index(dora)].raw["uid"]; });
    {
        auto l = server.lock();
        server.refuse_requests_for[dora_uid] = {403, ""};
        server.refuse_requests_for["B2"] = {400, "notRequest"};
    }
    for (std::uint32_t pass = 1; pass <= REFUSALS_TO_GIVE_UP; ++pass)
        next_round();
    EXPECT_EQ(server_given(bernd), "Bernd Neu");
    EXPECT_EQ(queue_size(), 0u);
    // The new card stays here as a conflict without a server copy.
    EXPECT_EQ(handle->conflicts(), (std::vector<ConflictInfo>{{dora, "Dora", true}}));
    EXPECT_TRUE(handle->contact(dora));
    EXPECT_TRUE(logged_with({dora, "Http { status: 403 }", "Konflikt"}));
    // A book has no conflicts to show: its change is taken back and the user is told.
    EXPECT_EQ(handle->address_book("A/B2")->name, "Privat");
    EXPECT_EQ(problems(),
              (std::vector<std::string>{R"(Request { status: 400, kind: "notRequest" })"}));
    EXPECT_TRUE(logged_with({"A/B2", "notRequest", "zurückgenommen"}));
    {
        auto l = server.lock();
        EXPECT_EQ(cards_named(server.cards("A"), "Dora"), 0);
        EXPECT_EQ(books_named(server.books["A"], "Privat"), 1);
    }
}

TEST_F(Send, RefusalsAreCountedAcrossARestart) {
    seed_and_start(true);
    ASSERT_TRUE(eventually([&] { return rounds() >= 1; }));
    const auto key = "A/" + anna;
    {
        auto l = server.lock();
        server.refuse_requests_for[anna] = {403, ""};
    }
    ASSERT_TRUE(handle->update_contact(key, person("Anna Lokal")));
    ASSERT_TRUE(eventually([&] { return logged_with({key, "1. Mal"}); }));
    stop();
    start_logged(true); // its first round is the second pass
    ASSERT_TRUE(eventually([&] { return logged_with({key, "2. Mal"}) && rounds() >= 1; }));
    next_round();
    EXPECT_EQ(queue_size(), 0u);
    EXPECT_EQ(handle->conflicts(), (std::vector<ConflictInfo>{{key, "Anna Lokal", false}}));
}

// An answer to a create that cannot be read may hide a card that was made: it is looked up by
// its uid before it goes out again, and nothing is pulled in beside it meanwhile.
TEST_F(Send, AnUnreadableAnswerToACreateIsLookedUpNextTime) {
    seed_and_start();
    ASSERT_TRUE(eventually([&] { return rounds() >= 1; }));
    std::string dora;
    quietly([&](ContactsState& s) { dora = s.create_contact("A/B1", person("Dora"))->key; });
    const auto uid =
        quietly([&](ContactsState& s) { return s.cards[*s.card_index(dora)].raw["uid"]; });
    {
        auto l = server.lock();
        server.refuse_requests_for[uid] = {200, ""};
    }
    server.forget_calls();
    handle->request_sync();
    ASSERT_TRUE(eventually([&] { return offline_count() == 1; }));
    EXPECT_TRUE(quietly([](ContactsState& s) { return s.unanswered; }));
    EXPECT_EQ(server.count("AddressBook/get"), 0u);
    {
        auto l = server.lock();
        server.refuse_requests_for.clear();
    }
    next_round();
    EXPECT_EQ(server.methods().front(), "ContactCard/query");
    EXPECT_EQ(queue_size(), 0u);
    EXPECT_FALSE(handle->contact(dora)->key.starts_with("A/local-"));
    auto l = server.lock();
    EXPECT_EQ(cards_named(server.cards("A"), "Dora"), 1);
}

TEST_F(Send, ABusyServerKeepsTheChangeQueuedAndThePullGoesOn) {
    seed_and_start();
    ASSERT_TRUE(eventually([&] { return rounds() >= 1; }));
    quietly(
        [&](ContactsState& s) { ASSERT_TRUE(s.update_contact("A/" + anna, person("Anna Neu"))); });
    std::string erik;
    {
        auto l = server.lock();
        server.http_errors = 1; // the base check of Anna's update
        erik = server.put_card("A", server_card("Erik"));
    }
    next_round();
    EXPECT_TRUE(handle->contact("A/" + erik));
    EXPECT_EQ(queue_size(), 1u);
    EXPECT_EQ(server_given(anna), "Anna");
    EXPECT_EQ(quietly([](ContactsState& s) { return s.queue.front().refusals; }), 0u);
    next_round();
    EXPECT_EQ(queue_size(), 0u);
    EXPECT_EQ(server_given(anna), "Anna Neu");
}

// ---- conflicts -------------------------------------------------------------------------------

struct ConflictCase {
    const char* name;
    bool deleted_on_server;
    bool keep_local;
};

class SendConflict : public Send, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(SendConflict, AMovedServerCardWaitsForTheUsersChoice) {
    const auto& c = GetParam();
    seed_and_start();
    const auto key = "A/" + anna;
    if (c.deleted_on_server) {
        auto l = server.lock();
        server.remove_card("A", anna);
    } else {
        rename_on_server(anna, "Anna Server");
    }
    quietly([&](ContactsState& s) {
        ASSERT_TRUE(s.update_contact(key, person("Anna Lokal")));
        ASSERT_TRUE(s.update_contact("A/" + bernd, person("Bernd Lokal")));
    });
    server.forget_calls();
    handle->request_sync();
    ASSERT_TRUE(eventually([&] { return heard_count<ContactsEvent::Conflicts>() == 1; }));
    // The later card still went out; the conflicting one did not.
    ASSERT_TRUE(eventually([&] { return server_given(bernd) == "Bernd Lokal"; }));
    EXPECT_EQ(set_log(server), std::vector<std::string>{"update " + bernd});
    EXPECT_EQ(handle->conflicts(),
              (std::vector<ConflictInfo>{{key, "Anna Lokal", c.deleted_on_server}}));
    EXPECT_EQ(on_server(anna).has_value(), !c.deleted_on_server);

    handle->resolve_conflict(key, c.keep_local); // wakes the sync
    ASSERT_TRUE(eventually([&] { return queue_size() == 0; }));
    next_round();
    EXPECT_TRUE(handle->conflicts().empty());
    auto l = server.lock();
    const auto cards = server.cards("A");
    l.unlock();
    const auto annas = cards_named(cards, "Anna Lokal");
    const auto local = handle->contact(key);
    if (c.keep_local) {
        // The local change reached the server, as an overwrite or as a new card.
        EXPECT_EQ(annas, 1);
        ASSERT_TRUE(local);
        EXPECT_EQ(local->given, "Anna Lokal");
        EXPECT_EQ(local->key != key, c.deleted_on_server); // the old key aliased to the new card
        EXPECT_EQ(local->key.starts_with("A/local-"), false);
    } else {
        EXPECT_EQ(annas, 0);
        EXPECT_EQ(local.has_value(), !c.deleted_on_server);
        if (local) {
            EXPECT_EQ(local->display_name, "Anna Server");
        }
        EXPECT_EQ(on_server(anna).has_value(), !c.deleted_on_server);
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, SendConflict,
                         ::testing::Values(ConflictCase{"ChangedKeepLocal", false, true},
                                           ConflictCase{"ChangedTakeServer", false, false},
                                           ConflictCase{"DeletedKeepLocal", true, true},
                                           ConflictCase{"DeletedTakeServer", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- restarts --------------------------------------------------------------------------------

// Five edits, made while the server cannot be reached.
void edit_offline(ContactsHandle& handle) {
    const auto key = [&](std::string_view name) { return handle.search(name).at(0)->key; };
    ASSERT_TRUE(handle.update_contact(key("Anna"), person("Anna Neu")));
    ASSERT_TRUE(handle.create_contact("A/B1", person("Dora")));
    ASSERT_TRUE(handle.create_address_book("Neu"));
    ASSERT_TRUE(handle.delete_contact(key("Clara")));
    ASSERT_TRUE(handle.rename_address_book("A/B2", "Daheim"));
}

// The first column of the first row of `query` on the saved file, as text; empty when none.
std::string saved(const fs::path& file, const char* query) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr)
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

std::size_t saved_queue_rows(const fs::path& file) {
    const auto rows = saved(file, "SELECT COUNT(*) FROM queue");
    return rows.empty() ? 0 : std::stoul(rows);
}

bool saved_unanswered(const fs::path& file) {
    const auto small =
        Json::parse(saved(file, "SELECT value FROM meta WHERE key = 'small'"), nullptr, false);
    return small.is_object() && small.value("unanswered", false);
}

// Run only as the child of the restart test: edits offline, waits until they are saved, says so
// and waits to be killed.
TEST(SendChild, DISABLED_EditsOfflineUntilKilled) {
    const char* dir = std::getenv(CHILD_DIR);
    ASSERT_NE(dir, nullptr);
    ContactsHandle handle({}, false);
    SyncSetup setup;
    setup.cache_path = fs::path(dir) / "kontakte.sqlite";
    setup.interval = 1h;
    setup.shared = handle.shared();
    setup.remote = std::make_unique<ClientRemote>("https://127.0.0.1:1/jmap/session");
    std::thread([setup = std::move(setup)]() mutable { run_sync(std::move(setup)); }).detach();
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (handle.search("Clara").empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    edit_offline(handle);
    while (saved_queue_rows(fs::path(dir) / "kontakte.sqlite") != 5 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    std::ofstream(fs::path(dir) / "ready") << "ready\n";
    std::this_thread::sleep_for(60s);
    ADD_FAILURE() << "not killed";
}

class SendRestart : public Send, public ::testing::WithParamInterface<bool> {
protected:
    // The child edits offline and is killed once its edits are saved.
    void edit_in_killed_child() {
        const std::string env = std::string(CHILD_DIR) + "=" + dir.string();
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e)
            envp.push_back(*e);
        envp.push_back(const_cast<char*>(env.c_str()));
        envp.push_back(nullptr);
        std::string exe = fs::read_symlink("/proc/self/exe");
        std::string filter = "--gtest_filter=SendChild.DISABLED_EditsOfflineUntilKilled";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        const bool ready = eventually([&] { return fs::exists(dir / "ready"); });
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(ready);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
};

TEST_P(SendRestart, OfflineEditsReachTheServerInEditOrder) {
    const bool killed = GetParam();
    seed_and_start(true);
    if (killed) {
        stop();
        edit_in_killed_child();
    } else {
        {
            auto l = server.lock();
            server.refuse = true;
        }
        edit_offline(*handle);
        stop();
    }
    {
        auto l = server.lock();
        server.refuse = false;
    }
    server.forget_calls();
    start(true);
    ASSERT_TRUE(eventually([&] { return set_log(server).size() == 5; }));
    next_round();
    EXPECT_EQ(set_log(server),
              (std::vector<std::string>{"update " + anna, "create Dora", "book create Neu",
                                        "destroy " + clara, "book update B2"}));
    EXPECT_EQ(queue_size(), 0u);
    EXPECT_EQ(server_given(anna), "Anna Neu");
    EXPECT_FALSE(on_server(clara));
}

INSTANTIATE_TEST_SUITE_P(Stops, SendRestart, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Killed" : "Clean"; });

// ---- lost answers and shut-down ------------------------------------------------------------

TEST_F(Send, ALostAnswerToACreateLeavesOneCardAndOneBook) {
    seed_and_start();
    for (const std::string method : {"ContactCard/set", "AddressBook/set"}) {
        SCOPED_TRACE(method);
        const bool book = method.starts_with("AddressBook");
        const auto offline_before = offline_count();
        {
            auto l = server.lock();
            server.lose_answer_of = method;
        }
        const auto key = book ? handle->create_address_book("Neu")->key
                              : handle->create_contact("A/B1", person("Dora"))->key;
        ASSERT_TRUE(eventually([&] { return offline_count() == offline_before + 1; }));
        EXPECT_TRUE(quietly([](ContactsState& s) { return s.unanswered; }));
        handle->request_sync();
        ASSERT_TRUE(eventually([&] { return queue_size() == 0; }));
        auto l = server.lock();
        if (book) {
            const auto books = server.books["A"]; // a copy: read again below, unlocked
            ASSERT_EQ(books_named(books, "Neu"), 1);
            l.unlock();
            EXPECT_EQ(handle->address_book(key)->key, "A/" + books.back()["id"].get<std::string>());
        } else {
            const auto cards = server.cards("A");
            ASSERT_EQ(cards_named(cards, "Dora"), 1);
            l.unlock();
            EXPECT_EQ(handle->contact(key)->key, "A/" + cards.back()["id"].get<std::string>());
            EXPECT_EQ(server.count("ContactCard/query"), 1u);
        }
        EXPECT_FALSE(quietly([](ContactsState& s) { return s.unanswered; }));
        // The next create must go out in a round of its own, once the sync is back online,
        // or its lost answer would not be heard as a new loss of the connection.
        ASSERT_TRUE(eventually([&] { return last_connection() == true; }));
    }
}

TEST_F(Send, ACreateWithoutAnAnswerBehindARefusedChangeIsLookedUpOnceThatIsTaken) {
    seed_and_start();
    ASSERT_TRUE(eventually([&] { return rounds() >= 1; }));
    {
        auto l = server.lock();
        server.refuse_requests_for[anna] = {403, ""};
        server.lose_answer_of = "ContactCard/set"; // the create's: the refusal is answered first
    }
    const auto offline_before = offline_count();
    quietly([&](ContactsState& s) {
        ASSERT_TRUE(s.update_contact("A/" + anna, person("Anna Lokal")));
        ASSERT_TRUE(s.create_contact("A/B1", person("Dora")));
    });
    handle->request_sync();
    ASSERT_TRUE(eventually([&] { return offline_count() == offline_before + 1; }));
    {
        auto l = server.lock();
        server.refuse_requests_for.clear();
    }
    const auto queries = server.count("ContactCard/query");
    handle->request_sync();
    ASSERT_TRUE(eventually([&] { return queue_size() == 0; }));
    auto l = server.lock();
    EXPECT_EQ(cards_named(server.cards("A"), "Dora"), 1);
    l.unlock();
    EXPECT_EQ(server.count("ContactCard/query"), queries + 1); // looked up by its uid
    EXPECT_FALSE(quietly([](ContactsState& s) { return s.unanswered; }));
}

TEST_F(Send, WhatIsDeletedAfterACreateGotNoAnswerStaysDeleted) {
    seed_and_start();
    struct Case {
        const char* name;
        bool book;
        bool made; // the server applied the create before the connection broke
    };
    for (const Case c : {Case{"card made", false, true}, Case{"card not made", false, false},
                         Case{"book made", true, true}, Case{"book not made", true, false}}) {
        SCOPED_TRACE(c.name);
        const auto offline_before = offline_count();
        {
            auto l = server.lock();
            if (c.made)
                server.lose_answer_of = c.book ? "AddressBook/set" : "ContactCard/set";
            else
                server.refuse = true;
        }
        const auto key = c.book ? handle->create_address_book("Weg")->key
                                : handle->create_contact("A/B1", person("Weg"))->key;
        ASSERT_TRUE(eventually([&] { return offline_count() == offline_before + 1; }));
        {
            auto l = server.lock();
            server.refuse = false;
        }
        const auto queries = server.count("ContactCard/query");
        if (c.book)
            ASSERT_TRUE(handle->delete_address_book(key));
        else
            ASSERT_TRUE(handle->delete_contact(key));
        ASSERT_TRUE(eventually([&] { return queue_size() == 0; }));
        ASSERT_TRUE(eventually([&] { return last_connection() == true; }));
        next_round();
        {
            auto l = server.lock();
            EXPECT_EQ(cards_named(server.cards("A"), "Weg"), 0);
            EXPECT_EQ(books_named(server.books["A"], "Weg"), 0);
        }
        EXPECT_TRUE(handle->search("Weg").empty());
        const auto books = handle->address_books();
        EXPECT_EQ(std::count_if(books.begin(), books.end(),
                                [](const AddressBookInfo& b) { return b.name == "Weg"; }),
                  0);
        if (!c.book) {
            EXPECT_EQ(server.count("ContactCard/query"), queries + 1); // looked up by its uid
        }
        EXPECT_FALSE(quietly([](ContactsState& s) { return s.unanswered; }));
    }
}

TEST_F(Send, ACreateAcceptedDuringShutdownIsNotSentAgain) {
    seed_and_start(true);
    server.hold("ContactCard/set");
    const auto key = handle->create_contact("A/B1", person("Dora"))->key;
    server.wait_held();
    // A kill now would lead to a look-up by uid at the next start, not to a second card.
    EXPECT_TRUE(eventually([&] { return saved_unanswered(dir / "kontakte.sqlite"); }));
    std::atomic<bool> done{false};
    std::thread closing([&] {
        handle->shutdown();
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return handle->shared()->stop.load(); }));
    // The send is still in flight after the stop (waiting for it runs into the limit), and the
    // shut-down waits for it.
    const auto begin = std::chrono::steady_clock::now();
    handle->shared()->wait_sends(50ms);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 50ms);
    EXPECT_FALSE(done); // waits for the answer
    server.release();
    closing.join();
    stop();

    server.forget_calls();
    start(true);
    ASSERT_TRUE(eventually([&] { return server.count("AddressBook/get") >= 1; }));
    next_round();
    EXPECT_EQ(server.count("ContactCard/set"), 0u);
    EXPECT_EQ(server.count("ContactCard/query"), 0u);
    EXPECT_FALSE(handle->contact(key)->key.starts_with("A/local-"));
    EXPECT_FALSE(saved_unanswered(dir / "kontakte.sqlite"));
    auto l = server.lock();
    EXPECT_EQ(server.cards("A").size(), 4u);
}

// ---- edits during a held send ----------------------------------------------------------------

TEST_F(Send, DeletingTheCardWhoseCreateIsUnderWayDestroysItOnTheServer) {
    seed_and_start();
    std::string dora;
    quietly([&](ContactsState& s) {
        dora = s.create_contact("A/B1", person("Dora"))->key;
        ASSERT_TRUE(s.update_contact("A/" + anna, person("Anna Neu")));
    });
    server.hold("ContactCard/set");
    server.forget_calls();
    handle->request_sync();
    server.wait_held();
    ASSERT_TRUE(handle->delete_contact(dora));
    server.release();
    ASSERT_TRUE(eventually([&] { return queue_size() == 0 && set_log(server).size() == 3; }));
    const auto log = set_log(server);
    EXPECT_EQ(log[0], "create Dora");
    EXPECT_EQ(log[1], "update " + anna);
    EXPECT_TRUE(log[2].starts_with("destroy "));
    EXPECT_EQ(server_given(anna), "Anna Neu");
    auto l = server.lock();
    EXPECT_EQ(server.cards("A").size(), 3u);
    l.unlock();
    next_round();
    EXPECT_FALSE(handle->contact(dora));
    EXPECT_EQ(card_count(), 3u);
}

TEST_F(Send, AConflictResolvedDuringASendDoesNotTakeTheSentOperationsOutcome) {
    seed_and_start();
    rename_on_server(anna, "Anna Server");
    quietly(
        [&](ContactsState& s) { ASSERT_TRUE(s.update_contact("A/" + anna, person("Anna L"))); });
    handle->request_sync();
    ASSERT_TRUE(eventually([&] { return heard_count<ContactsEvent::Conflicts>() == 1; }));

    server.hold("ContactCard/set");
    server.forget_calls();
    ASSERT_TRUE(handle->update_contact("A/" + bernd, person("Bernd L")));
    server.wait_held();
    handle->resolve_conflict("A/" + anna, true); // Anna's update is first in the queue again
    server.release();
    ASSERT_TRUE(eventually([&] { return queue_size() == 0; }));
    next_round();
    EXPECT_EQ(server_given(anna), "Anna L");
    EXPECT_EQ(server_given(bernd), "Bernd L");
    EXPECT_EQ(set_log(server), (std::vector<std::string>{"update " + bernd, "update " + anna}));
}

} // namespace
} // namespace ostrel_jmap_contacts::state
