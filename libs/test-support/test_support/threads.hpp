// Counting a process's own threads by name, for tests that must see a worker start and end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace test_support {

// The threads of this process named `name`, as the kernel keeps it: its first 15 bytes.
inline std::size_t threads_named(std::string_view name) {
    const std::string_view kept = name.substr(0, 15);
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "comm");
        std::string comm;
        if (std::getline(in, comm) && comm == kept)
            ++count;
    }
    return count;
}

} // namespace test_support
