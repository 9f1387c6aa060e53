#include <contacts_test_server/fake_contacts_server.hpp>
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/remote.hpp>
#include <string>
#include <test_support/expected.hpp>
#include <vector>

namespace ostrel_jmap_contacts::remote {
namespace {

using contacts_test_server::ClientRemote;
using contacts_test_server::FakeContactsServer;
using test_support::FailsWith;
using test_support::HoldsValue;

Json parse(const char* text) {
    return Json::parse(text);
}

TEST(MethodResponses, DecodeTable) {
    struct Case {
        const char* args;
        std::string get;     // "ok" or the failure message
        std::string set;     //
        std::string changes; //
    };
    const std::vector<Case> cases = {
        {"{}", "ok", "ok", "missing field `newState`"},
        {R"({"accountId":"A","state":"s1","list":[],"notFound":["x"]})", "ok", "ok",
         "missing field `newState`"},
        {R"({"list":null})", "invalid type: null, expected a sequence", "ok",
         "missing field `newState`"},
        {R"({"state":null})", "invalid type: null, expected a string", "ok",
         "missing field `newState`"},
        {R"({"created":[]})", "ok", "invalid type: sequence, expected a map",
         "missing field `newState`"},
        {R"({"newState":"n","updated":null})", "ok", "ok",
         "invalid type: null, expected a sequence"},
        {R"({"newState":"n","created":["a",1]})", "ok", "invalid type: sequence, expected a map",
         "invalid type: integer `1`, expected a string"},
        {R"(["s1",[]])", "ok", "invalid type: string \"s1\", expected a map",
         "invalid type: sequence, expected a boolean"},
        {R"(["s1",[],3])", "invalid length 3, expected fewer elements in array",
         "invalid type: string \"s1\", expected a map",
         "invalid type: sequence, expected a boolean"},
        {"[]", "ok", "ok", "invalid length 0, expected struct ChangesResponse with 5 elements"},
        {"null", "invalid type: null, expected struct GetResponse",
         "invalid type: null, expected struct SetResponse",
         "invalid type: null, expected struct ChangesResponse"},
        {"7", "invalid type: integer `7`, expected struct GetResponse",
         "invalid type: integer `7`, expected struct SetResponse",
         "invalid type: integer `7`, expected struct ChangesResponse"},
    };
    const auto outcome = [](const auto& decoded) {
        return decoded ? std::string("ok") : decoded.error().message;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(GetResponse::from_json(parse(c.args))), c.get) << c.args;
        EXPECT_EQ(outcome(SetResponse::from_json(parse(c.args))), c.set) << c.args;
        EXPECT_EQ(outcome(ChangesResponse::from_json(parse(c.args))), c.changes) << c.args;
    }
}

TEST(MethodResponses, ValuesTravelWholeAndInOrder) {
    const auto get = GetResponse::from_json(
        parse(R"({"state":"s1","list":[{"z":1,"a":-2,"m":1.5},"t",3,null]})"));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->list[0].dump(), R"({"z":1,"a":-2,"m":1.5})");
    EXPECT_TRUE(get->list[0]["z"].is_number_unsigned());
    EXPECT_TRUE(get->list[0]["a"].is_number_integer());
    EXPECT_TRUE(get->list[3].is_null());

