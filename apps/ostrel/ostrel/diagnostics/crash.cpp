/*
 * Turns a fatal signal, an uncaught exception or a failed check into a log line and a report file
 * in the log directory. The three entry points end in `write_crash_report`, which builds its text
 * in static buffers, since a crashed process may have a broken heap and little stack; a busy flag
 * lets one thread at a time use them. The first report written by a process is remembered, and
 * later crashes add a line to it. `install_crash_handler` has to run beforehand, as it prepares
 * the directory and the hooks. On the reading side, `unseen_crash_report` offers the newest report
 * until a marker file names it.
 */
#include "ostrel/diagnostics/crash.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <ostrel/main/build_info.hpp>
#include <ostrel/main/fixed_text.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/log_internal.hpp>
#include <ostrel/main/redact.hpp>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_core/thread_name.hpp>
#include <sys/syscall.h>
#include <unistd.h>

namespace ostrel::diagnostics {

using main::FixedText;

namespace {

constexpr std::size_t kKeptReports = 10;
// SIGABRT is among them, so a plain `abort()` is reported too; after a failed check or a
// terminate, `in_crash` prevents a second report.
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Set up before any crash, read by the crash path.
char log_dir_buf[4096];
// False while the buffer is being filled, so the crash path does not read half a path.
std::atomic<bool> has_log_dir{false};

// The report of this process: 0 none, 1 being set, 2 set.
char report_path_buf[4096];
std::atomic<int> report_state{0};

// Per thread and not reset: a fault inside the crash path goes straight to the earlier signal
// action, while a crash in another thread still gets its line.
thread_local bool in_crash = false;

// Indexed by signal number.
struct sigaction previous_actions[NSIG];
std::terminate_handler previous_terminate = nullptr;

// Continues after a short write and after an interrupted one. On another error the rest is
// dropped, since the crash path has nobody to tell.
void write_all(int fd, std::string_view data) noexcept {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Waits a short while for a flag another crashing thread holds; false when it stays taken.
bool take(std::atomic_flag& flag) noexcept {
    for (int i = 0; flag.test_and_set(); ++i) {
        // About 2000 sleeps of one millisecond, so roughly two seconds. The limit matters when the
        // holder is itself stuck: this thread then gives up its report and can still die.
        if (i > 2000)
            return false;
        timespec ms{0, 1'000'000};
        nanosleep(&ms, nullptr);
    }
    return true;
}

void append_2(FixedText& t, int v) {
    t.append_number(static_cast<std::uint64_t>(v), 2);
}

bool is_report_name(std::string_view name) {
    // Ten is the length of the shortest match, "crash-.txt". The marker "crash-seen" is just as
    // long but lacks the ending, so it is neither pruned nor offered as a report.
    return name.size() >= 10 && name.starts_with("crash-") && name.ends_with(".txt") &&
           ostrel_core::text::is_valid_utf8(name);
}

// Deletes the oldest reports in `dir` until ten are left. Fixed tables: with more reports than
// they hold, the oldest known ones go first and the directory is read again.
void prune(const char* dir) noexcept {
    constexpr std::size_t kSlots = 256, kNameMax = 256;
    // The name table alone takes 64 KiB, too much for a signal stack. Being static, the tables
    // rely on the caller holding the busy flag.
    static char names[kSlots][kNameMax];
    static char dents[16 * 1024];
    int dfd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    for (int pass = 0; pass < 64; ++pass) {
        std::size_t total = 0, stored = 0;
        ::lseek(dfd, 0, SEEK_SET);
        while (true) {
            // Reads the entries directly into the table, because `opendir` would allocate memory.
            // Records vary in length, and `d_reclen` leads to the next one.
            long n = ::syscall(SYS_getdents64, dfd, dents, sizeof dents);
            if (n <= 0)
                break;
            for (long off = 0; off < n;) {
                auto* d = reinterpret_cast<struct dirent64*>(dents + off);
                off += d->d_reclen;
                std::string_view name(d->d_name);
                if (!is_report_name(name) || name.size() >= kNameMax)
                    continue;
                ++total;
                // Keep the `kSlots` smallest names, sorted.
                std::size_t pos = stored;
                // Insertion by name, which is also by age, since the names hold zero-padded times.
                // With a full table and a name larger than all in it, `pos` stays at 256 and the
                // name is only counted.
                while (pos > 0 && std::string_view(names[pos - 1]) > name)
                    --pos;
                if (pos >= kSlots)
                    continue;
                // In a full table the largest name falls off the end to make room.
                std::size_t last = stored < kSlots ? stored : kSlots - 1;
                for (std::size_t i = last; i > pos; --i)
                    std::memcpy(names[i], names[i - 1], kNameMax);
                std::memcpy(names[pos], name.data(), name.size());
                names[pos][name.size()] = '\0';
                if (stored < kSlots)
                    ++stored;
            }
        }
        if (total <= kKeptReports)
            break;
        // With 12 reports the first two names go. With 300, the first pass deletes the 256 it
        // knows and leaves 44; the second deletes 34 and leaves ten. The limit on passes ends the
        // loop if files cannot be deleted.
        std::size_t excess = std::min(total - kKeptReports, stored);
        for (std::size_t i = 0; i < excess; ++i)
            ::unlinkat(dfd, names[i], 0);
        if (total - excess <= kKeptReports)
            break;
    }
    ::close(dfd);
}

void append_follow_up(const char* path, std::string_view thread, std::string_view where,
                      std::string_view message) noexcept {
    static char buf[20 * 1024];
    // Without `O_CREAT`: if the report has been deleted meanwhile, the line is dropped and no file
    // without a header appears.
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    FixedText t(buf, sizeof buf);
    t.append("\nFolgefehler in ");
    t.append(thread);
    t.append(" bei ");
    t.append(where);
    t.append(": ");
    t.append(message);
    t.push_back('\n');
    write_all(fd, t.view());
    ::close(fd);
}

std::string_view signal_name(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "?";
    }
}

// Writes the report, then puts the earlier action back and raises the signal again, so the process
// still ends the way the signal demands.
void on_signal(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    if (!in_crash) {
        in_crash = true;
        static char buf[128];
        FixedText msg(buf, sizeof buf);
        msg.append("Signal ");
        msg.append(signal_name(sig));
        // A positive `si_code` means the kernel raised the signal for a real fault. One sent by
        // `kill` has no fault address to show.
        if ((sig == SIGSEGV || sig == SIGBUS) && info && info->si_code > 0) {
            msg.append(" an Adresse ");
            msg.append_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
        }
        write_crash_report(CrashInfo{msg.view(), "(unbekannt)", 0, 0});
    }
    // The default (or earlier) action runs once this handler returns: the signal is blocked
    // while it runs, so the raise is delivered right after.
    ::sigaction(sig, &previous_actions[sig], nullptr);
    ::raise(sig);
    errno = saved_errno;
}

// Rethrows the current exception to learn its type. A terminate without an exception, or with a
// type not listed, leaves the message empty, and the report then says "(ohne Meldung)".
void on_terminate() {
    std::optional<std::string_view> message;
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            message = x.what();
        } catch (const char* text) {
            message = text;
        } catch (...) {
        }
    }
    crash_hook(CrashInfo{message, "(unbekannt)", 0, 0});
    if (previous_terminate)
        previous_terminate();
    // Reached when there is no earlier handler or it returns; a terminate handler must not return.
    std::abort();
}

