#pragma once
// The sign-in error and the token-source interface through which every authorised call gets
// its bearer token and reports a rejected one.
#include "ostrel_jmap/http.hpp"

#include <string>

namespace ostrel_jmap::client {

struct AuthError {
    enum class Kind {
        Transport, // `transport` holds the failure
        Rejected,  // `text` holds the provider's code, or "http-" and the status
        Malformed,
        SignInRequired,
        StateMismatch,
        IdToken, // `text` holds the reason word: form, iss, aud, nonce or exp
        Loopback,
        Cancelled,
        TimedOut,
        Vault,
    };
    Kind kind = Kind::Malformed;
    http::TransportErrorKind transport;
    std::string text;

    static AuthError of(Kind k) { return AuthError{k, {}, {}}; }
    static AuthError transport_failure(http::TransportErrorKind t) {
        return AuthError{Kind::Transport, std::move(t), {}};
    }
    static AuthError rejected(std::string code) {
        return AuthError{Kind::Rejected, {}, std::move(code)};
    }
    static AuthError id_token(std::string reason) {
        return AuthError{Kind::IdToken, {}, std::move(reason)};
    }

    friend bool operator==(const AuthError&, const AuthError&) = default;
};

// `Transport(Timeout)`, `Rejected { code: "invalid_grant" }`, `IdToken("iss")`, `Cancelled` …
std::string to_string(const AuthError& e);

// Gives valid access tokens; shared by every caller of one account and safe to use from
// several threads at once.
class TokenSource {
public:
    virtual ~TokenSource() = default;
    virtual std::expected<std::string, AuthError> access_token() = 0;
    // Forgets the cached token, so that the next access_token gets a fresh one.
    virtual void invalidate() = 0;
};

} // namespace ostrel_jmap::client
