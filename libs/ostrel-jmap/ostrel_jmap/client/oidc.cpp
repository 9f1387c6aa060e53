#include "ostrel_jmap/client/oidc.hpp"

#include "ostrel_jmap/client/json.hpp"

#include <cerrno>
#include <chrono>
#include <limits>
#include <openssl/evp.h>
#include <sys/random.h>

namespace ostrel_jmap::client {

namespace {

constexpr std::string_view kForm = "application/x-www-form-urlencoded";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string_view trim_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

std::string http_code(std::uint16_t status) {
    return "http-" + std::to_string(status);
}

// The status rules shared by the metadata and the token endpoint: an error for the statuses
// that mean the service is unavailable, none otherwise.
std::optional<AuthError> unavailable(std::uint16_t status) {
    if (status == 502 || status == 503 || status == 504)
        return AuthError::transport_failure(http::TransportErrorKind::unreachable());
    if (status == 429 || (status >= 500 && status <= 599))
        return AuthError::transport_failure(http::TransportErrorKind::other(http_code(status)));
    return std::nullopt;
}

bool starts_https(std::string_view url) {
    return url.starts_with("https://");
}

Instant after(Instant now, std::uint64_t seconds) {
    return add_seconds(now, seconds).value_or(now);
}

} // namespace

// ---- time ------------------------------------------------------------------------------------

std::optional<Instant> add_seconds(Instant at, std::uint64_t seconds) {
    if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const auto s = static_cast<std::int64_t>(seconds);
    if (at.seconds > kLatestInstant.seconds - s)
        return std::nullopt;
    Instant sum{at.seconds + s, at.nanos};
    // Keep seconds and nanoseconds of one sign.
    if (sum.seconds > 0 && sum.nanos < 0) {
        sum.seconds -= 1;
        sum.nanos += 1'000'000'000;
    }
    if (sum > kLatestInstant)
        return std::nullopt;
    return sum;
}

bool more_than_30s_left(Instant expires_at, Instant now) {
    const std::int64_t seconds = expires_at.seconds - now.seconds; // cannot overflow in range
    if (seconds > 31)
        return true;
    if (seconds < 29)
        return false;
    return seconds * 1'000'000'000 + (expires_at.nanos - now.nanos) > 30'000'000'000;
}

Instant SystemClock::now() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return Instant{ns / 1'000'000'000, static_cast<std::int32_t>(ns % 1'000'000'000)};
}

std::shared_ptr<Clock> SystemClock::shared() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

// ---- building blocks -------------------------------------------------------------------------

std::array<std::byte, 32> sha256(std::string_view text) {
    std::array<std::byte, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
               EVP_sha256(), nullptr);
    return digest;
}

std::string base64url(std::span<const std::byte> bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::byte b : bytes) {
        buffer = (buffer << 8) | static_cast<std::uint8_t>(b);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(buffer >> bits) & 0x3f];
        }
    }
    if (bits > 0)
        out += kAlphabet[(buffer << (6 - bits)) & 0x3f];
    return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '-')
            v = 62;
        else if (c == '_')
            v = 63;
        else
            return std::nullopt;
        buffer = ((buffer << 6) | static_cast<std::uint32_t>(v)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

std::optional<std::string> random_token() {
    std::array<std::byte, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(n);
    }
    return base64url(bytes);
}

std::string code_challenge(std::string_view verifier) {
    return base64url(sha256(verifier));
}

std::string authorization_url(std::string_view endpoint, std::string_view client_id,
                              std::string_view redirect_uri, std::string_view scope,
                              std::string_view state, std::string_view nonce,
                              std::string_view challenge) {
    const std::pair<std::string_view, std::string_view> params[] = {
        {"response_type", "code"},
        {"client_id", client_id},
        {"redirect_uri", redirect_uri},
        {"scope", scope},
        {"state", state},
        {"nonce", nonce},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
    };
    std::string url(endpoint);
    char separator = endpoint.find('?') == std::string_view::npos ? '?' : '&';
    for (const auto& [name, value] : params) {
        url += separator;
        separator = '&';
        url += name;
        url += '=';
        http::percent_encode(value, url);
    }
    return url;
}

// ---- metadata --------------------------------------------------------------------------------

