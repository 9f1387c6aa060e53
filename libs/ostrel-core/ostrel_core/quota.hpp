#pragma once

// Storage quota figures of a mail account and the "nearly full" warning.

#include <ostrel_core/store.hpp>

namespace ostrel_core::quota {

inline constexpr double nearly_full_fraction = 0.9;

// used / limit, at most 1.0. Nothing used of a zero limit gives 0.0; something used of a zero
// limit gives 1.0.
double usage_fraction(const store::Quota& quota);

// At least 90 % used.
bool is_nearly_full(const store::Quota& quota);

} // namespace ostrel_core::quota
