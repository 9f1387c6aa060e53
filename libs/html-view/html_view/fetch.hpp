#pragma once

// Remote pictures of a mail body: the limits every fetch runs under, the loader that the host
// installs in a view, and the loader over libcurl that the program installs. Qt-free.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace html_view::fetch {

struct FetchLimits {
    std::uint64_t max_bytes = 10'485'760;
    std::chrono::milliseconds timeout{15'000};
    bool operator==(const FetchLimits&) const = default;
};

struct FetchError {
    enum class Kind {
        NotHttps,         // the URL, or a redirect, is not an https URL without credentials
        TooManyRedirects, // more than `max_redirects`
        TooLarge,         // more than `max_bytes`
        Timeout,          // the whole transfer took longer than `timeout`
        Tls,              // the certificate or the handshake failed
        Status,           // an answer other than 200
        Network,          // anything else on the way
    };
    Kind kind = Kind::Network;
    std::string detail;
    bool operator==(const FetchError&) const = default;
};

// Given a URL and the limits, the bytes of the resource or a failure. Thread-safe; called on
// the background executor, never on the main thread.
using ImageLoader = std::shared_ptr<const std::function<std::expected<std::string, FetchError>(
    std::string_view, const FetchLimits&)>>;

inline constexpr int max_redirects = 5;

// One GET per hop: https only for the request and every redirect (at most `max_redirects`),
// certificates and host names verified (`SSL_CERT_FILE` names another CA file, as OpenSSL's
// convention has it), no cookies, credentials or Referer, the byte limit enforced while
// receiving and the time limit as the transfer's own timeout.
std::expected<std::string, FetchError> https_get(std::string_view url, const FetchLimits& limits);

// `https_get` as an `ImageLoader`.
ImageLoader https_loader();

} // namespace html_view::fetch
