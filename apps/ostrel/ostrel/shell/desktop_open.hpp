// Handing addresses and files to the desktop: the system browser for web addresses, the default
// program for a folder, and for a file the default program of the type its name gives. The shell
// holds one opener; tests give it a recording one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::shell {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    virtual void open_url(const std::string& url) = 0;
    // False when the desktop did not take it (no program for the file, for example).
    virtual bool open_path(const std::filesystem::path& path) = 0;
};

// Over Qt's desktop services; never waits.
std::shared_ptr<DesktopOpener> system_opener();

// Keeps what it was asked to open, in order, and opens nothing.
class RecordingOpener final : public DesktopOpener {
public:
    void open_url(const std::string& url) override { urls.push_back(url); }
    bool open_path(const std::filesystem::path& path) override {
        paths.push_back(path);
        return true;
    }
    std::vector<std::string> urls;
    std::vector<std::filesystem::path> paths;
};

// A server's address reaches the browser only when it is an absolute "https://" URL with a host;
// anything else is logged at Warn and not opened. True when it was opened.
bool open_server_address(DesktopOpener& opener, std::string_view address);

} // namespace ostrel::shell