// The one entry point that knows the source location; the others pass "(unbekannt)" with line and
// column 0.
void on_check_failed(std::string_view message, const std::source_location& where) noexcept {
    crash_hook(CrashInfo{message, where.file_name(), where.line(), where.column()});
    // check::fail then writes its line and aborts; the abort finds this thread in its crash.
}

} // namespace

// May be called again to take over a changed log directory; the hooks are set once. A second round
// would store `on_signal` as its own predecessor, and the raise at its end would come back to it
// instead of ending the process.
void install_crash_handler() {
    // Strictly smaller, to leave room for the terminating zero. With no directory or a longer
    // path, crashes reach the log but no file.
    if (auto dir = main::log_dir(); dir && dir->native().size() < sizeof log_dir_buf) {
        has_log_dir.store(false);
        std::memcpy(log_dir_buf, dir->c_str(), dir->native().size() + 1);
        has_log_dir.store(true);
    } else {
        has_log_dir.store(false);
    }
    // Other threads get theirs when they are named.
    (void)ostrel_core::thread_name::ensure_signal_stack();
    static std::once_flag once;
    std::call_once(once, [] {
        // The first backtrace loads the unwinder; do it now rather than inside a crash.
        void* frames[2];
        ::backtrace(frames, 2);
        for (int sig : kSignals) {
            struct sigaction sa {};
            sa.sa_sigaction = &on_signal;
            // `SA_ONSTACK` runs the handler on the thread's separate signal stack, without which a
            // stack overflow could not be handled at all.
            sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&sa.sa_mask);
            ::sigaction(sig, &sa, &previous_actions[sig]);
        }
        previous_terminate = std::set_terminate(&on_terminate);
        ostrel_core::check::set_fatal_hook(&on_check_failed);
    });
}

