/*
 * Wraps the POSIX file calls so that a failing open, read, write, mkdir or explicit close comes
 * back as an IoError value. open_fd hands out a UniqueFd, and its get() feeds write_all and
 * read_up_to, which borrow the descriptor and leave closing to the owner. The destructor drops the
 * result of its close, so code that writes has to call close() itself to learn of a late error.
 */
#include "ostrel_platform/files.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <ostrel_core/text.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel_platform::files {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

IoStatus UniqueFd::close() {
    if (fd_ < 0) {
        return {};
    }
    // Ownership is given up before the call, so the destructor cannot close the same number again,
    // even after an error. EINTR counts as closed: on Linux the descriptor is already gone, and a
    // retry could hit one that another thread just opened.
    const int fd = release();
    if (::close(fd) != 0 && errno != EINTR) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return {};
}

std::expected<UniqueFd, IoError> open_fd(const std::filesystem::path& path, int flags,
                                         unsigned mode) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            return UniqueFd(fd);
        }
        if (errno != EINTR) {
            return std::unexpected(IoError::from_errno(errno));
        }
    }
}

IoStatus write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(IoError::from_errno(errno));
        }
        // write may take fewer bytes than offered; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<std::string, IoError> read_up_to(int fd, std::uint64_t limit) {
    std::string out;
    std::vector<char> buffer(64 * 1024);
    while (out.size() < limit) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - out.size()));
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(IoError::from_errno(errno));
        }
        if (n == 0) {
            break;
        }
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return out;
}

IoStatus make_dir(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return {};
}

IoStatus make_dirs(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    std::filesystem::path partial;
    for (const auto& part : path) {
        partial /= part;
        if (part == partial.root_path() || part.empty()) {
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) == 0) {
            continue;
        }
        // Saved at once, because the stat below may overwrite errno.
        const int error = errno;
        struct stat st {};
        if (error == EEXIST && ::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            continue;
        }
        // EEXIST here means that something other than a directory holds the name, which is
        // reported as ENOTDIR.
        return std::unexpected(IoError::from_errno(error == EEXIST ? ENOTDIR : error));
    }
    return {};
}

std::string lossy_text(std::string_view bytes) {
    if (ostrel_core::text::is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    return ostrel_core::text::encode_utf8(ostrel_core::text::decode_utf8_lossy(bytes));
}

} // namespace ostrel_platform::files
