#pragma once
// The application's one sign-in state: who is signed in (from the saved sign-in or a browser
// sign-in), the one token source every caller of the account shares, sign-out with revocation,
// and the resolution of an address to its endpoints (portal discovery, else the environment).
// Everything here but `address` may talk to the network: call it off the main thread. The
// state lock is never held across a network call.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/client/oidc.hpp"
#include "ostrel_jmap/client/sign_in_records.hpp"
#include "ostrel_jmap/client/token_source.hpp"
#include "ostrel_jmap/client/vault.hpp"
#include "ostrel_jmap/http.hpp"
#include "ostrel_jmap/portal.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_jmap::sign_in {

using client::AuthError;

// What an address resolves to.
struct Endpoints {
    std::string address; // as it was passed in
    std::string issuer;
    std::string client_id;
    std::string session_url;
    std::optional<std::string> api;
    std::optional<std::string> portal;
    std::optional<std::string> meetings;
    std::optional<portal::TestMode> test_mode; // only an active one

    bool operator==(const Endpoints&) const = default;
};

enum class ResolveError { NotAnAddress, Unknown, Unreachable };

// "signin-problem-address", "signin-problem-unknown", "signin-problem-unreachable".
std::string_view message_key(ResolveError e);
std::string_view to_string(ResolveError e);

// The built-in discovery service, used when OSTREL_DISCOVERY is not set.
inline constexpr std::string_view kDiscoveryBase = "https://discovery.hovrin.de";

// Discovery first; OSTREL_OIDC_ISSUER, OSTREL_OIDC_CLIENT and OSTREL_JMAP_SESSION stand in only
// when it gives no complete answer; `api_override` and an https OSTREL_MEETINGS always win.
// Blocking.
std::expected<Endpoints, ResolveError> resolve_endpoints(http::Transport& transport,
                                                         std::string_view address);

// An environment variable that is set, UTF-8 and not blank; untrimmed.
std::optional<std::string> env_nonempty(const char* name);

// The environment variable `name`, trimmed, when it is an https URL. Any other value counts as
// unset: the calls to such a base carry the account's bearer token.
std::optional<std::string> https_env(const char* name);

// `https_env("OSTREL_API")`.
std::optional<std::string> api_override();

struct NotSignedIn {
    bool operator==(const NotSignedIn&) const = default;
};
struct SavedState {
    client::SavedSignIn saved;
    bool operator==(const SavedState&) const = default;
};
struct ConnectedState {
    client::SavedSignIn saved;
    client::Metadata metadata;
    bool operator==(const ConnectedState&) const = default;
};
using SignInState = std::variant<NotSignedIn, SavedState, ConnectedState>;

struct PortalInfo {
    std::optional<portal::TestMode> test_mode;
    std::optional<std::string> portal;
    bool operator==(const PortalInfo&) const = default;
};

// What a caller needs to talk to the signed-in account.
struct AccountConnection {
    std::string session_url;
    std::string email;
    std::shared_ptr<http::Transport> transport;
    std::shared_ptr<client::TokenSource> tokens;
};

class SignInShared {
public:
    // The state as read from `vault` under `entry`: Saved for a readable record, else signed out.
    static std::shared_ptr<SignInShared>
    create(std::shared_ptr<http::Transport> transport, std::shared_ptr<client::Vault> vault,
           std::string entry, std::shared_ptr<client::Clock> clock = client::SystemClock::shared());
    ~SignInShared();

    // The address of the saved or connected sign-in; takes the lock only to copy.
    std::optional<std::string> address() const;
    // Fresh resolutions of the signed-in address; nothing when signed out or when it fails.
    std::optional<std::string> api_base() const;
    std::optional<std::string> meetings_base() const;
    PortalInfo portal_info() const;

    std::uint64_t generation() const { return generation_.load(); }
    SignInState state() const;
    const std::string& vault_entry() const { return entry_; }
    const std::shared_ptr<http::Transport>& transport() const { return transport_; }

    SignInShared(std::shared_ptr<http::Transport> transport, std::shared_ptr<client::Vault> vault,
                 std::string entry, std::shared_ptr<client::Clock> clock, SignInState state);

private:
    friend std::expected<AccountConnection, AuthError> make_token_source(SignInShared&);
    friend std::expected<bool, AuthError> complete_sign_in(SignInShared&, const Endpoints&,
                                                           const client::Metadata&,
                                                           const client::SignInResult&);
    friend void sign_out(SignInShared&);
    friend void start_portal_refresh(const std::shared_ptr<SignInShared>&,
                                     std::function<bool(const PortalInfo&)>,
                                     std::chrono::milliseconds);
    std::shared_ptr<client::RefreshTokenSource> build_token_source(const client::Metadata& metadata,
                                                                   const client::SavedSignIn& saved,
                                                                   bool from_saved) const;

    const std::string entry_;
    const std::shared_ptr<http::Transport> transport_;
    const std::shared_ptr<client::Vault> vault_;
    const std::shared_ptr<client::Clock> clock_;
    mutable std::mutex mutex_; // guards state_ and tokens_
    SignInState state_;
    std::shared_ptr<client::RefreshTokenSource> tokens_;
    std::atomic<std::uint64_t> generation_{0};

    struct Refresh;
    const std::shared_ptr<Refresh> refresh_;
};

// The resolution over the state's transport; no lock is taken.
std::expected<Endpoints, ResolveError> resolve_endpoints(const SignInShared& shared,
                                                         std::string_view address);

// The program's state: the system vault, entry OSTREL_VAULT_ENTRY or "konto", a transport with
// a 30-second time-out.
std::shared_ptr<SignInShared> load_saved_sign_in();

// The one token source of the signed-in account (brought up from the saved sign-in on first
// use); SignInRequired when nobody is signed in.
std::expected<AccountConnection, AuthError> make_token_source(SignInShared& shared);

// The authorization request of a browser sign-in with the scopes of OSTREL_OIDC_SCOPES, else
// "openid email profile offline_access".
std::expected<client::PreparedSignIn, AuthError>
prepare_browser_sign_in(SignInShared& shared, const Endpoints& endpoints);

// Takes over the tokens of a finished code exchange and saves the sign-in. True when the token
// source of the same account and provider was kept.
std::expected<bool, AuthError> complete_sign_in(SignInShared& shared, const Endpoints& endpoints,
                                                const client::Metadata& metadata,
                                                const client::SignInResult& result);

// Forgets the sign-in (waiting for a refresh in flight), deletes the saved one from every store
// and then revokes its refresh token; never fails.
void sign_out(SignInShared& shared);

// The hourly refresh of the portal information: hands `sink` the portal info of the signed-in
// address every `interval` until nobody is signed in or `sink` answers false. At most one such
// thread runs per state: a later call hands its sink to the running thread and has it refresh
// at once.
void start_portal_refresh(const std::shared_ptr<SignInShared>& shared,
                          std::function<bool(const PortalInfo&)> sink,
                          std::chrono::milliseconds interval = std::chrono::hours(1));

} // namespace ostrel_jmap::sign_in
