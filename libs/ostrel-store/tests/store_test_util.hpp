// Helpers of the store tests: temporary directories, file contents, the sqlite3 tool.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

} // namespace ostrel_store::test
