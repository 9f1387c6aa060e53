#include <cstdio>
#include <cstdlib>
#include <ostrel_core/store/guarded.hpp>

namespace ostrel_core::store::guarded {

void violation(const char* table, const char* what) noexcept {
    std::fprintf(stderr, "ostrel-core: store table \"%s\" %s\n", table, what);
    std::abort();
}

} // namespace ostrel_core::store::guarded
