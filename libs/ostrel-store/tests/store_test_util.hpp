// Helpers of the store tests: temporary directories, file contents, the sqlite3 tool, hooks
// into the SQLite connections of the process.
#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>

namespace ostrel_store::test {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/ostrel-store-test-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        path = made;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

inline std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_all(const std::filesystem::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

// Runs the sqlite3 command-line tool on `db` with `sql` on its standard input; returns what it
// printed.
inline std::string sqlite3_cli(const std::filesystem::path& db, const std::string& sql) {
    const auto script = db.string() + ".test-sql";
    write_all(script, sql + "\n");
    const std::string cmd = "sqlite3 -batch '" + db.string() + "' < '" + script + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        ::pclose(p);
    }
    std::filesystem::remove(script);
    return out;
}

// Runs `entry` on every SQLite connection this process opens while it lives; an entry that
// returns an error makes the open fail with it.
class AutoExtension {
public:
    using Entry = int (*)(sqlite3*, char**, const sqlite3_api_routines*);
    explicit AutoExtension(Entry entry) : entry_(reinterpret_cast<void (*)()>(entry)) {
        sqlite3_auto_extension(entry_);
    }
    ~AutoExtension() { sqlite3_cancel_auto_extension(entry_); }
    AutoExtension(const AutoExtension&) = delete;
    AutoExtension& operator=(const AutoExtension&) = delete;

private:
    void (*entry_)();
};

// An entry for AutoExtension: every open fails as an I/O error would.
inline int refuse_open(sqlite3*, char**, const sqlite3_api_routines*) {
    return SQLITE_IOERR;
}

// An entry for AutoExtension: values longer than 1,000 bytes are refused as too big.
inline int limit_values(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
    return SQLITE_OK;
}

// While it lives, the SQLite connections this process opens are interrupted after some tens of
// millions of steps in all, so that a file that would read forever fails instead of hanging a
// test.
class StepBound {
public:
    StepBound() { ticks = 0; }
    static inline std::atomic<long> ticks{0};

private:
    static int install(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_progress_handler(
            db, 1000, [](void*) { return ++ticks > 20000 ? 1 : 0; }, nullptr);
        return SQLITE_OK;
    }
    AutoExtension bound_{&install};
};

} // namespace ostrel_store::test