std::expected<void, AuthError> check_metadata(const Metadata& metadata, std::string_view issuer) {
    const auto malformed = std::unexpected(AuthError::of(AuthError::Kind::Malformed));
    if (trim_slashes(metadata.issuer) != trim_slashes(issuer))
        return malformed;
    if (!starts_https(metadata.authorization_endpoint) || !starts_https(metadata.token_endpoint))
        return malformed;
    if (metadata.revocation_endpoint && !starts_https(*metadata.revocation_endpoint))
        return malformed;
    if (metadata.end_session_endpoint && !starts_https(*metadata.end_session_endpoint))
        return malformed;
    return {};
}

std::expected<Metadata, AuthError> fetch_metadata(http::Transport& transport,
                                                  std::string_view issuer) {
    std::string url(trim_slashes(issuer));
    url += "/.well-known/openid-configuration";
    auto answer = transport.send(http::HttpRequest::get(std::move(url)));
    if (!answer)
        return std::unexpected(AuthError::transport_failure(std::move(answer.error())));
    if (auto e = unavailable(answer->status))
        return std::unexpected(std::move(*e));
    if (answer->status != 200)
        return std::unexpected(AuthError::rejected(http_code(answer->status)));
    auto metadata = json::from_text<Metadata>(answer->body);
    if (!metadata)
        return std::unexpected(AuthError::of(AuthError::Kind::Malformed));
    if (auto checked = check_metadata(*metadata, issuer); !checked)
        return std::unexpected(std::move(checked.error()));
    return std::move(*metadata);
}

// ---- preparation -----------------------------------------------------------------------------

std::expected<PreparedSignIn, AuthError>
prepare_authorization(std::shared_ptr<http::Transport> transport, std::string_view issuer,
                      std::string_view client_id, const std::vector<std::string>& scopes) {
    auto metadata = fetch_metadata(*transport, issuer);
    if (!metadata)
        return std::unexpected(std::move(metadata.error()));
    auto listener = loopback::bind_listener();
    if (!listener)
        return std::unexpected(std::move(listener.error()));

    AuthorizationRequest request;
    request.redirect_uri = "http://" + listener->address() + "/callback";
    auto verifier = random_token();
    auto state = random_token();
    auto nonce = random_token();
    if (!verifier || !state || !nonce)
        return std::unexpected(AuthError::of(AuthError::Kind::Loopback));
    request.code_verifier = std::move(*verifier);
    request.state = std::move(*state);
    request.nonce = std::move(*nonce);

    std::string scope;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
        if (i > 0)
            scope += ' ';
        scope += scopes[i];
    }
    request.url =
        authorization_url(metadata->authorization_endpoint, client_id, request.redirect_uri, scope,
                          request.state, request.nonce, code_challenge(request.code_verifier));
    return PreparedSignIn{std::move(*metadata), std::string(client_id),
                          std::move(request),   std::move(*listener),
                          std::move(transport), std::make_shared<std::atomic<bool>>(false)};
}

// ---- token answers ---------------------------------------------------------------------------

std::expected<TokenSet, AuthError> read_token_answer(std::uint16_t status, std::string_view body,
                                                     Instant now) {
    if (auto e = unavailable(status))
        return std::unexpected(std::move(*e));
    if (status < 200 || status > 299) {
        auto failure = json::from_text<TokenFailure>(body);
        return std::unexpected(
            AuthError::rejected(failure ? std::move(failure->error) : http_code(status)));
    }
    auto answer = json::from_text<TokenResponse>(body);
    if (!answer || answer->access_token.empty())
        return std::unexpected(AuthError::of(AuthError::Kind::Malformed));
    TokenSet tokens;
    tokens.expires_at = after(now, answer->expires_in.value_or(60));
    if (answer->refresh_expires_in && *answer->refresh_expires_in > 0)
        tokens.refresh_expires_at = after(now, *answer->refresh_expires_in);
    tokens.access_token = std::move(answer->access_token);
    tokens.refresh_token = std::move(answer->refresh_token);
    tokens.id_token = std::move(answer->id_token);
    return tokens;
}

std::expected<TokenSet, AuthError> post_form(const TokenEndpoint& endpoint,
                                             http::Transport& transport, const Clock& clock,
                                             const FormPairs& pairs) {
    auto answer = transport.send(
        http::HttpRequest::post(endpoint.token_url, kForm, http::form_encode(pairs)));
    if (!answer)
        return std::unexpected(AuthError::transport_failure(std::move(answer.error())));
    return read_token_answer(answer->status, answer->body, clock.now());
}

