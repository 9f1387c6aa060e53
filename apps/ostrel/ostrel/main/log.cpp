/*
 * Writes each log message to standard error and then as one prefixed line to a size-limited file.
 * `log` builds both texts before it takes the mutex in `State`; `LogAccess::write_locked` then
 * rotates if needed and writes. `log_from_crash` takes the same steps with static buffers and
 * bounded waits. The two paths meet in `State::owner`, the id of the thread holding the mutex: it
 * is set right after locking and reset to 0 before unlocking, which lets the crash path recognise
 * a crash inside the log.
 */
#include "ostrel/main/log.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <ostrel/diagnostics/crash.hpp>
#include <ostrel/main/build_info.hpp>
#include <ostrel/main/fixed_text.hpp>
#include <ostrel/main/log_internal.hpp>
#include <ostrel/main/redact.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::main {

namespace {

// Compared with the file size plus the next line: at 1'048'500 bytes a line of 100 would make
// 1'048'600, so it goes into a fresh file.
constexpr std::uint64_t kRotateAt = 1'048'576;

// 0 means that the instant was not taken yet; `millis_since_start` then answers 0.
std::atomic<std::int64_t> start_ns{0};
std::once_flag start_once;
std::atomic<long> utc_offset{0};

std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void take_start_instant() {
    std::call_once(start_once, [] { start_ns.store(monotonic_ns()); });
}

// `write` may take fewer bytes than offered, so the rest is offered again. An interrupted call is
// repeated; another error, or a call that takes nothing, drops the remainder.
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

// The file names of the rotation set, built once per open so that rotating allocates nothing.
struct Names {
    std::string current;
    std::string generation[4]; // [1] … [3]
};

// The process-wide state behind the log lock. Never destroyed: threads may log during exit.
struct State {
    std::mutex mutex;
    // Atomic because the crash path reads it without holding the mutex.
    std::atomic<pid_t> owner{0};
    LogFile file;
    Names names;
};

State& state() {
    static State* s = new State;
    return *s;
}

std::string_view level_text(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "INFO ";
    case LogLevel::Warn:
        return "WARN ";
    case LogLevel::Error:
        return "ERROR";
    }
    return "ERROR";
}

// Digits are produced from the lowest up and then written in reverse: 42 with width 4 and '0'
// gives "0042". `do` makes 0 come out as "0", and a number wider than `width` is written in full.
// 24 places are enough for the 20 digits of the largest 64-bit value. `Out` only needs `append`,
// so a string and a fixed buffer both work.
template <class Out> void append_number(Out& out, std::uint64_t v, int width, char pad) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i)
        out.append(std::string_view(&pad, 1));
    while (n > 0) {
        char c = digits[--n];
        out.append(std::string_view(&c, 1));
    }
}

// "2026-12-19T06:00:00.123Z +   1234ms INFO  "
template <class Out> void append_prefix(Out& out, LogLevel level) {
    // Offset 0 keeps the time in UTC, which the "Z" below states.
    CivilTime t = civil_time(unix_millis_now(), 0);
    append_number(out, std::uint64_t(t.year), 4, '0');
    out.append("-");
    append_number(out, std::uint64_t(t.month), 2, '0');
    out.append("-");
    append_number(out, std::uint64_t(t.day), 2, '0');
    out.append("T");
    append_number(out, std::uint64_t(t.hour), 2, '0');
    out.append(":");
    append_number(out, std::uint64_t(t.minute), 2, '0');
    out.append(":");
    append_number(out, std::uint64_t(t.second), 2, '0');
    out.append(".");
    append_number(out, std::uint64_t(t.millisecond), 3, '0');
    out.append("Z +");
    append_number(out, millis_since_start(), 7, ' ');
    out.append("ms ");
    out.append(level_text(level));
    out.append(" ");
}

} // namespace

struct LogAccess {
    static int& fd(LogFile& f) { return f.fd_; }
    static std::uint64_t& size(LogFile& f) { return f.size_; }
    static bool& poisoned(LogFile& f) { return f.poisoned_; }

    // With the log lock held.
    static void rotate(State& s) {
        // The descriptor is taken out first, so `fd_` is -1 if reopening fails. The files then
        // move from the oldest on: 3 is deleted, 2 becomes 3, 1 becomes 2 and the current file
        // becomes 1. In the opposite order a rename would overwrite a generation that has not
        // moved yet.
        int fd = std::exchange(s.file.fd_, -1);
        if (fd >= 0)
            ::close(fd);
        ::unlink(s.names.generation[3].c_str());
        ::rename(s.names.generation[2].c_str(), s.names.generation[3].c_str());
        ::rename(s.names.generation[1].c_str(), s.names.generation[2].c_str());
        ::rename(s.names.current.c_str(), s.names.generation[1].c_str());
        open_current(s.file, s.names);
    }

