#pragma once
// The OpenID Connect client: the provider's metadata, the authorization-code request with PKCE
// (S256), the code exchange with its ID-token checks, the token endpoint's answers shared by
// every grant, and revocation. Token texts, codes and verifiers are never logged here.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/client/oidc_documents.hpp"
#include "ostrel_jmap/http.hpp"
#include "ostrel_jmap/loopback.hpp"

#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap::client {

// A UTC instant: whole seconds since 1970-01-01T00:00:00Z and nanoseconds of the same sign.
struct Instant {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;

    friend auto operator<=>(const Instant&, const Instant&) = default;
    friend bool operator==(const Instant&, const Instant&) = default;
};

// The range of instants the program's dates hold: -9999-01-01 to 9999-12-31T23:59:59.999999999.
inline constexpr Instant kEarliestInstant{-377'705'023'201, 0};
inline constexpr Instant kLatestInstant{253'402'300'799, 999'999'999};

// `at` plus `seconds`; none when the sum leaves the range above.
std::optional<Instant> add_seconds(Instant at, std::uint64_t seconds);

// Whether more than 30 seconds of life remain after `now` (exactly 30 s and a positive number of
// nanoseconds counts as more).
bool more_than_30s_left(Instant expires_at, Instant now);

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
public:
    Instant now() const override;
    static std::shared_ptr<Clock> shared();
};

// The outcome of one successful grant.
struct TokenSet {
    std::optional<Instant> refresh_expires_at;
    std::string access_token; // never empty in an answer
    std::optional<std::string> refresh_token;
    std::optional<std::string> id_token;
    Instant expires_at;

    bool operator==(const TokenSet&) const = default;
};

struct IdClaims {
    std::string sub; // empty when the token has none
    std::optional<std::string> email;
    std::optional<std::string> name;

    bool operator==(const IdClaims&) const = default;
};

// Made once per browser sign-in and never reused.
struct AuthorizationRequest {
    std::string url;
    std::string state;         // 43 characters
    std::string nonce;         // 43 characters
    std::string code_verifier; // 43 characters
    std::string redirect_uri;  // http://127.0.0.1:<port>/callback, or [::1]
};

// Between opening the browser and the redirect: consumed by `loopback::start_sign_in`; dropping
// it closes the listener.
struct PreparedSignIn {
    Metadata metadata;
    std::string client_id;
    AuthorizationRequest request;
    loopback::LoopbackListener listener;
    std::shared_ptr<http::Transport> transport;
    std::shared_ptr<std::atomic<bool>> cancel;

    const std::string& url() const { return request.url; }
    const std::shared_ptr<std::atomic<bool>>& cancel_flag() const { return cancel; }
};

struct SignInResult {
    TokenSet tokens;
    IdClaims claims;
};

// What every token source posts to.
struct TokenEndpoint {
    std::string token_url;
    std::string client_id;
    std::vector<std::string> scopes;
};

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// ---- building blocks -------------------------------------------------------------------------

std::array<std::byte, 32> sha256(std::string_view text);
// Unpadded base64url (RFC 4648 section 5).
std::string base64url(std::span<const std::byte> bytes);
// Base64url after trailing "=" are removed; any other character fails; leftover bits are dropped.
std::optional<std::string> base64url_decode(std::string_view text);
// 32 bytes from the operating system's random source as 43 base64url characters.
std::optional<std::string> random_token();
// RFC 7636 S256: base64url(SHA-256(verifier)).
std::string code_challenge(std::string_view verifier);

// The authorization endpoint with its eight parameters appended in their fixed order.
std::string authorization_url(std::string_view endpoint, std::string_view client_id,
                              std::string_view redirect_uri, std::string_view scope,
                              std::string_view state, std::string_view nonce,
                              std::string_view challenge);

// ---- the operations --------------------------------------------------------------------------

std::expected<void, AuthError> check_metadata(const Metadata& metadata, std::string_view issuer);
std::expected<Metadata, AuthError> fetch_metadata(http::Transport& transport,
                                                  std::string_view issuer);

std::expected<PreparedSignIn, AuthError>
prepare_authorization(std::shared_ptr<http::Transport> transport, std::string_view issuer,
                      std::string_view client_id, const std::vector<std::string>& scopes);

std::expected<TokenSet, AuthError> read_token_answer(std::uint16_t status, std::string_view body,
                                                     Instant now);

std::expected<IdClaims, AuthError> check_id_token(std::string_view id_token,
                                                  std::string_view issuer,
                                                  std::string_view client_id,
                                                  std::string_view nonce, std::int64_t now);

std::expected<SignInResult, AuthError>
exchange_code(http::Transport& transport, const Metadata& metadata, std::string_view client_id,
              const AuthorizationRequest& request, std::string_view code, const Clock& clock);

std::expected<void, AuthError> revoke_token(http::Transport& transport, const Metadata& metadata,
                                            std::string_view client_id,
                                            std::string_view refresh_token);

std::expected<TokenSet, AuthError> post_form(const TokenEndpoint& endpoint,
                                             http::Transport& transport, const Clock& clock,
                                             const FormPairs& pairs);

} // namespace ostrel_jmap::client
