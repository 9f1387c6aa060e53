#pragma once
// The tiny HTTP server behind the sign-in's redirect URI: one listening socket on the loopback
// interface, polled until the one GET of "/callback" that carries the authorization response
// arrives, answered with a self-contained result page under a strict content-security policy.
// It trusts nothing: other peers are dropped unread, other paths get an empty 404, and each
// connection's request is bounded in size and must arrive whole within a few seconds.
// Connections are read side by side, so a client that dawdles holds up no other.
#include "ostrel_jmap/client/auth.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel_jmap::client {
struct PreparedSignIn;
struct SignInResult;
} // namespace ostrel_jmap::client

namespace ostrel_jmap::loopback {

using client::AuthError;

// A non-blocking listening socket and its local address. Closed when destroyed.
class LoopbackListener {
public:
    LoopbackListener() = default;
    LoopbackListener(int fd, std::string address) : fd_(fd), address_(std::move(address)) {}
    LoopbackListener(LoopbackListener&& other) noexcept;
    LoopbackListener& operator=(LoopbackListener&& other) noexcept;
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    int fd() const { return fd_; }
    // "127.0.0.1:<port>", or "[::1]:<port>" when IPv4 could not be bound.
    const std::string& address() const { return address_; }

private:
    int fd_ = -1;
    std::string address_;
};

// Plain texts in the user's language; they are escaped where the page inserts them.
struct ResultPageTexts {
    std::string language_tag;
    std::string title;
    std::string brand;
    std::string brand_note;
    std::string footer;
    std::string success_heading;
    std::string success_text;
    std::string close_hint;
    std::string cancelled_heading;
    std::string cancelled_text;
    std::string failure_heading;
    std::string failure_text;
    bool right_to_left = false;
};

enum class PageKind { Success, Cancelled, Failure };

struct ResultPage {
    std::string html;
    std::string content_security_policy;
};

inline constexpr std::size_t kMaxRequestBytes = 32'768;
inline constexpr int kMaxStateMismatches = 20;

std::expected<LoopbackListener, AuthError> bind_listener();

// The code of a redirect to "/callback", or Rejected (the provider's error), StateMismatch or
// Malformed.
std::expected<std::string, AuthError> parse_redirect(std::string_view target,
                                                     std::string_view expected_state);

ResultPage result_page(const ResultPageTexts& texts, PageKind kind);
// "&", "<", ">", '"' and "'" as entities.
std::string escape_html(std::string_view text);
// "sha256-" and the padded base64 of the text's SHA-256 digest.
std::string hash_source(std::string_view text);

// One whole answer on the connection; write failures are ignored.
void write_answer(int connection, std::string_view status, const ResultPage* page);

// Waits for the redirect (polling every 50 ms) until the code arrives, the time limit passes or
// the cancel flag is set. The listener is closed on return.
std::expected<std::string, AuthError>
serve(LoopbackListener listener, std::string_view expected_state, const ResultPageTexts& texts,
      std::chrono::milliseconds limit, const std::shared_ptr<std::atomic<bool>>& cancel);

// Waits for the redirect of a prepared sign-in and exchanges its code.
std::expected<client::SignInResult, AuthError> start_sign_in(client::PreparedSignIn prepared,
                                                             const ResultPageTexts& texts,
                                                             std::chrono::milliseconds limit);

} // namespace ostrel_jmap::loopback