    static void open_current(LogFile& f, const Names& names) {
        f.size_ = 0;
        int fd = ::open(names.current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // Appending continues an existing file, so its present length has to count towards the
        // rotation limit.
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            f.size_ = static_cast<std::uint64_t>(st.st_size);
        f.fd_ = fd;
    }

    // With the log lock held: the size test, the rotation and the write of one line.
    static void write_locked(State& s, std::string_view line) noexcept {
        // A poisoned state is left alone entirely, without rotation or writing. It stays so until
        // `init_logging` moves a fresh `LogFile` in.
        if (s.file.poisoned_ || !s.file.directory_)
            return;
        if (s.file.fd_ >= 0 && s.file.size_ + line.size() > kRotateAt)
            rotate(s);
        // Also reached after a rotation whose reopening failed; the line is then on standard error
        // only.
        if (s.file.fd_ < 0)
            return;
        std::string_view rest = line;
        while (!rest.empty()) {
            ssize_t n = ::write(s.file.fd_, rest.data(), rest.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        s.file.size_ += line.size();
    }
};

// The source is left with -1, so that its destructor does not close the descriptor that now
// belongs here.
LogFile::LogFile(LogFile&& other) noexcept
    : directory_(std::move(other.directory_)), size_(other.size_),
      fd_(std::exchange(other.fd_, -1)), poisoned_(other.poisoned_) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    // On self-assignment the descriptor would otherwise be closed and then kept as if it were
    // open.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        directory_ = std::move(other.directory_);
        size_ = other.size_;
        fd_ = std::exchange(other.fd_, -1);
        poisoned_ = other.poisoned_;
    }
    return *this;
}

LogFile::~LogFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {
Names names_in(const std::filesystem::path& dir) {
    Names n;
    n.current = (dir / "ostrel.log").string();
    for (int g = 1; g <= 3; ++g)
        n.generation[g] = (dir / ("ostrel." + std::to_string(g) + ".log")).string();
    return n;
}
} // namespace

LogFile LogFile::open(const std::filesystem::path& dir) {
    LogFile f;
    // Set before anything can fail, so `directory()` tells the wished place even when `is_open()`
    // is false.
    f.directory_ = dir;
    if (make_private_dirs(dir.c_str()))
        LogAccess::open_current(f, names_in(dir));
    return f;
}

std::optional<std::filesystem::path> data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "hovrin";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share" / "hovrin";
    return std::nullopt;
}

std::optional<std::filesystem::path> log_dir() {
    if (const char* dir = std::getenv("OSTREL_LOG_DIR"); dir && *dir)
        return std::filesystem::path(dir);
    if (auto data = data_dir())
        return *data / "logs";
    return std::nullopt;
}

std::uint64_t millis_since_start() noexcept {
    std::int64_t start = start_ns.load();
    if (start == 0)
        return 0;
    std::int64_t d = monotonic_ns() - start;
    // Whole milliseconds, rounded down: 1'234'567'890 ns give 1234.
    return d < 0 ? 0 : static_cast<std::uint64_t>(d / 1'000'000);
}

long local_utc_offset() noexcept {
    return utc_offset.load();
}

void refresh_local_utc_offset() noexcept {
    time_t now = ::time(nullptr);
    struct tm local {};
    // When the conversion fails, the offset seen last stays in force.
    if (::localtime_r(&now, &local))
        utc_offset.store(local.tm_gmtoff);
}

std::int64_t unix_millis_now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

CivilTime civil_time(std::int64_t unix_ms, long offset_seconds) noexcept {
    std::int64_t ms = unix_ms + std::int64_t(offset_seconds) * 1000;
    // Division in C++ rounds towards zero, but the day before 1970 must be -1. For -1 ms the
    // shifted value is -86'400'000, which gives day -1, and `in_day` becomes 86'399'999, that is
    // 23:59:59.999.
    std::int64_t days = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
    std::int64_t in_day = ms - days * 86'400'000;
    // Days to civil date (proleptic Gregorian), after H. Hinnant's algorithm.
    std::int64_t z = days + 719468;
    // An era is 400 years or 146'097 days, and its years begin in March, so that a leap day comes
    // last. Day 0 gives z 719'468, era 4, doe 135'080, yoe 369, doy 306 and mp 10, hence day 1 of
    // month 1.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the previous March-based year, so one is added: 1969
    // becomes 1970 in the example above.
    return CivilTime{int(y + (m <= 2)),
                     int(m),
                     int(d),
                     int(in_day / 3'600'000),
                     int(in_day / 60'000 % 60),
                     int(in_day / 1000 % 60),
                     int(in_day % 1000)};
}

// Works on a stack copy, because the path is cut at each slash in turn; nothing is allocated. An
// empty path or one of 4096 or more characters gives false before any directory is made.
bool make_private_dirs(const char* path) noexcept {
    char buf[4096];
    std::size_t len = 0;
    while (path[len] != '\0') {
        if (len + 1 >= sizeof buf)
            return false;
        buf[len] = path[len];
        ++len;
    }
    buf[len] = '\0';
    if (len == 0)
        return false;
    // Starting at 1 skips the leading slash of an absolute path. "/a/b" makes "/a" at the second
    // slash and "/a/b" at the terminator, which is why `i` runs up to and including `len`.
    for (std::size_t i = 1; i <= len; ++i) {
        if (buf[i] != '/' && buf[i] != '\0')
            continue;
        char saved = buf[i];
        buf[i] = '\0';
        if (::mkdir(buf, 0700) != 0 && errno != EEXIST)
            return false;
        buf[i] = saved;
    }
    // `mkdir` reports `EEXIST` for a plain file too, so only this test shows that the path is a
    // directory.
    struct stat st {};
    return ::stat(buf, &st) == 0 && S_ISDIR(st.st_mode);
}

void init_logging() {
    take_start_instant();
    refresh_local_utc_offset();
    auto dir = log_dir();
    LogFile file;
    Names names;
    if (dir) {
        // The file is opened and the names are built before the lock is taken, so other threads
        // wait only for the moves. Move assignment closes the file of an earlier call.
        file = LogFile::open(*dir);
        names = names_in(*dir);
    }
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.owner.store(gettid());
        s.file = std::move(file);
        s.names = std::move(names);
        s.owner.store(0);
    }
    diagnostics::install_crash_handler();
}

