#pragma once
// The saved sign-in kept in the credential store, and the payload of a push "state" event.
#include "ostrel_jmap/client/json.hpp"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_jmap::client {

struct AuthError;
class Vault; // client/vault.hpp, which also defines load and store

struct SavedSignIn {
    std::string issuer;
    std::string client_id;
    std::string session_url;
    std::string email;
    std::string refresh_token;

    // Compact JSON, the five keys in declaration order.
    std::string to_json_text() const;

    // This record with the refresh token the provider rotated to.
    SavedSignIn with_refresh_token(std::string token) const;

    // The record stored under `entry`; none when nothing (or nothing readable) is stored.
    static std::expected<std::optional<SavedSignIn>, AuthError> load(Vault& vault,
                                                                     std::string_view entry);
    std::expected<void, AuthError> store(Vault& vault, std::string_view entry) const;

    bool operator==(const SavedSignIn&) const = default;
};

struct StateChange {
    // Account id to (type name to new state).
    std::map<std::string, std::map<std::string, std::string>> changed;

    // Whether some account changed e-mails, threads, mailboxes or deliveries.
    bool touches_mail() const;

    bool operator==(const StateChange&) const = default;
};

template <> struct json::Record<SavedSignIn> { static const RecordLayout<SavedSignIn>& layout(); };
template <> struct json::Record<StateChange> { static const RecordLayout<StateChange>& layout(); };

} // namespace ostrel_jmap::client
