// Crash reports. A crash (a failed check, std::terminate, a fatal message of the UI framework,
// or one of the signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL) writes a plain-text report
// "crash-YYYYMMDD-HHMMSS-mmm.txt" into the log directory, then the default action ends the
// process. Further crashes of the same process append one "Folgefehler" line to that report; the
// ten newest reports are kept. A report is written on the crashing thread with buffers set up in
// advance (a signal runs on the thread's alternate stack, which the thread that installs the
// handlers and every named thread has, so a stack overflow is reported too): it allocates
// nothing and takes no lock the crashing thread may hold.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel::diagnostics {

// What a crash hands to the handler; the thread is the calling one.
struct CrashInfo {
    std::optional<std::string_view> message; // nothing: a crash without a text
    std::string_view file;
    unsigned line = 0;
    unsigned column = 0;
};

// Installs the handlers (check hook, terminate handler, signal handlers on the alternate stack)
// once, gives the calling thread an alternate signal stack, and prepares the crash path's state
// (the log directory, the trace machinery). Called by `ostrel::main::init_logging`; calling it
// again refreshes the log directory.
void install_crash_handler();

// The handler's work for one crash: writes the report the first time a thread crashes and does
// nothing when that thread is already inside it (the abort that follows a report, a crash while
// reporting). The caller then runs the previous handler.
void crash_hook(const CrashInfo& info) noexcept;

// Logs "Absturz in {} bei {}: {}" and writes the report or the follow-up line; every error is
// dropped.
void write_crash_report(const CrashInfo& info) noexcept;

// The reports in `dir` (names of valid UTF-8 that start with "crash-" and end with ".txt"),
// ascending by path, which is their time order. An unreadable directory gives none.
std::vector<std::filesystem::path> crash_reports(const std::filesystem::path& dir);

// The newest report when it is newer by name than the one recorded in "crash-seen", which then
// records it. Called once per start.
std::optional<std::filesystem::path> unseen_crash_report();

} // namespace ostrel::diagnostics
