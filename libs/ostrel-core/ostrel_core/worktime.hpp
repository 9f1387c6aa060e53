#pragma once

// The working time of a user: weekdays and a daily span in minutes after midnight.

#include <cstdint>
#include <vector>

namespace ostrel_core::worktime {

struct WorkTime {
    std::vector<std::uint8_t> days{1, 2, 3, 4, 5}; // 1 = Monday … 7 = Sunday
    std::uint16_t start = 480;                     // 08:00
    std::uint16_t end = 1080;                      // 18:00

    // Monday to Friday, 08:00 to 18:00 (also what a default-constructed value holds).
    static WorkTime defaults() { return WorkTime{}; }

    bool operator==(const WorkTime&) const = default;
};

} // namespace ostrel_core::worktime
