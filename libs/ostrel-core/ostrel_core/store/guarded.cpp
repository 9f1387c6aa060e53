#include <fmt/format.h>
#include <ostrel_core/check.hpp>
#include <ostrel_core/store/guarded.hpp>

namespace ostrel_core::store::guarded {

void violation(const char* table, const char* what) noexcept {
    // fmt may throw only on allocation failure, and then ending the process is right anyway.
    check::fail(fmt::format("store table \"{}\" {}", table, what));
}

} // namespace ostrel_core::store::guarded
