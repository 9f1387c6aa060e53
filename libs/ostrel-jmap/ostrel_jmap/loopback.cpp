#include "ostrel_jmap/loopback.hpp"

#include "ostrel_jmap/client/oidc.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <optional>
#include <ostrel_core/text.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrel_jmap::loopback {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = AuthError::Kind;

constexpr std::chrono::milliseconds kPoll{50};
// The whole request of a connection must arrive within this; a client that trickles its bytes is
// dropped then, and the others are served meanwhile.
constexpr std::chrono::milliseconds kRequestDeadline{5'000};
constexpr std::size_t kReadBuffer = 8'192;
// Connections read side by side; a further one takes the place of the oldest.
constexpr std::size_t kMaxPending = 16;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool cancelled(const std::shared_ptr<std::atomic<bool>>& flag) {
    return flag && flag->load();
}

bool is_loopback_peer(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
    }
    return false;
}

std::optional<LoopbackListener> bind_to(int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    Fd guard(fd);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0)
        return std::nullopt;
    sockaddr_storage local{};
    socklen_t local_length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0)
        return std::nullopt;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return std::nullopt;
    std::string text;
    if (family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(local);
        char buffer[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof buffer);
        text = fmt::format("{}:{}", buffer, ntohs(v4.sin_port));
    } else {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(local);
        char buffer[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof buffer);
        text = fmt::format("[{}]:{}", buffer, ntohs(v6.sin6_port));
    }
    return LoopbackListener(guard.release(), std::move(text));
}

// The request of one accepted connection, read as it arrives: the request line, then header
// lines up to the empty line (or the end of input), at most kMaxRequestBytes in all. Each line is
// looked at once, so the work stays linear however the client splits its bytes.
class PendingRequest {
public:
    enum class Progress { More, Complete, Dropped };

    PendingRequest(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

    int fd() const { return fd_.get(); }
    Clock::time_point deadline() const { return deadline_; }
    // The request line with its line feed, once it has arrived.
    const std::optional<std::string>& request_line() const { return request_line_; }

    // What one read of the (non-blocking) socket brought.
    Progress read() {
        char chunk[kReadBuffer];
        const std::size_t want = std::min(kReadBuffer, kMaxRequestBytes - total_);
        const ssize_t n = ::recv(fd_.get(), chunk, want, 0);
        if (n < 0)
            return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? Progress::More
                                                                             : Progress::Dropped;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        total_ += static_cast<std::size_t>(n);
        // What lies beyond the limit is never read and counts as the end of input.
        return scan(n == 0 || total_ >= kMaxRequestBytes);
    }

private:
    Progress scan(bool at_end) {
        for (;;) {
            const auto lf = buffer_.find('\n', search_from_);
            std::string_view line;
            if (lf != std::string::npos) {
                line = std::string_view(buffer_).substr(line_start_, lf + 1 - line_start_);
                line_start_ = search_from_ = lf + 1;
            } else if (at_end) {
                line = std::string_view(buffer_).substr(line_start_);
                line_start_ = search_from_ = buffer_.size();
                if (line.empty())
                    return request_line_ ? Progress::Complete : Progress::Dropped;
            } else {
                // Only the unfinished line is kept.
                buffer_.erase(0, line_start_);
                search_from_ = buffer_.size();
                line_start_ = 0;
                return Progress::More;
            }
            if (!ostrel_core::text::is_valid_utf8(line))
                return Progress::Dropped;
            if (!request_line_)
                request_line_ = std::string(line);
            else if (line.size() <= 2)
                return Progress::Complete;
            if (at_end && lf == std::string::npos)
                return Progress::Complete;
        }
    }

    Fd fd_;
    Clock::time_point deadline_;
    std::string buffer_;
    std::size_t line_start_ = 0;
    std::size_t search_from_ = 0;
    std::size_t total_ = 0;
    std::optional<std::string> request_line_;
};

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The first two white-space separated pieces of the request line.
std::pair<std::string_view, std::string_view> method_and_target(std::string_view line) {
    std::string_view pieces[2];
    std::size_t found = 0;
    std::size_t i = 0;
    while (found < 2 && i < line.size()) {
        while (i < line.size() && is_ascii_space(line[i]))
            ++i;
        const std::size_t begin = i;
        while (i < line.size() && !is_ascii_space(line[i]))
            ++i;
        if (i > begin)
            pieces[found++] = line.substr(begin, i - begin);
    }
    return {pieces[0], pieces[1]};
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string decode_query_value(std::string_view value) {
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 &&
                   hex_value(value[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    if (ostrel_core::text::is_valid_utf8(bytes))
        return bytes;
    return ostrel_core::text::encode_utf8(ostrel_core::text::decode_utf8_lossy(bytes));
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        auto end = query.find('&', pos);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view piece = query.substr(pos, end - pos);
        const auto eq = piece.find('=');
        if (eq != std::string_view::npos && piece.substr(0, eq) == name)
            return decode_query_value(piece.substr(eq + 1));
        pos = end + 1;
    }
    return std::nullopt;
}

} // namespace

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), address_(std::move(other.address_)) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        address_ = std::move(other.address_);
    }
    return *this;
}

LoopbackListener::~LoopbackListener() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::expected<LoopbackListener, AuthError> bind_listener() {
    if (auto v4 = bind_to(AF_INET))
        return std::move(*v4);
    if (auto v6 = bind_to(AF_INET6))
        return std::move(*v6);
    return std::unexpected(AuthError::of(Kind::Loopback));
}