void log(LogLevel level, std::string_view message) {
    take_start_instant();
    // Refreshed with every line, so that the crash path finds a recent value in `utc_offset`
    // without asking the time zone itself.
    refresh_local_utc_offset();
    std::string redacted = redact(message);

    // Standard error gets the short form without time and level. It is written before the lock, so
    // it appears even while another thread holds the log.
    std::string err = "hovrin: ";
    escape_controls(redacted, err, false);
    err += '\n';
    write_all(STDERR_FILENO, err);

    std::string line;
    // The prefix normally takes 42 characters and the line end one; the few left over serve
    // escapes, and the string grows if they do not suffice.
    line.reserve(redacted.size() + 48);
    append_prefix(line, level);
    escape_controls(redacted, line, true);
    line += '\n';

    State& s = state();
    std::lock_guard lock(s.mutex);
    s.owner.store(gettid());
    LogAccess::write_locked(s, line);
    s.owner.store(0);
}

void log_from_crash(LogLevel level, std::string_view message) noexcept {
    static char redacted_buf[16 * 1024];
    static char err_buf[24 * 1024];
    static char line_buf[24 * 1024];
    // Two threads crashing at once share these buffers: the second waits for the first.
    static std::atomic_flag busy = ATOMIC_FLAG_INIT;
    // `test_and_set` returns the former value, so the loop ends for the thread that found the flag
    // clear. After about 2000 waits of at least 1 ms the message is given up without any output.
    for (int i = 0; busy.test_and_set(); ++i) {
        if (i > 2000)
            return;
        timespec ms{0, 1'000'000};
        nanosleep(&ms, nullptr);
    }
    FixedText redacted(redacted_buf, sizeof redacted_buf);
    redact_into(message, redacted);

    FixedText err(err_buf, sizeof err_buf);
    err.append("hovrin: ");
    escape_controls(redacted.view(), err, false);
    err.push_back('\n');
    write_all(STDERR_FILENO, err.view());

    FixedText line(line_buf, sizeof line_buf);
    append_prefix(line, level);
    escape_controls(redacted.view(), line, true);
    line.push_back('\n');

    State& s = state();
    // Needs no lock: only this thread stores its own id, so equality means that it holds the
    // mutex. Trying to lock a `std::mutex` again from its owner is undefined behaviour, hence no
    // attempt here.
    if (s.owner.load() == gettid()) {
        // The crash hit this thread inside the log: its own file state is not trustworthy.
        LogAccess::poisoned(s.file) = true;
    } else {
        bool locked = false;
        // `locked` is assigned inside the condition and the loop ends at the first success. After
        // 2000 failed attempts the file line is dropped, while the copy on standard error is
        // already out.
        for (int i = 0; i < 2000 && !(locked = s.mutex.try_lock()); ++i) {
            timespec ms{0, 1'000'000};
            nanosleep(&ms, nullptr);
        }
        if (locked) {
            s.owner.store(gettid());
            LogAccess::write_locked(s, line.view());
            s.owner.store(0);
            s.mutex.unlock();
        }
    }
    // Must come after the last use of the static buffers, as a waiting thread overwrites them at
    // once.
    busy.clear();
}

// `fn` must not call `log`: the mutex is not recursive, and the thread would wait for itself.
// `log_from_crash` does work inside it, through its owner test.
void with_log_lock(const std::function<void()>& fn) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.owner.store(gettid());
    fn();
    s.owner.store(0);
}

void log_start_line() {
    const BuildInfo& b = build_info();
    log(LogLevel::Info, "{} {} ({}, {}) startet auf {} {}", b.brand, b.version, b.commit, b.date,
        b.os, b.arch);
}

} // namespace ostrel::main
