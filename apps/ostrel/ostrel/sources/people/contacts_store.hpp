// Opening the contacts store for the people source: on the load's own thread, start the contacts
// sync over the connection found before (which opens "kontakte.sqlite" and starts
// "ostrel-contacts-sync") and hand the running store back. The handle owns the sync: whoever
// drops the last reference, an abandoned load included, stops the thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <string_view>

namespace ostrel::sources::people {

inline constexpr std::string_view kContactStoreFile = "kontakte.sqlite";
inline constexpr std::chrono::seconds kContactsSyncInterval{30};

// The JMAP session the contacts come from and the user signed in to it.
struct ContactsConnection {
    std::string session_url;
    std::string username;
};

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
};

// The store and its sync thread, which connects on its first round through the remote over the
// JMAP client of `connection`.
std::shared_ptr<ostrel_jmap_contacts::state::ContactsHandle>
start_contacts_sync(const ContactsConnection& connection, ContactsConfig config);

// Runs on the load's thread: "kontakte.sqlite" in the cache directory, if any, and the sync
// started every 30 s.
std::shared_ptr<ostrel_jmap_contacts::state::ContactsHandle>
open_contact_store(const ContactsConnection& connection, const ContactsOpenerContext& context);

} // namespace ostrel::sources::people
