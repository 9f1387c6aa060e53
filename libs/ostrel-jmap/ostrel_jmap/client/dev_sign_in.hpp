#pragma once
// The development sign-in without a browser: the resource-owner password grant, configured
// entirely from the environment, behind a token source the mail engine can use in place of the
// normal one. Only the development data mode uses it; the password and the form body are never
// logged.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/client/oidc.hpp"

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_jmap::client {

struct SignInConfig {
    std::string session_url;         // OSTREL_JMAP_SESSION
    std::string token_url;           // OSTREL_OIDC_TOKEN_URL
    std::string client_id;           // OSTREL_OIDC_CLIENT
    std::vector<std::string> scopes; // OSTREL_OIDC_SCOPES, split at white space
    std::string user;                // OSTREL_USER
    std::string password;            // OSTREL_TEST_PASSWORD

    // The configuration, or the names of the required variables that are missing (unset, not
    // UTF-8, or only white space), in the order above.
    static std::expected<SignInConfig, std::vector<std::string>> from_env();
};

inline constexpr std::string_view kDefaultScopes =
    "openid email profile urn:ietf:params:oauth:scope:mail";

class PasswordTokenSource final : public TokenSource {
public:
    // The source with a transport of its own (30-second time-out), and that transport.
    static std::pair<std::shared_ptr<http::Transport>, std::shared_ptr<PasswordTokenSource>>
    create(const SignInConfig& config);

    PasswordTokenSource(const SignInConfig& config, std::shared_ptr<http::Transport> transport,
                        std::shared_ptr<Clock> clock);

    std::expected<std::string, AuthError> access_token() override;
    void invalidate() override;

private:
    std::expected<TokenSet, AuthError> password_grant();

    const TokenEndpoint endpoint_;
    const std::shared_ptr<http::Transport> transport_;
    const std::shared_ptr<Clock> clock_;
    const std::string user_;
    const std::string password_;
    std::mutex mutex_;
    std::optional<TokenSet> tokens_;
};

} // namespace ostrel_jmap::client