void crash_hook(const CrashInfo& info) noexcept {
    if (in_crash)
        return;
    // Set before the report is written, so the abort that follows, or a fault while writing, does
    // not start another one.
    in_crash = true;
    write_crash_report(info);
}

// Logs first, then either adds to this process's report or creates it. The log line does not
// depend on the directory, so it is written even where no file can be.
void write_crash_report(const CrashInfo& info) noexcept {
    static std::atomic_flag busy = ATOMIC_FLAG_INIT;
    static char where_buf[4096], line_buf[20 * 1024], message_buf[16 * 1024], report_buf[24 * 1024],
        path_buf[4400];
    // From here on each return has to clear `busy`, or later crashes wait in vain and go
    // unreported.
    if (!take(busy))
        return;

    FixedText where(where_buf, sizeof where_buf);
    where.append(info.file.empty() ? std::string_view("(unbekannt)") : info.file);
    where.push_back(':');
    where.append_number(info.line);
    where.push_back(':');
    where.append_number(info.column);

    std::string_view message =
        info.message && !info.message->empty() ? *info.message : "(ohne Meldung)";
    std::string_view thread = ostrel_core::thread_name::get();
    if (thread.empty())
        thread = "(ohne Namen)";

    void* frames[64];
    int depth = ::backtrace(frames, 64);

    FixedText line(line_buf, sizeof line_buf);
    line.append("Absturz in ");
    line.append(thread);
    line.append(" bei ");
    line.append(where.view());
    line.append(": ");
    line.append(message);
    main::log_from_crash(main::LogLevel::Error, line.view());

    // The message as the report shows it: redacted, on one line.
    line.clear();
    // The log line is out, so its buffer serves as scratch space. `shown` needs its own buffer, as
    // it is built from a view into this one.
    main::redact_into(message, line);
    FixedText shown(message_buf, sizeof message_buf);
    main::escape_controls(line.view(), shown, true);

    // State 2 is stored after the path has been copied, so the path is complete here.
    if (report_state.load() == 2) {
        append_follow_up(report_path_buf, thread, where.view(), shown.view());
        busy.clear();
        return;
    }
    if (!has_log_dir.load()) {
        busy.clear();
        return;
    }

    const main::BuildInfo& build = main::build_info();
    long offset = main::local_utc_offset();
    main::CivilTime t = main::civil_time(main::unix_millis_now(), offset);

    FixedText r(report_buf, sizeof report_buf);
    // The UTF-8 byte order mark tells editors the encoding of the umlauts below.
    r.append("\xef\xbb\xbf");
    r.append(build.brand);
    r.append(" \u2013 Absturzbericht\n\nZeit:     ");
    r.append_number(static_cast<std::uint64_t>(t.year), 4);
    r.push_back('-');
    append_2(r, t.month);
    r.push_back('-');
    append_2(r, t.day);
    r.push_back(' ');
    append_2(r, t.hour);
    r.push_back(':');
    append_2(r, t.minute);
    r.push_back(':');
    append_2(r, t.second);
    r.push_back(' ');
    r.push_back(offset < 0 ? '-' : '+');
    // The sign is already written, so the parts come from the absolute value: an offset of -12600
    // seconds gives 3 hours and 210 % 60 = 30 minutes, shown as -03:30.
    long abs_offset = offset < 0 ? -offset : offset;
    append_2(r, int(abs_offset / 3600));
    r.push_back(':');
    append_2(r, int(abs_offset / 60 % 60));
    r.append("\nVersion:  ");
    r.append(build.version);
    r.append("\nCommit:   ");
    r.append(build.commit);
    r.append("\nGebaut:   ");
    r.append(build.date);
    r.append("\nSystem:   ");
    r.append(build.os);
    r.push_back(' ');
    r.append(build.arch);
    r.append("\nLaufzeit: ");
    r.append_number(main::millis_since_start());
    r.append(" ms\nThread:   ");
    r.append(thread);
    r.append("\nOrt:      ");
    r.append(where.view());
    r.append("\nMeldung:  ");
    r.append(shown.view());
    r.append("\n\nR\u00fcckverfolgung:\n");

    if (!main::make_private_dirs(log_dir_buf)) {
        busy.clear();
        return;
    }
    // Each part has a fixed width (month 3 becomes 03, millisecond 42 becomes 042), so sorting by
    // name sorts by time, on which `prune` and `crash_reports` rely. The name adds 30 bytes to at
    // most 4095, which fits the 4400 of the buffer.
    FixedText path(path_buf, sizeof path_buf);
    path.append(log_dir_buf);
    path.append("/crash-");
    path.append_number(static_cast<std::uint64_t>(t.year), 4);
    append_2(path, t.month);
    append_2(path, t.day);
    path.push_back('-');
    append_2(path, t.hour);
    append_2(path, t.minute);
    append_2(path, t.second);
    path.push_back('-');
    path.append_number(static_cast<std::uint64_t>(t.millisecond), 3);
    path.append(".txt");

    // Created exclusively: a report of the same millisecond is never truncated; the later
    // crash becomes its follow-up line.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            append_follow_up(path.c_str(), thread, where.view(), shown.view());
        busy.clear();
        return;
    }
    // The header goes out before the stack is resolved, so it survives a fault in that step. The
    // symbols are written straight to the file, without allocating.
    write_all(fd, r.view());
    ::backtrace_symbols_fd(frames, depth, fd);
    ::close(fd);

    // Runs after the new file exists, so the new report counts among the ten kept.
    prune(log_dir_buf);
    int expected = 0;
    // State 1 claims the path buffer while it is filled; only the change from 0 succeeds, so the
    // first report stays the one later crashes add to.
    if (report_state.compare_exchange_strong(expected, 1)) {
        std::memcpy(report_path_buf, path.c_str(), path.size() + 1);
        report_state.store(2);
    }
    busy.clear();
}

