#pragma once
// The documents read from the OpenID Connect provider: its metadata and the token endpoint's
// answers.
#include "ostrel_jmap/client/json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel_jmap::client {

struct Metadata {
    std::string issuer;
    std::string authorization_endpoint;
    std::string token_endpoint;
    std::optional<std::string> revocation_endpoint;
    std::optional<std::string> end_session_endpoint;

    bool operator==(const Metadata&) const = default;
};

struct TokenResponse {
    std::string access_token;
    std::optional<std::uint64_t> expires_in; // seconds
    std::optional<std::string> refresh_token;
    std::optional<std::uint64_t> refresh_expires_in; // seconds; a 0 is held as absent
    std::optional<std::string> id_token;

    bool operator==(const TokenResponse&) const = default;
};

struct TokenFailure {
    std::string error; // the OAuth error code

    bool operator==(const TokenFailure&) const = default;
};

template <> struct json::Record<Metadata> { static const RecordLayout<Metadata>& layout(); };
template <> struct json::Record<TokenResponse> {
    static const RecordLayout<TokenResponse>& layout();
};
template <> struct json::Record<TokenFailure> {
    static const RecordLayout<TokenFailure>& layout();
};

} // namespace ostrel_jmap::client
