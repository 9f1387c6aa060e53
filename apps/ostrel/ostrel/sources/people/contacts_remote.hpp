// The contacts sync's way to the server: the library's remote interface over one JMAP client,
// connected on the first call that needs it and kept for the life of the object. One mutex
// serialises the calls, so that connecting and the call after it form one step.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap_contacts/remote.hpp>
#include <string_view>
#include <vector>

namespace ostrel::sources::people {

namespace remote = ostrel_jmap_contacts::remote;

// Connects and yields the client, or the error the sync reports; called from the sync thread.
using ConnectContacts = std::function<remote::RemoteResult<ostrel_jmap::client::Client>()>;

class ContactsRemoteClient final : public remote::ContactsRemote {
public:
    explicit ContactsRemoteClient(std::shared_ptr<const ConnectContacts> connect);

    remote::RemoteResult<void> connect() override;
    // Sends nothing: empty until a call has connected.
    std::vector<remote::ContactsAccount> contact_accounts() override;
    remote::RemoteResult<std::vector<remote::Json>>
    get_address_books(std::string_view account) override;
    remote::RemoteResult<remote::GetResponse> get_all_cards(std::string_view account) override;
    remote::RemoteResult<remote::CardChanges> card_changes(std::string_view account,
                                                           std::string_view since_state) override;
    remote::RemoteResult<std::string> create_card(std::string_view account,
                                                  const remote::Json& card) override;
    remote::RemoteResult<std::optional<std::string>> query_cards(std::string_view account,
                                                                 std::string_view uid) override;
    remote::RemoteResult<std::optional<remote::Json>> get_card(std::string_view account,
                                                               std::string_view id) override;
    remote::RemoteResult<void> update_card(std::string_view account, std::string_view id,
                                           const remote::Json& patch) override;
    remote::RemoteResult<void> destroy_card(std::string_view account, std::string_view id) override;
    remote::RemoteResult<std::string> create_address_book(std::string_view account,
                                                          const remote::Json& book) override;
    remote::RemoteResult<void> update_address_book(std::string_view account, std::string_view id,
                                                   const remote::Json& patch) override;
    remote::RemoteResult<void> destroy_address_book(std::string_view account,
                                                    std::string_view id) override;
    remote::RemoteResult<std::vector<remote::Principal>> get_principals() override;

private:
    // With the mutex held: connects when no client is held yet.
    remote::RemoteResult<void> connect_locked();
    template <class F>
    auto with_client(F&& call)
        -> decltype(call(std::declval<const ostrel_jmap::client::Client&>()));

    std::shared_ptr<const ConnectContacts> connect_;
    std::mutex mutex_;
    std::optional<ostrel_jmap::client::Client> client_;
};

} // namespace ostrel::sources::people
