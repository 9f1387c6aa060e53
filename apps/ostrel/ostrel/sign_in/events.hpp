// What the mail host tells the shell about the sign-in, and what the sign-in's worker threads
// send back to the mail host on the main thread.
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/portal.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <string>
#include <variant>

namespace ostrel::sign_in {

using ostrel_jmap::client::AuthError;
using ostrel_jmap::sign_in::Endpoints;
using ostrel_jmap::sign_in::ResolveError;

// ---- the mail host's events, emitted to the shell -------------------------------------------

// The signed-in user, for the shell's user display; both absent after sign-out.
struct UserDetails {
    std::optional<std::string> name;
    std::optional<std::string> address;
    bool operator==(const UserDetails&) const = default;
};
// The current account's address; absent after sign-out.
struct Account {
    std::optional<std::string> address;
    bool operator==(const Account&) const = default;
};
// A sign-in completed or a session resumed. `kept`: the previous token source is still in use.
// `connect_sources`: the module sources are to connect now (a sign-in made in the panel).
struct SignedIn {
    bool kept = false;
    bool connect_sources = false;
    bool operator==(const SignedIn&) const = default;
};
struct SignedOut {
    bool operator==(const SignedOut&) const = default;
};
// The session needs a new sign-in; the user goes on working until they ask for the panel.
struct SignInRequired {
    bool operator==(const SignInRequired&) const = default;
};
// The panel is to be shown again (the user asked to sign in again): only clears the shell's
// signed-in mark.
struct SignInLost {
    bool operator==(const SignInLost&) const = default;
};
// The organisation's active test mode, or none.
struct TestModeChanged {
    std::optional<ostrel_jmap::portal::TestMode> test_mode;
    bool operator==(const TestModeChanged&) const = default;
};
// The portal's account-security page, or none.
struct PortalChanged {
    std::optional<std::string> link;
    bool operator==(const PortalChanged&) const = default;
};

using SignInEvent = std::variant<UserDetails, Account, SignedIn, SignedOut, SignInRequired,
                                 SignInLost, TestModeChanged, PortalChanged>;

// ---- the worker threads' messages ------------------------------------------------------------

struct Resolved {
    std::expected<Endpoints, ResolveError> outcome;
};
// The browser is to open `url`; `cancel` ends the waiting loopback listener.
struct AuthorizationUrl {
    std::string url;
    std::shared_ptr<std::atomic<bool>> cancel;
};
// The end of a browser sign-in: whether the previous token source was kept, or the error.
struct Finished {
    std::expected<bool, AuthError> outcome;
};
struct PortalRefreshed {
    ostrel_jmap::sign_in::PortalInfo info;
};

using SignInMessage = std::variant<Resolved, AuthorizationUrl, Finished, PortalRefreshed>;

} // namespace ostrel::sign_in