// ---- ID token --------------------------------------------------------------------------------

std::expected<IdClaims, AuthError> check_id_token(std::string_view id_token,
                                                  std::string_view issuer,
                                                  std::string_view client_id,
                                                  std::string_view nonce, std::int64_t now) {
    const auto fail = [](const char* reason) {
        return std::unexpected(AuthError::id_token(reason));
    };
    const auto first = id_token.find('.');
    if (first == std::string_view::npos)
        return fail("form");
    std::string_view payload = id_token.substr(first + 1);
    payload = payload.substr(0, payload.find('.'));
    const auto bytes = base64url_decode(payload);
    if (!bytes)
        return fail("form");
    const auto claims = json::parse(*bytes);
    if (!claims || !claims->is_object())
        return fail("form");
    const auto text = [&](const char* key) -> const std::string* {
        const auto it = claims->find(key);
        return it != claims->end() && it->is_string() ? &it->get_ref<const std::string&>()
                                                      : nullptr;
    };

    const std::string* iss = text("iss");
    if (iss == nullptr || trim_slashes(*iss) != trim_slashes(issuer))
        return fail("iss");

    bool audience = false;
    if (const auto aud = claims->find("aud"); aud != claims->end()) {
        if (aud->is_string()) {
            audience = aud->get_ref<const std::string&>() == client_id;
        } else if (aud->is_array()) {
            for (const auto& entry : *aud)
                audience = audience ||
                           (entry.is_string() && entry.get_ref<const std::string&>() == client_id);
        }
    }
    if (!audience)
        return fail("aud");

    const std::string* got_nonce = text("nonce");
    if (got_nonce == nullptr || *got_nonce != nonce)
        return fail("nonce");

    std::int64_t exp = 0;
    if (const auto e = claims->find("exp"); e != claims->end()) {
        if (e->is_number_integer() && !e->is_number_unsigned())
            exp = e->get<std::int64_t>();
        else if (e->is_number_unsigned() &&
                 e->get<std::uint64_t>() <=
                     static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            exp = static_cast<std::int64_t>(e->get<std::uint64_t>());
    }
    if (exp <= now)
        return fail("exp");

    IdClaims out;
    if (const std::string* sub = text("sub"))
        out.sub = *sub;
    if (const std::string* email = text("email"))
        out.email = *email;
    if (const std::string* name = text("name"))
        out.name = *name;
    return out;
}

// ---- code exchange and revocation ------------------------------------------------------------

std::expected<SignInResult, AuthError>
exchange_code(http::Transport& transport, const Metadata& metadata, std::string_view client_id,
              const AuthorizationRequest& request, std::string_view code, const Clock& clock) {
    const std::string body = http::form_encode({{"grant_type", "authorization_code"},
                                                {"code", code},
                                                {"redirect_uri", request.redirect_uri},
                                                {"client_id", client_id},
                                                {"code_verifier", request.code_verifier}});
    auto answer = transport.send(http::HttpRequest::post(metadata.token_endpoint, kForm, body));
    if (!answer)
        return std::unexpected(AuthError::transport_failure(std::move(answer.error())));
    const Instant now = clock.now();
    auto tokens = read_token_answer(answer->status, answer->body, now);
    if (!tokens)
        return std::unexpected(std::move(tokens.error()));
    if (!tokens->id_token)
        return std::unexpected(AuthError::id_token("form"));
    auto claims =
        check_id_token(*tokens->id_token, metadata.issuer, client_id, request.nonce, now.seconds);
    if (!claims)
        return std::unexpected(std::move(claims.error()));
    return SignInResult{std::move(*tokens), std::move(*claims)};
}

std::expected<void, AuthError> revoke_token(http::Transport& transport, const Metadata& metadata,
                                            std::string_view client_id,
                                            std::string_view refresh_token) {
    if (!metadata.revocation_endpoint)
        return {};
    const std::string body = http::form_encode(
        {{"token", refresh_token}, {"token_type_hint", "refresh_token"}, {"client_id", client_id}});
    auto answer =
        transport.send(http::HttpRequest::post(*metadata.revocation_endpoint, kForm, body));
    if (!answer)
        return std::unexpected(AuthError::transport_failure(std::move(answer.error())));
    return {};
}

} // namespace ostrel_jmap::client