// Oldest first. A directory that is missing or cannot be read gives an empty list, and an error on
// the way ends the listing with what was found so far.
std::vector<std::filesystem::path> crash_reports(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (is_report_name(name))
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Compares the newest report's name with the one in the marker file, then moves the marker on, so
// a report is normally offered once.
std::optional<std::filesystem::path> unseen_crash_report() {
    auto dir = main::log_dir();
    if (!dir)
        return std::nullopt;
    auto reports = crash_reports(*dir);
    if (reports.empty())
        return std::nullopt;
    const std::filesystem::path& newest = reports.back();
    std::string name = newest.filename().string();

    std::string seen;
    // Without a marker `seen` stays empty, and an empty string sorts before every report name, so
    // the newest report counts as unseen.
    if (std::ifstream in(*dir / "crash-seen", std::ios::binary); in)
        seen.assign(std::istreambuf_iterator<char>(in), {});
    std::string_view trimmed = ostrel_core::text::trim(seen);
    if (!(trimmed < std::string_view(name)))
        return std::nullopt;

    // Written whole through a temporary file, 0600.
    auto target = *dir / "crash-seen";
    auto tmp = *dir / "crash-seen.tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        write_all(fd, name);
        // Synced before the rename, so the marker is not replaced by a file whose content has not
        // reached the disk. On failure the old marker stays, and the same report is offered again
        // next time.
        bool ok = ::fsync(fd) == 0;
        ::close(fd);
        if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0)
            ::unlink(tmp.c_str());
    }
    return newest;
}

} // namespace ostrel::diagnostics