std::expected<std::string, AuthError> parse_redirect(std::string_view target,
                                                     std::string_view expected_state) {
    const auto question = target.find('?');
    const std::string_view path = target.substr(0, question);
    if (path != "/callback")
        return std::unexpected(AuthError::of(Kind::Malformed));
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    const auto state = query_value(query, "state");
    if (!state || *state != expected_state)
        return std::unexpected(AuthError::of(Kind::StateMismatch));
    if (auto error = query_value(query, "error"))
        return std::unexpected(AuthError::rejected(std::move(*error)));
    auto code = query_value(query, "code");
    if (!code || code->empty())
        return std::unexpected(AuthError::of(Kind::Malformed));
    return std::move(*code);
}

void write_answer(int connection, std::string_view status, const ResultPage* page) {
    const timeval timeout{5, 0};
    (void)::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const std::string_view body = page != nullptr ? std::string_view(page->html) : "";
    const std::string_view policy = page != nullptr
                                        ? std::string_view(page->content_security_policy)
                                        : "default-src 'none'; frame-ancestors 'none'";
    const std::string answer = fmt::format("HTTP/1.1 {}\r\n"
                                           "Content-Type: text/html; charset=utf-8\r\n"
                                           "Content-Length: {}\r\n"
                                           "Content-Security-Policy: {}\r\n"
                                           "X-Content-Type-Options: nosniff\r\n"
                                           "Referrer-Policy: no-referrer\r\n"
                                           "X-Frame-Options: DENY\r\n"
                                           "Cache-Control: no-store\r\n"
                                           "Connection: close\r\n"
                                           "\r\n"
                                           "{}",
                                           status, body.size(), policy, body);
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n =
            ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

std::expected<std::string, AuthError>
serve(LoopbackListener listener, std::string_view expected_state, const ResultPageTexts& texts,
      std::chrono::milliseconds limit, const std::shared_ptr<std::atomic<bool>>& cancel) {
    const auto deadline = Clock::now() + limit;
    if (cancelled(cancel))
        return std::unexpected(AuthError::of(Kind::Cancelled));
    int mismatches = 0;
    std::vector<PendingRequest> pending;

    // A complete request: answered, and the outcome when it ends the wait.
    const auto answer =
        [&](const PendingRequest& request) -> std::optional<std::expected<std::string, AuthError>> {
        const int fd = request.fd();
        const auto [method, target] = method_and_target(*request.request_line());
        if (method != "GET" || target.empty())
            return std::nullopt;
        // The answer is written in one go, with the write time-out of write_answer.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return std::nullopt;
        if (target.substr(0, target.find('?')) != "/callback") {
            write_answer(fd, "404 Not Found", nullptr);
            return std::nullopt;
        }
        auto result = parse_redirect(target, expected_state);
        PageKind kind = PageKind::Failure;
        if (result)
            kind = PageKind::Success;
        else if (result.error().kind == Kind::Rejected && result.error().text == "access_denied")
            kind = PageKind::Cancelled;
        const ResultPage page = result_page(texts, kind);
        write_answer(fd, "200 OK", &page);
        if (!result && result.error().kind == Kind::StateMismatch &&
            ++mismatches < kMaxStateMismatches)
            return std::nullopt;
        return result;
    };

    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            return std::unexpected(AuthError::of(Kind::TimedOut));
        // Past their deadline: closed unanswered.
        std::erase_if(pending, [&](const PendingRequest& r) { return r.deadline() <= now; });

        auto wait = std::min(kPoll, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        for (const auto& r : pending)
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(r.deadline() - now));
        std::vector<pollfd> fds;
        fds.reserve(pending.size() + 1);
        fds.push_back({listener.fd(), POLLIN, 0});
        for (const auto& r : pending)
            fds.push_back({r.fd(), POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR)
            std::this_thread::sleep_for(kPoll);
        if (cancelled(cancel))
            return std::unexpected(AuthError::of(Kind::Cancelled));
        if (ready <= 0)
            continue;

        // Reads first, so that a connection accepted below cannot push out one that is ready.
        std::vector<std::size_t> finished;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (fds[i + 1].revents == 0)
                continue;
            const auto progress = pending[i].read();
            if (progress == PendingRequest::Progress::More)
                continue;
            finished.push_back(i);
            if (progress == PendingRequest::Progress::Complete) {
                if (auto outcome = answer(pending[i]))
                    return std::move(*outcome);
                if (cancelled(cancel))
                    return std::unexpected(AuthError::of(Kind::Cancelled));
            }
        }
        for (auto it = finished.rbegin(); it != finished.rend(); ++it)
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(*it));

        if (fds[0].revents == 0)
            continue;
        // A bounded number per round, so that a flood of connections cannot keep the loop here.
        for (std::size_t n = 0; n < kMaxPending; ++n) {
            sockaddr_storage peer{};
            socklen_t peer_length = sizeof peer;
            const int accepted = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&peer),
                                           &peer_length, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                    errno != ECONNABORTED)
                    std::this_thread::sleep_for(kPoll);
                break;
            }
            PendingRequest request(accepted, Clock::now() + kRequestDeadline);
            if (!is_loopback_peer(peer))
                continue;
            if (pending.size() >= kMaxPending)
                pending.erase(pending.begin());
            pending.push_back(std::move(request));
        }
    }
}

std::expected<client::SignInResult, AuthError> start_sign_in(client::PreparedSignIn prepared,
                                                             const ResultPageTexts& texts,
                                                             std::chrono::milliseconds limit) {
    auto code =
        serve(std::move(prepared.listener), prepared.request.state, texts, limit, prepared.cancel);
    if (!code)
        return std::unexpected(std::move(code.error()));
    return client::exchange_code(*prepared.transport, prepared.metadata, prepared.client_id,
                                 prepared.request, *code, client::SystemClock());
}

} // namespace ostrel_jmap::loopback
