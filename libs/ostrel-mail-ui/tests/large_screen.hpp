// One offscreen screen of 1920 × 1080, larger than the mail's own windows, for test programs
// that check a window's size; set before the test environment starts the application. The
// offscreen platform's own screen is narrower than those windows, and they fit into the screen.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace large_screen {

struct LargeScreen {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("mail-window-screen-" + std::to_string(::getpid()) + ".json");

    LargeScreen() {
        std::ofstream(path) << R"({"screens": [{"name": "large", "x": 0, "y": 0, "width": 1920,
            "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        const std::string platform = "offscreen:configfile=" + path.string();
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    }
    ~LargeScreen() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

inline const LargeScreen large_screen;

} // namespace large_screen
