// Small file helpers the platform modules share: an owned file descriptor, writing and reading
// whole buffers, private directory creation and the text form of byte paths.
#pragma once

#include "ostrel_platform/io.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel_platform::files {

// Owns one file descriptor; closes it when dropped.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports a failing close (delayed write errors show up there).
    IoStatus close();

private:
    int fd_ = -1;
};

// open(2) retried on EINTR; the descriptor or the error.
std::expected<UniqueFd, IoError> open_fd(const std::filesystem::path& path, int flags,
                                         unsigned mode = 0);

IoStatus write_all(int fd, std::string_view bytes);

// Reads up to `limit` bytes (fewer at the end of the file).
std::expected<std::string, IoError> read_up_to(int fd, std::uint64_t limit);

// mkdir(2) with mode 0700; an existing entry is EEXIST, reported as AlreadyExists.
IoStatus make_dir(const std::filesystem::path& path);

// Creates every missing directory of `path` with mode 0700; existing ones stay as they are.
IoStatus make_dirs(const std::filesystem::path& path);

// The bytes as UTF-8 text, each malformed sequence replaced by U+FFFD.
std::string lossy_text(std::string_view bytes);

} // namespace ostrel_platform::files
