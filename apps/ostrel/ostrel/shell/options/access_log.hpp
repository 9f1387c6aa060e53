// The program-access log that the mail service of other programs appends to: where it lies, what
// a line holds, and the newest entries of it and of its older generation (".1"). Only read here;
// nothing in this program writes, truncates or rotates it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::shell::options::mapi {

struct LogTime {
    std::int64_t seconds = 0; // since 1970-01-01 UTC
    std::uint32_t nanoseconds = 0;
    auto operator<=>(const LogTime&) const = default;
};

struct LogEntry {
    LogTime time;
    std::string program; // as the service saw it, either kind of separator
    std::optional<std::string> publisher;
    std::string function;
    std::uint32_t count = 0;
    bool allowed = false;
    std::string reason; // absent: empty
    std::optional<std::string> account;
    bool operator==(const LogEntry&) const = default;
};

// `OSTREL_MAPI_LOG` when set and not empty; else "hovrin/mapi-access.log" under `LOCALAPPDATA`,
// else under `XDG_STATE_HOME`; none without either.
std::optional<std::filesystem::path> access_log_path();

// One JSON object with the required keys of their types, white space after it and nothing else;
// a key given twice, or a nesting deeper than a line can sensibly hold, reads as nothing.
std::optional<LogEntry> parse_log_line(std::string_view line);

// At most `limit` entries, newest first: the file's own from its end, then those of its ".1"
// generation. Lines that do not read are skipped; a file that is missing, unreadable or not
// UTF-8 gives none. Reads each file backwards and stops once `limit` entries are found, so a
// long log costs what its last lines cost. Never fails; blocks on the disk, so keep it off the
// UI thread.
std::vector<LogEntry> read_access_log(const std::filesystem::path& path, std::size_t limit);

// "mapi-read" beside the compose hand-off directory; none when that has no parent.
std::optional<std::filesystem::path> mapi_read_dir();

// Removes the regular files directly in `dir` modified more than `max_age` before `now`;
// directories, links and everything below stay. Errors are dropped.
void prune_mapi_read(const std::filesystem::path& dir, std::chrono::seconds max_age,
                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace ostrel::shell::options::mapi
