// The program's one log: "ostrel.log" in the log directory, rotated at 1 MiB with three older
// generations ("ostrel.1.log" … "ostrel.3.log"), and a copy of every message on standard error.
// Any thread may log at any time, also before `init_logging` (standard error only then). Every
// message is redacted and its control characters escaped; in the file, CR and LF become spaces
// so that a message is always one line.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <string_view>
#include <utility>

namespace ostrel::main {

enum class LogLevel { Info = 0, Warn = 1, Error = 2 };

// `XDG_DATA_HOME`/hovrin, else `HOME`/.local/share/hovrin (each only when set and not empty);
// used as given, a relative value stays relative.
std::optional<std::filesystem::path> data_dir();
// `OSTREL_LOG_DIR` taken literally when set and not empty, else the data directory plus "logs".
std::optional<std::filesystem::path> log_dir();

// The file state. Created directories are 0700, the log files 0600; an existing directory is
// left as it is.
class LogFile {
public:
    LogFile() = default;
    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    ~LogFile();

    // Creates `dir` with its missing parents and opens "ostrel.log" in it for appending. A
    // failure leaves the file absent (lines reach standard error only) and is not reported.
    static LogFile open(const std::filesystem::path& dir);

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    std::uint64_t size() const { return size_; }
    bool is_open() const { return fd_ >= 0; }

private:
    friend struct LogAccess;
    std::optional<std::filesystem::path> directory_;
    std::uint64_t size_ = 0;
    int fd_ = -1;
    bool poisoned_ = false;
};

// Takes the start instant (if no line took it before), opens the log of `log_dir()`, and
// installs the crash handler. Called first by the program; calling it again reopens the log.
void init_logging();

// Never fails; the line is in the file when it returns.
void log(LogLevel level, std::string_view message);

template <class... Args>
void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
    log(level, std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

// The first line of a process: "{brand} {version} ({commit}, {date}) startet auf {os} {arch}".
void log_start_line();

} // namespace ostrel::main
