// Opening the contacts store for the people source: on the load's own thread, find the
// connection, start the contacts sync over it (which opens "kontakte.sqlite" and starts
// "ostrel-contacts-sync") and hand the running store back. The handle owns the sync: whoever
// drops the last reference, an abandoned load included, stops the thread.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <string_view>

namespace ostrel::sources::people {

inline constexpr std::string_view kContactStoreFile = "kontakte.sqlite";
inline constexpr std::chrono::seconds kContactsSyncInterval{30};

struct ContactsConfig {
    std::optional<std::filesystem::path> cache_file; // none: the store lives in memory only
    std::chrono::nanoseconds interval{kContactsSyncInterval};
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
    std::shared_ptr<ostrel_jmap::http::Transport> transport;
    bool family_first = false; // names without an order of their own show the family name first
};

struct ContactsOpenerContext {
    std::optional<std::filesystem::path> cache_dir; // none when caching is off
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
    std::shared_ptr<ostrel_jmap::http::Transport> transport;
    bool family_first = false;
    // Where "pim-verbindung.json" lives; the same directory the files are discarded from.
    std::optional<std::filesystem::path> connection_dir;
    host::SignedInAccount account;
    host::ConnectFunction connect;
};

using OpenedContacts = std::shared_ptr<ostrel_jmap_contacts::state::ContactsHandle>;

// The store and its sync thread, which connects on its first round through the remote over the
// JMAP client of `connection`.
OpenedContacts start_contacts_sync(const host::Connection& connection, ContactsConfig config);

// Stops the sync and returns once its thread has ended, so that nothing is written afterwards;
// not on the main thread, since a round may take seconds to end.
void shut_down_contacts(const OpenedContacts& store);

// Runs on the load's thread: the running store with "kontakte.sqlite" in the cache directory, if
// any, synchronised every 30 s; or the failure kind of the connect, with nothing started.
std::expected<OpenedContacts, host::SourceState>
open_contact_store(const ContactsOpenerContext& context);

} // namespace ostrel::sources::people
