// One running instance per user (per UI-state profile). The first start holds an advisory lock
// on "instance.lock" in the instance directory, listens on the local socket "instance.sock" beside
// it and publishes its process id and a run token in "instance.addr" (0600). A later start finds
// the lock taken, reads that file, proves itself with the token and hands over one command, which
// the listener thread "ostrel-instance" passes to the main thread through the launch channel.
//
// Only this user can create what lives there: the directory is refused unless it is a real
// directory of this user (its mode is narrowed to 0700), and every file in it must be this
// user's too. The listener takes a request only from a peer of the same user, and a later start
// hands its request only to the process that published the address. A request whose sender gave
// up before the listener got to it is dropped, never carried out late. The listener serves its
// connections side by side, each within a deadline for its whole request, so a client that
// sends slowly holds neither the listener nor a slot for long. Nothing here logs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel/main/launch_channel.hpp>
#include <ostrel/platform/instance_command.hpp>
#include <ostrel_platform/files.hpp>
#include <ostrel_platform/io.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel::platform::instance {

inline constexpr std::string_view lock_file_name = "instance.lock";
inline constexpr std::string_view addr_file_name = "instance.addr";
inline constexpr std::string_view socket_file_name = "instance.sock";
inline constexpr std::size_t max_line_bytes = 1'048'576;
inline constexpr std::chrono::milliseconds io_timeout{1500};
inline constexpr int send_attempts = 20;
inline constexpr std::chrono::milliseconds attempt_pause{150};
// From the accept to the "ok": a sender writes its request in one piece.
inline constexpr std::chrono::milliseconds request_deadline{3000};
// Connections served at once; more wait in the backlog for a free slot.
inline constexpr std::size_t max_open_requests = 16;

// `XDG_RUNTIME_DIR`, else `HOME`/.cache (each only when set and not empty), plus "hovrin".
std::optional<std::filesystem::path> instance_dir();

// SipHash-1-3 of the value's eight bytes (little-endian) and the process id's four, keyed with
// 128 random bits drawn once per process; each call takes the next value of the key's first half.
std::uint64_t keyed_hash(std::uint64_t value);
// 32 lower-case hexadecimal digits: the keyed hash of the time in nanoseconds and of its
// complement.
std::string new_run_token();

// Writes "<pid>\n<token>\n" to "instance.addr.tmp" (created new, 0600) and renames it over
// "instance.addr", so a reader sees the old file or the whole new one.
ostrel_platform::IoStatus write_addr_file(const std::filesystem::path& dir, std::uint32_t pid,
                                          std::string_view token);

// The publishing process and the token of an address file's text; nothing when it is malformed.
struct Address {
    std::uint32_t pid = 0;
    std::string token;
    bool operator==(const Address&) const = default;
};
std::optional<Address> parse_addr_file(std::string_view text);

// Hands `command` to the running instance: up to 20 attempts, 150 ms apart. True when the
// instance answered "ok". The request goes only to a listener of this user run by the process
// that the address file names, in a directory that passes the checks above.
bool send_command(const std::filesystem::path& dir, const InstanceCommand& command);

// The primary's hold on the instance: releasing it stops the listener, removes "instance.addr"
// and "instance.sock" and drops the lock.
class InstanceGuard {
public:
    InstanceGuard(std::filesystem::path dir, std::shared_ptr<std::atomic<bool>> stop,
                  ostrel_platform::files::UniqueFd dir_fd, ostrel_platform::files::UniqueFd lock);
    InstanceGuard(InstanceGuard&&) noexcept = default;
    // Assigning over a guard would drop its hold without releasing it.
    InstanceGuard& operator=(InstanceGuard&&) = delete;
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;
    ~InstanceGuard();

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::shared_ptr<std::atomic<bool>> stop_;
    ostrel_platform::files::UniqueFd dir_fd_;
    ostrel_platform::files::UniqueFd lock_;
};

struct Primary {
    InstanceGuard guard;
};
struct Forwarded {
    bool operator==(const Forwarded&) const = default;
};
// Neither primary nor forwarded: the program runs as an ordinary process. It cannot tell whether
// an instance runs (one may hold the lock without answering, or the directory is not this
// user's), so it leaves what a running instance may still use alone.
struct Unavailable {
    std::optional<ostrel_platform::IoError> error;
};
using Instance = std::variant<Primary, Forwarded, Unavailable>;

// Becomes the primary of `dir` (and keeps `sender` on the listener thread) or hands `command`
// to the primary that holds it.
Instance acquire_or_forward(const std::filesystem::path& dir, const InstanceCommand& command,
                            main::LaunchSender sender);

// What the listener has read of one connection, fed the bytes as they arrive: the token line,
// then the command line. A line counts only when it ends with a line feed within `limit` bytes;
// trailing line feeds and carriage returns are removed. Linear in the bytes fed.
class RequestReader {
public:
    enum class Step { More, Refused, Command };
    explicit RequestReader(std::string_view token, std::size_t limit = max_line_bytes)
        : token_(token), limit_(limit) {}
    // Once Refused or Command, further bytes change nothing.
    Step feed(std::string_view bytes);
    // Set once `feed` gave Command.
    const std::optional<InstanceCommand>& command() const { return command_; }

private:
    std::string_view token_;
    std::size_t limit_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool token_seen_ = false;
    Step step_ = Step::More;
    std::optional<InstanceCommand> command_;
};

// Reads lines through a buffer; a line counts only when it ends with a line feed within `limit`
// bytes. Trailing line feeds and carriage returns are removed.
class LineReader {
public:
    explicit LineReader(int fd, std::size_t limit = max_line_bytes) : fd_(fd), limit_(limit) {}
    std::optional<std::string> next();

private:
    int fd_;
    std::size_t limit_;
    std::string buffer_;
};

// Equal length and bytes, in time that depends only on the lengths.
bool same_token(std::string_view a, std::string_view b);

} // namespace ostrel::platform::instance
