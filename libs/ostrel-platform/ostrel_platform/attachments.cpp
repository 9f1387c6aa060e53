/*
 * Finds a per-user directory, makes it private, and writes files there or at a given path. The
 * directory functions only compute paths; nothing exists on disk until store_bytes calls
 * ensure_private_dir, which it does before each write. Three ways of writing differ in what they
 * do with an existing name: store_bytes avoids it with a fresh subdirectory, write_file replaces
 * it through a rename, and write_new_file refuses it. Failures come back as IoError values, except
 * in clear_dir, which drops them. The one piece of shared state is the counter behind the
 * subdirectory names.
 */
#include "ostrel_platform/attachments.hpp"

#include "ostrel_platform/files.hpp"
#include "ostrel_platform/handoff.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel_platform::attachments {

namespace {

std::optional<std::filesystem::path> env_dir(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset. As a path it would be relative, and the storage would
    // land in the current working directory.
    if (value == nullptr || value[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

// Shared by all calls in the process. The atomic increment gives two threads different numbers,
// while the process id in the name separates running processes.
std::atomic<std::uint64_t> subdir_counter{0};

IoError permission(std::string text) {
    return IoError{IoKind::PermissionDenied, std::move(text)};
}

} // namespace

std::optional<std::filesystem::path> attachments_dir() {
    std::optional<std::filesystem::path> base = env_dir("XDG_RUNTIME_DIR");
    if (!base) {
        base = env_dir("XDG_CACHE_HOME");
    }
    if (!base) {
        // With only HOME=/home/u set, base becomes /home/u/.cache and the result
        // /home/u/.cache/hovrin/anhaenge.
        if (auto home = env_dir("HOME")) {
            base = *home / ".cache";
        }
    }
    if (!base) {
        return std::nullopt;
    }
    return *base / "hovrin" / attachments_dir_name;
}

std::optional<std::filesystem::path> clipboard_dir() {
    auto dir = attachments_dir();
    if (!dir) {
        return std::nullopt;
    }
    return *dir / clipboard_dir_name;
}

IoStatus ensure_private_dir(const std::filesystem::path& dir) {
    const std::filesystem::path parent = dir.parent_path();
    // A bare name such as "a" has an empty parent, and the root is its own parent; neither leaves
    // anything to create above it.
    if (!parent.empty() && parent != dir) {
        if (auto made = files::make_dirs(parent); !made) {
            return made;
        }
    }
    // AlreadyExists says only that the name is taken, perhaps by a file or a link, so it passes
    // here and the checks below decide.
    if (auto made = files::make_dir(dir); !made && made.error().kind != IoKind::AlreadyExists) {
        return made;
    }
    // Checked and changed through one descriptor opened without following a link, so the
    // directory cannot be swapped for a link between the check and the change.
    auto fd = files::open_fd(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!fd) {
        // The open fails for a link or a plain file as well as for missing rights. lstat looks at
        // the name itself, so the first two get the message about the directory, and a real
        // directory keeps the error of the open.
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0) {
            return std::unexpected(IoError::from_errno(errno));
        }
        if (!S_ISDIR(st.st_mode)) {
            return std::unexpected(permission("Ablage ist kein eigenes Verzeichnis"));
        }
        return std::unexpected(fd.error());
    }
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::unexpected(permission("Ablage ist kein eigenes Verzeichnis"));
    }
    struct stat parent_st {};
    // A relative name without a parent part was created in the working directory, so that is the
    // parent to compare with.
    const std::filesystem::path checked_parent = parent.empty() ? "." : parent;
    if (::stat(checked_parent.c_str(), &parent_st) == 0 && parent_st.st_uid != st.st_uid) {
        return std::unexpected(permission("Ablage gehört einem anderen Benutzer"));
    }
    // For 0755, 0755 & 077 is 055, so the mode becomes 0700. A directory without group and other
    // bits, 0500 for instance, is left as it is.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd->get(), 0700) != 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return {};
}

std::expected<std::filesystem::path, IoError>
store_bytes(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
    if (auto ok = ensure_private_dir(dir); !ok) {
        return std::unexpected(ok.error());
    }
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // The part of the clock below one second, at most 999999999, which fits the eight hex digits
    // of the name.
    const std::uint64_t nanos =
        since_epoch.count() < 0
            ? 0
            : static_cast<std::uint64_t>(
                  (std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch) %
                   std::chrono::seconds(1))
                      .count());
    // The counter moves on with each attempt while nanos stays the same, so a name left behind by
    // an earlier process with this id is stepped over. Process 4711, counter 0 and nanos 42 give
    // "4711-0-0000002a".
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path sub =
            dir / fmt::format("{}-{}-{:08x}", ::getpid(), subdir_counter.fetch_add(1), nanos);
        if (auto made = files::make_dir(sub); !made) {
            // Only a taken name leads to another round; any other error ends the call.
            if (made.error().kind == IoKind::AlreadyExists) {
                continue;
            }
            return std::unexpected(made.error());
        }
        // The subdirectory carries the uniqueness, so the file itself needs no number added to its
        // name.
        const std::filesystem::path file = sub / handoff::safe_file_name(name);
        auto fd = files::open_fd(file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        if (!fd) {
            return std::unexpected(fd.error());
        }
        if (auto written = files::write_all(fd->get(), bytes); !written) {
            return std::unexpected(written.error());
        }
        // Closed by hand because some file systems report a write error only at this point, and
        // the path must not be returned then.
        if (auto closed = fd->close(); !closed) {
            return std::unexpected(closed.error());
        }
        return file;
    }
    return std::unexpected(IoError{IoKind::Other, "kein freier Name"});
}

