/*
 * Forwards each contacts call to the library's free function of the same name, over one client
 * that is connected on demand. Calls that need the server go through with_client, which locks,
 * connects if necessary and then runs the request. connect does only the first part, and
 * contact_accounts reads what an existing client already holds.
 */
#include "ostrel/sources/people/contacts_remote.hpp"

#include <utility>

namespace ostrel::sources::people {

namespace client = ostrel_jmap::client;

// `connect` must not be null: the first call that needs a client dereferences it without a check.
ContactsRemoteClient::ContactsRemoteClient(std::shared_ptr<const ConnectContacts> connect)
    : connect_(std::move(connect)) {}

// A failed attempt leaves client_ empty, so the next call tries again; after a success the
// function returns at once. The connection is made with the mutex held, so other callers wait for
// it instead of opening a second one.
remote::RemoteResult<void> ContactsRemoteClient::connect_locked() {
    if (client_)
        return {};
    auto connected = (*connect_)();
    if (!connected)
        return std::unexpected(std::move(connected.error()));
    client_.emplace(std::move(*connected));
    return {};
}

// The return type is spelled out because the two returns differ: one gives std::unexpected, the
// other the call's own result. `call` must therefore return a RemoteResult; for get_principals
// that is a list of principals or the connect error.
template <class F>
auto ContactsRemoteClient::with_client(F&& call)
    -> decltype(call(std::declval<const client::Client&>())) {
    // Held until the request has finished. The mutex is not recursive, so `call` must not use this
    // object's public methods.
    std::lock_guard lock(mutex_);
    if (auto connected = connect_locked(); !connected)
        return std::unexpected(std::move(connected.error()));
    // An error from the request leaves client_ in place, so the next call uses the same client and
    // does not connect again.
    return std::forward<F>(call)(*client_);
}

remote::RemoteResult<void> ContactsRemoteClient::connect() {
    std::lock_guard lock(mutex_);
    return connect_locked();
}

// Does not use with_client, which would connect; the plain list also has no room for an error.
std::vector<remote::ContactsAccount> ContactsRemoteClient::contact_accounts() {
    std::lock_guard lock(mutex_);
    if (!client_)
        return {};
    return remote::contact_accounts(*client_);
}

remote::RemoteResult<std::vector<remote::Json>>
ContactsRemoteClient::get_address_books(std::string_view account) {
    // Capturing by reference is enough, as with_client runs the lambda before it returns. The
    // `remote::` prefix is needed: the bare name would find this class's method.
    return with_client(
        [&](const client::Client& c) { return remote::get_address_books(c, account); });
}

remote::RemoteResult<remote::GetResponse>
ContactsRemoteClient::get_all_cards(std::string_view account) {
    return with_client([&](const client::Client& c) { return remote::get_all_cards(c, account); });
}

remote::RemoteResult<remote::CardChanges>
ContactsRemoteClient::card_changes(std::string_view account, std::string_view since_state) {
    return with_client(
        [&](const client::Client& c) { return remote::card_changes(c, account, since_state); });
}

remote::RemoteResult<std::string> ContactsRemoteClient::create_card(std::string_view account,
                                                                    const remote::Json& card) {
    return with_client(
        [&](const client::Client& c) { return remote::create_card(c, account, card); });
}

remote::RemoteResult<std::optional<std::string>>
ContactsRemoteClient::query_cards(std::string_view account, std::string_view uid) {
    return with_client(
        [&](const client::Client& c) { return remote::query_cards(c, account, uid); });
}

remote::RemoteResult<std::optional<remote::Json>>
ContactsRemoteClient::get_card(std::string_view account, std::string_view id) {
    return with_client([&](const client::Client& c) { return remote::get_card(c, account, id); });
}

remote::RemoteResult<void> ContactsRemoteClient::update_card(std::string_view account,
                                                             std::string_view id,
                                                             const remote::Json& patch) {
    // On an object not yet connected, this connects and then sends the patch under one lock. If
    // connecting fails, the patch is not sent and the connect error is returned.
    return with_client(
        [&](const client::Client& c) { return remote::update_card(c, account, id, patch); });
}

remote::RemoteResult<void> ContactsRemoteClient::destroy_card(std::string_view account,
                                                              std::string_view id) {
    return with_client(
        [&](const client::Client& c) { return remote::destroy_card(c, account, id); });
}

remote::RemoteResult<std::string>
ContactsRemoteClient::create_address_book(std::string_view account, const remote::Json& book) {
    return with_client(
        [&](const client::Client& c) { return remote::create_address_book(c, account, book); });
}

remote::RemoteResult<void> ContactsRemoteClient::update_address_book(std::string_view account,
                                                                     std::string_view id,
                                                                     const remote::Json& patch) {
    return with_client([&](const client::Client& c) {
        return remote::update_address_book(c, account, id, patch);
    });
}

remote::RemoteResult<void> ContactsRemoteClient::destroy_address_book(std::string_view account,
                                                                      std::string_view id) {
    return with_client(
        [&](const client::Client& c) { return remote::destroy_address_book(c, account, id); });
}

remote::RemoteResult<std::vector<remote::Principal>> ContactsRemoteClient::get_principals() {
    // Failures to connect and failures of the request arrive in the same error type, here as in
    // the other forwarded calls.
    return with_client([&](const client::Client& c) { return remote::get_principals(c); });
}

} // namespace ostrel::sources::people