    const auto set = SetResponse::from_json(
        parse(R"({"created":null,"notCreated":{},"notUpdated":{"b":{"type":"x"},"a":{}}})"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->created, std::nullopt);
    EXPECT_EQ(set->not_created, OrderedObjects{});
    ASSERT_TRUE(set->not_updated);
    EXPECT_EQ(set->not_updated->front().first, "b");
    EXPECT_EQ(set->not_destroyed, std::nullopt);

    const auto changes = ChangesResponse::from_json(parse(R"({"newState":"n"})"));
    EXPECT_EQ(*changes, (ChangesResponse{"n", false, {}, {}, {}}));
    const auto twice = ostrel_jmap::client::json::parse(R"({"state":"a","state":"b"})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(GetResponse::from_json(*twice)->state, "b");
}

TEST(RemoteError, FromClientErrors) {
    using CE = ostrel_jmap::client::ClientError;
    using ostrel_jmap::client::MethodError;
    using ostrel_jmap::client::MethodErrorKind;
    const auto method = [](const char* type, std::optional<std::string> d) {
        return CE(CE::Method{MethodError{MethodErrorKind::from_type(type), std::move(d)}});
    };
    EXPECT_EQ(RemoteError::from_client(method("cannotCalculateChanges", "x")),
              RemoteError{RemoteError::StateTooOld{}});
    EXPECT_EQ(RemoteError::from_client(method("forbidden", "nein")).text(), "Forbidden: nein");
    EXPECT_EQ(RemoteError::from_client(method("weird", std::nullopt)).text(), "Other(\"weird\"): ");
    EXPECT_EQ(RemoteError::from_client(CE(CE::MissingResponse{})).text(), "MissingResponse");
    EXPECT_EQ(RemoteError::from_client(CE(CE::Http{503})).text(), "Http { status: 503 }");
    EXPECT_EQ(RemoteError::from_client(CE(CE::Malformed{"a\"b"})).text(), "Malformed(\"a\\\"b\")");
    EXPECT_EQ(first_set_error(OrderedObjects{{"x", Json::object()}})->text(), "unknown: ");
    EXPECT_EQ(first_set_error(OrderedObjects{}), std::nullopt);
}

// Whether sending the request again can help decides what the send step does with it.
TEST(RemoteError, FailuresSayWhatARetryCanChange) {
    using CE = ostrel_jmap::client::ClientError;
    using F = RemoteError::Failure;
    const std::vector<std::pair<CE, F>> cases = {
        {CE(CE::Transport{ostrel_jmap::http::TransportErrorKind::timeout()}), F::Unreachable},
        {CE(CE::Unauthorized{}), F::Unreachable},
        {CE(CE::NotSignedIn{}), F::Unreachable},
        {CE(CE::Http{302}), F::Unreachable},
        {CE(CE::Http{401}), F::Unreachable},
        {CE(CE::Http{500}), F::Busy},
        {CE(CE::Http{503}), F::Busy},
        {CE(CE::Http{408}), F::Busy},
        {CE(CE::Request{429, "limit"}), F::Busy},
        {CE(CE::Http{403}), F::Refused},
        {CE(CE::Http{404}), F::Refused},
        {CE(CE::Request{400, "notRequest"}), F::Refused},
        {CE(CE::Request{400, "limit"}), F::Refused},
        {CE(CE::Malformed{"x"}), F::Unreadable},
        {CE(CE::MissingResponse{}), F::Unreadable},
    };
    for (const auto& [error, failure] : cases) {
        SCOPED_TRACE(ostrel_jmap::client::to_string(error));
        EXPECT_EQ(RemoteError::from_client(error).failure(), failure);
    }
}

class RemoteCalls : public ::testing::Test {
protected:
    FakeContactsServer server;
    ClientRemote remote{server.session_url()};

    Json last_call() const { return server.calls().back(); }
};

TEST_F(RemoteCalls, RequestBodiesAreExact) {
    ASSERT_TRUE(remote.get_address_books("A"));
    EXPECT_EQ(last_call().dump(), R"(["AddressBook/get",{"accountId":"A","ids":null},"c0"])");
    ASSERT_TRUE(remote.get_all_cards("A"));
    EXPECT_EQ(last_call().dump(), R"(["ContactCard/get",{"accountId":"A","ids":null},"c0"])");
    const auto id = remote.create_card("A", Json::object({{"uid", "u1"}}));
    ASSERT_TRUE(id);
    EXPECT_EQ(last_call().dump(),
              R"(["ContactCard/set",{"accountId":"A","create":{"neu":{"uid":"u1"}}},"c0"])");
    ASSERT_TRUE(remote.update_card("A", *id, Json::object({{"name/full", "X"}})));
    EXPECT_EQ(last_call()[1].dump(),
              R"({"accountId":"A","update":{")" + *id + R"(":{"name/full":"X"}}})");
    EXPECT_THAT(remote.query_cards("A", "u1"), HoldsValue(std::optional(*id)));
    EXPECT_EQ(last_call().dump(),
              R"(["ContactCard/query",{"accountId":"A","filter":{"uid":"u1"}},"c0"])");
    ASSERT_TRUE(remote.destroy_card("A", *id));
    EXPECT_EQ(last_call()[1].dump(), R"({"accountId":"A","destroy":[")" + *id + R"("]})");
    ASSERT_TRUE(remote.destroy_address_book("A", "B1"));
    EXPECT_EQ(last_call().dump(), R"(["AddressBook/set",{"accountId":"A","destroy":["B1"],)"
                                  R"("onDestroyRemoveContents":true},"c0"])");
}

TEST_F(RemoteCalls, SetOutcomes) {
    {
        auto l = server.lock();
        server.create_errors["bad"] =
            Json::object({{"type", "invalidProperties"}, {"description", "uid"}});
    }
    EXPECT_THAT(remote.create_card("A", Json::object({{"uid", "bad"}})),
                FailsWith(RemoteError{RemoteError::Rejected{"invalidProperties: uid"}}));
    // A destroy of a card the server no longer has succeeds; an update of it does not.
    EXPECT_TRUE(remote.destroy_card("A", "gone"));
    EXPECT_THAT(remote.update_card("A", "gone", Json::object()),
                FailsWith(RemoteError{RemoteError::Rejected{"notFound: "}}));
    EXPECT_THAT(remote.get_card("A", "gone"), HoldsValue(std::optional<Json>()));
    EXPECT_THAT(remote.query_cards("A", "nobody"), HoldsValue(std::optional<std::string>()));
    {
        auto l = server.lock();
        server.method_errors["ContactCard/get"] = "forbidden";
    }
    EXPECT_THAT(remote.get_all_cards("A"),
                FailsWith(RemoteError{RemoteError::Rejected{"Forbidden: "}}));
}

TEST_F(RemoteCalls, ACreateWithoutAServerIdIsRejected) {
    {
        auto l = server.lock();
        server.omit_created_id = true;
    }
    EXPECT_THAT(remote.create_card("A", Json::object({{"uid", "u"}})),
                FailsWith(RemoteError{RemoteError::Rejected{"created ohne Kennung"}}));
    EXPECT_THAT(remote.create_address_book("A", Json::object({{"name", "N"}})),
                FailsWith(RemoteError{RemoteError::Rejected{"created ohne Kennung"}}));
    {
        auto l = server.lock();
        server.http_errors = 1;
    }
    const auto failed = remote.get_address_books("A");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (RemoteError{RemoteError::Transport{"Http { status: 503 }",
                                                                  RemoteError::Failure::Busy}}));
}

TEST_F(RemoteCalls, CardChangesJoinAnswersAndFetchOnce) {
    std::string c1, c2;
    std::string since;
    {
        auto l = server.lock();
        since = server.card_state("A");
        c1 = server.put_card("A", Json::object({{"uid", "1"}}));
        c2 = server.put_card("A", Json::object({{"uid", "2"}}));
        server.put_card("A", Json::object({{"id", c2}, {"uid", "2b"}}));
        server.remove_card("A", c1);
        server.max_changes_per_answer = 2;
    }
    const auto changes = remote.card_changes("A", since);
    ASSERT_TRUE(changes) << changes.error().text();
    EXPECT_EQ(changes->destroyed, std::vector<std::string>{c1});
    ASSERT_EQ(changes->cards.size(), 1u);
    EXPECT_EQ(changes->cards[0]["uid"], "2b");
    EXPECT_EQ(server.count("ContactCard/changes"), 2u);
    EXPECT_EQ(server.count("ContactCard/get"), 1u);

    // Nothing changed: no get at all.
    server.forget_calls();
    ASSERT_TRUE(remote.card_changes("A", changes->new_state));
    EXPECT_EQ(server.methods(), std::vector<std::string>{"ContactCard/changes"});
}

TEST_F(RemoteCalls, TwentyAnswersWithMoreChangesAreTooOld) {
    std::string since;
    {
        auto l = server.lock();
        since = server.card_state("A");
        for (int i = 0; i < 20; ++i)
            server.put_card("A", Json::object({{"uid", std::to_string(i)}}));
        server.max_changes_per_answer = 1;
    }
    // Nineteen more and a last one without: fine.
    auto fine = remote.card_changes("A", since);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->cards.size(), 20u);
    {
        auto l = server.lock();
        server.put_card("A", Json::object({{"uid", "x"}}));
    }
    server.forget_calls();
    EXPECT_THAT(remote.card_changes("A", since),
                FailsWith(RemoteError{RemoteError::StateTooOld{}}));
    EXPECT_EQ(server.count("ContactCard/changes"), 20u);
    {
        auto l = server.lock();
        server.forget_changes("A");
    }
    EXPECT_THAT(remote.card_changes("A", since),
                FailsWith(RemoteError{RemoteError::StateTooOld{}}));
}

