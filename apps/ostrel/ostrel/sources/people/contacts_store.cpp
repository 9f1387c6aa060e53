#include "ostrel/sources/people/contacts_store.hpp"

#include <ostrel/sources/host/session.hpp>
#include <ostrel/sources/people/contacts_remote.hpp>
#include <utility>
#include <vector>

namespace ostrel::sources::people {

namespace state = ostrel_jmap_contacts::state;
namespace client = ostrel_jmap::client;

OpenedContacts start_contacts_sync(const host::Connection& connection, ContactsConfig config) {
    auto connect = std::make_shared<const ConnectContacts>(
        [url = connection.session_url, transport = config.transport,
         tokens = config.tokens]() -> remote::RemoteResult<client::Client> {
            // Through the sources' one memory of failed fetches, so a failure is logged once.
            auto connected = host::connect_session(url, transport, tokens);
            if (!connected)
                return std::unexpected(remote::RemoteError::from_client(connected.error()));
            return std::move(*connected);
        });
    auto handle = std::make_shared<state::ContactsHandle>(std::vector<state::ContactsAccount>{},
                                                          config.family_first);
    state::spawn_sync(handle->shared(), std::make_unique<ContactsRemoteClient>(std::move(connect)),
                      config.interval, std::move(config.cache_file));
    return handle;
}

std::expected<OpenedContacts, host::SourceState>
open_contact_store(const ContactsOpenerContext& context) {
    auto connection =
        host::find_connection(context.connection_dir, context.account, context.connect);
    if (!connection)
        return std::unexpected(connection.error());
    ContactsConfig config;
    if (context.cache_dir)
        config.cache_file = *context.cache_dir / kContactStoreFile;
    config.tokens = context.tokens;
    config.transport = context.transport;
    config.family_first = context.family_first;
    return start_contacts_sync(*connection, std::move(config));
}

} // namespace ostrel::sources::people
