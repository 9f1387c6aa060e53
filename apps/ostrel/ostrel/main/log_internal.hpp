// What the crash path needs of the log beyond `log`: a line written without allocating and
// without waiting for a lock its own thread holds, and the pieces of its line format.
#pragma once

#include <cstdint>
#include <functional>
#include <ostrel/main/log.hpp>
#include <string_view>

namespace ostrel::main {

// The crash path's `log`: fixed buffers only. When the calling thread holds the log lock the
// file state is poisoned and only the standard-error copy is written; a lock held by another
// thread is waited for a short while, then the file line is dropped.
void log_from_crash(LogLevel level, std::string_view message) noexcept;

// Milliseconds since the start instant.
std::uint64_t millis_since_start() noexcept;

// Seconds east of UTC of the local time zone, as last seen by the log (the crash path does not
// consult the time zone itself).
long local_utc_offset() noexcept;
// Refreshes the offset above from the system's time zone.
void refresh_local_utc_offset() noexcept;

// Runs `fn` holding the log lock (the crash tests crash inside it).
void with_log_lock(const std::function<void()>& fn);

// A broken-down civil time.
struct CivilTime {
    int year, month, day, hour, minute, second, millisecond;
};
// The civil time of `unix_ms` milliseconds since 1970 shifted by `offset_seconds`.
CivilTime civil_time(std::int64_t unix_ms, long offset_seconds) noexcept;
std::int64_t unix_millis_now() noexcept;

// mkdir -p with mode 0700 for the missing directories; true when `path` is a directory then.
bool make_private_dirs(const char* path) noexcept;

} // namespace ostrel::main
