// A fresh log directory per test, and the environment put back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostrel/main/log.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_test {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The "Verbindung:" lines of the log, in order, each from that word on.
inline std::vector<std::string> link_lines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (const auto at = line.find("Verbindung: "); at != std::string::npos)
            lines.push_back(line.substr(at));
    return lines;
}

// Every line of the log file, without its time stamp and process clock.
inline std::vector<std::string> log_lines(const std::filesystem::path& log) {
    std::istringstream in(read_file(log));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line.substr(36));
    return out;
}

class Env {
public:
    void set(const char* name, std::optional<std::string> value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~Env() {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class TempDir {
public:
    TempDir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A test whose log goes to a directory of its own, read back line by line.
class LogDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        ostrel::main::init_logging();
    }
    std::vector<std::string> lines() const { return log_lines(dir.path() / "logs" / "ostrel.log"); }

    TempDir dir;
    Env env;
};

} // namespace ostrel_test
