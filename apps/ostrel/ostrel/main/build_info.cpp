/*
 * Hands out one constant record of the build, its processor name picked by the preprocessor from
 * the target's architecture.
 */
#include "ostrel/main/build_info.hpp"

#ifndef OSTREL_VERSION
#error "the build defines OSTREL_VERSION, OSTREL_COMMIT and OSTREL_BUILD_DATE"
#endif

namespace ostrel::main {

const BuildInfo& build_info() noexcept {
#if defined(__x86_64__)
    constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__)
    constexpr std::string_view arch = "aarch64";
#else
    constexpr std::string_view arch = "unknown";
#endif
    // Static, so the returned reference stays valid for the whole run.
    static constexpr BuildInfo info{"velkMail",        OSTREL_VERSION, OSTREL_COMMIT,
                                    OSTREL_BUILD_DATE, "linux",        arch};
    return info;
}

} // namespace ostrel::main