TEST_F(RemoteCalls, NoGetCarriesMoreIdsThanTheServerAllows) {
    {
        auto l = server.lock();
        server.max_objects_in_get = 500;
        for (int i = 0; i < 1200; ++i)
            server.put_card("A", Json::object({{"uid", std::to_string(i)}}));
    }
    const auto all = remote.get_all_cards("A");
    ASSERT_TRUE(all) << all.error().text();
    EXPECT_EQ(all->list.size(), 1200u);
    {
        auto l = server.lock();
        EXPECT_EQ(all->state, server.card_state("A"));
    }
    for (const auto& c : server.calls())
        if (c[0] == "ContactCard/get") {
            EXPECT_TRUE(c[1]["ids"].is_array() && c[1]["ids"].size() <= 500) << c.dump();
        }
    EXPECT_EQ(server.count("ContactCard/get"), 4u); // the state, then 500, 500, 200
}

TEST_F(RemoteCalls, AccountsAndPrincipalsFromTheSession) {
    {
        auto l = server.lock();
        server.accounts["Z"] = {"zentral@firma.de", false, true, true, ""};
        server.accounts["M"] = {"team@firma.de", false, false, false, ""};
        server.accounts["A"].principals = true;
        server.accounts["A"].owner_principal = "P-me";
        server.principals = {parse(R"({"id":"P-me","name":"Ich","email":"ich@firma.de"})"),
                             parse(R"({"id":"P1","name":"Paul","email":"paul@firma.de"})"),
                             parse(R"({"id":"P2","name":"Robot","email":"NoReply@firma.de"})"),
                             parse(R"({"id":"P3","name":"Zentral"})"),
                             parse(R"({"id":4,"name":"x"})"),
                             parse(R"({"id":"P5","name":"Pia"})")};
    }
    EXPECT_TRUE(remote.contact_accounts().empty()); // no client yet
    ASSERT_TRUE(remote.connect());
    const auto accounts = remote.contact_accounts();
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0], (ContactsAccount{"A", "ich@firma.de", true, false, false}));
    EXPECT_EQ(accounts[1], (ContactsAccount{"M", "team@firma.de", false, false, false}));
    EXPECT_EQ(accounts[2], (ContactsAccount{"Z", "zentral@firma.de", false, true, true}));
    const auto principals = remote.get_principals();
    ASSERT_TRUE(principals);
    EXPECT_EQ(*principals,
              (std::vector<Principal>{{"P1", "Paul", "paul@firma.de"}, {"P5", "Pia", ""}}));
    EXPECT_EQ(last_call()[0], "Principal/get");
}

TEST(RemoteConnect, AnUnreachableServerFailsEveryCallButTheAccounts) {
    ClientRemote remote("https://127.0.0.1:1/jmap/session");
    const auto books = remote.get_address_books("A");
    ASSERT_FALSE(books);
    EXPECT_TRUE(books.error().is<RemoteError::Transport>()) << books.error().text();
    EXPECT_TRUE(remote.contact_accounts().empty());
}

} // namespace
} // namespace ostrel_jmap_contacts::remote
