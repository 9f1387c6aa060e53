/*
 * Locates, reads and replaces small JSON files so that a failed write leaves the previous content
 * in place. Reading runs through read_file, which caps the size, and parse_json; text that fails
 * there is moved to a ".bak" sibling. Writing fills a ".tmp" sibling and renames it over the
 * target, and keep_as_backup uses the same route for its copy. Readers report failure as an empty
 * optional, writers as an IoStatus.
 */
#include "ostrel/main/json_file.hpp"

#include "ostrel/main/log.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <ostrel_core/text.hpp>
#include <ostrel_platform/files.hpp>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace ostrel::main {

namespace {

using ostrel_platform::IoError;
using ostrel_platform::IoStatus;
namespace files = ostrel_platform::files;

// Our files are a few KiB; anything far larger is not one of them.
constexpr std::uint64_t kMaxFileSize = 16 * 1024 * 1024;

std::optional<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::filesystem::path(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and then leaves result null, so both
    // have to be tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] != '\0')
        return std::filesystem::path(result->pw_dir);
    return std::nullopt;
}

std::expected<std::string, IoError> read_file(const std::filesystem::path& path) {
    auto fd = files::open_fd(path, O_RDONLY | O_CLOEXEC);
    if (!fd)
        return std::unexpected(fd.error());
    // Asking for one byte more than the limit reveals an oversized file without querying its size:
    // 16,777,216 bytes pass, 16,777,217 end in EFBIG.
    auto bytes = files::read_up_to(fd->get(), kMaxFileSize + 1);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (bytes->size() > kMaxFileSize)
        return std::unexpected(IoError::from_errno(EFBIG));
    return bytes;
}

void remove_quietly(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

} // namespace

std::optional<std::filesystem::path> config_dir() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr) {
        std::filesystem::path dir(config);
        // An empty value makes a relative path too, so it also falls through to the home
        // directory.
        if (dir.is_absolute())
            return dir / "hovrin";
    }
    if (auto home = home_dir())
        return *home / ".config" / "hovrin";
    return std::nullopt;
}

std::optional<std::filesystem::path> config_file(const char* variable, std::string_view file_name) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0')
        return std::filesystem::path(value);
    if (auto dir = config_dir())
        return *dir / file_name;
    return std::nullopt;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    // Appends to the full name instead of replacing the extension: "settings.json" becomes
    // "settings.json.bak". The result stays in the same directory, which the renames below rely
    // on.
    std::string name = path.native();
    name.append(suffix);
    return std::filesystem::path(std::move(name));
}

std::optional<ParsedJson> parse_json(std::string_view text,
                                     std::span<const std::string_view> checked_members) {
    if (!ostrel_core::text::is_valid_utf8(text))
        return std::nullopt;
    // One frame per open container: whether its keys must be unique, the keys seen so far and
    // the key of the member being read.
    struct Frame {
        bool checked = false;
        std::unordered_set<std::string> keys;
        std::string last_key;
    };
    // Indexed by depth; the parser reports the depth with every event, so closing events need
    // no bookkeeping. Deeper containers are only counted.
    std::vector<Frame> frames;
    bool too_deep = false;
    bool repeated = false;
    auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        const auto level = static_cast<std::size_t>(depth);
        if (event == Event::object_start || event == Event::array_start) {
            // The outermost container has depth 0, so 64 levels use depths 0 to 63 and the 65th
            // sets the flag. Parsing goes on, but the result is rejected at the end, and frames
            // never holds more than 64 entries.
            if (depth >= kMaxJsonNesting) {
                too_deep = true;
                return true;
            }
            // Drops the frames of containers that have already closed. In {"a":{},"b":{}} the
            // object of "b" opens at depth 1 while the frame of "a" is still stored; shrinking to
            // one entry leaves only the top-level object.
            frames.resize(level);
            Frame frame;
            if (event == Event::object_start) {
                if (level == 0)
                    frame.checked = true;
                else if (level == 1 && frames.front().checked)
                    frame.checked = std::ranges::find(checked_members, frames.front().last_key) !=
                                    checked_members.end();
            }
            frames.push_back(std::move(frame));
        } else if (event == Event::key && level >= 1 && level <= frames.size() &&
                   parsed.is_string()) {
            // A key is reported one level deeper than the opening of its object, so a top-level
            // key arrives with depth 1 and belongs to frame 0. Keys of containers that were too
            // deep have no frame and are excluded by the size test above.
            Frame& frame = frames[level - 1];
            const auto& key = parsed.get_ref<const std::string&>();
            if (frame.checked && !frame.keys.insert(key).second)
                repeated = true;
            if (level <= 1)
                frame.last_key = key;
        }
        // Returning false would make the parser discard the value.
        return true;
    };
    // The last argument turns exceptions off; malformed text gives a discarded value instead,
    // which is tested next.
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), callback, false);
    if (value.is_discarded() || too_deep)
        return std::nullopt;
    return ParsedJson{std::move(value), repeated};
}

