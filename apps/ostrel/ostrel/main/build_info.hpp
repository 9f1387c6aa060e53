// Constants of the build, shared by the start line, the crash reports and the about dialog.
#pragma once

#include <string_view>

namespace ostrel::main {

struct BuildInfo {
    std::string_view brand;   // "velkMail"
    std::string_view version; // "0.1.0"
    std::string_view commit;  // nine hexadecimal digits
    std::string_view date;    // "YYYY-MM-DD"
    std::string_view os;      // "linux"
    std::string_view arch;    // "x86_64"
};

const BuildInfo& build_info() noexcept;

} // namespace ostrel::main
