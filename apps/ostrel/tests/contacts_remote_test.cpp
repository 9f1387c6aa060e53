// The contacts remote over a real JMAP client against the in-process contacts server, alone and
// under the library's sync thread.

#include <atomic>
#include <chrono>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel/sources/people/contacts_remote.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>

namespace {

using namespace std::chrono_literals;
using contacts_test_server::FakeContactsServer;
using ostrel::sources::people::ConnectContacts;
using ostrel::sources::people::ContactsRemoteClient;
namespace remote = ostrel_jmap_contacts::remote;
namespace state = ostrel_jmap_contacts::state;
namespace client = ostrel_jmap::client;
using Json = nlohmann::ordered_json;

class FixedToken final : public client::TokenSource {
public:
    std::expected<std::string, client::AuthError> access_token() override { return "token"; }
    void invalidate() override {}
};

// Connects to `url`, counting the attempts; the first `failures` attempts fail as unreachable.
struct Connector {
    std::string url;
    std::atomic<int> attempts{0};
    int failures = 0;

    std::shared_ptr<const ConnectContacts> function() {
        return std::make_shared<const ConnectContacts>(
            [this]() -> remote::RemoteResult<client::Client> {
                if (attempts.fetch_add(1) < failures)
                    return std::unexpected(remote::RemoteError{remote::RemoteError::Transport{
                        "offline", remote::RemoteError::Failure::Unreachable}});
                auto connected =
                    client::Client::fetch_session(ostrel_jmap::http::AgentTransport::create(5000ms),
                                                  std::make_shared<FixedToken>(), url);
                if (!connected)
                    return std::unexpected(remote::RemoteError::from_client(connected.error()));
                return std::move(*connected);
            });
    }
};

Json server_card(const std::string& given) {
    return Json::object({{"@type", "Card"},
                         {"kind", "individual"},
                         {"uid", "urn:" + given},
                         {"addressBookIds", Json::object({{"B1", true}})},
                         {"name", Json::object({{"full", given}})}});
}

int sync_threads() {
    return test_support::threads_named("ostrel-contacts-sync");
}

TEST(ContactsRemoteClient, AccountsBeforeTheFirstConnectAreEmptyAndSendNothing) {
    FakeContactsServer server;
    Connector connector{server.session_url()};
    ContactsRemoteClient remote(connector.function());
    EXPECT_TRUE(remote.contact_accounts().empty());
    EXPECT_EQ(connector.attempts, 0);
    EXPECT_EQ(server.request_count(), 0u);

    ASSERT_TRUE(remote.connect());
    const auto accounts = remote.contact_accounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].id, "A");
    EXPECT_TRUE(accounts[0].personal);
}

TEST(ContactsRemoteClient, AFailedConnectIsTriedAgainByTheNextCallAndAClientIsKept) {
    FakeContactsServer server;
    Connector connector{server.session_url()};
    connector.failures = 1;
    ContactsRemoteClient remote(connector.function());

    const auto failed = remote.get_address_books("A");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "offline");
    EXPECT_TRUE(remote.contact_accounts().empty());
    EXPECT_EQ(connector.attempts, 1);

    const auto books = remote.get_address_books("A");
    ASSERT_TRUE(books) << books.error().text();
    EXPECT_EQ(connector.attempts, 2);
    EXPECT_EQ(server.methods(), std::vector<std::string>{"AddressBook/get"});

    ASSERT_TRUE(remote.get_all_cards("A"));
    ASSERT_TRUE(remote.connect());
    EXPECT_EQ(connector.attempts, 2);
}

TEST(ContactsRemoteClient, EachCallSendsItsMethodAndReturnsTheServersAnswer) {
    FakeContactsServer server;
    Connector connector{server.session_url()};
    ContactsRemoteClient remote(connector.function());

    const auto before = remote.get_all_cards("A");
    ASSERT_TRUE(before) << before.error().text();
    EXPECT_TRUE(before->list.empty());
    const auto created = remote.create_card("A", server_card("Anna"));
    ASSERT_TRUE(created) << created.error().text();
    const auto found = remote.query_cards("A", "urn:Anna");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, std::optional<std::string>(*created));
    ASSERT_TRUE(remote.update_card("A", *created, Json::object({{"name/full", "Anna B"}})));
    const auto card = remote.get_card("A", *created);
    ASSERT_TRUE(card && *card);
    EXPECT_EQ((**card)["name"]["full"], "Anna B");
    const auto changes = remote.card_changes("A", before->state);
    ASSERT_TRUE(changes) << changes.error().text();
    ASSERT_EQ(changes->cards.size(), 1u);
    ASSERT_TRUE(remote.destroy_card("A", *created));
    EXPECT_FALSE(server.card("A", *created));
    ASSERT_TRUE(remote.destroy_card("A", *created)); // gone counts as done

    const auto book = remote.create_address_book("A", Json::object({{"name", "Verein"}}));
    ASSERT_TRUE(book) << book.error().text();
    ASSERT_TRUE(remote.update_address_book("A", *book, Json::object({{"name", "Club"}})));
    ASSERT_TRUE(remote.destroy_address_book("A", *book));
    ASSERT_TRUE(remote.get_principals());

    EXPECT_EQ(server.methods(),
              (std::vector<std::string>{"ContactCard/get", "ContactCard/set", "ContactCard/query",
                                        "ContactCard/set", "ContactCard/get", "ContactCard/changes",
                                        "ContactCard/get", "ContactCard/set", "ContactCard/set",
                                        "AddressBook/set", "AddressBook/set", "AddressBook/set"}));
    EXPECT_EQ(connector.attempts, 1);
}

TEST(ContactsRemoteClient, TheSyncThreadSyncsALargeBookThroughItAndEndsOnStop) {
    FakeContactsServer server;
    {
        auto l = server.lock();
        server.max_objects_in_get = 500;
        for (int i = 0; i < 2500; ++i)
            server.put_card("A", server_card("N" + std::to_string(i)));
    }
    Connector connector{server.session_url()};
    const int before = sync_threads();
    auto handle =
        std::make_unique<state::ContactsHandle>(std::vector<remote::ContactsAccount>{}, false);
    state::spawn_sync(handle->shared(),
                      std::make_unique<ContactsRemoteClient>(connector.function()), 1h,
                      std::nullopt);
    const auto cards = [&] {
        return handle->shared()->with_state([](state::ContactsState& s) { return s.cards.size(); });
    };
    ASSERT_TRUE(test_support::eventually([&] { return cards() == 2500; }, 60s));
    // The index's helpers start under the name of the thread that makes them until they take
    // their own, so a helper of the sync thread may be counted for a moment.
    EXPECT_TRUE(test_support::eventually([&] { return sync_threads() == before + 1; }, 20s))
        << sync_threads() << " threads named as the sync thread";

    {
        auto l = server.lock();
        server.put_card("A", server_card("Neu"));
    }
    handle->request_sync();
    ASSERT_TRUE(test_support::eventually([&] { return cards() == 2501; }, 20s));
    EXPECT_EQ(connector.attempts, 1);
    for (const auto& c : server.calls())
        if (c[0] == "ContactCard/get") {
            ASSERT_LE(c[1]["ids"].size(), 500u);
        }

    handle->shutdown();
    EXPECT_TRUE(test_support::eventually([&] { return sync_threads() == before; }, 20s));
}

} // namespace
