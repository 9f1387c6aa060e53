#include <algorithm>
#include <ostrel_core/quota.hpp>

namespace ostrel_core::quota {

double usage_fraction(const store::Quota& quota) {
    if (quota.limit == 0 && quota.used == 0) {
        // 0/0 has no value; an account without storage and without use is not full.
        return 0.0;
    }
    const double fraction = static_cast<double>(quota.used) / static_cast<double>(quota.limit);
    return std::min(fraction, 1.0);
}

bool is_nearly_full(const store::Quota& quota) {
    return usage_fraction(quota) >= nearly_full_fraction;
}

} // namespace ostrel_core::quota
