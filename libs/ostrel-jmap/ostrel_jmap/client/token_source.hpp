#pragma once
// The token source of a user who signed in through the browser: caches the tokens, refreshes the
// access token when 30 seconds or less of its life remain (one refresh in flight, the others
// wait for it), recovers from a rejected refresh with a token reloaded from the credential
// store, and announces every new refresh token so the saved sign-in follows the rotation.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/client/oidc.hpp"
#include "ostrel_jmap/client/sign_in_records.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ostrel_jmap::client {

class Vault;

// Called with each new refresh token.
using RotationCallback = std::function<void(const std::string&)>;
// Asked for a refresh token when the provider rejected the cached one.
using ReloadCallback = std::function<std::optional<std::string>()>;

class RefreshTokenSource final : public TokenSource {
public:
    // With an initial refresh token the first access_token refreshes at once; without one the
    // source is empty until install_tokens.
    static std::shared_ptr<RefreshTokenSource>
    create(std::shared_ptr<http::Transport> transport, std::string token_url, std::string client_id,
           std::optional<std::string> initial_refresh_token,
           std::shared_ptr<Clock> clock = SystemClock::shared());

    std::expected<std::string, AuthError> access_token() override;
    // Marks the cached access token as expired; the next access_token refreshes.
    void invalidate() override;

    void set_rotation_callback(RotationCallback callback);
    void set_reload_callback(ReloadCallback callback);

    // The tokens of a browser sign-in: announced first, then cached.
    void install_tokens(TokenSet tokens);
    std::optional<std::string> current_refresh_token() const;
    // Empties the cache and gives the refresh token it held (for revocation at sign-out).
    std::optional<std::string> take_tokens();

    RefreshTokenSource(std::shared_ptr<http::Transport> transport, TokenEndpoint endpoint,
                       std::optional<TokenSet> tokens, std::shared_ptr<Clock> clock);

private:
    std::expected<std::string, AuthError> refresh_step();
    void announce_refresh_token(const TokenSet& tokens);

    const TokenEndpoint endpoint_;
    const std::shared_ptr<http::Transport> transport_;
    const std::shared_ptr<Clock> clock_;

    mutable std::mutex tokens_mutex_; // A; taken before B, never together with C
    std::optional<TokenSet> tokens_;
    std::mutex rotation_mutex_; // B
    RotationCallback rotation_;
    // The refresh token last handed to the rotation callback: callers that waited for another
    // caller's refresh see the same new token and must not write it again.
    std::optional<std::string> announced_;
    std::mutex reload_mutex_; // C
    ReloadCallback reload_;
    // Counts the reload callbacks set: a token that a callback handed out just before it was
    // replaced (at sign-out) must not fill the cache afterwards.
    std::atomic<std::uint64_t> reload_binding_{0};
};

// The placeholder cached for a refresh token whose access token is still to be fetched.
TokenSet placeholder_tokens(std::string refresh_token);

// Rotation into the saved sign-in: stores `record` with each new refresh token (failures are
// ignored; the next rotation tries again).
RotationCallback persist_rotated_token(SavedSignIn record, std::string entry,
                                       std::shared_ptr<Vault> vault);
// Reload from the saved sign-in: the stored refresh token when the stored record is of the same
// issuer, client and address; nothing otherwise.
ReloadCallback reload_saved_refresh_token(const SavedSignIn& record, std::string entry,
                                          std::shared_ptr<Vault> vault);

} // namespace ostrel_jmap::client
