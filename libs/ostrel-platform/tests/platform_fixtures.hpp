// Real files in a fresh temporary directory, and environment variables set for one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform_test {

// Owns one directory on disk: the constructor creates it and the destructor deletes it with all
// its contents.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ostrel-platform-XXXXXX").string();
        // mkdtemp writes the generated name over the six X's in place, so it needs the string's
        // own writable buffer, and `path_` can only be taken from it afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the same directory a second time, while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

inline void write(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link reports its own mode. A path that can't be
    // examined gives 0.
    if (::lstat(p.c_str(), &st) != 0) {
        return 0;
    }
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100600
    // becomes 0600.
    return st.st_mode & 07777;
}

// Sets (or, with nothing, unsets) variables for the lifetime of the object.
class ScopedEnv {
public:
    using Vars = std::vector<std::pair<const char*, std::optional<std::string>>>;
    ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars)
        : ScopedEnv(Vars(vars)) {}
    explicit ScopedEnv(const Vars& vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            // The old value is copied before `apply`, because setenv may invalidate the pointer
            // getenv returned.
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            apply(name, value);
        }
    }
    ~ScopedEnv() {
        // Undone in reverse, so a name listed twice ends with the value saved first, the one from
        // before the object existed.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            apply(it->first, it->second);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    static void apply(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

} // namespace platform_test