IoStatus write_file(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary file sits beside the target, since rename cannot cross file systems. Its name
    // is fixed, so a leftover from an interrupted run is truncated and used again.
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    mode_t mode = 0600;
    // Keeps the permission bits of a regular file already there. With nothing there, or something
    // that is not a regular file, the mode stays 0600.
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    }
    auto fd = files::open_fd(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    // The error is built from errno before this runs, so the unlink cannot overwrite the cause.
    auto fail = [&](IoError e) -> IoStatus {
        ::unlink(tmp.c_str());
        return std::unexpected(std::move(e));
    };
    if (auto written = files::write_all(fd->get(), bytes); !written) {
        return fail(written.error());
    }
    // The file is opened 0600 and gets the old mode only after the content is in, so a
    // half-written file is not readable by others through its mode.
    if (mode != 0600 && ::fchmod(fd->get(), mode) != 0) {
        return fail(IoError::from_errno(errno));
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // pointing to an empty or partial file.
    if (::fsync(fd->get()) != 0) {
        return fail(IoError::from_errno(errno));
    }
    if (auto closed = fd->close(); !closed) {
        return fail(closed.error());
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        return fail(IoError::from_errno(errno));
    }
    return {};
}

IoStatus write_new_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_EXCL makes the check and the creation one step, and it also refuses a link under this
    // name, even a dangling one.
    auto fd = files::open_fd(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    // The file is ours (O_EXCL): a failed write takes it away again, so no half file stays.
    auto fail = [&](IoError e) -> IoStatus {
        ::unlink(path.c_str());
        return std::unexpected(std::move(e));
    };
    if (auto written = files::write_all(fd->get(), bytes); !written) {
        return fail(written.error());
    }
    if (auto closed = fd->close(); !closed) {
        return fail(closed.error());
    }
    return {};
}

void clear_dir(const std::filesystem::path& dir) {
    // Listed first, removed afterwards: a directory changed while it is read may skip entries.
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    // A directory that cannot be opened gives an empty list. An error in the middle ends the
    // listing, and the entries found so far are still removed.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    for (const auto& entry : entries) {
        std::error_code ignored;
        // symlink_status does not follow links, so a link to a directory takes the other branch
        // and loses only the link, not its target's content.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, ignored))) {
            std::filesystem::remove_all(entry, ignored);
        } else {
            std::filesystem::remove(entry, ignored);
        }
    }
}

IoError clipboard_files_unsupported() {
    return IoError{IoKind::Unsupported, "Dateien in der Zwischenablage gibt es nur unter Windows"};
}

} // namespace ostrel_platform::attachments
