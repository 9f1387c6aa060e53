#pragma once

// Remote pictures of a mail body: the limits every fetch runs under, the loader that the host
// installs in a view, and the loader over libcurl that the program installs. Qt-free.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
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
        Cancelled,        // stopped by its stop token
    };
    Kind kind = Kind::Network;
    std::string detail;
    bool operator==(const FetchError&) const = default;
};

// Given a URL, the limits and a stop token, the bytes of the resource or a failure; a stop
// request ends the fetch soon, as `Cancelled`. Thread-safe; called on a view's fetch pool,
// never on the main thread.
using ImageLoader = std::shared_ptr<const std::function<std::expected<std::string, FetchError>(
    std::string_view, const FetchLimits&, std::stop_token)>>;

inline constexpr int max_redirects = 5;
inline constexpr std::size_t max_parallel_fetches = 6;

// One GET per hop: https only for the request and every redirect (at most `max_redirects`),
// certificates and host names verified (`SSL_CERT_FILE` names another CA file, as OpenSSL's
// convention has it), no cookies, credentials or Referer, the byte limit enforced while
// receiving and the time limit as the transfer's own timeout. A stop request aborts a running
// transfer from libcurl's progress callback, which closes its connection.
std::expected<std::string, FetchError> https_get(std::string_view url, const FetchLimits& limits,
                                                 std::stop_token stop = {});

// `https_get` as an `ImageLoader`.
ImageLoader https_loader();

// A few threads of one view's own that run its fetches, so that stalled servers hold neither
// the program's shared pool nor more than `threads` connections. Threads start when work
// comes. Its operations may be called from any thread.
class FetchPool {
public:
    using Job = std::function<void(std::stop_token)>;

    explicit FetchPool(std::size_t threads = max_parallel_fetches);
    // Cancels everything and returns at once: running jobs end on their threads, which keep
    // the pool's state alive, so a stalled resolver or a loader that ignores its stop token
    // holds up nobody. At exit the threads still running are given a moment to end.
    ~FetchPool();
    FetchPool(const FetchPool&) = delete;
    FetchPool& operator=(const FetchPool&) = delete;

    void submit(Job job);
    // Queued jobs are dropped without running; running ones see a stop request.
    void cancel_all();
    // Jobs queued or running.
    std::size_t busy() const;

    // Shared with the pool's threads, which may outlive the pool.
    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace html_view::fetch
