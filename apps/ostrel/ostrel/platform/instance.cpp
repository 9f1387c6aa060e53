/*
 * Lets one process per instance directory act as the primary, while later starts hand it their
 * command over a Unix socket. acquire_or_forward decides by a file lock: the winner binds the
 * socket, publishes its process id and a fresh token in the address file and starts a detached
 * listener thread; a loser reads that file and sends token and command. The listener checks the
 * peer's user and the token, answers "ok" and passes the command on through the launch channel.
 * The lock is what counts, so the primary replaces and removes the socket and address file only
 * while holding it. The guard and the listener share just an atomic stop flag.
 */
#include "ostrel/platform/instance.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <ostrel_core/siphash.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_core/thread_name.hpp>
#include <poll.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrel::platform::instance {
namespace fs = std::filesystem;
using ostrel_platform::IoError;
using ostrel_platform::IoStatus;
using ostrel_platform::files::UniqueFd;

namespace {

// The most one recv call takes, in LineReader as well as in the listener.
constexpr std::size_t read_chunk = 8192;
// Far above what a primary writes: at most ten digits, a token of 32 characters and two line
// feeds.
constexpr std::uint64_t max_addr_file_bytes = 4096;

// The process-wide key of keyed_hash, drawn at first use. The mutex guards all of it, since k0
// changes with each hash.
struct HashKey {
    std::mutex mutex;
    bool drawn = false;
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

HashKey& hash_key() {
    static HashKey key;
    return key;
}

void fill_random(void* out, std::size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    // getrandom may be interrupted or deliver fewer bytes than asked for, so the loop goes on from
    // where it stopped until the buffer is full.
    while (size > 0) {
        const ssize_t got = ::getrandom(p, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Without the system's random source no token could be trusted.
            std::abort();
        }
        p += got;
        size -= std::size_t(got);
    }
}

// ---- the directory and its files ----

IoError refused(std::string text) {
    return IoError{ostrel_platform::IoKind::PermissionDenied, std::move(text)};
}

// The instance directory, opened without following a link: a directory of this user, narrowed
// to 0700 when it was wider (nothing of another user's can be planted in it from then on).
std::expected<UniqueFd, IoError> open_private_dir(const fs::path& dir, bool narrow) {
    auto fd = ostrel_platform::files::open_fd(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    // The checks look at the opened descriptor, not the path, so the directory examined is the one
    // used afterwards even if the path is renamed meanwhile.
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::unexpected(refused("Instanzverzeichnis ist kein eigenes Verzeichnis"));
    }
    if (st.st_uid != ::geteuid()) {
        return std::unexpected(refused("Instanzverzeichnis gehört einem anderen Benutzer"));
    }
    // Any right for group or others counts: 0755 & 077 is 055 and gets narrowed or refused, 0700
    // gives 0 and passes. Only the primary narrows; a later start refuses.
    if ((st.st_mode & 077) != 0) {
        if (!narrow) {
            return std::unexpected(refused("Instanzverzeichnis ist nicht privat"));
        }
        if (::fchmod(fd->get(), 0700) != 0) {
            return std::unexpected(IoError::from_errno(errno));
        }
    }
    return fd;
}

// A file of this user in the directory, reached without following a link.
std::expected<UniqueFd, IoError> open_own_file(int dir_fd, std::string_view name, int flags,
                                               unsigned mode = 0) {
    int fd = -1;
    do {
        // Relative to the checked directory rather than by path. The name is copied into a string
        // because openat needs a terminating null, which a string_view does not promise.
        fd = ::openat(dir_fd, std::string(name).c_str(), flags | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    // Owned from here on, so that the error returns below close the descriptor.
    UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(owned.get(), &st) != 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        return std::unexpected(refused("Instanzdatei gehört nicht diesem Benutzer"));
    }
    return owned;
}

// ---- sockets ----

// The socket's address through the opened directory, so that it is the checked directory that is
// bound or reached, whatever its path and however long it is. Without /proc, the path itself
// when it fits.
std::optional<sockaddr_un> socket_address(int dir_fd, const fs::path& dir) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // For descriptor 7 this gives "/proc/self/fd/7/" and the socket's name, short however deep the
    // directory lies.
    std::string path = fmt::format("/proc/self/fd/{}/{}", dir_fd, socket_file_name);
    struct stat st {};
    if (::stat(fmt::format("/proc/self/fd/{}", dir_fd).c_str(), &st) != 0) {
        path = (dir / socket_file_name).string();
    }
    // The comparison keeps one byte for the terminating null, which is already there because addr
    // starts zeroed.
    if (path.size() >= sizeof addr.sun_path) {
        return std::nullopt;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    return addr;
}

// On a connected Unix socket the connecting side gets the credentials of the process that called
// listen, and the accepting side those of the process that called connect. Both ends of this
// protocol rely on that.
std::optional<ucred> peer_of(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        return std::nullopt;
    }
    return cred;
}

bool set_timeouts(int fd) {
    timeval tv{};
    // timeval wants whole seconds and the rest in microseconds: 2500 ms would become 2 s and
    // 500000 µs.
    tv.tv_sec = io_timeout.count() / 1000;
    tv.tv_usec = (io_timeout.count() % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by
        // default end the process. A time-out also arrives as an error and ends the loop with
        // false.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

// A connection to the socket within the time-out (a full backlog waits that long), or nothing.
std::optional<UniqueFd> connect_local(const sockaddr_un& addr) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The time-outs have to be set before connect, because the send time-out is what bounds the
    // wait there.
    if (!fd.valid() || !set_timeouts(fd.get())) {
        return std::nullopt;
    }
    int connected = 0;
    do {
        connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        return std::nullopt;
    }
    return fd;
}

// One attempt at handing the command over. Every failure is a plain false, because the primary may
// just be starting and have no address file or socket yet; send_command then tries again.
bool try_send_once(const fs::path& dir, const std::string& payload_after_token) {
    // The primary has made the directory private; a later start only checks.
    auto dir_fd = open_private_dir(dir, false);
    if (!dir_fd) {
        return false;
    }
    auto addr_file = open_own_file(dir_fd->get(), addr_file_name, O_RDONLY);
    if (!addr_file) {
        return false;
    }
    const auto text = ostrel_platform::files::read_up_to(addr_file->get(), max_addr_file_bytes);
    if (!text) {
        return false;
    }
    const auto address = parse_addr_file(*text);
    if (!address) {
        return false;
    }
    struct stat st {};
    // Looks at the entry itself, not at what a link points to: it must be a socket of this user
    // before anything connects to it.
    if (::fstatat(dir_fd->get(), std::string(socket_file_name).c_str(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    const auto target = socket_address(dir_fd->get(), dir);
    if (!target) {
        return false;
    }
    auto connection = connect_local(*target);
    if (!connection) {
        return false;
    }
    // The request is for the process that published the address, and for no other user.
    const auto peer = peer_of(connection->get());
    // Checked before the token is sent. If the address file still names process 4000 while 4100
    // now listens, this attempt ends here, and a later one can read the new file.
    if (!peer || peer->uid != ::geteuid() || std::uint32_t(peer->pid) != address->pid) {
        return false;
    }
    // The token goes on a line of its own; the payload already ends in a line feed. RequestReader
    // expects exactly these two lines.
    if (!send_all(connection->get(), address->token + "\n" + payload_after_token)) {
        return false;
    }
    LineReader reader(connection->get());
    const auto reply = reader.next();
    // A time-out, an early close or any other line counts as not delivered.
    return reply && *reply == "ok";
}

// One accepted connection of the listener.
struct OpenRequest {
    UniqueFd fd;
    RequestReader reader;
    // Fixed when the connection is accepted and not moved by arriving bytes, so a client that
    // sends slowly cannot hold its slot longer.
    std::chrono::steady_clock::time_point deadline;
    // Also tells the phase: empty while reading, filled while writing. It views a string literal,
    // so nothing has to keep the text alive.
    std::string_view reply; // what is left to write of "ok\n" once the command is read
    bool done = false;
};

// Reads what has arrived, and writes the reply once the command is complete. A command goes to
// the main thread only after the whole "ok" was written.
void serve_ready(OpenRequest& open, short revents, main::LaunchSender& sender) {
    if (open.reply.empty()) {
        // Hang-up and error count as readable too: the recv below then reports them and the
        // request is dropped. Ignored, they would make poll return at once over and over.
        if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return;
        }
        char chunk[read_chunk];
        const ssize_t got = ::recv(open.fd.get(), chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // Zero means that the client closed before its command was complete.
        if (got <= 0) {
            open.done = true;
            return;
        }
        switch (open.reader.feed(std::string_view(chunk, std::size_t(got)))) {
        case RequestReader::Step::More:
            return;
        case RequestReader::Step::Refused:
            open.done = true;
            return;
        case RequestReader::Step::Command:
            // Leaves the switch for the send below, so the reply is tried at once instead of after
            // another poll.
            open.reply = "ok\n";
            break;
        }
    } else if ((revents & (POLLOUT | POLLHUP | POLLERR)) == 0) {
        return;
    }
    const ssize_t sent = ::send(open.fd.get(), open.reply.data(), open.reply.size(), MSG_NOSIGNAL);
    if (sent < 0) {
        // A full buffer or an interruption keeps the rest of the reply for the next round, when
        // the listener polls for writing.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            open.done = true;
        }
        return;
    }
    // If only "ok" went out, "\n" remains and the request stays open.
    open.reply.remove_prefix(std::size_t(sent));
    // The reader reaches Step::Command only with a decoded command, so command() holds one here.
    if (open.reply.empty()) {
        (void)sender.try_send(
            main::LaunchMessage{platform::platform_message::Command{*open.reader.command()}});
        open.done = true;
    }
}

// Takes everything by value, because the thread is detached and may outlive the function that
// started it. The stop flag is shared with the guard and lives until both have let go.
void run_listener(UniqueFd listener, std::shared_ptr<std::atomic<bool>> stop, std::string token,
                  main::LaunchSender sender) {
    using Clock = std::chrono::steady_clock;
    ostrel_core::thread_name::set("ostrel-instance");
    std::vector<OpenRequest> open;
    std::vector<pollfd> polled;
    for (;;) {
        polled.clear();
        // At the limit the listener is not polled for input: new connections wait in the backlog,
        // and poll does not return at once for something that cannot be accepted.
        const bool room = open.size() < max_open_requests;
        // The listener always has index 0, so open[i] belongs to polled[i + 1].
        polled.push_back(pollfd{listener.get(), short(room ? POLLIN : 0), 0});
        // With no request open there is no deadline to keep, and -1 waits without limit.
        int timeout = -1;
        if (!open.empty()) {
            Clock::time_point first = open.front().deadline;
            for (const auto& o : open) {
                first = std::min(first, o.deadline);
                polled.push_back(pollfd{o.fd.get(), short(o.reply.empty() ? POLLIN : POLLOUT), 0});
            }
            // Rounded up: a remaining 0.4 ms cut to 0 would make poll return at once, again and
            // again, until the deadline had passed.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now());
            // A deadline already past must become 0, since a negative time-out would wait without
            // limit.
            timeout = int(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
        }
        // An interrupted poll goes on below with all revents still 0 from their setup: nothing is
        // served, but the stop flag and the deadlines are still looked at.
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
            // Out of memory for the poll set: give the system a moment, not a spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (stop->load()) {
            return;
        }
        // The pairing of indexes holds because nothing is added to or removed from open between
        // filling polled and this loop.
        for (std::size_t i = 0; i < open.size(); ++i) {
            serve_ready(open[i], polled[i + 1].revents, sender);
        }
        const auto now = Clock::now();
        // Runs after serving, so a request that became ready just in time is still answered.
        // Removing an entry closes its connection, and the places it frees count for the accept
        // loop below.
        std::erase_if(open, [now](const OpenRequest& o) { return o.done || o.deadline <= now; });

        if ((polled[0].revents & POLLIN) == 0) {
            continue;
        }
        // Takes all waiting connections, up to the limit, in one round.
        while (open.size() < max_open_requests) {
            UniqueFd connection(
                ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            // The connection that woke the thread may be the guard's own, made only to end it, so
            // the flag is looked at before the connection is used.
            if (stop->load()) {
                return;
            }
            if (connection.valid()) {
                // Only this user's own starts hand anything over.
                const auto peer = peer_of(connection.get());
                if (!peer || peer->uid != ::geteuid()) {
                    continue;
                }
                open.push_back(OpenRequest{std::move(connection), RequestReader(token),
                                           Clock::now() + request_deadline, std::string_view(),
                                           false});
                continue;
            }
            // Saved at once, before another call can change errno.
            const int error = errno;
            if (error == EBADF || error == EINVAL || error == ENOTSOCK) {
                return; // the listener itself is broken; nothing will arrive any more
            }
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // The pending connection stays queued: give the system a moment, not a spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            break; // nothing more waiting (EAGAIN), or a connection that went away meanwhile
        }
    }
}

// A variable set to nothing counts as unset; otherwise an empty XDG_RUNTIME_DIR would yield the
// relative path "hovrin".
std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace

// Every start must arrive at the same directory to find the others, so starts whose environments
// differ here do not see each other.
std::optional<fs::path> instance_dir() {
    if (auto runtime = env_value("XDG_RUNTIME_DIR")) {
        return fs::path(*runtime) / "hovrin";
    }
    if (auto home = env_value("HOME")) {
        return fs::path(*home) / ".cache" / "hovrin";
    }
    return std::nullopt;
}

// Equal values give different hashes, because the first half of the key moves on by one with each
// call. The results suit tokens, not lookups.
std::uint64_t keyed_hash(std::uint64_t value) {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    {
        // The lock covers only drawing and copying the key; the hashing itself runs outside it.
        auto& key = hash_key();
        std::lock_guard lock(key.mutex);
        if (!key.drawn) {
            std::uint64_t drawn[2];
            fill_random(drawn, sizeof drawn);
            key.k0 = drawn[0];
            key.k1 = drawn[1];
            key.drawn = true;
        }
        k0 = key.k0++;
        k1 = key.k1;
    }
    char bytes[12];
    for (int i = 0; i < 8; ++i) {
        // Lowest byte first, whatever the machine's own order: 0x0102 is stored as 02 01 followed
        // by zeros.
        bytes[i] = char((value >> (8 * i)) & 0xff);
    }
    // A forked child inherits the drawn key and its counter; the process id keeps its hashes apart
    // from the parent's.
    const auto pid = std::uint32_t(::getpid());
    for (int i = 0; i < 4; ++i) {
        bytes[8 + i] = char((pid >> (8 * i)) & 0xff);
    }
    return ostrel_core::siphash::hash(k0, k1, std::string_view(bytes, sizeof bytes), 1, 3);
}

std::string new_run_token() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A clock set before 1970 counts as 0. That does no harm, as the token's secrecy comes from
    // the random key and not from the time.
    const std::uint64_t t = ns < 0 ? 0 : std::uint64_t(ns);
    // Always 32 hexadecimal digits. With no space or line break among them, the token survives the
    // trimming in parse_addr_file and fits on one line of the protocol.
    return fmt::format("{:016x}{:016x}", keyed_hash(t), keyed_hash(~t));
}

// Writes a temporary file beside the target and renames it over, so that a reader sees either the
// old content or the complete new one, never half a token.
IoStatus write_addr_file(const fs::path& dir, std::uint32_t pid, std::string_view token) {
    const fs::path target = dir / addr_file_name;
    fs::path temp = target;
    temp += ".tmp";
    std::error_code ignored;
    // A temporary file left by an interrupted run would make the O_EXCL open below fail.
    fs::remove(temp, ignored);
    auto fd = ostrel_platform::files::open_fd(
        temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    const std::string content = fmt::format("{}\n{}\n", pid, token);
    if (auto written = ostrel_platform::files::write_all(fd->get(), content); !written) {
        fs::remove(temp, ignored);
        return written;
    }
    // Closed explicitly because a write error may show only at close; the file must not be
    // published then.
    if (auto closed = fd->close(); !closed) {
        fs::remove(temp, ignored);
        return closed;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        // Kept before the removal, which may change errno.
        const int error = errno;
        fs::remove(temp, ignored);
        return std::unexpected(IoError::from_errno(error));
    }
    return {};
}

// Expects the process id on the first line and the token on the second; further lines are ignored.
// "4711\nabc" without a final line feed is accepted too.
std::optional<Address> parse_addr_file(std::string_view text) {
    auto next_line = [&text]() -> std::optional<std::string_view> {
        if (text.empty()) {
            return std::nullopt;
        }
        const auto lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        // A carriage return is cut only as part of a line ending, not from a last line without a
        // line feed.
        if (lf != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        return line;
    };
    const auto first = next_line();
    const auto second = next_line();
    if (!first || !second) {
        return std::nullopt;
    }
    std::string_view digits = ostrel_core::text::trim(*first);
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    // Ten digits are enough for the largest id, 2147483647, and keep the sum below from
    // overflowing 64 bits; the range is checked afterwards.
    if (digits.empty() || digits.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + std::uint64_t(c - '0');
    }
    const std::string_view token = ostrel_core::text::trim(*second);
    // Process ids are positive and fit a signed 32-bit number.
    if (pid == 0 || pid > 0x7fffffff || token.empty()) {
        return std::nullopt;
    }
    return Address{std::uint32_t(pid), std::string(token)};
}

std::optional<std::string> LineReader::next() {
    // Where the next search starts, so bytes already searched are not gone through again after
    // each recv.
    std::size_t scanned = 0;
    for (;;) {
        const auto lf = buffer_.find('\n', scanned);
        // The line feed itself must lie within the limit: with a limit of 8, index 7 is the last
        // that counts.
        if (lf != std::string::npos && lf < limit_) {
            std::string line = buffer_.substr(0, lf + 1);
            // Bytes after the line stay in the buffer for the next call.
            buffer_.erase(0, lf + 1);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                line.pop_back();
            }
            return line;
        }
        if (buffer_.size() >= limit_) {
            return std::nullopt;
        }
        scanned = buffer_.size();
        // Never asks for more than the limit leaves, so the buffer cannot grow past it.
        const std::size_t want = std::min(read_chunk, limit_ - buffer_.size());
        char chunk[read_chunk];
        ssize_t got = 0;
        do {
            got = ::recv(fd_, chunk, want, 0);
        } while (got < 0 && errno == EINTR);
        // A line begun but not finished is not returned.
        if (got <= 0) {
            return std::nullopt; // end of stream, time-out or error
        }
        buffer_.append(chunk, std::size_t(got));
    }
}

bool same_token(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Gathers the differences of all bytes instead of stopping at the first, so the time taken
    // does not tell how much of a token was right. volatile keeps the compiler from shortening the
    // loop.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

RequestReader::Step RequestReader::feed(std::string_view bytes) {
    // Refused and Command are final; later bytes change nothing.
    if (step_ != Step::More) {
        return step_;
    }
    buffer_.append(bytes);
    for (;;) {
        const auto lf = buffer_.find('\n', scanned_);
        // The limit holds for each line by itself, since the token's line is removed before the
        // command is read.
        if (lf == std::string::npos || lf >= limit_) {
            if (buffer_.size() >= limit_) {
                step_ = Step::Refused;
            }
            scanned_ = buffer_.size();
            return step_;
        }
        std::string_view line(buffer_.data(), lf);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!token_seen_) {
            // A wrong token ends the request before any of the command is decoded.
            if (!same_token(line, token_)) {
                step_ = Step::Refused;
                return step_;
            }
            token_seen_ = true;
            buffer_.erase(0, lf + 1);
            scanned_ = 0;
            // Goes round again because token and command often arrive in one piece, and no further
            // bytes may follow to trigger another call.
            continue;
        }
        // line points into buffer_, so decoding has to come before the clear. A connection carries
        // one command; whatever follows it is dropped.
        command_ = InstanceCommand::decode(line);
        step_ = command_ ? Step::Command : Step::Refused;
        buffer_.clear();
        return step_;
    }
}

// The repeated attempts bridge the time in which the primary holds the lock but has not published
// its address yet. The pause lies between attempts, not before the first or after the last.
bool send_command(const fs::path& dir, const InstanceCommand& command) {
    const std::string payload = command.encode() + "\n";
    for (int attempt = 0; attempt < send_attempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(attempt_pause);
        }
        if (try_send_once(dir, payload)) {
            return true;
        }
    }
    return false;
}

InstanceGuard::InstanceGuard(fs::path dir, std::shared_ptr<std::atomic<bool>> stop,
                             UniqueFd dir_fd, UniqueFd lock)
    : dir_(std::move(dir)), stop_(std::move(stop)), dir_fd_(std::move(dir_fd)),
      lock_(std::move(lock)) {}

// The order matters: flag, wake-up, removal of the files, and the lock last. With the lock
// released earlier, a new primary could have its fresh socket and address file deleted here. The
// lock file itself stays, since a start that had it open and one that created a new file could
// otherwise both hold a lock.
InstanceGuard::~InstanceGuard() {
    if (!stop_) {
        return; // moved from
    }
    stop_->store(true);
    // Wakes the listener, which then sees the flag.
    if (const auto addr = socket_address(dir_fd_.get(), dir_)) {
        (void)connect_local(*addr);
    }
    // Still under the lock: nobody else can have put their own files there.
    (void)::unlinkat(dir_fd_.get(), std::string(addr_file_name).c_str(), 0);
    (void)::unlinkat(dir_fd_.get(), std::string(socket_file_name).c_str(), 0);
    (void)lock_.close();
}

// Ends in one of three ways: Primary with a guard that holds the lock, Forwarded when a running
// primary took the command, or Unavailable. The steps of the primary build on each other and must
// keep their order.
Instance acquire_or_forward(const fs::path& dir, const InstanceCommand& command,
                            main::LaunchSender sender) {
    if (auto made = ostrel_platform::files::make_dirs(dir); !made) {
        return Unavailable{made.error()};
    }
    auto dir_fd = open_private_dir(dir, true);
    if (!dir_fd) {
        return Unavailable{dir_fd.error()};
    }
    // Close-on-exec: a program started from here must not inherit the lock.
    auto lock = open_own_file(dir_fd->get(), lock_file_name, O_WRONLY | O_CREAT, 0600);
    if (!lock) {
        return Unavailable{lock.error()};
    }
    int locked = 0;
    do {
        // LOCK_NB makes a lock held elsewhere an immediate answer instead of a wait. The kernel
        // drops the lock when its holder ends, even by a crash, so no stale lock has to be
        // detected.
        locked = ::flock(lock->get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK) {
            (void)lock->close();
            if (send_command(dir, command)) {
                return Forwarded{};
            }
            // Carries no error: a primary holds the lock, but no attempt reached it.
            return Unavailable{};
        }
        return Unavailable{IoError::from_errno(errno)};
    }

    // Holding the lock: whatever socket lies there is left over from an earlier run, and the
    // requests queued on it went with that run.
    (void)::unlinkat(dir_fd->get(), std::string(socket_file_name).c_str(), 0);
    const auto addr = socket_address(dir_fd->get(), dir);
    if (!addr) {
        return Unavailable{IoError{ostrel_platform::IoKind::InvalidData,
                                   "Instanzverzeichnis hat einen zu langen Namen"}};
    }
    // Non-blocking: the listener thread accepts only what poll said is there.
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid()) {
        return Unavailable{IoError::from_errno(errno)};
    }
    // The mode is narrowed between bind and listen, because a socket that is not yet listening
    // refuses connections; nobody gets in while the wider mode is in force.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
        ::fchmodat(dir_fd->get(), std::string(socket_file_name).c_str(), 0600, 0) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0) {
        return Unavailable{IoError::from_errno(errno)};
    }

    std::string token = new_run_token();
    // Written only once the socket listens, so whoever reads the address can connect. Requests
    // that arrive before the thread runs wait in the backlog.
    if (auto written = write_addr_file(dir, std::uint32_t(::getpid()), token); !written) {
        return Unavailable{written.error()};
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    try {
        // stop is copied and not moved, as the guard needs the same flag. std::thread throws if no
        // thread can be started; the descriptors still held here then close on return, which also
        // frees the lock.
        std::thread(run_listener, std::move(listener), stop, std::move(token), std::move(sender))
            .detach();
    } catch (const std::system_error& e) {
        return Unavailable{IoError::from(e.code())};
    }
    // The lock moves into the guard, so this process stays the primary for as long as the guard
    // lives.
    return Primary{InstanceGuard(dir, std::move(stop), std::move(*dir_fd), std::move(*lock))};
}

} // namespace ostrel::platform::instance