std::optional<std::string> read_json_or_set_aside(const std::filesystem::path& path) {
    auto text = read_file(path);
    if (!text)
        return std::nullopt;
    // A repeated key does not count as damage here. Valid JSON such as [1] does, because the top
    // level must be an object.
    if (auto parsed = parse_json(*text); parsed && parsed->value.is_object())
        return std::move(*text);
    const auto aside = with_suffix(path, ".bak");
    remove_quietly(aside);
    // The outcome only changes the log line; the caller gets nothing either way.
    const bool moved = ::rename(path.c_str(), aside.c_str()) == 0;
    log(LogLevel::Warn, "{} ist unlesbar; gesichert als {} ({}), es gelten die Standardwerte",
        path.string(), aside.string(), moved ? "ok" : "fehlgeschlagen");
    return std::nullopt;
}

IoStatus write_via_temp(const std::filesystem::path& path, std::string_view bytes) {
    if (auto parent = path.parent_path(); !parent.empty())
        if (auto made = files::make_dirs(parent); !made)
            return made;
    // Being a sibling keeps the temporary file on the target's file system, where rename replaces
    // the target in one step.
    const auto temp = with_suffix(path, ".tmp");
    // A leftover temporary file (or something planted under its name) is never written through.
    remove_quietly(temp);
    // O_EXCL makes the open fail if the name has reappeared since the removal, rather than opening
    // that file.
    auto fd = files::open_fd(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (!fd)
        return std::unexpected(fd.error());
    // The error is built before the temporary file is removed, so the unlink cannot overwrite the
    // errno it reports.
    auto fail = [&](IoError error) -> IoStatus {
        remove_quietly(temp);
        return std::unexpected(std::move(error));
    };
    if (auto written = files::write_all(fd->get(), bytes); !written)
        return fail(written.error());
    // The data must reach the disk before the rename; otherwise a power loss could leave the final
    // name on incomplete content.
    if (::fsync(fd->get()) != 0)
        return fail(IoError::from_errno(errno));
    // Closed explicitly, because close can still report a write error and the target is untouched
    // at this point.
    if (auto closed = fd->close(); !closed)
        return fail(closed.error());
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail(IoError::from_errno(errno));
    // Makes the rename itself durable; a failure here loses nothing already written.
    const auto dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    if (auto dir_fd = files::open_fd(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        ::fsync(dir_fd->get());
    return {};
}

IoStatus keep_as_backup(const std::filesystem::path& path) {
    const auto backup = with_suffix(path, ".bak");
    // A file above the size limit also counts as unreadable and takes the rename path below.
    auto text = read_file(path);
    if (text)
        return write_via_temp(backup, *text);
    // Nothing there (also when a parent is not a directory): nothing to keep.
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as present and is itself renamed.
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    // Renaming needs rights on the directory, not read access to the file, so it can work where
    // the copy could not.
    if (::rename(path.c_str(), backup.c_str()) != 0)
        return std::unexpected(IoError::from_errno(errno));
    return {};
}

} // namespace ostrel::main
